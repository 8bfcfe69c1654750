// LOD packages on the single-port page: the preparation by chip and flash model with its ramrun
// loader from Params_Main.ini and its refusals, and whole downloads into the simulated LOD
// module from the page and from console mode.
#include <QPushButton>

#include "common/channel_messages.h"
#include "platform/vendor_library.h"
#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "sim/modules/pty_port.h"
#include "tests/app/console_tool_run.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
using page_test::Row;
namespace fs = std::filesystem;

// Prepares LOD packages on the single-port page and downloads them into a simulated module, from
// the page and from the tool run as its own process. Lod_Spec and Ramrun describe files in memory;
// the fixture writes them to the test folder, together with a Params_Main.ini that names a loader
// for each flash model. A test saves the path, lets the page prepare it, starts the run and
// compares the result with the same description. The vendor library comes from the build's tool
// folder, which the fixture sets for the process and puts back afterwards.
sim::Lod_File_Spec Lod_Spec(const std::string& chip, const std::string& mode,
                            std::vector<sim::Lod_Block> blocks, const std::string& base = "0x0",
                            const std::string& boot = "0x0") {
    sim::Lod_File_Spec spec;
    // The order of these lines matters to the tests: entry 3 is the size directive, which one test
    // removes and another replaces.
    spec.header = {"#$MODE=" + mode, "#$XCV_MODEL=" + chip, "#$FS_ROOT_BASE=" + base,
                   "#$FS_ROOT_SIZE=0x0", "#$BOOT_SECTOR=" + boot};
    spec.blocks = std::move(blocks);
    return spec;
}

// The loader has one block and no header directives, so it carries neither a chip nor a flash
// model of its own.
sim::Lod_File_Spec Ramrun() {
    sim::Lod_File_Spec spec;
    spec.blocks = {{0x81C00000, sim::Lod_Words(600, 5), ""}};
    return spec;
}

struct Lod_Page_Test : Page_Test {
    void SetUp() override {
        Page_Test::SetUp();
        // The tool folder is a setting of the whole process. The old value is kept so that
        // TearDown can restore it for the tests that follow.
        m_Old_Tool_Dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);  // the stand-in vendor library
        // An 8809 package looks up its flash model alone, as in [FLSH_SPI32M], while an 8909 one
        // is found with a prefix, as in [NV97_FLSH_SPI64M].
        Write_File("Params_Main.ini",
                   "[FLSH_SPI32M]\nramrun=rr_8809\n[ZV70_FLSH_SPI32M]\nramrun=rr_8955\n"
                   "[NV97_FLSH_SPI64M]\nramrun=rr_8909\n");
        // Only this loader exists for each test. The other two are just names until a test writes
        // their files.
        sim::Write_Lod_File(m_Dir / "ramrun/rr_8809.lod", Ramrun());
    }
    // The page goes before the module and port that its run may still use, and the tool folder is
    // restored only when the page is gone.
    void TearDown() override {
        page.reset();
        module.reset();
        port.reset();
        plat::Set_Tool_Dir(m_Old_Tool_Dir);
        Page_Test::TearDown();
    }
    // Missing folders in the name, as in "p8809/fw.lod", come with the call; the full path is
    // returned for the settings or for Load.
    fs::path Lod(const fs::path& name, const sim::Lod_File_Spec& spec) {
        EXPECT_TRUE(sim::Write_Lod_File(m_Dir / name, spec));
        return m_Dir / name;
    }
    // Both numbers are list indexes: BR_Main=7 gives 921600 and Com_Main=0 the first port present.
    // The download test checks both in the engine.
    void Start_Up_With(const fs::path& fw_path) {
        Write_File("MainConfig.ini",
                   "[Main]\nBR_Main=7\nCom_Main=0\nScat_Cfg_File_Path=" + fw_path.string() + "\n");
        Make_Page();
        page->Init_FW_File();
    }
    void Load(const fs::path& fw_path) { page->Load_FW_Path(fw_path); }
    // The port has to appear before the page is built, or the page would not find it in its list.
    // If it does not appear, the ASSERT leaves only this helper and no module is made.
    void Start_Module(int com) {
        plat::Device_Entry id;
        id.com_port = com;
        id.description = "Simulated LOD port";
        port = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(port->Appear());
        module = std::make_unique<sim::Lod_Module>(*port);
    }
    // The flash is compared byte by byte with the description the file was written from. The mask
    // drops the top byte of the address: 0x08200000 becomes offset 0x200000 in the module's flash.
    void Expect_Flash_Holds(const sim::Lod_File_Spec& spec) {
        for (const sim::Lod_Block& block : spec.blocks) {
            const std::vector<uint8_t> want = sim::Lod_Block_Bytes(block);
            EXPECT_EQ(module->Flash(block.address & 0xFFFFFF, static_cast<uint32_t>(want.size())),
                      want);
        }
    }
    fs::path m_Old_Tool_Dir;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::Lod_Module> module;
};

