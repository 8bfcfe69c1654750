// The library road through the stand-in library, and the cfg file of a LOD set: loading, the
// call sequence of a pass, the texts and result codes of each failing step, the set of LODs.
#include <fstream>

#include "common/globals.h"
#include "tests/engines/rda/rda_fixture.h"

namespace {

using rda_test::Rda_Test;
namespace fs = std::filesystem;

struct Fplink_Test : Rda_Test {
    void SetUp() override {
        Rda_Test::SetUp();
        // The tool folder is global to the process, so TearDown puts the old one back for later
        // tests.
        m_Old_Tool_Dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        m_Scenario = std::make_unique<rda_test::Scoped_Env>("NALVIO_FPLINK_SCENARIO",
                                                            (dir / "scenario.txt").string());
        m_Log = std::make_unique<rda_test::Scoped_Env>("NALVIO_FPLINK_LOG",
                                                       (dir / "calls.txt").string());
        Write_Text("scenario.txt", "");
        // The port the library is given must be present.
        plat::Device_Entry id;
        id.com_port = 12;
        port = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(port->Appear());
        engine.m_iCom_Port = 12;
        engine.m_Lod_Ramrun.csPath = Write_Lod("ramrun/ZV70.lod", rda_test::Ramrun_Spec());
    }
    void TearDown() override {
        m_Scenario.reset();
        m_Log.reset();
        plat::Set_Tool_Dir(m_Old_Tool_Dir);
        Rda_Test::TearDown();
    }
    // Reads the log anew at each call; a file not yet written gives an empty list. The log grows
    // over the passes of a test until the file is removed.
    std::vector<std::string> Calls() const {
        std::ifstream in(dir / "calls.txt");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    size_t Count_Calls(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& call : Calls()) {
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // A minimal LOD that loads: header lines, then one block with one word at address 0. The
    // header must end in a newline, or the block's @ would run into its last line.
    fs::path Lod(const fs::path& name, const std::string& header = "#$FS_ROOT_BASE=0x0\n") {
        return Write_Text(name, header + "@00000000\n00000001\n#\n");
    }
    fs::path m_Old_Tool_Dir;
    std::unique_ptr<rda_test::Scoped_Env> m_Scenario;
    std::unique_ptr<rda_test::Scoped_Env> m_Log;
};

TEST_F(Fplink_Test, A_Single_Lod_Is_Loaded_Programmed_Verified_And_Its_User_Data_Erased) {
    // One failed probe is survived; two end the pass, as the table of failing steps shows.
    Write_Text("scenario.txt", "progress=0,50,100\nprobe_failures=1\n");
    engine.m_Lod_Fw.csPath = Lod("pkg/fw.lod");
    ASSERT_TRUE(engine.Fplink_Load_Lod_File(engine.m_Lod_Fw)) << engine.m_csError_Info;
    EXPECT_EQ(engine.m_bFplink_Mode, 1);
    EXPECT_EQ(Last_Status(), "LodFile Pass");
    // Set by hand, since this LOD's header names a base of 0 and gives no size; a size other than
    // 0 is what makes the erase run.
    engine.m_iFS_Root_Base = 0x380000;
    engine.m_iFS_Root_Size = 0x40000;
    owner.Clear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    // One failed probe and its retry after the pause.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(Count_Calls("ChipInfo_probeDevice"), 2u);
    EXPECT_EQ(Count_Calls("CreateTargetConnection COM12"), 1u);
    EXPECT_EQ(Count_Calls("LodData_load " + engine.m_Lod_Ramrun.csPath.string()), 1u);
    EXPECT_EQ(Count_Calls("FlashProgram_program " + engine.m_Lod_Fw.csPath.string()), 1u);
    EXPECT_EQ(Count_Calls("FlashProgram_verify " + engine.m_Lod_Fw.csPath.string() + " 1 1"), 1u);
    EXPECT_EQ(Count_Calls("FlashProgram_setWaitEventTimeout 10000"), 1u);
    EXPECT_EQ(Count_Calls("FlashProgram_setWaitEventTimeout 20000"), 1u);
    EXPECT_EQ(Count_Calls("FlashProgram_erase 0x380000 0x40000"), 1u);
    EXPECT_EQ(Count_Calls("DeleteTargetConnection"), 1u);
    EXPECT_EQ(engine.m_pTarget_Conn, nullptr);
    EXPECT_FALSE(Has_Text(WM_DL_STATUS_TEXT, "Open com port......"));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "Erase Sucess"));
    EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, "FW download success."));
    // Progress of 50 is 500 per mille; 0 sends nothing.
    std::vector<plat::WPARAM> positions;
    for (const auto& r : owner.Records_Of(WM_DL_PROGRESS_POS)) {
        positions.push_back(r.wParam);
    }
    EXPECT_EQ(positions, (std::vector<plat::WPARAM>{500, 1000}));
    EXPECT_FALSE(engine.m_bDL_Busy);
    EXPECT_EQ(engine.m_iStop_Flag, -1);
}

