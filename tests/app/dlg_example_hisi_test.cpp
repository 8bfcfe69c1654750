// The NB-IoT and burner engine on the single-port page: whole downloads from the page and from
// console mode against the stand-in tools and the simulated module, the hidden panels of each
// platform with their pictures, their switches, and the service commands on their worker.
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include "common/channel_messages.h"
#include "platform/profile.h"
#include "sim/modules/hisilicon/nbiot_module.h"
#include "sim/modules/pty_port.h"
#include "sim/tools/standin_install.h"
#include "tests/app/console_tool_run.h"
#include "tests/app/dlg_example_fixture.h"
#include "tests/app/memory_console.h"
#include "tests/support/screen_shots.h"

namespace {

using page_test::Page_Test;
using page_test::Row;
namespace fs = std::filesystem;

struct Hisi_Page_Test : Page_Test {
    static constexpr int kCom = 41;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::NbIot_Module> module;

    // The page goes first, so that no worker of it can still use the port. The module was built on
    // the port and is therefore released before it, and the base class clears up last.
    void TearDown() override {
        page.reset();
        module.reset();
        port.reset();
        Page_Test::TearDown();
    }
    // Settings written by these tests hold no port choice, so the port made here is what start-up
    // has to find: after Start_Up_With the engine's port is expected to be 41.
    void Start_Module() {
        plat::Device_Entry id;
        id.com_port = kCom;
        id.description = "Simulated NB-IoT AT port";
        port = std::make_unique<sim::Pty_Port>(id);
        module = std::make_unique<sim::NbIot_Module>(*port);
    }
    void Install_Updater(const std::string& scenario = "") {
        standin::Install(m_Dir / "NB-IoT" / "1" / "UEUpdaterCLI", "UEUpdater1.exe", scenario);
    }
    void Install_Burner(const std::string& scenario = "") {
        standin::Install(m_Dir / "HIS" / "1", "hiburn1.exe", scenario);
    }
    // The settings file has to exist before Make_Page and Start_Up_Steps. The text in more follows
    // the path line directly, so its keys land in the [Main] section and each line needs its own
    // line end.
    void Start_Up_With(const fs::path& fw_path, const std::string& more = "") {
        Write_File("MainConfig.ini",
                   "[Main]\nScat_Cfg_File_Path=" + fw_path.string() + "\n" + more);
        Make_Page();
        page->Start_Up_Steps();
    }
    fs::path Package() { return Write_File("pkg/NB_FW_B300.fwpkg", "FWPKG"); }
    // The images lie beside the script, and only the script's path is returned, as a user would
    // choose it. boot.bin is written before app.bin, yet the page is expected to list app.bin
    // first, so the rows do not follow the order of creation.
    fs::path Burner_Folder() {
        Write_File("img/boot.bin", "boot");
        Write_File("img/app.bin", "app");
        return Write_File("img/burn.bat", "hiburn");
    }
    // A failed ASSERT in here leaves only this helper; the calling test goes on to its own checks.
    // Tests that must stop early therefore assert again themselves.
    void Run_To_End() {
        page->OnBnClickedStart();
        ASSERT_TRUE(page->Is_Running()) << Status();
        ASSERT_TRUE(page->Wait_Run_End(60000));
        // The run's last messages may still be queued when the wait returns. Pumping the event
        // loop for 20 ms lets them reach the page before a caller reads its status, colour or
        // progress bar.
        Pump_For(std::chrono::milliseconds(20));
    }
};

TEST_F(Hisi_Page_Test, WholeUpdaterDownloadFromThePageEndsInPass) {
    Start_Module();
    Install_Updater();
    const fs::path package = Package();
    // The extra key goes with the check of NB-IoT/1/log.txt near the end of the test, where the
    // updater's own output is expected.
    Start_Up_With(package, "NV40_Save_Log=1\n");
    ASSERT_EQ(page->Platform_Code, 6);
    // The chosen file decides the sub type within platform 6: a .fwpkg package gives 16 here, the
    // burn.bat of the burner test gives 46.
    EXPECT_EQ(page->Platform_Sub_Type, 16);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"NB_FW_B300", package.string(), true}}));
    EXPECT_EQ(Status(),
              "Do not remove USB or terminate the downloading process before it completes.");
    ASSERT_TRUE(Start_Enabled());
    EXPECT_EQ(page->m_DL_HiSi.m_iCom_Port, kCom);
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_HiSi.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_PASS);
    EXPECT_EQ(page->Progress_Bar()->value(), 1000);
    // Two logs are looked at: the tool's output in its own channel folder, and the page's
    // Debug_Log_File.log with the verdict of the run.
    EXPECT_NE(Read_File("NB-IoT/1/log.txt").find("Update complete"), std::string::npos);
    EXPECT_NE(Read_File("Debug_Log_File.log").find("DownLoad PASS"), std::string::npos);
}