TEST_F(Lod_Page_Test, The_Chip_And_Flash_Model_Choose_The_Loader_And_The_Road) {
    const fs::path fw = Lod("p8809/fw.lod", Lod_Spec("XCV_8809", "FLSH_SPI32M",
                                                     {{0x08000000, sim::Lod_Words(50, 1), ""}}));
    Start_Up_With(fw);
    EXPECT_EQ(page->Platform_Code, 3);
    EXPECT_EQ(Status(),
              "Do not remove USB or terminate the downloading process before it completes.");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_IDLE);
    EXPECT_TRUE(Start_Enabled());
    const fs::path loader = m_Dir / "ramrun/rr_8809.lod";
    EXPECT_EQ(Rows(),
              (std::vector<Row>{{"RamRun", loader.string(), true}, {"FW", fw.string(), true}}));
    const CDL_RDA& rda = page->m_DL_RDA;
    EXPECT_EQ(rda.m_bFplink_Mode, 0);
    // The total covers both transfers, the loader as well as the package, each with its size as a
    // file.
    EXPECT_EQ(rda.m_uDL_Bytes_Total, fs::file_size(fw) + fs::file_size(loader));
    EXPECT_EQ(rda.m_Lod_Fw.uBlock_Quan, 1u);
    EXPECT_EQ(rda.m_Lod_Ramrun.csPath, loader);

    // The library road of "8909" with a 64M flash.
    const fs::path nv97 =
        Lod("p8909/fw.lod", Lod_Spec("NV_8909", "FLSH_SPI64M", {{0, {1, 2, 3}, ""}}));
    // The same page takes the next package, so this also checks that the values of the 8809
    // package are replaced.
    Load(nv97);
    EXPECT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_RDA.m_bFplink_Mode, 1);
    EXPECT_EQ(page->m_DL_RDA.m_Lod_Ramrun.csPath, m_Dir / "ramrun/rr_8909.lod");

    struct Case {
        const char* name;
        sim::Lod_File_Spec spec;
        std::string status;
    };
    // Erasing entry 3 takes away the size directive and leaves the other four header lines whole.
    sim::Lod_File_Spec no_size = Lod_Spec("XCV_8809", "FLSH_SPI32M", {{0, {1}, ""}});
    no_size.header.erase(no_size.header.begin() + 3);
    // Each row spoils one thing. A base of 0x10 together with a boot sector of 0x1 is refused;
    // "8809" fails although the number is known, because nothing stands before it; "OTHER" has no
    // section in Params_Main.ini and so no loader.
    const Case refused[] = {
        {"base and boot sector", Lod_Spec("XCV_8809", "M", {{0, {1}, ""}}, "0x10", "0x1"),
         "This lod file cannot be upgraded"},
        {"unknown chip", Lod_Spec("XCV_1234", "M", {{0, {1}, ""}}), "Get XCV_MODEL Fail!"},
        {"chip at the first character", Lod_Spec("8809", "M", {{0, {1}, ""}}),
         "Get XCV_MODEL Fail!"},
        {"no size directive", no_size,
         "FAIL, Get_Lod_File_FS_ROOT_SIZE_Params, No flash mode data!"},
        {"no loader for the flash model", Lod_Spec("XCV_8809", "OTHER", {{0, {1}, ""}}),
         "FAIL, Open RamRun.lod file failed!"},
    };
    int n = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Each refused package gets its own folder, bad0 to bad4, so no file of an earlier case
        // lies beside it.
        Load(Lod(plat::Format("bad%d/fw.lod", n++), c.spec));
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
        EXPECT_FALSE(Start_Enabled());
    }
    // An unknown chip is reported in a message box too, beside the status line.
    EXPECT_TRUE(Box_Shown("Get XCV_MODEL Fail!"));
}