TEST_F(Fplink_Test, Each_Failing_Step_Has_Its_Code_And_Texts) {
    // The three texts are kept apart because they can differ: a failed probe shows one sentence as
    // status, logs "probeDevice Fail" and leaves "Module Flash Can't Write" as the error.
    struct Case {
        std::string scenario;
        int code;
        std::string status;
        std::string log;
        std::string error;
    };
    // The rows follow the order of a pass, so each scenario lets the steps before it succeed. The
    // erase row has the library return 5, which the engine appends after base and size in
    // upper-case hex: 0x380000 becomes 0X380000.
    const Case cases[] = {
        {"fail=CreateTargetConnection", RDA_ERR_CONNECT, "Download Port Connect Fail",
         "Download Port Connect Fail", "Download Port Connect Fail"},
        {"probe_failures=2", RDA_ERR_PROBE, "Unable To Upgrade, Please Check!", "probeDevice Fail",
         "Module Flash Can't Write"},
        {"fail=ChipInfo_hostPrepareRamRun", RDA_ERR_PREPARE_RAMRUN, "hostPrepareRamRun Fail",
         "hostPrepareRamRun Fail", "Prepare RamRun File Fail"},
        {"fail=RamRun_run", RDA_ERR_RAMRUN_RUN, "Ramrun Run Fail", "Ramrun Run Fail",
         "Ramrun Run Fail"},
        {"fail=FlashProgram_checkStart", RDA_ERR_CHECK_START, "checkStart Fail", "checkStart Fail",
         "checkStart Fail"},
        {"fail=FlashProgram_program", RDA_ERR_PROGRAM, "Program Fail", "Program DL Fail",
         "Program DL Fail"},
        {"fail=FlashProgram_verify", RDA_ERR_VERIFY, "verify Fail", "verify Fail", "Verify Fail"},
        {"result=FlashProgram_erase:5", RDA_ERR_ERASE,
         "Erase FAIL(ROOT_BASE=0X380000,ROOT_SIZE=0X40000)-5",
         "Erase FAIL(ROOT_BASE=0X380000,ROOT_SIZE=0X40000)-5",
         "Erase FAIL(ROOT_BASE=0X380000,ROOT_SIZE=0X40000)-5"},
    };
    // Loaded once for all rows: a failed pass must leave the engine able to start the next without
    // loading again.
    engine.m_Lod_Fw.csPath = Lod("pkg/fw.lod");
    ASSERT_TRUE(engine.Fplink_Load_Lod_File(engine.m_Lod_Fw));
    engine.m_iFS_Root_Base = 0x380000;
    engine.m_iFS_Root_Size = 0x40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Write_Text("scenario.txt", c.scenario + "\n");
        owner.Clear();
        engine.m_iError_Code = 0;
        EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(engine.m_iError_Code, c.code);
        EXPECT_EQ(engine.m_csError_Info, c.error);
        EXPECT_EQ(Last_Status(), c.status);
        EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, c.log));
        EXPECT_EQ(engine.m_pTarget_Conn, nullptr);
    }
    // The ramrun file that cannot be loaded.
    Write_Text("scenario.txt", "");
    engine.m_Lod_Ramrun.csPath = dir / "ramrun/missing.lod";
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_iError_Code, RDA_ERR_LOAD_RAMRUN);
    EXPECT_EQ(engine.m_csError_Info, "Load Ramrun Fail");
    // Nor one whose path does not fit the library's 512-byte buffer, though it is there.
    fs::path deep = "ramrun";
    // Starting from 6 characters, each round adds a separator and 60 more: after nine rounds the
    // length is 6 + 9 * 61 = 555. That exceeds 512 whatever dir adds, while each folder name stays
    // within the usual limit of 255.
    while (deep.string().size() < 520) {
        deep /= std::string(60, 'd');
    }
    engine.m_Lod_Ramrun.csPath = Write_Lod(deep / "ZV70.lod", rda_test::Ramrun_Spec());
    // 512 is already too long, as the terminating zero needs a byte as well.
    ASSERT_GE(engine.m_Lod_Ramrun.csPath.string().size(), 512u);
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_iError_Code, RDA_ERR_LOAD_RAMRUN);
    EXPECT_EQ(engine.m_csError_Info, "Load Ramrun Fail");
    // A user-data area of size 0 is not erased and the road succeeds.
    engine.m_Lod_Ramrun.csPath = dir / "ramrun/ZV70.lod";
    engine.m_iFS_Root_Size = 0;
    owner.Clear();
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 0);
    EXPECT_TRUE(Has_Text(WM_DL_LOG_FILE, "FS_ROOT_BASE-FS_ROOT_SIZE=0"));
}