TEST_F(Hisi_Page_Test, WholeBurnerDownloadFromThePageEndsInPass) {
    Start_Module();
    Install_Burner();
    const fs::path bat = Burner_Folder();
    Start_Up_With(bat);
    ASSERT_EQ(page->Platform_Code, 6);
    EXPECT_EQ(page->Platform_Sub_Type, 46);
    // Choosing the script alone brings its neighbours into the list. All three rows are checked,
    // in name order, with full paths.
    EXPECT_EQ(Rows(), (std::vector<Row>{{"app.bin", (m_Dir / "img" / "app.bin").string(), true},
                                        {"boot.bin", (m_Dir / "img" / "boot.bin").string(), true},
                                        {"burn.bat", bat.string(), true}}));
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_HiSi.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Progress_Bar()->value(), 1000);
}

TEST_F(Hisi_Page_Test, FailedRunShowsTheEnginesError) {
    Start_Module();
    // The scripted tool leaves with exit code 0 but never prints its completion line. The run must
    // still fail, so a zero exit code alone does not count as success.
    Install_Updater("print Programming SecurityA core\nexit 0\n");
    Start_Up_With(Package());
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    // The page puts "FAIL," in front of the engine's own error text, so both the prefix and the
    // reason in brackets are compared.
    EXPECT_EQ(Status(), "FAIL,FW DL FAIL! (the updater ended without \"update complete\")");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Hisi_Page_Test, WholeDownloadFromConsoleModeEndsWithDownloadPass) {
    Start_Module();
    Install_Updater();
    const fs::path package = Package();
    // No firmware path is saved here; the package can come only from the console line.
    Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
    Make_Page();
    page->m_iConsole_Flag = 1;
    // Port, baud rate and path stand in this order after "go", for example "go 41 115200
    // /some/folder/NB_FW_B300.fwpkg", closed by a line end.
    const std::string input = plat::Format("go %d 115200 %s\n", kCom, package.string().c_str());
    // The console is tied to the page and already holds its input, so Read_Console_Params finds a
    // whole line at once. The parameters must be read before the start-up steps, which prepare the
    // package they name.
    page_test::Memory_Console console(*page, input);
    page->Read_Console_Params();
    page->Start_Up_Steps();
    page->OnBnClickedStart();
    ASSERT_TRUE(page->Wait_Run_End(60000));
    // The exit code is set later than the end of the run, by way of the event loop. It stays at -1
    // until then, so the test pumps until it changes.
    ASSERT_TRUE(Pump_Until([&] { return console_exit != -1; }, std::chrono::seconds(10)));
    // The prompt has no line end, so the platform line follows it directly; the closing "Download
    // Pass" has none either.
    EXPECT_EQ(console.Written(),
              "Input Port_Baudrate_FW_Path:Platform->HUAWEI\r\nDL Start....\r\nDownload Pass");
    EXPECT_EQ(console_exit, 0);
    EXPECT_EQ(page->m_DL_HiSi.m_iCom_Port, kCom);
}

TEST_F(Hisi_Page_Test, TheToolInConsoleModeRunsAWholeBurnerDownload) {
    page_test::Scoped_Env gui("QT_QPA_PLATFORM", "offscreen");
    // The time scale is set twice: the environment carries it to the tool, which runs as a process
    // of its own, and the direct call sets it for this process, where the simulated module lives.
    page_test::Scoped_Env pace("NALVIO_TIME_SCALE", "0.1");
    plat::Set_Time_Scale(0.1);
    Start_Module();
    Install_Burner("log args.txt\nbehaviour hiburn1.exe\n");
    Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\nHS_DL_MODE=2\n");
    const fs::path bat = Burner_Folder();
    const console_test::Tool_Run run = console_test::Run_Tool_With_Console(
        m_Dir, plat::Format("go %d 115200 %s\n", kCom, bat.string().c_str()));
    // Compared with the run inside this process, the separate tool also writes "DL INIT..." and
    // "DL INIT Pass" around the platform line.
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->HUAWEI\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0);
    // One argument stands on each line. The baud rate comes from the console line, the folder of
    // the script is passed instead of the script itself, and the port number 41 becomes "COM41".
    EXPECT_EQ(Read_File("HIS/1/args.txt"),
              "v711\nupdate\n115200\nHUAWEI Mobile Connect - PC UI Interface\n" +
                  (m_Dir / "img").string() + "\nCOM41\n");
    EXPECT_NE(Read_File("Debug_Log_File.log").find("image file download pass"), std::string::npos);
}