TEST_F(Lod_Page_Test, A_Package_Prepared_After_A_Cfg_Set_Never_Runs_The_Old_Set) {
    // The loader for this chip is not among the fixture's files, so it is written here before the
    // package is prepared.
    sim::Write_Lod_File(m_Dir / "ramrun/rr_8955.lod", Ramrun());
    const fs::path main = Lod("set/MAIN.lod", Lod_Spec("ZV_8955", "FLSH_SPI32M", {{0, {1}, ""}}));
    Lod("set/SUB.lod", Lod_Spec("ZV_8955", "FLSH_SPI32M", {{0x1000, {2}, ""}}));
    // The cfg file names the chosen MAIN.lod itself as well as SUB.lod, so the set counts 2.
    Write_File("set/set.cfg", "file: MAIN.lod\nfile: SUB.lod\n");
    Start_Up_With(main);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_RDA.m_iCfg_Lod_Quan, 2);
    EXPECT_EQ(page->m_DL_RDA.m_iSub_Lod_Count, 2);
    EXPECT_EQ(Rows().size(), 4u);  // loader, package and the two LODs of the set

    Load(Lod("p8909/fw.lod", Lod_Spec("NV_8909", "FLSH_SPI64M", {{0, {3}, ""}})));
    ASSERT_TRUE(Start_Enabled()) << Status();
    // Both counters must return to 0. If they kept their 2, a run of the new package would take up
    // the LODs of the old set.
    EXPECT_EQ(page->m_DL_RDA.m_iCfg_Lod_Quan, 0);
    EXPECT_EQ(page->m_DL_RDA.m_iSub_Lod_Count, 0);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(Lod_Page_Test,
       A_Whole_Download_From_The_Page_Ends_In_Pass_With_The_Flash_Equal_To_The_File) {
    // Set before the module is started, so that the module and the page run at the same faster
    // pace.
    plat::Set_Time_Scale(0.05);
    Start_Module(45);
    // Two blocks lie far apart, with a comment line in the file before the second, so the run has
    // to handle a jump in the address and a line that is no data.
    const sim::Lod_File_Spec spec =
        Lod_Spec("XCV_8809", "FLSH_SPI32M",
                 {{0x08000000, sim::Lod_Words(9000, 21), ""},
                  {0x08200000, sim::Lod_Words(700, 22), "#next block\n"}});
    Start_Up_With(Lod("pkg/fw.lod", spec));
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_RDA.m_iCom_Port, 45);
    EXPECT_EQ(page->m_DL_RDA.m_iBaud_Rate, 921600);

    page->OnBnClickedStart();
    // The page is pumped while the run goes on, because its messages are handled on this thread;
    // Wait_Run_End then closes the run.
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(page->Wait_Run_End(5000));
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_RDA.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_PASS);
    Expect_Flash_Holds(spec);
    EXPECT_TRUE(module->Record().ended);
    // The bar is held to a lower bound here, not to an exact end value.
    EXPECT_GT(page->Progress_Bar()->value(), 950);
}

