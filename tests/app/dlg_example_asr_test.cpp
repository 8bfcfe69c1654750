// ASR packages from the page and the console: the aboot road against the stand-in engine library
// with the module's AT port on a pseudo-terminal, and the BLF road against the stand-in download
// libraries.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <sstream>

#include "common/channel_messages.h"
#include "platform/process.h"
#include "sim/modules/pty_port.h"
#include "tests/app/console_tool_run.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
using page_test::Scoped_Env;
namespace fs = std::filesystem;

constexpr int kCom = 12;
// The device box after every run of an aboot package.
constexpr const char* kAboot_After_Run =
    "If you do not upgrade the firmware, please close the tool!";

struct Asr_Page_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        for (const char* lib : {"aboot.so", "WtptpDownLoad.so", "IFL_SWD.so"}) {
            fs::create_symlink(fs::path(NALVIO_TOOL_DIR) / lib, m_Dir / lib);
        }
        // The libraries are used inside this process, so the variables are set before a test makes
        // its page. The child of the console tests inherits them.
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_ABOOT_SCENARIO",
                                                     (m_Dir / "aboot.scenario").string()));
        m_Env.push_back(
            std::make_unique<Scoped_Env>("NALVIO_ABOOT_LOG", (m_Dir / "aboot.log").string()));
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_WTPTP_SCENARIO",
                                                     (m_Dir / "wtptp.scenario").string()));
        m_Env.push_back(
            std::make_unique<Scoped_Env>("NALVIO_WTPTP_LOG", (m_Dir / "wtptp.log").string()));
    }
    void TearDown() override {
        // The page goes first, since closing it still stops and releases the engine, for which the
        // log variable and the folder are needed.
        page.reset();
        module_port.reset();
        Page_Test::TearDown();
        m_Env.clear();
    }
    // The module's AT port.
    void Start_Module() {
        plat::Device_Entry id;
        id.com_port = kCom;
        id.vid = 0x2ECC;
        id.pid = 0x3012;
        // The number in this text is written out by hand and has to follow kCom.
        id.friendly_name = "ASR USB AT Port (COM12)";
        id.service = "usbser";
        module_port = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(module_port->Appear());
    }
    // Packs the texts into pkg/<name>. 7z gets full paths and stores the bare file names, so the
    // files lie at the top level of the archive. The sources are kept in a folder per package so
    // that equal names in two packages do not collide. Packing the same name again updates the
    // existing archive.
    fs::path Zip(const std::string& name, const std::map<std::string, std::string>& files) {
        std::vector<std::string> args = {"a", "-tzip", (m_Dir / "pkg" / name).string()};
        for (const auto& [file, text] : files) {
            args.push_back(Write_File(fs::path("src") / name / file, text).string());
        }
        fs::create_directories(m_Dir / "pkg");
        // The tool gets 20 s; a failed run is reported with its output, but the path is returned
        // all the same.
        plat::Run_Result run = plat::Run_Tool("/usr/bin/7z", args, 20000);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return m_Dir / "pkg" / name;
    }
    // With no .blf file inside, this package takes the engine's way, which the page shows as
    // m_iAboot_Mode 1.
    fs::path Aboot_Package(const std::string& name = "asr.zip") {
        return Zip(name, {{"pkg.json", "{}"}, {"image.bin", "data"}});
    }
    // The boot option starts at 1 so that a test can see it turned to 0. A name in extra_blf adds
    // a second .blf file, which makes the package one that the run refuses.
    fs::path Blf_Package(const std::string& extra_blf = "") {
        std::map<std::string, std::string> files = {
            {"fw.blf",
             "[BLF_Version]\r\nBlf_Version_Number = V2.2.0\r\n[TIM_Configuration]\r\n"
             "Processor_Type = PXA1802\r\n[UE_Options]\r\nUE_Boot_Option = 1\r\n"},
            {"image.bin", "data"}};
        if (!extra_blf.empty()) {
            files[extra_blf] = "[BLF_Version]\r\n";
        }
        return Zip("blf.zip", files);
    }
    // The device text reaches the page through the event loop, so the wait has to pump events
    // rather than sleep.
    bool Wait_Device() {
        return Pump_Until([&] { return !page->Aboot_Device().empty(); }, std::chrono::seconds(10));
    }
    std::vector<std::string> Lines(const std::string& file) {
        std::vector<std::string> lines;
        std::istringstream in(Read_File(file));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Cuts each log line at its first blank and keeps the function's name; a line without a blank
    // is kept whole.
    std::vector<std::string> Calls(const std::string& file) {
        std::vector<std::string> calls;
        for (const std::string& line : Lines(file)) {
            calls.push_back(line.substr(0, line.find(' ')));
        }
        return calls;
    }

    std::unique_ptr<sim::Pty_Port> module_port;

  private:
    // Kept until the very end of TearDown, after the page has made its last library calls.
    std::vector<std::unique_ptr<Scoped_Env>> m_Env;
};

