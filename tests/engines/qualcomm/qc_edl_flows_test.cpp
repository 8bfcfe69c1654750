// The EDL and firehose flows through DO_FW_DOWNLOAD against the simulated module and the tool
// stand-ins: a running module switched to emergency download and written on its new QDLoader
// port, a module already in emergency download, the step sequences of the eMMC and UFS
// families, the ring of the 8917 family, the ZURa road, and a failure at each tool step.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_mode_ports.h"
#include "sim/tools/standin_install.h"
#include "tests/support/file_lines.h"

namespace {

// COM number the module takes after a switch. It differs from 41, the DM port named in the
// captions and error texts, and from the 47 and 49 that tests plug in themselves, so a number in
// an assertion tells which port was used.
constexpr int kQDLoader = 45;

struct Edl_Flow_Test : qc_test::Sim_Test {
    void SetUp() override {
        Sim_Test::SetUp();
        plat::Set_Time_Scale(0.02);
        ini = m_Dir / "Params_Main.ini";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a profile read. Zero means no claim.
        std::ofstream(ini) << "[FIREHOSE]\nQD_1=0\nQD_2=0\nQD_3=0\nQD_4=0\n";
        qc.Params_Ini_Path = ini;
        qc.Tool_Folder = m_Dir / "tool";
        // Tools and their .args logs lie in the folder of channel 1. This is why the tests look at
        // key QD_1 and, outside the ring test, at entry 0 of the port list.
        channel = qc.Tool_Folder / "QCMM" / "CH1";
        package = m_Dir / "package";
        std::filesystem::create_directories(package);
        qc.FW_Folder = package;
        for (const char* tool :
             {"QSaharaServer.exe", "fh_loader.exe", "Imgpush.exe", "Portflip.exe"}) {
            Install(tool, "");
        }
        // The port list and its counter are globals that outlive the fixture. They are cleared
        // here and again in TearDown so that a claim left by one test cannot steer the next.
        for (auto& entry : g_Edl_Port_List) {
            entry = 0;
        }
        g_Edl_Port_Cnt = 0;
        edl = std::make_unique<sim::Qc_Edl_Ports>(*pty, kQDLoader, m_Table, 300);
        owner.Set_Text_Messages(
            {WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE, WM_DL_PORT_CAPTION});
    }
    void TearDown() override {
        for (const char* name :
             {"QSaharaServer.exe", "fh_loader.exe", "Imgpush.exe", "Portflip.exe"}) {
            plat::Kill_Tracked_By_Name(name);
        }
        // The module was configured with a hook taken from edl, so it is destroyed before edl.
        module.reset();
        edl.reset();
        for (auto& entry : g_Edl_Port_List) {
            entry = 0;
        }
        g_Edl_Port_Cnt = 0;
        Sim_Test::TearDown();
    }
    // The stand-in logs its arguments to <tool>.args, one run after another, then behaves as
    // the tool, or runs the scenario's own lines instead.
    void Install(const std::string& tool, const std::string& lines) {
        // With empty lines, fh_loader.exe gets "log fh_loader.exe.args", "print ---" and
        // "behaviour fh_loader.exe". Given lines replace only the last part, so the arguments of a
        // failing run are logged as well.
        const std::string scenario = "log " + tool + ".args\nprint ---\n" +
                                     (lines.empty() ? "behaviour " + tool + "\n" : lines);
        standin::Install(channel, tool, scenario);
    }
    // The tests take an empty result to mean that the tool was not started.
    std::vector<std::string> Args(const std::string& tool) const {
        return test_support::File_Lines(channel / (tool + ".args"));
    }
    // Compares whole arguments over all logged runs. "--sendxml=patch0.xml" therefore does not
    // match a run that sent a comma-joined list beginning with patch0.xml.
    bool Has_Arg(const std::string& tool, const std::string& arg) const {
        const auto all = Args(tool);
        return std::find(all.begin(), all.end(), arg) != all.end();
    }
    FW_FILE_ITEM Slot(const std::string& name) {
        FW_FILE_ITEM item;
        item.Name = name;
        item.Path = package / name;
        std::ofstream(item.Path) << "<data>" << name << "</data>\n";
        // The size is read back from the disk, which works because the temporary stream above has
        // already flushed and closed. For patch0.xml the content is 6 + 10 + 7 characters and a
        // newline, 24 bytes.
        item.Size = static_cast<int64_t>(std::filesystem::file_size(item.Path));
        item.Enabled = true;
        return item;
    }
    // Fills the slots in the same way for each chip, so the files that get sent show the choice of
    // the flow and not what was on offer. Slot 0 is the programmer, 1 and 2 the first rawprogram
    // and patch, 5 to 9 rawprogram1 to 5, 10 to 14 patch1 to 5, and 15 the provision file. Slots 3
    // and 4 are left alone.
    void Load_Firehose(int chip, int memory) {
        qc.QC_CHIP_TYPE = chip;
        qc.QC_MEM_TYPE = memory;
        qc.Firehose_Mode = 1;
        qc.Image_Slot[0] = Slot("prog_firehose.mbn");
        qc.Image_Slot[1] = Slot("rawprogram0.xml");
        qc.Image_Slot[2] = Slot("patch0.xml");
        for (int i = 5; i <= 9; ++i) {
            qc.Image_Slot[i] = Slot("rawprogram" + std::to_string(i - 4) + ".xml");
        }
        for (int i = 10; i <= 14; ++i) {
            qc.Image_Slot[i] = Slot("patch" + std::to_string(i - 9) + ".xml");
        }
        qc.Image_Slot[15] = Slot("provision.xml");
        // The programmer doubles as the firmware file; the switch test expects Imgpush.exe to
        // receive this path.
        qc.FW_File_Path = qc.Image_Slot[0].Path;
    }
    void Start_Firmware() {
        sim::Qc_Module_Config config;
        // The hook has to be in the config before the module is built, because the config is moved
        // into it.
        config.switch_hook = edl->Hook();
        module = std::make_unique<sim::Qc_Module>(*pty, std::move(config), sim::Qc_Mode::Firmware);
        // ASSERT_TRUE returns from this helper only; the calling test continues after it.
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    // The module is on its QDLoader port already: the DM port is that port.
    std::unique_ptr<sim::Pty_Port> Start_In_Edl(int com) {
        auto port =
            std::make_unique<sim::Pty_Port>(sim::Qc_Edl_Ports::QDLoader_Identity(com), m_Table);
        // EXPECT and not ASSERT, since the fatal form needs a function that returns void. The
        // returned pointer owns the port, so the caller has to hold it for the whole flow.
        EXPECT_TRUE(port->Appear());
        qc.m_iCom_Port = com;
        return port;
    }
    // The default of -1 keeps a missing key apart from a released one, which reads 0.
    int Key(int channel_no) const {
        return plat::Get_Profile_Int(ini, "FIREHOSE", "QD_" + std::to_string(channel_no), -1);
    }
    std::vector<std::string> Captions() const { return Texts(WM_DL_PORT_CAPTION); }

    std::filesystem::path ini;
    std::filesystem::path channel;
    std::filesystem::path package;
    std::unique_ptr<sim::Qc_Edl_Ports> edl;
};

TEST_F(Edl_Flow_Test, NandModuleIsSwitchedAndWrittenOnItsQDLoaderPort) {
    Load_Firehose(CHIP_9X05, MEM_NAND);
    Start_Firmware();
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    EXPECT_EQ(edl->Switches(), 1);
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--port=\\\\.\\COM45"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=rawprogram0.xml"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--memoryname=nand"));
    EXPECT_FALSE(Has_Arg("fh_loader.exe", "--sendxml=patch0.xml"));  // no patch for this family
    EXPECT_TRUE(Args("QSaharaServer.exe").empty());                  // nor a programmer
    EXPECT_TRUE(Has_Arg("Imgpush.exe", qc.FW_File_Path.string()));
    // The caption follows the module from its DM port to the QDLoader port and is set back to the
    // plain DM number at the end.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"DM 41", "QDLoader 45", "41"}));
    EXPECT_TRUE(Status_Shown("EDL port 45"));
    EXPECT_TRUE(Status_Shown("FW upgrade success."));
    EXPECT_EQ(Key(1), 0);  // the claim is given up at the end
    // Only the ini key is released. The list entry stays, unlike in the eMMC and UFS runs, where
    // entry 0 is back at 0.
    EXPECT_EQ(g_Edl_Port_List[0], kQDLoader);
    EXPECT_EQ(owner.Records_Of(WM_DL_PROGRESS_POS).back().wParam, 1000u);
    EXPECT_EQ(qc.m_bDL_Busy, 0);
}

TEST_F(Edl_Flow_Test, ModuleAlreadyInEmergencyDownloadIsNotSwitched) {
    Load_Firehose(CHIP_9X06, MEM_NAND);
    auto edl_port = Start_In_Edl(47);
    // With this flag set the closing text expected below is "FW download success."; the runs that
    // leave it alone expect "FW upgrade success.".
    qc.OP_FLAG_CEFS = 1;
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    // Imgpush.exe belongs to the switch, so an empty log shows that no switch was tried.
    EXPECT_TRUE(Args("Imgpush.exe").empty());
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--port=\\\\.\\COM47"));
    EXPECT_TRUE(Status_Shown("QDLoader 47"));
    EXPECT_TRUE(Status_Shown("FW download success."));
    EXPECT_TRUE(Captions().empty());
    EXPECT_EQ(g_Edl_Port_List[0], 47);
}

TEST_F(Edl_Flow_Test, EmmcAndUfsStepSequences) {
    struct Case {
        int chip;
        int memory;
        uint8_t provision;
        uint8_t model_flag;
        // Each entry is the value of one --sendxml argument. A comma-joined entry is a single send
        // of several files, and the order of the files inside it counts too.
        std::vector<std::string> sends;  // --sendxml values in order
        // Number of times the programmer is handed to QSaharaServer.exe.
        int programmers;
        bool active;
    };
    // The SDM845 row provisions first, which brings an extra send and a second programmer load,
    // and it expects rawprogram4 straight after rawprogram0. The two SDM660 rows differ only in
    // model_flag: 0 sends one file per step, 1 sends all six in numerical order.
    const std::vector<Case> cases = {
        {CHIP_8909, MEM_EMMC, 0, 0, {"rawprogram0.xml", "patch0.xml"}, 1, false},
        {CHIP_8937, MEM_EMMC, 0, 0, {"rawprogram0.xml", "patch0.xml"}, 1, false},
        {CHIP_8953, MEM_EMMC, 0, 0, {"rawprogram0.xml", "patch0.xml"}, 1, false},
        {CHIP_SDM660, MEM_UFS, 0, 0, {"rawprogram0.xml", "patch0.xml"}, 1, false},
        {CHIP_SDM845,
         MEM_UFS,
         1,
         0,
         {"provision.xml",
          "rawprogram0.xml,rawprogram4.xml,rawprogram1.xml,rawprogram2.xml,rawprogram3.xml,"
          "rawprogram5.xml",
          "patch0.xml,patch1.xml,patch2.xml,patch3.xml,patch4.xml,patch5.xml"},
         2,
         true},
        {CHIP_SDM660,
         MEM_UFS,
         0,
         1,
         {"rawprogram0.xml,rawprogram1.xml,rawprogram2.xml,rawprogram3.xml,rawprogram4.xml,"
          "rawprogram5.xml",
          "patch0.xml,patch1.xml,patch2.xml,patch3.xml,patch4.xml,patch5.xml"},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        owner.Clear();
        // The logs grow from run to run. Without the removal the second case would find the sends
        // of the first in front of its own.
        std::filesystem::remove(channel / "fh_loader.exe.args");
        std::filesystem::remove(channel / "QSaharaServer.exe.args");
        Load_Firehose(c.chip, c.memory);
        // All cases share one qc, so both settings are written each time; otherwise the provision
        // of the SDM845 row would carry over to the row after it.
        qc.DL_Provision = c.provision;
        qc.Model_Path_Flag = c.model_flag;
        auto edl_port = Start_In_Edl(47);
        ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
        std::vector<std::string> sends;
        bool active = false;
        for (const std::string& arg : Args("fh_loader.exe")) {
            if (arg.rfind("--sendxml=", 0) == 0) {
                // "--sendxml=" is 10 characters long, so "--sendxml=patch0.xml" leaves
                // "patch0.xml".
                sends.push_back(arg.substr(10));
            }
            active = active || arg.rfind("--setactivepartition", 0) == 0;
        }
        EXPECT_EQ(sends, c.sends);
        EXPECT_EQ(active, c.active);
        int programmers = 0;
        for (const std::string& arg : Args("QSaharaServer.exe")) {
            // A comparison that holds adds 1, so the sum counts the arguments that name the slot 0
            // file.
            programmers += arg == "13:" + qc.Image_Slot[0].Path.string();
        }
        EXPECT_EQ(programmers, c.programmers);
        EXPECT_EQ(Captions(), std::vector<std::string>{"QDLoader 47"});
        EXPECT_TRUE(Status_Shown("FW upgrade success."));
        EXPECT_EQ(g_Edl_Port_List[0], 0);  // no family here keeps its entry after the flow
        EXPECT_EQ(Key(1), 0);
    }
}

TEST_F(Edl_Flow_Test, RingOf8917TakesAndReleasesThePort) {
    Load_Firehose(CHIP_8917, MEM_EMMC);
    g_Edl_Port_Cnt = 9;  // the next claim goes to index 9, the one after to index 0
    auto edl_port = Start_In_Edl(47);
    // While the flow runs the ring holds the port; the programmer step sees it.
    Install("QSaharaServer.exe", "behaviour QSaharaServer.exe\n");
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    // The claim moved the counter on from 9, so finding 9 again shows that the release undoes the
    // step as well as the entry.
    EXPECT_EQ(g_Edl_Port_Cnt, 9);
    for (int i = 0; i < QC_EDL_PORT_LIST_CNT; ++i) {
        EXPECT_EQ(g_Edl_Port_List[i], 0) << i;
    }
    // A failing step releases the port too.
    Install("fh_loader.exe", "print ERROR: write failed\nexit 1\n");
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(g_Edl_Port_Cnt, 9);
    // Index 9 is the entry the second run claims, because the first run put the counter back.
    EXPECT_EQ(g_Edl_Port_List[9], 0);
}

TEST_F(Edl_Flow_Test, ToolStepFailuresEndWithTheirCodes) {
    struct Case {
        int chip;
        std::string tool;
        std::string lines;
        int code;
        std::string text_start;
    };
    // The programmer step is made to fail only for 9X55, as the 9X05 flow does not run
    // QSaharaServer.exe.
    const std::vector<Case> cases = {
        {CHIP_9X05, "fh_loader.exe", "print ERROR: no response\nexit 1\n", QC_ERR_RAWPROGRAM,
         "FAIL, DL_Rawprogram"},
        {CHIP_9X55, "QSaharaServer.exe", "print ERROR: sahara failed\nexit 1\n",
         QC_ERR_FIREHOSE_PROGRAMMER, "FAIL, DL_Firehose"},
        {CHIP_9X55, "fh_loader.exe", "print ERROR: no response\nexit 1\n", QC_ERR_RAWPROGRAM,
         "FAIL, DL_Rawprogram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        SCOPED_TRACE(c.tool);
        // Both tools get their normal behaviour back before one is replaced. Otherwise the
        // fh_loader.exe failure of the first case would still be in place in the second.
        Install("QSaharaServer.exe", "");
        Install("fh_loader.exe", "");
        Install(c.tool, c.lines);
        Load_Firehose(c.chip, MEM_NAND);
        auto edl_port = Start_In_Edl(47);
        // A claim is planted so that the check for 0 below proves something; SetUp already leaves
        // the key at 0.
        plat::Write_Profile_String(ini, "FIREHOSE", "QD_1", "47");
        EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(qc.QC_ERROR_CODE, c.code);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with text_start.
        EXPECT_EQ(qc.m_csError_Info.rfind(c.text_start, 0), 0u) << qc.m_csError_Info;
        EXPECT_EQ(Key(1), 0);  // cleared on failure too
    }
}

TEST_F(Edl_Flow_Test, FailedSwitchEndsWithCode114) {
    Load_Firehose(CHIP_9X05, MEM_NAND);
    Start_Firmware();
    // The module stays silent on 0x4B, the command the switch waits to have echoed, so the switch
    // cannot be confirmed. The fault goes in after the module has reached firmware mode.
    module->Add_Fault({sim::Qc_Fault_Kind::Silent, 0x4B, 0, -1, 0});
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(qc.QC_ERROR_CODE, QC_ERR_EDL_PORT);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 41 timeout(N)!");
    EXPECT_TRUE(Args("fh_loader.exe").empty());
}

// The port of a module on the ZURa road: a QDLoader port on COM 49 that its description names.
plat::Device_Entry Zura_Port_Identity() {
    plat::Device_Entry e = sim::Qc_Edl_Ports::QDLoader_Identity(49);
    // Only the description differs from an ordinary QDLoader identity, so it is what sets this
    // port apart.
    e.description = "Simulated UDE EDL Port";
    return e;
}

TEST_F(Edl_Flow_Test, ZuraRoadFindsTheModuleByItsDescription) {
    Load_Firehose(CHIP_9X65, MEM_NAND);
    sim::Pty_Port zura(Zura_Port_Identity(), m_Table);
    ASSERT_TRUE(zura.Appear());
    qc.Reset_After_DL = 1;
    ASSERT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    // The test never hands 49 to qc; the number has to come from the search of the device table.
    EXPECT_EQ(qc.ZURA_Port, 49);
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=rawprogram0.xml"));
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--sendxml=patch0.xml"));  // 9x65 sends its patch
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--reset"));
    EXPECT_TRUE(Has_Arg("Portflip.exe", "7"));
    EXPECT_TRUE(Status_Shown("EDL port 49"));
    EXPECT_TRUE(Status_Shown("[INFO1] Detect Port......(end)"));
    EXPECT_EQ(Key(1), 0);
    EXPECT_EQ(g_Edl_Port_List[0], 49);
}

TEST_F(Edl_Flow_Test, FixtureReloadAndTheWaitAfterIt) {
    Load_Firehose(CHIP_8909, MEM_EMMC);
    qc.Link_Mode = 2;
    // This number must come back as the argument of the reload call in the library's log, checked
    // at the end.
    qc.Fixture_Id = 12;
    const auto scenario = m_Dir / "fx_link.txt";
    const auto calls = m_Dir / "fx_link.log";
    // The environment and the tool folder belong to the whole process, so both are put back at the
    // end of the test.
    setenv("NALVIO_FX_LINK_SCENARIO", scenario.c_str(), 1);
    setenv("NALVIO_FX_LINK_LOG", calls.c_str(), 1);
    const std::filesystem::path old_tool_dir = plat::Tool_Dir();
    plat::Set_Tool_Dir(NALVIO_TOOL_DIR);  // where the test-station library stand-in lies
    // The port is built but does not appear yet. qc is still told to use 47, so its first wait
    // runs out and the reload is requested.
    sim::Pty_Port edl_port(sim::Qc_Edl_Ports::QDLoader_Identity(47), m_Table);
    qc.m_iCom_Port = 47;

    // Refused: code 113.
    std::ofstream(scenario) << "reload_result=0\n";
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(qc.m_csError_Info, "Reload Fixture Fail");
    EXPECT_EQ(qc.QC_ERROR_CODE, QC_ERR_FIXTURE_RELOAD);

    // Accepted, but the port still does not come: the second wait's own text and code.
    std::ofstream(scenario, std::ios::trunc) << "reload_result=1\n";
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 47 timeout!");
    // The code is checked only to lie within the range for port waits, as the exact value is not
    // part of this test.
    EXPECT_GE(qc.QC_ERROR_CODE, QC_ERR_PORT_WAIT_FIRST);
    EXPECT_LE(qc.QC_ERROR_CODE, QC_ERR_PORT_WAIT_LAST);
    EXPECT_TRUE(Args("Imgpush.exe").empty());  // no switch was tried
    EXPECT_TRUE(Args("fh_loader.exe").empty());

    // Accepted, and the reloaded module comes up: the download goes on.
    owner.Clear();
    // DO_FW_DOWNLOAD blocks this thread until the flow ends, so a second thread has to plug the
    // port in meanwhile.
    std::thread reload([&] {
        qc_test::Eventually([&] { return Status_Shown("Reload Fixture......"); }, 30000);
        edl_port.Appear();
    });
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    // The thread uses edl_port and the fixture by reference, so it must have ended before they go.
    reload.join();
    EXPECT_TRUE(Has_Arg("fh_loader.exe", "--port=\\\\.\\COM47"));
    std::ifstream log(calls);
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC 12");
    plat::Set_Tool_Dir(old_tool_dir);
    unsetenv("NALVIO_FX_LINK_SCENARIO");
    unsetenv("NALVIO_FX_LINK_LOG");
}

// The ZURa road's port goes away during its wait and comes back with the fixture reload: the
// module settles 3,000 ms after the port is confirmed, as after a first wait that found it.
TEST_F(Edl_Flow_Test, ZuraRoadSettlesAfterAFixtureReload) {
    Load_Firehose(CHIP_9X65, MEM_NAND);
    qc.Link_Mode = 2;
    const auto scenario = m_Dir / "fx_link.txt";
    setenv("NALVIO_FX_LINK_SCENARIO", scenario.c_str(), 1);
    std::ofstream(scenario) << "reload_result=1\n";
    const std::filesystem::path old_tool_dir = plat::Tool_Dir();
    plat::Set_Tool_Dir(NALVIO_TOOL_DIR);  // where the test-station library stand-in lies
    sim::Pty_Port zura(Zura_Port_Identity(), m_Table);
    ASSERT_TRUE(zura.Appear());
    // Counts the wait texts so that the port is pulled only at the first. At the second, after the
    // reload, waits is already 1 and the port stays.
    int waits = 0;
    uint64_t confirmed_ms = 0;
    uint64_t next_ms = 0;
    owner.Set_Handler([&](uint32_t msg, plat::WPARAM wParam, plat::LPARAM) -> plat::LRESULT {
        const bool is_text = msg == WM_DL_STATUS_TEXT || msg == WM_DL_LOG_LINE;
        // Only these two messages have their wParam read as text here; for others, or for 0, the
        // text is left empty.
        const std::string text = is_text && wParam != 0 ? plat::Param_Text(wParam) : "";
        if (msg == WM_DL_STATUS_TEXT && text == "Wait port(49) is normal..." && waits++ == 0) {
            zura.Vanish();
        } else if (msg == WM_DL_STATUS_TEXT && text == "Reload Fixture......") {
            zura.Appear();
        } else if (msg == WM_DL_STATUS_TEXT && text == "Get Port Pass") {
            confirmed_ms = plat::Tick_Ms();
        } else if (msg == WM_DL_LOG_LINE && text == "QDLoader 49" && next_ms == 0) {
            // Only the first "QDLoader 49" line is timed; it marks where the flow goes on after
            // settling.
            next_ms = plat::Tick_Ms();
        }
        return 0;
    });
    EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 0) << qc.m_csError_Info;
    // The handler captures locals by reference, so it is taken off before they go out of scope.
    owner.Set_Handler(nullptr);
    EXPECT_TRUE(Status_Shown("Reload Fixture......"));
    // Zero means the text never came. A confirmed_ms of 0 would let the comparison below pass
    // without any settling.
    ASSERT_NE(confirmed_ms, 0u);
    ASSERT_NE(next_ms, 0u);
    EXPECT_GE(next_ms - confirmed_ms, 3000u);
    plat::Set_Tool_Dir(old_tool_dir);
    unsetenv("NALVIO_FX_LINK_SCENARIO");
}

TEST_F(Edl_Flow_Test, EmmcAndUfsStepFailures) {
    struct Case {
        int chip;
        std::string tool;
        // Picks out one run of a tool that the flow starts several times.
        std::string when;  // the step's argument that the stand-in fails on
        std::string text_start;
    };
    const std::vector<Case> cases = {
        {CHIP_8909, "QSaharaServer.exe", "-s", "FAIL, DL_Firehose"},
        {CHIP_8909, "fh_loader.exe", "--sendxml=patch0.xml", "FAIL, DL_Patch"},
        {CHIP_SDM845, "fh_loader.exe", "--sendxml=provision.xml", "FAIL, DL_UFS_Provision"},
        {CHIP_SDM845, "fh_loader.exe", "--setactivepartition", "FAIL, QFIL_DL_SetactivePartition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Install("QSaharaServer.exe", "");
        Install("fh_loader.exe", "");
        // For the patch case, only a run with --sendxml=patch0.xml prints the error and exits with
        // 1. Other runs fall through to the normal behaviour, so the rawprogram step before it
        // passes and the flow reaches the patch.
        Install(c.tool, "when_arg " + c.when + " print ERROR: step failed\nwhen_arg " + c.when +
                            " exit 1\nbehaviour " + c.tool + "\n");
        Load_Firehose(c.chip, c.chip == CHIP_SDM845 ? MEM_UFS : MEM_EMMC);
        // The provision row needs this. It is set for the 8909 rows too, which still have to fail
        // at their own step.
        qc.DL_Provision = 1;
        auto edl_port = Start_In_Edl(47);
        EXPECT_EQ(qc.DO_FW_DOWNLOAD(), 1);
        EXPECT_EQ(qc.m_csError_Info.rfind(c.text_start, 0), 0u) << qc.m_csError_Info;
        EXPECT_EQ(g_Edl_Port_List[0], 0);
    }
}

}  // namespace
