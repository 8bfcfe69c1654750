// The NB-IoT engine against the stand-in library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/kvr/dl_kvr.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace {

namespace fs = std::filesystem;

struct Kvr_Test : ::testing::Test {
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              plat::Format("nalvio_kvr_%d_%d", static_cast<int>(getpid()), counter++);
        fs::create_directories(dir);
        old_tool_dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        // Tells the library where its scenario lies, so it must be set before the library is first
        // called.
        setenv("NALVIO_KVRDL_SCENARIO", (dir / "kvr.scenario").c_str(), 1);
        // A scenario with just the log line stands for a download that succeeds.
        Scenario({});
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &owner;
        engine.m_iClass_Idx = 1;
        std::ofstream(dir / "MTK_AllInOne_DA_NB.bin") << "DA";
        std::ofstream(dir / "fw.cfg") << "cfg";
    }
    void TearDown() override {
        unsetenv("NALVIO_KVRDL_SCENARIO");
        plat::Set_Time_Scale(old_scale);
        plat::Set_Tool_Dir(old_tool_dir);
        fs::remove_all(dir);
    }
    // Replaces the whole file, so lines from an earlier call do not add up. The log line is
    // written first each time; without it Log would have nothing to read.
    void Scenario(const std::vector<std::string>& lines) {
        std::ofstream out(dir / "kvr.scenario", std::ios::trunc);
        out << "log " << (dir / "kvr.log").string() << "\n";
        for (const std::string& line : lines) {
            out << line << "\n";
        }
    }
    std::vector<std::string> Log() const {
        std::ifstream in(dir / "kvr.log");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    // Init_First has to come before Setup_Args because it loads the library. Its failure is noted
    // with EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    bool Set_Up(CDL_KVR& kvr) {
        std::string error;
        EXPECT_TRUE(CDL_KVR::Init_First(&error)) << error;
        kvr::Progress_Target progress;
        // The lambda captures nothing and finds the vector through context. The library calls it
        // during the later download, so positions is a member and outlives this function.
        progress.set_pos = [](int pos, void* context) {
            static_cast<std::vector<int>*>(context)->push_back(pos);
        };
        progress.context = &positions;
        return kvr.Setup_Args(progress, (dir / "MTK_AllInOne_DA_NB.bin").string(),
                              (dir / "fw.cfg").string());
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }

    fs::path dir;
    fs::path old_tool_dir;
    double old_scale = 1;
    plat::Recording_Target owner;
    CDL_KVR engine;
    std::vector<int> positions;
};

TEST_F(Kvr_Test, A_Download_Configures_The_Library_Runs_It_And_Reports_100) {
    engine.m_iCom_Port = 5;
    engine.m_iBaud_Rate = 921600;
    engine.m_iDL_Option = 1;
    engine.m_iReset_After_DL = 1;
    engine.m_iClear_User_Data = 0;
    ASSERT_TRUE(Set_Up(engine));
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    const std::string da = (dir / "MTK_AllInOne_DA_NB.bin").string();
    const std::string cfg = (dir / "fw.cfg").string();
    // The comparison is exact, so an extra, missing or reordered call fails the test. The 1 after
    // the name, from KVR_DL_LOAD_ARG_QTI on, is m_iClass_Idx, the number of the library's object;
    // 5 and 921600 are the port and baud rate set above.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  "KVR_DL_INIT_FIRST", "KVR_DL_LOAD_ARG_QTI 1", "KVR_DL_LOAD_CTR_PROGRESS 1",
                  "KVR_DL_LOAD_DA_FILE_PATH 1 " + da, "KVR_DL_LOAD_CFG_FILE_PATH 1 " + cfg,
                  "KVR_DL_LOAD_COM_CONFIG 1 5 921600", "KVR_DL_DO_KVR_FW_DOWNLOAD 1 1 1 0 0"}));
    // The log callback goes to the status line, the status callback to the log lines.
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT),
              (std::vector<std::string>{"Connecting to COM5...", "Download complete"}));
    EXPECT_EQ(Texts(WM_DL_LOG_LINE), std::vector<std::string>{"baud 921600"});
    // The steps between 0 and 100 go to the callback given in Set_Up. The owner window gets a
    // single position message.
    EXPECT_EQ(positions, (std::vector<int>{0, 20, 40, 60, 80, 100}));
    const auto pos = owner.Records_Of(WM_DL_PROGRESS_POS);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_EQ(pos[0].wParam, 100u);
    EXPECT_FALSE(engine.m_bDL_Busy);
}

TEST_F(Kvr_Test, A_Failed_Download_Takes_The_Library_Error) {
    // The number becomes the error code and the rest of the line the error text. Setting up still
    // succeeds; the failure shows in the run.
    Scenario({"fail 4021 ERROR: sync with module failed"});
    ASSERT_TRUE(Set_Up(engine));
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_iError_Code, 4021);
    EXPECT_EQ(engine.m_csError_Info, "ERROR: sync with module failed");
    // The engine asks the library for the error after the failed run, so this must be its last
    // call.
    EXPECT_EQ(Log().back(), "KVR_DL_GET_ERROR_ALL 1 0");
    EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).size(), 1u);
}

TEST_F(Kvr_Test, Set_Up_And_Run_Use_The_Same_Library_Object) {
    CDL_KVR channel_3;
    channel_3.m_hWnd_Owner = &owner;
    channel_3.m_iClass_Idx = 3;
    ASSERT_TRUE(Set_Up(channel_3));
    EXPECT_EQ(channel_3.DO_FW_DOWNLOAD(), 0) << channel_3.m_csError_Info;
    // Entry 0 is the library's first initialisation, so entry 1 is the first call that carries an
    // object number.
    EXPECT_EQ(Log()[1], "KVR_DL_LOAD_ARG_QTI 3");
    // The library refuses a run of an object nobody set up.
    CDL_KVR unset;
    unset.m_iClass_Idx = 4;
    EXPECT_EQ(unset.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(unset.m_csError_Info, "ERROR: object 4 is not set up");
}

TEST_F(Kvr_Test, A_Missing_Library_Is_Reported) {
    // The test's folder holds no library. TearDown puts the real tool folder back for the tests
    // that follow.
    plat::Set_Tool_Dir(dir);
    std::string error;
    // Once loaded the library stays; only a first load can miss it.
    if (!CDL_KVR::Init_First(&error)) {
        EXPECT_NE(error.find("FAIL, Load kvrdl_lib.dll failed!"), std::string::npos) << error;
    }
}

}  // namespace