TEST_F(Asr_Page_Test, An_Aboot_Package_Downloads_Through_The_Engine_To_Pass) {
    Start_Module();
    Start_Up_With(Aboot_Package());
    // Both kinds of ASR package get this platform code; the mode checked below tells them apart.
    ASSERT_EQ(page->Platform_Code, 7);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_ASR.m_iAboot_Mode, 1);
    // The row is the package the engine found: its name without the extension, upper-cased.
    EXPECT_EQ(Rows(),
              (std::vector<page_test::Row>{{"ASR", (m_Dir / "pkg/asr.zip").string(), true}}));
    // Nothing is unpacked here: the engine is handed the path of the zip itself, as its log shows
    // further down.
    EXPECT_FALSE(fs::exists(m_Dir / "TempPackage"));
    // The run needs the device text. Started without it, it would end in a time-out.
    ASSERT_TRUE(Wait_Device());
    EXPECT_EQ(page->Aboot_Device(), "COM12");
    EXPECT_EQ(page->m_DL_ASR.m_iCom_Port, kCom);

    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_ASR.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->m_DL_ASR.m_iError_Code, ASR_RESULT_PASS);
    EXPECT_EQ(page->Device_Box()->text().toStdString(), kAboot_After_Run);
    EXPECT_TRUE(Pump_Until([&] { return page->m_bAboot_All_Finished.load(); }));

    // The module was told to go to download mode on its AT port.
    std::string at(16, '\0');
    // The command is 16 characters long with its line end. A failed read returns a negative count,
    // which is treated as no text.
    const int n = module_port->Read_Exact(reinterpret_cast<uint8_t*>(at.data()), at.size(), 2000);
    EXPECT_EQ(at.substr(0, n < 0 ? 0 : static_cast<size_t>(n)), "AT+YDOWNLOAD=1\r\n");

    // Enabling the device comes last, because it needs the port found after the engine was
    // started.
    EXPECT_EQ(Calls("aboot.log"),
              (std::vector<std::string>{"aboot_engine_init", "aboot_engine_register_cb",
                                        "aboot_download_init", "aboot_download_start",
                                        "aboot_download_enable_device"}));
    const std::vector<std::string> lines = Lines("aboot.log");
    // The path is looked for unchanged in the JSON text, which works as long as it holds no
    // character that JSON would escape.
    const std::string escaped = (m_Dir / "pkg/asr.zip").string();
    EXPECT_NE(lines[2].find("\"path\": \"" + escaped + "\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\"usbAutoEnable\": true"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("\"path\": \"COM12\""), std::string::npos) << lines[4];
    EXPECT_TRUE(Logged("### ABOOT_EVENT_DOWNLOAD_INIT ###"));
    EXPECT_TRUE(Logged("DOWNLOAD SUCCEEDED"));
}

// A failed and a passed run are told apart by the result field alone, even when the message text
// contains the opposite word.
TEST_F(Asr_Page_Test, The_Aboot_Outcome_Is_Read_From_Its_Own_Field) {
    struct Case {
        std::string scenario;
        int result;
        std::string status;
    };
    const Case cases[] = {
        {"result=FAILED\n", 1, "DOWNLOAD FAILED"},
        // The other outcome's word in the message changes nothing.
        {"result=SUCCEEDED\ndecoy=1\n", 0, "PASS"},
        {"result=FAILED\ndecoy=1\n", 1, "DOWNLOAD FAILED"},
    };
    Start_Module();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Written before the package is loaded, so that the engine finds this case's scenario from
        // its start.
        Write_File("aboot.scenario", c.scenario);
        Start_Up_With(Aboot_Package());
        ASSERT_TRUE(Wait_Device());
        Run_To_End();
        EXPECT_EQ(page->Last_Result(), c.result);
        EXPECT_EQ(Status(), c.status);
        // A failure reported by the engine has its own code, different from the one for a run that
        // found no device.
        EXPECT_EQ(page->m_DL_ASR.m_iError_Code,
                  c.result == 0 ? ASR_RESULT_PASS : ASR_ERR_ENGINE_FAILED);
    }
}

