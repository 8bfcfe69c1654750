/*
 * Tests how the tool starts: the view's work on the ini files, console mode, the vendor library,
 * the main window with its single-instance lock, and the building of the tool's paths. The
 * Tool_Folder fixture moves a test into a fresh folder, so files written there before
 * OnInitialUpdate or InitInstance are the ones start-up finds. Later start-up steps run from
 * timers, so tests pump events until the awaited state is reached. The fixture changes the working
 * folder, an environment variable and the time scale for the whole process and puts them back
 * afterwards.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_frame.h"
#include "app/mt_app.h"
#include "app/mt_view.h"
#include "app/tool_paths.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/named_lock.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "tests/gui/qt_test_app.h"

namespace fs = std::filesystem;

namespace {

// A fresh tool folder as the working directory, with a private runtime folder for the locks.
class Tool_Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        Test_App();
        m_Old_Cwd = fs::current_path();
        m_Dir = fs::temp_directory_path() / plat::Format("nalvio_startup_%d", getpid());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir / "run");
        // A runtime folder is meant to be open to its owner alone, so the permissions are
        // replaced, not added to.
        fs::permissions(m_Dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied before setenv below, which may make the pointer from getenv invalid.
        m_Old_Runtime = old != nullptr ? old : "";
        m_Had_Runtime = old != nullptr;
        setenv("XDG_RUNTIME_DIR", (m_Dir / "run").c_str(), 1);
        fs::current_path(m_Dir);
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        plat::Set_Time_Scale(1.0);
        fs::current_path(m_Old_Cwd);
        // Start-up sets the tool folder to m_Dir, which is about to be removed, so it is pointed
        // elsewhere first.
        plat::Set_Tool_Dir(m_Old_Cwd);
        if (m_Had_Runtime) {
            setenv("XDG_RUNTIME_DIR", m_Old_Runtime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_Dir);
    }
    // name is relative to the test's folder; missing parent folders such as "Params" are made on
    // the way.
    void Write_File(const fs::path& name, const std::string& text) {
        fs::create_directories((m_Dir / name).parent_path());
        std::ofstream(m_Dir / name) << text;
    }
    fs::path m_Dir;

  private:
    fs::path m_Old_Cwd;
    std::string m_Old_Runtime;
    // Tells a variable that was not set from one set to an empty text, so that TearDown can unset
    // the first and restore the second.
    bool m_Had_Runtime = false;
};

}  // namespace

TEST_F(Tool_Folder, Start_Up_Resets_The_Firehose_Ports_Reads_The_Console_Switch_And_Builds_Paths) {
    // QD_1 and QD_3 hold old values while QD_2 and QD_4 are absent: all four must read "0"
    // afterwards. The default "?" below would show a key that was not written.
    Write_File("Params_Main.ini", "[OCPU]\nMODEL=A;B\n[FIREHOSE]\nQD_1=7\nQD_3=COM12\n");
    Write_File("MainConfig.ini", "[Main]\nCom_Main=3\nNALVIO_CMD=0\n");
    CMTView view;
    view.OnInitialUpdate();

    for (const char* key : {"QD_1", "QD_2", "QD_3", "QD_4"}) {
        EXPECT_EQ(plat::Get_Profile_String(m_Dir / "Params_Main.ini", "FIREHOSE", key, "?"), "0")
            << key;
    }
    // The reset must leave the file's other sections as they were.
    EXPECT_EQ(plat::Get_Profile_String(m_Dir / "Params_Main.ini", "OCPU", "MODEL", ""), "A;B");
    EXPECT_EQ(view.Dlg_Example().m_iConsole_Flag, 0);
    EXPECT_EQ(plat::Tool_Dir(), m_Dir);
    EXPECT_EQ(view.Dlg_Example().m_csMain_Config_Ini, m_Dir / "MainConfig.ini");
    EXPECT_EQ(view.Dlg_Example().m_csParams_Main_Ini, m_Dir / "Params_Main.ini");
    EXPECT_EQ(view.Dlg_Example().Log_File_Path(), m_Dir / "Debug_Log_File.log");
    EXPECT_EQ(view.Station().m_csMulti_Config_Ini, m_Dir / "Multi_Config.ini");
    EXPECT_EQ(view.Station().m_csTongji_Ini, m_Dir / "Tongji.ini");
    // The array counts from 0 and the file names from 1, so index 9 is channel 10.
    EXPECT_EQ(view.Station().m_csCh_Log_Path[9], m_Dir / "log" / "Debug_Log_File_10.log");
    EXPECT_EQ(view.Station().Engine_Edl_Ini(), m_Dir / "Params_Main.ini");
    EXPECT_EQ(view.Tab()->count(), 1);
    EXPECT_EQ(view.Tab()->tabText(0).toStdString(), "Upgrade FW");
}

TEST_F(Tool_Folder, Console_Mode_Writes_Its_Start_Lines_To_The_Terminal) {
    Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
    // The console's answer comes from the terminal's input: a package that is not there.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const std::string line = "go 5 115200 " + (m_Dir / "gone.hex").string() + "\n";
    // The line is short enough for the pipe's buffer, so this write does not wait for a reader
    // that does not exist yet.
    ASSERT_EQ(write(answer[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // With the write end closed, a read past the line meets the end of input instead of waiting
    // forever.
    close(answer[1]);
    // Keeps the real standard input, since dup2 puts the pipe in its place; it is put back at the
    // end of the test.
    const int old_stdin = dup(0);
    dup2(answer[0], 0);
    close(answer[0]);
    testing::internal::CaptureStdout();
    std::string out;
    {
        CMTView view;
        int exit_status = -1;
        // The hook records the exit status in place of the default action. The status starts at
        // -1, so 0 or more means that the hook was called.
        view.Dlg_Example().m_Console_Exit = [&](int status) { exit_status = status; };
        view.OnInitialUpdate();
        EXPECT_EQ(view.Dlg_Example().m_iConsole_Flag, 1);
        EXPECT_EQ(view.Dlg_Example().m_iConsole_Port, 5);
        // 200 ms to the start-up steps, then 4 s before the download starts, then 2 s to the
        // result, all scaled.
        EXPECT_TRUE(Pump_Until([&] { return exit_status >= 0; }));
        EXPECT_EQ(exit_status, 1);
        EXPECT_EQ(view.Timer_Runs(), 1);
    }
    out = testing::internal::GetCapturedStdout();
    dup2(old_stdin, 0);
    close(old_stdin);
    // The C stream may still carry an end-of-file mark from the pipe, which would spoil later
    // reads from the restored input.
    std::clearerr(stdin);
    EXPECT_EQ(out, "Input Port_Baudrate_FW_Path:DL INIT...\r\nDL INIT Pass\r\nDownload Fail");
}

TEST_F(Tool_Folder, Missing_Files_Give_Defaults_And_A_Missing_Nv_Library_Is_Logged) {
    CMTView view;
    view.OnInitialUpdate();
    EXPECT_EQ(plat::Get_Profile_String(m_Dir / "Params_Main.ini", "FIREHOSE", "QD_4", "?"), "0");
    EXPECT_EQ(view.Dlg_Example().m_iConsole_Flag, 0);
    EXPECT_FALSE(view.Nv_Library_Initialised());
    // The log is closed before it is read, so that its lines are in the file.
    view.Dlg_Example().Close_Log_File();
    std::ifstream log(m_Dir / "Debug_Log_File.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find("<--> FAIL, NVPACK_INIT_FIRST, nvpack.dll"), std::string::npos) << line;
}

TEST_F(Tool_Folder, The_Nv_Library_Is_Initialised_Once_And_The_Timer_Runs_Once) {
    // The library lies in the tool folder as nvpack.so, though it is asked for below as
    // "nvpack.dll".
    fs::copy_file(fs::path(NALVIO_TOOL_DIR) / "nvpack.so", m_Dir / "nvpack.so");
    Write_File("Params/eco.ini", "[MAIN_WINDOWS]\nNAME=Other Name\n");
    CMTView view;
    view.OnInitialUpdate();
    EXPECT_TRUE(view.Nv_Library_Initialised());
    // Loading a library that is already loaded gives the same copy, so its counter includes the
    // call made by the view.
    plat::Vendor_Library same;
    ASSERT_TRUE(same.Load("nvpack.dll"));
    auto* calls = same.Function<int()>("NVPACK_STANDIN_INIT_CALLS");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(g_App_Title, "Other Name");  // read, though the application puts its title back

    // The timer needs the event loop, so nothing has run before the first pump.
    EXPECT_EQ(view.Timer_Runs(), 0);
    EXPECT_TRUE(Pump_Until([&] { return view.Timer_Runs() > 0; }));
    // Pumping goes on after the first run, because a repeating timer would show only then.
    Pump_For(std::chrono::milliseconds(50));
    EXPECT_EQ(view.Timer_Runs(), 1);
}

TEST_F(Tool_Folder, The_Application_Shows_The_Fixed_Main_Window_And_Refuses_A_Second_Instance) {
    auto app = std::make_unique<CMTApp>();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->Main_Frame();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Nalvio_ZURA_V1.0");
    EXPECT_EQ(g_App_Title, "Nalvio_ZURA_V1.0");
    EXPECT_EQ(frame->size(), QSize(1100, 700));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    for (const char* item :
         {"&About This Tool", "Sahara Only", "Export configuration", "Import configuration",
          "Write Flash", "DL Unlock", "Manual Load Firmware", "1Path Statistical Reset",
          "10Path Statistical Reset", "Update Tool"}) {
        EXPECT_NE(frame->Find_Action(QString::fromUtf8(item)), nullptr) << item;
    }
    EXPECT_FALSE(frame->Find_Action("Update DLL")->isEnabled());

    // Station commands reach the station object: DL Unlock asks for its access code.
    {
        plat::Recording_Message_Box boxes;
        std::vector<Access_Code_Kind> asked;
        // Stands in for the access code prompt: it notes which code was asked for and answers
        // false, so the unlock flag must stay off.
        frame->View()->Station().m_Prompts.access_code = [&](QWidget*, Access_Code_Kind kind) {
            asked.push_back(kind);
            return false;
        };
        frame->Find_Action("DL Unlock")->trigger();
        EXPECT_EQ(asked, (std::vector<Access_Code_Kind>{Access_Code_Kind::DL_Unlock}));
        EXPECT_FALSE(frame->View()->Station().m_bDL_Unlock);
        // A path's statistics reset clears its figures, with or without the station's window.
        CDlg_FW_Multi& station = frame->View()->Station();
        // Index 2 is path 3, with figures that fit together: 5 passes in 7 runs are 71 percent.
        station.m_iPASS_Num[2] = 5;
        station.m_iFAIL_Num[2] = 2;
        station.m_iFPY_Num[2] = 71;
        frame->Find_Action("3Path Statistical Reset")->trigger();
        EXPECT_EQ(station.m_iPASS_Num[2], 0);
        EXPECT_EQ(station.m_iFAIL_Num[2], 0);
        EXPECT_EQ(station.m_iFPY_Num[2], 0);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
        EXPECT_NE(frame->Find_Action("Multi Ports DL"), nullptr);
    }
    // Sahara Only toggles the view's flag and the page's.
    frame->Find_Action("Sahara Only")->trigger();
    EXPECT_TRUE(frame->View()->OnUpdateSaharaOnly());
    EXPECT_EQ(frame->View()->Dlg_Example().m_iSahara_Only, 1);

    // A second instance while this one holds the lock.
    plat::Recording_Message_Box boxes;
    // The second instance lives in the same process, so the lock must refuse a second holder there
    // too.
    CMTApp second;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_TRUE(second.Second_Instance());
    EXPECT_EQ(second.Main_Frame(), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "应用程序不可以重复启动");
    EXPECT_EQ(boxes.Boxes()[0].icon, plat::MB_Icon::Stop);

    // The lock lives as long as the first instance; once it has gone the tool starts again.
    app->ExitInstance();
    // ExitInstance alone does not free the lock; it goes when the application object is destroyed
    // by reset.
    plat::Named_Lock lock;
    EXPECT_FALSE(CMTApp::Take_Instance_Lock(lock));
    app.reset();
    EXPECT_TRUE(CMTApp::Take_Instance_Lock(lock));
    // One box came from the second instance and one from the refused Take_Instance_Lock; the
    // successful call adds none.
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST(Tool_Paths, Built_From_The_Folder_With_One_Separator) {
    std::tm start{};
    start.tm_year = 2024 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 2;
    start.tm_hour = 3;
    start.tm_min = 4;
    start.tm_sec = 5;
    // The root folder already ends in a separator, while "/opt/tool" below needs one added.
    Tool_Paths root = Build_Tool_Paths("/", start);
    EXPECT_EQ(root.main_config_ini, fs::path("/MainConfig.ini"));
    EXPECT_EQ(root.eco_ini, fs::path("/Params/eco.ini"));
    Tool_Paths p = Build_Tool_Paths("/opt/tool", start);
    EXPECT_EQ(p.params_main_ini, fs::path("/opt/tool/Params_Main.ini"));
    EXPECT_EQ(p.channel_log[0], fs::path("/opt/tool/log/Debug_Log_File_1.log"));
    // The stamp is start with its month raised from 0 to 1 and no leading zeros.
    EXPECT_EQ(p.org_log, fs::path("/opt/tool/log/Org_Log_File_2024_1_2_3_4_5.log"));
}
