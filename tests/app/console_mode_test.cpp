// Console command mode: the answer lines read in-process, then the tool itself run with its
// console on pipes, from the first prompt to the result line and the exit status, a whole
// download against the simulated module among them.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "app/console_mode.h"
#include "platform/named_lock.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "sim/tools/standin_install.h"
#include "tests/app/console_tool_run.h"
#include "tests/app/dlg_example_fixture.h"
#include "tests/app/memory_console.h"

extern char** environ;

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

// The form follows from the number of words: none is empty, one is the port alone, two or three
// are not supported, four or more are the full form. Blanks and tabs around and between the words
// do not count, and words after the fourth are dropped.
TEST(Console_Line, The_First_Answer_Is_Told_By_Its_Word_Count) {
    struct Case {
        const char* line;
        Console_Form form;
        int port;
        int baud;
        const char* path;
    };
    // A word that is no number does not change the form but gives 0 in its place: "go COM5 fast
    // /fw/a.hex" is still a full answer, with port 0, baud 0 and its path kept. An unsupported
    // line leaves port and baud at 0 even when it held usable numbers, as "5 115200" does.
    const Case cases[] = {
        {"go 5 115200 /fw/pkg.zip", Console_Form::Full, 5, 115200, "/fw/pkg.zip"},
        {"  go   5  460800\t/fw/a.hex  ", Console_Form::Full, 5, 460800, "/fw/a.hex"},
        {"go 5 115200 /fw/a.hex more words", Console_Form::Full, 5, 115200, "/fw/a.hex"},
        {"go COM5 fast /fw/a.hex", Console_Form::Full, 0, 0, "/fw/a.hex"},
        {"5", Console_Form::Port_Only, 5, 0, ""},
        {"5 115200", Console_Form::Not_Supported, 0, 0, ""},
        {"go 5 115200", Console_Form::Not_Supported, 0, 0, ""},
        {"", Console_Form::Empty, 0, 0, ""},
        {"   ", Console_Form::Empty, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Console_Answer answer = Parse_Console_Line(c.line);
        EXPECT_EQ(answer.form, c.form);
        EXPECT_EQ(answer.port, c.port);
        EXPECT_EQ(answer.baud, c.baud);
        EXPECT_EQ(answer.fw_path, c.path);
    }
    // Reading stops at the first character that is no digit, so the tail of "12abc" is ignored;
    // leading blanks and a minus sign are accepted.
    EXPECT_EQ(Console_Number("12abc"), 12);
    EXPECT_EQ(Console_Number(" -3"), -3);
    // Blanks, tabs and line ends are taken off at both ends, while the blank inside stays, so a
    // path containing spaces survives.
    EXPECT_EQ(Console_Trim(" \t/fw/a b \r\n"), "/fw/a b");
}

// Runs the dialogue without a child process, so that the page's fields can be looked at after the
// output has been compared.
struct Console_Dialogue_Test : Page_Test {
    // The dialogue on the given input; what it wrote.
    std::string Run(const std::string& input) {
        // Each run begins with a newly made page, so a port or path accepted in one case cannot
        // pass for the result of the next.
        Make_Page();
        page_test::Memory_Console console(*page, input);
        page->Read_Console_Params();
        return console.Written();
    }
};

// A question is asked at most twice. An empty answer repeats the prompt once, and a second one
// ends the dialogue with that question's own error text. Values accepted before the failure stay
// in the page's fields.
TEST_F(Console_Dialogue_Test, Prompts_Follow_Ups_And_Errors) {
    struct Case {
        const char* input;
        const char* output;
        int port;
        int baud;
        const char* path;
    };
    // The end of the input counts as an empty answer: "7\n9600\n" has no third line, so the path
    // prompt appears twice and then its error, with port 7 and baud 9600 kept. The longest case
    // spends one repeat on the port and one on the baudrate, which makes five lines of input for
    // five prompts.
    const Case cases[] = {
        {"go 5 115200 /fw/pkg.zip\n", "Input Port_Baudrate_FW_Path:", 5, 115200, "/fw/pkg.zip"},
        {"7\r\n921600\r\n  /fw/x.hex \r\n",
         "Input Port_Baudrate_FW_Path:Input Baudrate:Input Firmware Path:", 7, 921600, "/fw/x.hex"},
        // An empty first answer: the second one is the port alone.
        {"\n9\n\n115200\n/fw/y.hex\n",
         "Input Port_Baudrate_FW_Path:Input Port_Baudrate_FW_Path:Input Baudrate:"
         "Input Baudrate:Input Firmware Path:",
         9, 115200, "/fw/y.hex"},
        {"\n\n", "Input Port_Baudrate_FW_Path:Input Port_Baudrate_FW_Path:Port input error", 0, 0,
         ""},
        {"7\n\n", "Input Port_Baudrate_FW_Path:Input Baudrate:Input Baudrate:Baudrate input error",
         7, 0, ""},
        {"7\n9600\n",
         "Input Port_Baudrate_FW_Path:Input Baudrate:Input Firmware Path:Input Firmware Path:"
         "Firmware Path input error",
         7, 9600, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Run has to come before the field checks, because it makes the page they read from.
        EXPECT_EQ(Run(c.input), c.output);
        EXPECT_EQ(page->m_iConsole_Port, c.port);
        EXPECT_EQ(page->m_iConsole_Baud, c.baud);
        EXPECT_EQ(page->m_csConsole_FW_Path, c.path);
    }
    // Errors in the follow-up answers are written to the console, so no message box may have come
    // up until here.
    EXPECT_TRUE(boxes.Texts().empty());

    // The unsupported form goes the other way: a message box instead of console text, no follow-up
    // question, and the fields left at 0 and empty.
    EXPECT_EQ(Run("5 115200\n"), "Input Port_Baudrate_FW_Path:");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Input String Format Not Support"});
    EXPECT_EQ(page->m_iConsole_Port, 0);
    EXPECT_TRUE(page->m_csConsole_FW_Path.empty());
}

using console_test::Run_Tool_With_Console;
using console_test::Tool_Run;

// Fixture for the tests that start the tool itself. The variables are set in this process and the
// child inherits them when it is spawned. The port and the module are members so that TearDown can
// fix the order in which they go.
struct Console_Tool_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        // This entry switches the tool to console mode; the child finds the file in its working
        // folder.
        Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
        // Qt's offscreen platform lets the child start on a machine without a display.
        m_Env.push_back(std::make_unique<page_test::Scoped_Env>("QT_QPA_PLATFORM", "offscreen"));
        // A small scale shortens the child's waits, among them the one for a port that never
        // appears, which has to end well before the runner's 30 s limit.
        m_Env.push_back(std::make_unique<page_test::Scoped_Env>("NALVIO_TIME_SCALE", "0.02"));
    }
    void TearDown() override {
        // The module is built on the port and must go before it. The variables are put back before
        // the base fixture is taken down.
        module.reset();
        port.reset();
        m_Env.clear();
        Page_Test::TearDown();
    }
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::Qc_Module> module;

  private:
    std::vector<std::unique_ptr<page_test::Scoped_Env>> m_Env;
};