// An empty device in the scenario leaves the page without a device text. The package itself is in
// order, so Start is enabled and the fault shows only once the run begins.
TEST_F(Asr_Page_Test, Without_The_Modules_Port_Text_The_Run_Ends_At_Once) {
    Write_File("aboot.scenario", "device=\n");
    Start_Up_With(Aboot_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "DL Time Out");
    EXPECT_EQ(page->m_DL_ASR.m_iError_Code, ASR_ERR_TIME_OUT);
    // A failed aboot run leaves the same warning as a passed one.
    EXPECT_EQ(page->Device_Box()->text().toStdString(), kAboot_After_Run);
    EXPECT_TRUE(Logged("Get USB addresss 超时，请将模块重启再进行获取"));
    // The log stops at the engine's start, so no device was enabled.
    EXPECT_EQ(Calls("aboot.log").back(), "aboot_download_start");
}

TEST_F(Asr_Page_Test, Start_Reads_The_Controls_For_A_Blf_Package_But_Not_For_An_Aboot_One) {
    // Without a device the aboot run ends early; its result does not matter here, only the baud
    // index does.
    Write_File("aboot.scenario", "device=\n");
    Start_Up_With(Aboot_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    ASSERT_EQ(page->m_iBaud_Idx, 0);
    // Changed without the list's own handler, so that only Start could read it.
    Widget<QComboBox>("combo_Baud")->setCurrentIndex(7);
    Run_To_End();
    EXPECT_EQ(page->m_iBaud_Idx, 0);

    Start_Up_With(Blf_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    // The index is 0 again after loading, so the 7 found at the end can only come from this run.
    ASSERT_EQ(page->m_iBaud_Idx, 0);
    Widget<QComboBox>("combo_Baud")->setCurrentIndex(7);
    Run_To_End();
    EXPECT_EQ(page->m_iBaud_Idx, 7);
}

TEST_F(Asr_Page_Test, A_Second_Package_Reaches_The_Engine_Through_Its_Stop_Event) {
    Start_Module();
    Start_Up_With(Aboot_Package("first.zip"));
    ASSERT_TRUE(Wait_Device());
    const fs::path second = Aboot_Package("second.zip");
    // The package is loaded into the page that is already open, whose engine is running and has to
    // be stopped before it can take another path.
    page->Load_FW_Path(second);
    ASSERT_TRUE(Start_Enabled()) << Status();
    // Stop, the new path with the stop event, and the engine's start again.
    EXPECT_TRUE(Pump_Until([&] { return Calls("aboot.log").size() >= 7; }));
    const std::vector<std::string> lines = Lines("aboot.log");
    // The first package leaves four lines: engine init, callback registration, download init and
    // start. Stop, init and start for the second one follow at positions 4 to 6.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[6].substr(0, lines[6].find(' ')), "aboot_download_start");
    EXPECT_EQ(lines[4], "aboot_download_stop");
    EXPECT_EQ(lines[5].substr(0, lines[5].find(' ')), "aboot_download_init");
    EXPECT_NE(lines[5].find("second.zip"), std::string::npos) << lines[5];
    // Started once for the page's life.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "aboot_engine_init"), 1);
}

// Checks the shutdown order of the engine and that a report arriving in the middle of it does no
// harm to a page that is going away.
TEST_F(Asr_Page_Test, Closing_The_Page_Stops_And_Releases_The_Engine_And_Drops_Late_Reports) {
    // One more report comes after the stop, while the engine is being released.
    Write_File("aboot.scenario", "late_ms=100\n");
    Start_Up_With(Aboot_Package());
    ASSERT_TRUE(Wait_Device());
    // An aboot package does not create this folder, so the test makes it itself to see that
    // closing the page clears it.
    Write_File("TempPackage/left.bin", "x");
    page.reset();
    // The log is read straight after the reset, which therefore has to return only when the engine
    // has been released.
    const std::vector<std::string> calls = Calls("aboot.log");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"aboot_download_stop", "aboot_engine_deinit",
                                        "aboot_engine_release"}));
    EXPECT_FALSE(fs::exists(m_Dir / "TempPackage"));
}