// Which hot key opens which panel on which platform, and the caption it leaves.
TEST_F(Hisi_Page_Test, PanelsOpenOnlyForTheirPlatforms) {
    Make_Page();
    page->show();
    // Qt delivers a shortcut only to the active window, so without this the key clicks below would
    // open nothing.
    QApplication::setActiveWindow(page.get());
    // One row of the table: the key, the platforms on which it opens its panel, a widget that
    // becomes visible with it, and whether the caption changes to "Config Advanced".
    struct Panel {
        char letter;
        std::vector<int> platforms;
        const char* shown_widget;
        bool advanced;
    };
    const Panel panels[] = {
        {'E', {2}, "combo_Emerg_DLoad", true},           {'M', {1, 2, 5}, "combo_Option", true},
        {'D', {1, 2, 5}, "check_Get_Debug_Log", true},   {'P', {2}, "combo_Port_DLoad", true},
        {'H', {2}, "check_Reset_After_Download", false}, {'N', {6}, "btn_Read_Version", false},
        {'A', {1, 2, 5, 7}, "combo_Module_Type", false}, {'T', {1}, "combo_DL_Type", false},
    };
    // This table runs parallel to the one above: entry i must be the flag of panel i, in the order
    // E, M, D, P, H, N, A, T. A panel added or moved in one has to be changed in the other.
    const uint8_t CDlg_Example::*flags[] = {&CDlg_Example::m_ucPanel_E, &CDlg_Example::m_ucPanel_M,
                                            &CDlg_Example::m_ucPanel_D, &CDlg_Example::m_ucPanel_P,
                                            &CDlg_Example::m_ucPanel_H, &CDlg_Example::m_ucPanel_N,
                                            &CDlg_Example::m_ucPanel_A, &CDlg_Example::m_ucPanel_T};
    QGroupBox* group = Widget<QGroupBox>("group_Config");
    // Platforms 3 and 10 stand in no panel's list, so all eight keys must stay without effect
    // there.
    for (int platform : {1, 2, 3, 5, 6, 7, 10}) {
        for (int i = 0; i < 8; ++i) {
            const Panel& panel = panels[i];
            SCOPED_TRACE(plat::Format("platform %d, panel %c", platform, panel.letter));
            page->Platform_Code = platform;
            const bool opens = std::find(panel.platforms.begin(), panel.platforms.end(),
                                         platform) != panel.platforms.end();
            // The key is computed from the letter: 'N' - 'A' is 13, and Qt::Key_A + 13 is
            // Qt::Key_N. It is sent with Alt and Shift held.
            QTest::keyClick(page.get(), static_cast<Qt::Key>(Qt::Key_A + (panel.letter - 'A')),
                            Qt::AltModifier | Qt::ShiftModifier);
            EXPECT_EQ(page.get()->*flags[i], opens ? 1 : 0);
            QWidget* widget = page->findChild<QWidget*>(panel.shown_widget);
            ASSERT_NE(widget, nullptr);
            // isVisibleTo asks whether the widget would show if the page did, so the result does
            // not hang on the state of the window on the screen.
            EXPECT_EQ(widget->isVisibleTo(page.get()), opens);
            EXPECT_EQ(group->title().toStdString(),
                      opens && panel.advanced ? "Config Advanced" : "Config");
            // Closing it again: the page is prepared afresh (no package here).
            QTest::keyClick(page.get(), static_cast<Qt::Key>(Qt::Key_A + (panel.letter - 'A')),
                            Qt::AltModifier | Qt::ShiftModifier);
            EXPECT_EQ(page.get()->*flags[i], 0);
            EXPECT_FALSE(widget->isVisibleTo(page.get()));
            EXPECT_EQ(group->title().toStdString(), "Config");
        }
    }
    // Only panel A open leaves the plain caption; M beside it makes it advanced.
    page->Platform_Code = 2;
    // Hot key ids count up from 3044 in the order of the flags table, so 3050 is panel A and 3045
    // is panel M.
    page->OnHotKey(3050);
    EXPECT_EQ(group->title().toStdString(), "Config");
    page->OnHotKey(3045);
    EXPECT_EQ(group->title().toStdString(), "Config Advanced");
    page->OnHotKey(3099);  // not a panel's key
    // Panel A was opened by the first call above; neither M nor the unknown id may have closed it.
    EXPECT_EQ(page->m_ucPanel_A, 1);
}