// Whatever goes wrong, the child still prints its DL INIT lines and closes with the same last
// words and status. The cases get further one by one: no usable answer, a path that does not
// exist, a package that is recognised but cannot be read, and a good package whose port is
// missing.
TEST_F(Console_Tool_Test, Refused_And_Failed_Answers_End_With_Download_Fail_And_Status_1) {
    // Enough for the tool to name the platform INTEL, but not to find an index in the file, so
    // this case fails after DL INIT Pass.
    const fs::path intel = Write_File("intel/fw.fls", "fls");
    sim::Qc_Hex_Package package;
    sim::Qc_Hex_Package_Options options;
    // The package is used by the port 99 case alone, which fails before any transfer, so a small
    // image will do.
    options.image_size = 200;
    ASSERT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / "pkg", options, &package));
    struct Case {
        std::string input;
        std::string out;  // the console's lines only
        std::string err;  // why: the page's error text, or a message box
    };
    // The dialogue's error text has no line end of its own, so with empty input the next output
    // follows directly, as in "Port input errorDL INIT...". The closing "Download Fail" has no
    // line end either.
    const Case cases[] = {
        {"5 115200\n", "Input Port_Baudrate_FW_Path:DL INIT...\r\nDL INIT Pass\r\nDownload Fail",
         "[Nalvio_ZURA_V1.0] Input String Format Not Support"},
        {"",
         "Input Port_Baudrate_FW_Path:Input Port_Baudrate_FW_Path:Port input errorDL INIT...\r\n"
         "DL INIT Pass\r\nDownload Fail",
         "Please choose download firmware.\n"},
        {"go 5 115200 " + (m_Dir / "gone.hex").string() + "\n",
         "Input Port_Baudrate_FW_Path:DL INIT...\r\nDL INIT Pass\r\nDownload Fail",
         "Old path not exist,please choose download firmware.\n"},
        {"5\n115200\n" + intel.string() + "\n",
         "Input Port_Baudrate_FW_Path:Input Baudrate:Input Firmware Path:DL INIT...\r\n"
         "Platform->INTEL\r\nDL INIT Pass\r\nDownload Fail",
         "FAIL, Get FW.fls file index error!\n"},
        // A port that does not exist: the engine waits for it, then fails.
        {"go 99 115200 " + package.chosen_file.string() + "\n",
         "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->MTK QUALCOMM\r\nDL INIT Pass\r\n"
         "DL Start....\r\nDownload Fail",
         "FAIL, Confirm dynamic com port 99 timeout!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Tool_Run run = Run_Tool_With_Console(m_Dir, c.input);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 1);
        // The reason is searched for within stderr, which may carry other text, while stdout must
        // match to the last character.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

// A box that nobody can answer would keep a second instance waiting for ever: in console mode
// its text goes to stderr and the tool ends at once with status 1, before asking anything.
TEST_F(Console_Tool_Test, A_Second_Instance_Says_So_On_Stderr_And_Ends_With_Status_1) {
    // This process holds the lock under the name the tool uses, which makes the child the second
    // instance without a first one having to run.
    plat::Named_Lock first;
    ASSERT_TRUE(first.Try_Acquire("Nalvio_ZURA_V1.0"));
    const auto start = std::chrono::steady_clock::now();
    const Tool_Run run = Run_Tool_With_Console(m_Dir, "go 5 115200 /nowhere/fw.hex\n", 5);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(run.err.find("应用程序不可以重复启动\n"), std::string::npos) << run.err;
    // Not even the first prompt is out, so the lock is tried before the dialogue begins.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(took, std::chrono::seconds(1));
    // The log file is missing as well, so the refusal also comes before any logging.
    EXPECT_FALSE(fs::exists(m_Dir / "Debug_Log_File.log"));
}

// The child downloads through a pseudo-terminal to a module simulated in this process, and the
// bytes that arrived there are compared with the package.
TEST_F(Console_Tool_Test, A_Whole_Download_From_The_Console_Ends_With_Download_Pass) {
    // The tool and the module in this process share one pace, with room for a busy machine.
    plat::Set_Time_Scale(0.1);
    // The child can be told its pace only through the environment, where this value covers the
    // fixture's 0.02 until the test returns.
    page_test::Scoped_Env pace("NALVIO_TIME_SCALE", "0.1");
    sim::Qc_Hex_Package package;
    sim::Qc_Hex_Package_Options options;
    options.image_size = 2000;
    ASSERT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / "pkg", options, &package));
    plat::Device_Entry id;
    // The same number stands in the answer line below; it is how the tool finds this port.
    id.com_port = 41;
    id.description = "Simulated DM port";
    port = std::make_unique<sim::Pty_Port>(id);
    module =
        std::make_unique<sim::Qc_Module>(*port, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    // The child is started once the module is up in firmware mode; an earlier start could find the
    // port not yet answering.
    ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));

    const Tool_Run run =
        Run_Tool_With_Console(m_Dir, "go 41 115200 " + package.chosen_file.string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->MTK QUALCOMM\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    const sim::Qc_Module_Record record = module->Record();
    EXPECT_EQ(record.resets, 1);
    // The module may have recorded several images, so one that equals the package's AMSS bytes is
    // enough, wherever it stands in the list.
    bool amss = false;
    for (const sim::Qc_Image_Record& image : record.images) {
        amss = amss || image.data == package.images.at("AMSS");
    }
    EXPECT_TRUE(amss);
    EXPECT_NE(Read_File("Debug_Log_File.log").find("Pass,DL_FW_V1"), std::string::npos);
}