TEST_F(Asr_Page_Test, A_Blf_Package_Downloads_Through_The_Library_To_Pass) {
    Start_Up_With(Blf_Package());
    ASSERT_EQ(page->Platform_Code, 7);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_ASR.m_iAboot_Mode, 0);
    EXPECT_EQ(Rows(),
              (std::vector<page_test::Row>{{"BLF", (m_Dir / "pkg/blf.zip").string(), true}}));
    // Loading leaves no unpacked files behind. The run unpacks the package again, and that copy is
    // still there when it is read below.
    EXPECT_FALSE(fs::exists(m_Dir / "TempPackage"));
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_ASR.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Device_Box()->text().toStdString(), "USB 1-2");
    EXPECT_EQ(page->m_iWtptp_State, 7);  // terminated after the wait
    EXPECT_FALSE(page->m_bBL_Started);
    // There is no free call yet: the instance's parameters outlive the run and are released with
    // the page.
    EXPECT_EQ(Calls("wtptp.log"), (std::vector<std::string>{"MallocInstanceParams", "ReadBLF",
                                                            "InitializeBL", "TerminateBL"}));
    // The boot option was switched off before the library read the file.
    EXPECT_NE(Read_File("TempPackage/fw.blf").find("UE_Boot_Option = 0"), std::string::npos);
    page.reset();
    EXPECT_EQ(Calls("wtptp.log").back(), "FreeInstanceParams");
}

// Three runs on one page, each with the scenario rewritten just before it: an error from the
// library, a refused erase choice and an abort.
TEST_F(Asr_Page_Test, The_Blf_Road_Reports_The_Librarys_Error_And_Refusals) {
    Write_File("wtptp.scenario", "result=error\nerror_state=15\nerror_code=0x3002\n");
    Start_Up_With(Blf_Package());
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    // The library's own error code is passed on unchanged, while the status line shows a text in
    // its place.
    EXPECT_EQ(page->m_DL_ASR.m_iError_Code, 0x3002);
    EXPECT_EQ(Status(), "Flash write failed");

    // A refused erase choice fails at once instead of leaving the worker waiting.
    Write_File("wtptp.scenario", "erase_result=0\n");
    // With this option the run makes the erase call, which the scenario answers with a refusal; it
    // is then the last call in the log.
    page->m_iErase_Option = 1;
    const auto start = std::chrono::steady_clock::now();
    Run_To_End();
    // The bound tells an immediate failure from a worker that sits out its wait, as the status
    // text is the time-out's either way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "DL Time Out");
    EXPECT_EQ(Calls("wtptp.log").back(), "SetEraseFlashStatus");

    // State 4 without the notice mark shows no device; an abort ends nothing by itself.
    Write_File("wtptp.scenario", "notice=1\nresult=abort\n");
    page->m_iErase_Option = 2;
    // An earlier run may have left a device text here, and the empty box expected below would then
    // prove nothing.
    page->Device_Box()->clear();
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_EQ(Status(), "DL Time Out");
    EXPECT_EQ(page->Device_Box()->text().toStdString(), "");
}

TEST_F(Asr_Page_Test, A_Package_Whose_Name_Is_Only_Its_Extension_Is_Refused_Without_A_Row) {
    // The engine finds the archive, but a name of nothing is left once ".zip" is taken off.
    Start_Up_With(Zip(".zip", {{"pkg.json", "{}"}, {"image.bin", "data"}}));
    ASSERT_EQ(page->Platform_Code, 7);
    // Recognition is complete by now, with platform code and package path set. The refusal shows
    // in the status, the missing row and the disabled Start button.
    EXPECT_EQ(page->m_DL_ASR.m_csPkg_Path, m_Dir / "pkg/.zip");
    EXPECT_EQ(Status(), "Firmware File Path Is Null");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Start_Enabled());
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Asr_Page_Test, A_Package_With_Two_Blf_Files_Is_Refused_Before_Any_Library_Call) {
    Start_Up_With(Blf_Package("second.blf"));
    // The second file does not show when the package is loaded, so Start is enabled and the
    // refusal comes from the run.
    ASSERT_TRUE(Start_Enabled()) << Status();
    Run_To_End();
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_TRUE(Box_Shown("Exist two blf files.\nPlease check!"));
    // The instance's parameters are already allocated, but no file has been given to the library.
    EXPECT_EQ(Calls("wtptp.log"), std::vector<std::string>{"MallocInstanceParams"});
    // The refusal removes the unpacked files, whereas a run that passed leaves them in place.
    EXPECT_FALSE(fs::exists(m_Dir / "TempPackage"));
}