TEST_F(Hisi_Page_Test, ScreenshotOfEachPanel) {
    Start_Module();
    Install_Updater();
    Start_Up_With(Package());
    page->resize(1060, 600);
    page->show();
    const std::pair<char, int> panels[] = {{'E', 2}, {'M', 2}, {'D', 2}, {'P', 2},
                                           {'H', 2}, {'N', 6}, {'A', 2}, {'T', 1}};
    for (const auto& [letter, platform] : panels) {
        page->Platform_Code = platform;
        // The letter's place in the string gives the hot key id: 'N' is at index 5, which makes
        // 3049.
        const int index = static_cast<int>(std::string("EMDPHNAT").find(letter));
        page->OnHotKey(3044 + index);
        shots::Save(*page, plat::Format("upgrade_fw_panel_%c.png", letter));
        // Closed again before the next one; the package of platform 6 is prepared afresh.
        page->OnHotKey(3044 + index);
    }
    // The loop last set the code to 1. Reading 6 here shows that closing the panel loaded the
    // saved package again and recognised its platform anew.
    EXPECT_EQ(page->Platform_Code, 6);
}

TEST_F(Hisi_Page_Test, NbIotPanelSwitchesAreSavedOrKept) {
    Start_Module();
    Install_Updater();
    Start_Up_With(Package());
    page->OnHotKey(3049);
    ASSERT_EQ(page->m_ucPanel_N, 1);
    Widget<QCheckBox>("check_No_Baud_Switch")->click();
    Widget<QCheckBox>("check_Write_Kv")->click();
    // The default of -1 tells a key that was never written from one saved as 0.
    EXPECT_EQ(plat::Get_Profile_Int(m_Dir / "MainConfig.ini", "Main", "NV40_Baud_Switch", -1), 1);
    EXPECT_EQ(page->m_DL_HiSi.m_bNo_Baud_Switch, 1);
    EXPECT_EQ(page->m_DL_HiSi.m_bWrite_KV, 1);
    // Closing the panel prepares the package again: the saved switch stays, the other goes.
    page->OnHotKey(3049);
    EXPECT_EQ(page->m_DL_HiSi.m_bNo_Baud_Switch, 1);
    EXPECT_EQ(page->m_DL_HiSi.m_bWrite_KV, 0);
    EXPECT_FALSE(Widget<QPushButton>("btn_Erase")->isVisibleTo(page.get()));
    EXPECT_FALSE(Widget<QPushButton>("btn_Write_IMEI")->isVisibleTo(page.get()));
}