TEST_F(Fplink_Test, Loading_Failures_And_The_Road_Of_The_Own_Chip) {
    engine.m_Lod_Fw.csPath = Write_Text("pkg/empty.lod", "#$MODE=X\n");
    EXPECT_FALSE(engine.Fplink_Load_Lod_File(engine.m_Lod_Fw));
    EXPECT_EQ(engine.m_csError_Info, "load LodFile(" + engine.m_Lod_Fw.csPath.string() + ") Fail");
    // The file itself is good now; only reading its header fails, which has a text of its own.
    Write_Text("scenario.txt", "fail=FlashInfo_loadFromLodHeader\n");
    engine.m_Lod_Fw.csPath = Lod("pkg/fw.lod");
    EXPECT_FALSE(engine.Fplink_Load_Lod_File(engine.m_Lod_Fw));
    EXPECT_EQ(engine.m_csError_Info,
              "LodFile(" + engine.m_Lod_Fw.csPath.string() + ") getHeader Fail");
    // Mode 0 makes the connect fail with port 12 present, so the mode, not the port, is the cause;
    // then mode 1 with port 99, which was never set up, fails on the port.
    engine.m_bFplink_Mode = 0;
    EXPECT_FALSE(engine.Fplink_Connect());
    EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, "Model Chipe not 8955,8909"));
    engine.m_bFplink_Mode = 1;
    engine.m_iCom_Port = 99;
    EXPECT_FALSE(engine.Fplink_Connect());
    EXPECT_EQ(engine.m_csError_Info, "FAIL, Confirm com port 99 fail!");
}

TEST_F(Fplink_Test, A_Cfg_Set_Fills_Slots_In_Order_And_Erases_After_The_Last) {
    Lod("set/MAIN.lod", "#$FS_ROOT_BASE=0x300000\n#$FS_ROOT_SIZE=0x10000\n");
    Lod("set/SUB1.lod", "#$FS_ROOT_BASE=0x200000\n#$FS_ROOT_SIZE=0x10000\n");
    Lod("set/SUB2.lod", "#$FS_ROOT_BASE=0x0\n");
    Lod("set/extra.lod");
    // Only the four lines that start with "file: " count; the comment, the blank line, "#file:"
    // and "other line" are passed over.
    Write_Text("set/set.cfg",
               "# a LOD set\nfile: MAIN.lod\n\nfile: SUB1.lod\n#file: OLD.lod\nfile: SUB2.lod\n"
               "other line\nfile: GONE.lod\n");
    engine.m_iFS_Root_Base = 0;  // the chosen LOD names none: the first in list order counts
    engine.m_iFS_Root_Size = 0;
    engine.Load_Cfg_Lod_List(dir / "set/MAIN.lod");
    // Counts names, not files: GONE.lod takes slot 3 without existing. The later count of loaded
    // LODs is 3.
    EXPECT_EQ(engine.m_iCfg_Lod_Quan, 4);
    EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, "Lod_File-extra.lod Not Find,Pleae Check cfg File"));
    EXPECT_TRUE(engine.m_Cfg_Lod_List[0].bFind);
    EXPECT_EQ(engine.m_Cfg_Lod_List[0].csPath, dir / "set/MAIN.lod");
    EXPECT_TRUE(engine.m_Cfg_Lod_List[2].bFind);
    EXPECT_FALSE(engine.m_Cfg_Lod_List[3].bFind);  // named, but no such file
    EXPECT_EQ(engine.m_Cfg_Lod_List[3].csName, "");

    ASSERT_TRUE(engine.Fplink_Load_Multi_Lod_File()) << engine.m_csError_Info;
    EXPECT_EQ(engine.m_iSub_Lod_Count, 3);
    // MAIN.lod and SUB1.lod name different bases. MAIN.lod's stands, and the clash is logged in
    // decimal: 2097152 is 0x200000, 3145728 is 0x300000. SUB2.lod with base 0 does not compete.
    EXPECT_EQ(engine.m_iFS_Root_Base, 0x300000);
    EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, "FS_ROOT_BASE is Invalid-2097152,3145728"));
    owner.Clear();
    ASSERT_EQ(engine.DO_FW_DOWNLOAD(), 0) << engine.m_csError_Info;
    // Keeps only program and erase calls, to show that the single erase follows the third LOD and
    // uses the base and size of the first.
    std::vector<std::string> order;
    for (const std::string& call : Calls()) {
        if (call.rfind("FlashProgram_program ", 0) == 0 ||
            call.rfind("FlashProgram_erase", 0) == 0) {
            order.push_back(call);
        }
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"FlashProgram_program " + (dir / "set/MAIN.lod").string(),
                                        "FlashProgram_program " + (dir / "set/SUB1.lod").string(),
                                        "FlashProgram_program " + (dir / "set/SUB2.lod").string(),
                                        "FlashProgram_erase 0x300000 0x10000"}));
    for (const char* line : {"DL Sub Lod-0-3", "DL Sub Lod-1-3", "DL Sub Lod-2-3"}) {
        EXPECT_TRUE(Has_Text(WM_DL_LOG_LINE, line)) << line;
    }
    // The set's own wording of a failure; the first failing pass ends the road.
    Write_Text("scenario.txt", "fail=ChipInfo_hostPrepareRamRun\n");
    // Drops the calls of the successful run, which would otherwise add to the count of connections
    // below.
    std::filesystem::remove(dir / "calls.txt");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "hostPrepareRamRun Fail");
    EXPECT_EQ(Count_Calls("CreateTargetConnection"), 1u);
    Write_Text("scenario.txt", "fail=CreateTargetConnection\n");
    EXPECT_EQ(engine.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine.m_csError_Info, "Connection Com Fail");
    EXPECT_EQ(engine.m_iError_Code, RDA_ERR_CONNECT);
}