// The library road reports its steps as log lines and its erase also as log-file lines: every one
// of them reaches the page's log file, in the order sent, as a Qualcomm run's lines do.
TEST_F(Lod_Page_Test, A_Library_Road_Download_Leaves_Its_Lines_In_The_Log_File) {
    page_test::Scoped_Env scenario("NALVIO_FPLINK_SCENARIO", (m_Dir / "fplink.txt").string());
    Write_File("fplink.txt", "");
    Start_Module(47);
    // This run really loads the loader, so the file named in Params_Main.ini has to exist, unlike
    // in the tests that only prepare a package.
    sim::Write_Lod_File(m_Dir / "ramrun/rr_8909.lod", Ramrun());
    Start_Up_With(Lod("p8909/fw.lod", Lod_Spec("NV_8909", "FLSH_SPI64M", {{0, {1, 2, 3}, ""}})));
    ASSERT_TRUE(Start_Enabled()) << Status();
    page->OnBnClickedStart();
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(page->Wait_Run_End(5000));
    ASSERT_EQ(page->Last_Result(), 0) << page->m_DL_RDA.m_csError_Info;
    // These lines are the same in both runs below, since the scripted failure comes only after the
    // verify step.
    const std::vector<std::string> steps = {"TargetConnection(COM47) Pass",
                                            "hostPrepareRamRun...",
                                            "hostPrepareRamRun Pass",
                                            "ramrunLod.load...",
                                            "ramrunLod.load Pass",
                                            "Ramrun Run...",
                                            "Ramrun Run Pass",
                                            "checkStart...",
                                            "checkStart Pass",
                                            "Program DL Start...",
                                            "Program DL Pass",
                                            "verify Start...",
                                            "verify Pass"};
    std::vector<std::string> want = steps;
    // With base and size both 0x0 there is no area to erase, and the run reports 0 and goes on to
    // success.
    for (const char* line : {"Begin to erase user data ...", "Begin to erase user data ...",
                             "FS_ROOT_BASE-FS_ROOT_SIZE=0", "FW download success."}) {
        want.push_back(line);
    }
    EXPECT_EQ(Log_Lines(), want);

    // A failed erase: its text as log line and log-file line.
    std::filesystem::remove(m_Dir / "Debug_Log_File.log");
    // The scripted result 5 of the erase call is the number that returns at the end of the
    // expected text, "-5".
    Write_File("fplink.txt", "result=FlashProgram_erase:5\n");
    // Base 0x380000 comes in through Lod_Spec, but the size there is fixed at 0x0, so the next
    // line replaces header entry 3. Only with an area of 0x40000 is an erase attempted that can
    // fail.
    sim::Lod_File_Spec with_area = Lod_Spec("NV_8909", "FLSH_SPI64M", {{0, {4}, ""}}, "0x380000");
    with_area.header[3] = "#$FS_ROOT_SIZE=0x40000";
    Load(Lod("area/fw.lod", with_area));
    ASSERT_TRUE(Start_Enabled()) << Status();
    page->OnBnClickedStart();
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(page->Wait_Run_End(5000));
    EXPECT_EQ(page->Last_Result(), 1);
    const std::string erase = "Erase FAIL(ROOT_BASE=0X380000,ROOT_SIZE=0X40000)-5";
    want = steps;
    // Each text stands twice, once from the log line and once from the log-file line, so the
    // failed run ends with two pairs.
    for (const std::string& line : {std::string("Begin to erase user data ..."),
                                    std::string("Begin to erase user data ..."), erase, erase}) {
        want.push_back(line);
    }
    EXPECT_EQ(Log_Lines(), want);
    // The status shows the engine's text as it is, the same string as in the log.
    EXPECT_EQ(Status(), erase);
}

// The tool run from its folder with its console on pipes: what it wrote and its exit status.
TEST_F(Lod_Page_Test, A_Whole_Download_From_The_Console_Ends_With_Download_Pass) {
    plat::Set_Time_Scale(0.05);
    // The tool is a process of its own and takes its time scale from the environment; the call
    // above sets it for the simulated module in this process.
    page_test::Scoped_Env pace("NALVIO_TIME_SCALE", "0.05");
    page_test::Scoped_Env qpa("QT_QPA_PLATFORM", "offscreen");
    // No path, port or baud rate is saved, so all three must come from the "go" line.
    Write_File("MainConfig.ini", "[Main]\nNALVIO_CMD=1\n");
    Start_Module(46);
    const sim::Lod_File_Spec spec =
        Lod_Spec("XCV_8809", "FLSH_SPI32M", {{0x08010000, sim::Lod_Words(3000, 31), ""}});
    const fs::path fw = Lod("pkg/fw.lod", spec);
    const console_test::Tool_Run run =
        console_test::Run_Tool_With_Console(m_Dir, "go 46 921600 " + fw.string() + "\n", 60);
    EXPECT_EQ(run.out,
              "Input Port_Baudrate_FW_Path:DL INIT...\r\nPlatform->RDA\r\nDL INIT Pass\r\n"
              "DL Start....\r\nDownload Pass");
    EXPECT_EQ(run.status, 0);
    // The module lives in this process and the tool in another, so the bytes can have come only
    // through the simulated port. The block at 0x08010000 is looked up at offset 0x010000.
    Expect_Flash_Holds(spec);
}

}  // namespace
