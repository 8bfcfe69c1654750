/*
 * Gives each station test a private folder and a station whose files all lie in it. SetUp saves
 * the working directory, tool folder and time scale before changing them, and TearDown restores
 * them once the station is gone. Make_Station sets paths and prompts without a window, and
 * Open_Station adds the window, making the station first if needed. The code and file prompts read
 * the fixture's fields when asked, so a test can change the answers later.
 */
#include "tests/station/station_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/globals.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

void Station_Test::SetUp() {
    // Qt needs its application object before the first widget, so this comes before anything that
    // could build one.
    Test_App();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep parallel runs apart. Leftovers under the same name are
    // removed first.
    dir = std::filesystem::temp_directory_path() /
          plat::Format("station_%d_%s_%s", getpid(), info->test_suite_name(), info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    old_tool_dir = plat::Tool_Dir();
    // The stand-in libraries live in the build's tool folder.
    plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
    setenv("NALVIO_DEVICE_TABLE", Table().c_str(), 1);
    ASSERT_TRUE(plat::Write_Device_Table_File(Table(), {}));
    old_scale = plat::Time_Scale();
    plat::Set_Time_Scale(0.02);
    g_App_Title = "Nalvio_ZURA_V1.0";
    boxes = std::make_unique<plat::Recording_Message_Box>(plat::ID_OK);
}

void Station_Test::TearDown() {
    // The station goes first, because its destructor may still use the folder, the tool path and
    // the message boxes.
    station.reset();
    boxes.reset();
    plat::Set_Time_Scale(old_scale);
    unsetenv("NALVIO_DEVICE_TABLE");
    plat::Set_Tool_Dir(old_tool_dir);
    // Leave the folder before it is deleted.
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(dir);
}

void Station_Test::Make_Station() {
    station = std::make_unique<CDlg_FW_Multi>();
    station->m_csMulti_Config_Ini = Ini();
    station->m_csSettings_Multi_Config_Ini = Ini();
    station->m_csParams_Main_Ini = dir / "Params_Main.ini";
    station->m_csTool_Dir = dir;
    station->m_csTongji_Ini = dir / "Tongji.ini";
    for (int n = 0; n < CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        station->m_csCh_Log_Path[n] = dir / "log" / plat::Format("Debug_Log_File_%d.log", n + 1);
    }
    station->m_Prompts.access_code = [this](QWidget*, Access_Code_Kind kind) {
        asked_codes.push_back(kind);
        return code_answer;
    };
    station->m_Prompts.choose_file = [this](QWidget*, bool, const QString&, const QString&,
                                            const QString&) {
        if (chosen_files.empty()) {
            return std::filesystem::path();
        }
        std::filesystem::path next = chosen_files.front();
        chosen_files.erase(chosen_files.begin());
        return next;
    };
    station->m_Prompts.work_number = [](QWidget*, const std::filesystem::path&, std::string* work,
                                        std::string* line) {
        *work = "E1024";
        *line = "L7";
        return true;
    };
    station->m_Prompts.confirm_flash_ids = [](QWidget*) { return true; };
}

void Station_Test::Open_Station() {
    // Keeps a station the test has already made and adjusted.
    if (!station) {
        Make_Station();
    }
    station->Open_Window();
}

std::string Station_Test::Read_File(const std::filesystem::path& file) const {
    // Binary mode keeps line ends exactly as stored; a missing file gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