TEST_F(Console_Tool_Test, A_Whole_MediaTek_Download_From_The_Console_Echoes_Its_Steps) {
    // The executable stays in NALVIO_TOOL_DIR while the child works in the test's folder, so the
    // libraries are copied there.
    for (const char* library : {"brom.so", "META_DLL.so", "SLA_Challenge.so", "kvrdl_lib.so"}) {
        fs::copy_file(fs::path(NALVIO_TOOL_DIR) / library, m_Dir / library);
    }
    Write_File("MTK_AllInOne_DA.bin", "DA");
    Write_File("pkg/ZV75R01A01_BOOT.bin", "boot");
    // The scatter file gives the image by its bare name, so the image has to lie beside it; the
    // same name is looked for in the record below.
    const fs::path scatter =
        Write_File("pkg/scatter.txt", "#\n- partition_name: BOOT\n  file: ZV75R01A01_BOOT.bin\n");
    Write_File("Params_Main.ini", "[ZV75]\nOP_TYPE=1\n");
    Write_File("brom.scenario", "record " + (m_Dir / "brom.record").string() + "\n");
    // The variable leads the library to the scenario, and the scenario tells it where to write the
    // record.
    page_test::Scoped_Env brom("NALVIO_BROM_SCENARIO", (m_Dir / "brom.scenario").string());

    const Tool_Run run = Run_Tool_With_Console(m_Dir, "go 9 115200 " + scatter.string() + "\n");
    // rfind with position 0 asks whether the output starts with this text. The progress lines
    // after it are not pinned, since their number may vary.
    EXPECT_EQ(run.out.rfind("Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->MTK\r\n"
                            "DL INIT Pass\r\nDL Start....\r\n"
                            "Waiting(Module Power On or Reset)......\r\nDownload DA: 0%\r\n",
                            0),
              0u)
        << run.out << run.err;
    EXPECT_NE(run.out.find("\r\nConfirm FW: 100%\r\nFW download success.\r\n"), std::string::npos)
        << run.out;
    // "Download Pass" is 13 characters long, so nothing, not even a line end, may follow it.
    EXPECT_EQ(run.out.substr(run.out.size() - 13), "Download Pass") << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
    // The port arrives as typed, but the baudrate 115200 reaches the library as the code 4.
    EXPECT_NE(Read_File("brom.record").find("port 9\nbaud 4\n"), std::string::npos);
    EXPECT_NE(Read_File("brom.record").find("write BOOT ZV75R01A01_BOOT.bin"), std::string::npos);
}