TEST_F(Hisi_Page_Test, ServiceCommandsRunOnTheirWorkerAndReportOnThePage) {
    Start_Module();
    Install_Updater("print Performing full chip erase\nprint Erase complete\n");
    Start_Up_With(Package());
    page->OnHotKey(3049);

    Widget<QPushButton>("btn_Read_Version")->click();
    EXPECT_TRUE(page->Service_Running());  // the click returned at once
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(page->Device_Box()->text().toStdString(), "V150R100C10B300SP5");

    Widget<QPushButton>("btn_Read_IMEI")->click();
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(page->Device_Box()->text().toStdString(), "861234567890123");

    module.get()->Commands();
    // These are 14 digits, one short of an IMEI. The refusal comes before any worker starts, so
    // there is nothing to wait for.
    Widget<QLineEdit>("edit_IMEI")->setText("35987654321098");
    page->OnBnClickedWriteImei();
    EXPECT_FALSE(page->Service_Running());
    EXPECT_EQ(Status(), "IMEI Length Error");
    // With the semicolon the text has 15 characters but still only 14 digits, so a plain count of
    // characters would accept it.
    Widget<QLineEdit>("edit_IMEI")->setText("35987654321098;");
    page->OnBnClickedWriteImei();
    EXPECT_EQ(Status(), "IMEI Length Error");
    // Neither refused number may have reached the module.
    EXPECT_TRUE(module->Id_Writes().empty());

    Widget<QLineEdit>("edit_IMEI")->setText("359876543210987");
    page->OnBnClickedWriteImei();
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(Status(), "359876543210987 Write Sucess");
    EXPECT_EQ(module->Imei(), "359876543210987");

    page->OnBnClickedErase();
    // The question is asked inside the handler and is on record as soon as it returns; the erase
    // then runs on the worker.
    EXPECT_TRUE(Box_Shown("Erase Version?"));
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(Status(), "Erase Pass...");

    // The engine's port is cleared so that the command can get port 41 only from the edit field.
    page->m_DL_HiSi.m_iCom_Port = 0;
    Widget<QLineEdit>("edit_AT_Port")->setText(QString::number(kCom));
    page->OnBnClickedSetDlMode();
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(Status(), "Please Wait DL Mode...");
    // The module reads the command on its own thread.
    EXPECT_TRUE(
        Pump_Until([&] { return module->Download_Requests() == 1; }, std::chrono::seconds(10)));
}

TEST_F(Hisi_Page_Test, PortThatNeverOpensShowsPortOpenFail) {
    Start_Module();
    Install_Updater();
    Start_Up_With(Package());
    // The test opens the port itself and keeps it, so the page finds the port present but cannot
    // open it. That case ends in a message box, while the port that is not there, below, ends in a
    // status text.
    plat::Serial_Port holder;
    ASSERT_TRUE(holder.Open(kCom));
    page->OnBnClickedReadVersion();
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_TRUE(Box_Shown("Port Open Fail"));
    holder.Close();

    // Set DL Mode on a port that is never listed.
    Widget<QLineEdit>("edit_AT_Port")->setText("77");
    page->OnBnClickedSetDlMode();
    ASSERT_TRUE(page->Wait_Service_End(20000));
    EXPECT_EQ(Status(), "Check AT Port Fail");
}

TEST_F(Hisi_Page_Test, ServiceCommandsAndDownloadsExcludeEachOther) {
    Start_Module();
    // The three-second sleep keeps the download alive while the test tries the service command and
    // the hot key against it.
    Install_Updater("print Waiting for bootloader\nsleep 3000\nprint Update complete\n");
    Start_Up_With(Package());
    page->OnHotKey(3049);
    page->OnBnClickedStart();
    ASSERT_TRUE(page->Is_Running());
    page->OnBnClickedReadVersion();
    EXPECT_FALSE(page->Service_Running());
    // The refusal reaches the status line through the event loop, among the run's own messages, so
    // the test pumps until it shows.
    EXPECT_TRUE(Pump_Until(
        [&] { return Status() == "A download is running, the service command can not run now!"; }));
    // Closing the panel would prepare the package again under the run: refused.
    page->OnHotKey(3049);
    EXPECT_EQ(page->m_ucPanel_N, 1);
    EXPECT_TRUE(Box_Shown("A download is running, the firmware can not be loaded now!"));
    ASSERT_TRUE(page->Wait_Run_End(60000));
    // The refused command and the refused panel change must leave the running download untouched,
    // so it still ends with 0.
    EXPECT_EQ(page->Last_Result(), 0);

    // Now the other way round: the service command holds the engine, and the download has to give
    // way.
    page->OnBnClickedReadVersion();
    ASSERT_TRUE(page->Service_Running());
    page->OnBnClickedStart();
    EXPECT_FALSE(page->Is_Running());
    EXPECT_EQ(Status(), "ERROR, A service command is running, please wait!");
    // Nor is the package prepared again under it.
    page->OnHotKey(3049);
    EXPECT_EQ(page->m_ucPanel_N, 1);
    EXPECT_TRUE(Box_Shown("A service command is running, the firmware can not be loaded now!"));
    // The command is waited for, so that it does not outlive the test's last check.
    ASSERT_TRUE(page->Wait_Service_End(20000));
}

}  // namespace