// Feeds the status callback one record per state and looks at four effects: the status line, the
// error code, the event that ends a run and the device box. States 8, 9, 15 and 17 end the run;
// the others must leave the event unset.
TEST_F(Asr_Page_Test, Each_Status_State_Of_The_Library_Has_Its_Effect) {
    Start_Up_With(Blf_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    struct Case {
        int state;
        int sub_kind;
        std::string status;  // empty: the status line is left as it was
        int code;            // the head's code afterwards (7 untouched)
        bool ends;
    };
    // Put together from the record: its device text, its message and its value in hexadecimal,
    // where 42 becomes 0x2a.
    const std::string boom = "Device 0:USB 9 burning flash error: boom Error Code is:0x2a";
    // The sub-kind matters for state 4, where 2 is the notice that shows the device and 1 does
    // nothing.
    const Case cases[] = {
        {0, 0, "", 7, false},
        {1, 0, "", 7, false},
        {2, 0, "", 7, false},
        {3, 0, "", 7, false},
        {4, 1, "", 7, false},
        {4, 2, "DL...", 7, false},
        {5, 0, "Progress: 42% State:Downloading Data\r\n", 7, false},
        {6, 0, "Progress: 42% State:Abort Process\r\n", 7, false},
        {7, 0, "", 7, false},
        {8, 0, "Progress: 42% State:Passed Successfully\r\n", ASR_RESULT_PASS, true},
        {9, 0, boom, 42, true},
        {10, 0, "", 7, false},
        {11, 0, "Progress: 42% State:Burning Flash\r\n", 7, false},
        {12, 0, "", 7, false},
        {13, 0, "", 7, false},
        {14, 0, "Progress: 42% State:Erasing All Flash\r\n", 7, false},
        {15, 0, boom, 42, true},
        {16, 0, "", 7, false},
        {17, 0, boom, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Format("state %d sub-kind %d", c.state, c.sub_kind));
        // These starting values differ from what the effects in the table leave behind, so a state
        // that does nothing can be told from one that writes something.
        page->Show_Status_Text("before");
        page->Device_Box()->clear();
        page->m_hASR_Event.Reset();
        page->m_DL_ASR.m_iError_Code = 7;
        // The braces fill the record with zeros. The copies below bring no terminator, so these
        // zeros are what ends both texts.
        ASR_STATUS_REC record{};
        record.iState = c.state;
        record.iSub_Kind = c.sub_kind;
        // One value serves two purposes: 42 percent in the progress lines and the error code in
        // the failing states.
        record.iValue = 42;
        const std::u16string device = u"USB 9";
        const std::u16string message = u"boom";
        std::copy(device.begin(), device.end(), record.wszDevice);
        std::copy(message.begin(), message.end(), record.wszMessage);
        CDlg_Example::On_Wtptp_Status(page.get(), 1, &record);
        record.iState = -1;  // the page works on its own copy
        // The callback only queues the record; its effects appear when the event loop has emptied
        // the queue, so the checks must wait for that.
        ASSERT_TRUE(Pump_Until([&] { return page->m_Pending_Status.Empty(); }));
        EXPECT_EQ(Status(), c.status.empty() ? "before" : c.status);
        EXPECT_EQ(page->m_DL_ASR.m_iError_Code, c.code);
        EXPECT_EQ(page->m_hASR_Event.Is_Set(), c.ends);
        EXPECT_EQ(page->Device_Box()->text().toStdString(),
                  c.state == 4 && c.sub_kind == 2 ? "USB 9" : "");
        if (c.code == 42) {
            EXPECT_EQ(page->m_DL_ASR.m_csError_Info, "boom");
        }
    }
    // The notice puts the controls into their running state.
    EXPECT_FALSE(Start_Enabled());
}

// Adds console mode to the ASR fixture for a child process. The page lives in the child, while
// this process prepares the folder and, for the aboot package, plays the module's port.
struct Asr_Console_Test : Asr_Page_Test {
    void SetUp() override {
        Asr_Page_Test::SetUp();
        Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
        m_Env.push_back(std::make_unique<Scoped_Env>("QT_QPA_PLATFORM", "offscreen"));
        m_Env.push_back(std::make_unique<Scoped_Env>("NALVIO_TIME_SCALE", "0.02"));
    }
    void TearDown() override {
        // The variables set last are put back first, before the base fixture restores its own.
        m_Env.clear();
        Asr_Page_Test::TearDown();
    }

  private:
    // A list of its own, because the base fixture's list of the same name is private.
    std::vector<std::unique_ptr<Scoped_Env>> m_Env;
};

// The module's port is held open by this process while the child uses it, so it has to be started
// before the run. The 12 in the answer line is the number in kCom.
TEST_F(Asr_Console_Test, An_Aboot_Download_From_The_Console_Ends_With_Download_Pass) {
    Start_Module();
    const console_test::Tool_Run run = console_test::Run_Tool_With_Console(
        m_Dir, "go 12 115200 " + Aboot_Package().string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->ASR\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0);
}

TEST_F(Asr_Console_Test, A_Blf_Download_From_The_Console_Ends_With_Download_Pass) {
    const console_test::Tool_Run run =
        console_test::Run_Tool_With_Console(m_Dir, "go 12 115200 " + Blf_Package().string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->ASR\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0);
}

}  // namespace