TEST_F(Console_Tool_Test, A_Whole_NB_IoT_Download_From_The_Console_Ends_With_Download_Pass) {
    for (const char* library : {"brom.so", "META_DLL.so", "SLA_Challenge.so", "kvrdl_lib.so"}) {
        fs::copy_file(fs::path(NALVIO_TOOL_DIR) / library, m_Dir / library);
    }
    Write_File("MTK_AllInOne_DA_NB.bin", "DA");
    Write_File("nb/app.bin", "app");
    // The contents of these files play no part in the checks; the run has to be recognised as MTK
    // NB and handed to the library.
    const fs::path cfg = Write_File("nb/NV75_fw.cfg", "cfg");
    Write_File("kvr.scenario", "log " + (m_Dir / "kvr.log").string() + "\n");
    page_test::Scoped_Env kvr("NALVIO_KVRDL_SCENARIO", (m_Dir / "kvr.scenario").string());

    const Tool_Run run = Run_Tool_With_Console(m_Dir, "go 12 115200 " + cfg.string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->MTK NB\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = Read_File("kvr.log");
    // Both calls are searched for as one text, so the download must follow directly on the port
    // set-up. Here the baudrate is passed as the plain number 115200.
    EXPECT_NE(log.find("KVR_DL_LOAD_COM_CONFIG 1 12 115200\nKVR_DL_DO_KVR_FW_DOWNLOAD 1 0 0 0 0"),
              std::string::npos)
        << log;
}

// The module leaves its first port during this run. Its switch hook brings up port 45, and the
// loader has to be started on that port and not on 41, which the answer named.
TEST_F(Console_Tool_Test, A_Firehose_Download_From_The_Console_Ends_With_Download_Pass) {
    plat::Set_Time_Scale(0.05);
    page_test::Scoped_Env pace("NALVIO_TIME_SCALE", "0.05");
    for (const char* tool : {"fh_loader.exe", "Imgpush.exe"}) {
        standin::Install(m_Dir / "QCMM" / "CH1", tool,
                         std::string("log ") + tool + ".args\nbehaviour " + tool + "\n");
    }
    for (const char* name : {"fw/firehose/prog_firehose_9x05.elf",
                             "fw/firehose/rawprogram_nand.xml", "fw/firehose/patch0.xml"}) {
        Write_File(name, name);
    }
    plat::Device_Entry id;
    id.com_port = 41;
    id.vid = 0x6D3B;
    id.pid = 0x0125;
    id.interface_no = 0;
    id.description = "Simulated DM port";
    port = std::make_unique<sim::Pty_Port>(id);
    // Local to the test, unlike the port and the module, so it is gone before TearDown runs.
    sim::Qc_Edl_Ports edl(*port, 45, plat::Device_Table_File(), 500);
    // The module goes before the ports its switch plays with, on every way out.
    struct Module_Reset {
        std::unique_ptr<sim::Qc_Module>& module;
        // This guard is declared after edl and therefore destroyed before it, also when an ASSERT
        // returns early. It holds a reference to the fixture's pointer because the module is
        // created only further down.
        ~Module_Reset() { module.reset(); }
    } module_reset{module};
    sim::Qc_Module_Config config;
    // The hook must be in the configuration before the module is made, as the configuration is
    // moved into it.
    config.switch_hook = edl.Hook();
    module = std::make_unique<sim::Qc_Module>(*port, std::move(config), sim::Qc_Mode::Firmware);
    ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));

    const Tool_Run run = Run_Tool_With_Console(
        m_Dir, "go 41 115200 " + (m_Dir / "fw/firehose/prog_firehose_9x05.elf").string() + "\n");
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->MTK QUALCOMM\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass")
        << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(edl.Switches(), 1);
    const std::string args = Read_File("QCMM/CH1/fh_loader.exe.args");
    // Arguments are logged one to a line, and the line end in the search text keeps a longer
    // number such as COM450 from matching.
    EXPECT_NE(args.find("--port=\\\\.\\COM45\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--sendxml=rawprogram_nand.xml\n"), std::string::npos) << args;
}

}  // namespace