// Each LOD of a set reports its load as it comes; the set's own pass follows the last one, and
// a LOD that does not load ends the set after the passes of those before it.
TEST_F(Fplink_Test, Each_Lod_Of_A_Set_Reports_Its_Load) {
    struct Case {
        const char* sub2;  // the text of the set's third LOD
        std::vector<std::string> expected;
        bool loads;
    };
    const std::string main_lod = (dir / "set/MAIN.lod").string();
    const std::string sub1 = (dir / "set/SUB1.lod").string();
    const std::string sub2 = (dir / "set/SUB2.lod").string();
    // In both rows the main LOD loads first, then the paths of all three are listed, then each
    // further LOD gives its path and its result. The last "LodFile Pass" of the first row belongs
    // to the whole set; in the second row SUB2.lod has no block, so its failure text ends the
    // list.
    const std::vector<Case> cases = {
        {"#$FS_ROOT_BASE=0x0\n@00000000\n00000001\n#\n",
         {main_lod, "LodFile Pass", "Main Lod File Pass", main_lod, sub1, sub2, sub1,
          "LodFile Pass", sub2, "LodFile Pass", "LodFile Pass"},
         true},
        {"#$MODE=X\n",
         {main_lod, "LodFile Pass", "Main Lod File Pass", main_lod, sub1, sub2, sub1,
          "LodFile Pass", sub2, "load LodFile(" + sub2 + ") Fail"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub2);
        Lod("set/MAIN.lod");
        Lod("set/SUB1.lod");
        Write_Text("set/SUB2.lod", c.sub2);
        Write_Text("set/set.cfg", "file: MAIN.lod\nfile: SUB1.lod\nfile: SUB2.lod\n");
        engine.Load_Cfg_Lod_List(dir / "set/MAIN.lod");
        owner.Clear();
        EXPECT_EQ(engine.Fplink_Load_Multi_Lod_File(), c.loads) << engine.m_csError_Info;
        std::vector<std::string> seen;
        for (const auto& r : owner.Records()) {
            // Both messages are taken in one sequence; Texts() would give each kind apart and lose
            // their order.
            if (r.msg == WM_DL_STATUS_TEXT || r.msg == WM_DL_LOG_LINE) {
                seen.push_back(r.text);
            }
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(Rda_Test, The_Cfg_File_Of_A_Folder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int quan;
        std::vector<std::string> found;  // entry names with bFind, in slot order ("" not found)
        std::string status;
    };
    // The name starts after six characters, so "file:MAIN.lod" loses its M and finds AIN.lod.
    // Names are compared with case, so main.lod leaves the slot counted but not found. A ninth
    // name is dropped: the count stops at 8.
    const Case cases[] = {
        {"exact names", {{"a.cfg", "file: MAIN.lod\n"}, {"MAIN.lod", "@"}}, 1, {"MAIN.lod"}, ""},
        {"case counts", {{"a.cfg", "file: MAIN.lod\n"}, {"main.lod", "@"}}, 1, {""}, ""},
        {"no blank after the colon",
         {{"a.cfg", "file:MAIN.lod\n"}, {"AIN.lod", "@"}},
         1,
         {"AIN.lod"},
         ""},
        {"nine names",
         {{"a.cfg",
           "file: 1\nfile: 2\nfile: 3\nfile: 4\nfile: 5\nfile: 6\nfile: 7\n"
           "file: 8\nfile: 9\n"}},
         8,
         {"", "", "", "", "", "", "", ""},
         ""},
        {"first cfg file only",
         {{"a.cfg", "file: A.lod\n"}, {"b.cfg", "file: B.lod\n"}, {"A.lod", "@"}, {"B.lod", "@"}},
         1,
         {"A.lod"},
         ""},
        {"no cfg file", {{"MAIN.lod", "@"}}, 0, {}, "Can not find cfg file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, set0 to set5, keeps one row's files out of the next search.
        const fs::path folder = dir / plat::Format("set%d", n++);
        for (const auto& [name, text] : c.files) {
            Write_Text(folder / name, text);
        }
        owner.Clear();
        engine.Load_Cfg_Lod_List(folder / "chosen.lod");
        EXPECT_EQ(engine.m_iCfg_Lod_Quan, c.quan);
        for (size_t i = 0; i < c.found.size(); ++i) {
            // A slot that was not found must also have an empty name, whatever an earlier row left
            // there.
            EXPECT_EQ(engine.m_Cfg_Lod_List[i].bFind, !c.found[i].empty()) << i;
            EXPECT_EQ(engine.m_Cfg_Lod_List[i].csName, c.found[i]) << i;
        }
        if (!c.status.empty()) {
            EXPECT_EQ(Last_Status(), c.status);
        }
    }
    engine.Load_Cfg_Lod_List("no-folder.lod");
    EXPECT_EQ(engine.m_iCfg_Lod_Quan, 0);
}

// A LOD file named "..\\MAIN.lod" lies in its own folder; read as a Windows path it would send
// the search to the cfg file and the LOD files of the folder above, which must stay unread.
TEST_F(Rda_Test, A_Chosen_Name_With_A_Backslash_Never_Leads_The_Search_To_Another_Folder) {
    // These two would give a count of 1 if the folder above were searched.
    Write_Text(dir / "a.cfg", "file: MAIN.lod\n");
    Write_Text(dir / "MAIN.lod", "@");
    Write_Text(dir / "set" / "..\\MAIN.lod", "@");
    owner.Clear();
    engine.Load_Cfg_Lod_List(dir / "set" / "..\\MAIN.lod");
    EXPECT_EQ(engine.m_iCfg_Lod_Quan, 0);
    EXPECT_FALSE(engine.m_Cfg_Lod_List[0].bFind);
    EXPECT_TRUE(engine.m_Cfg_Lod_List[0].csName.empty());
    // Not even "Can not find cfg file" is sent, so the name is refused without the usual report of
    // a search.
    EXPECT_TRUE(owner.Records().empty());
}

// A cfg file that cannot be opened is told in a box with the tool's caption. The cfg is a link to
// a write-only kernel setting, which even root cannot open for reading.
TEST_F(Rda_Test, A_Cfg_File_That_Cannot_Be_Opened_Is_Told_In_A_Box_With_The_Tools_Caption) {
    const fs::path write_only = "/proc/sys/vm/drop_caches";
    // Where the file is absent or can be read, the failure cannot be brought about, so the test is
    // skipped.
    if (!fs::is_regular_file(write_only) || std::ifstream(write_only)) {
        GTEST_SKIP() << "no write-only file to link the cfg to";
    }
    Write_Text(dir / "set" / "MAIN.lod", "@");
    // The link's own name ends in .cfg, so the search finds it and only the opening fails.
    fs::create_symlink(write_only, dir / "set" / "a.cfg");
    const std::string old_title = g_App_Title;
    g_App_Title = "Nalvio_ZURA_V1.0";
    engine.Load_Cfg_Lod_List(dir / "set" / "MAIN.lod");
    // Put back before the first assertion, so a failed ASSERT cannot leave the changed title to
    // later tests.
    g_App_Title = old_title;
    EXPECT_EQ(engine.m_iCfg_Lod_Quan, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "ERROR, Open cfg file fail!");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Nalvio_ZURA_V1.0");
}

}  // namespace
