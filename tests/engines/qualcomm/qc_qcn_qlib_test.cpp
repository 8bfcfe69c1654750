// QCN backup and restore through the stand-in QMSL library: the calls made, the files moved,
// a failure at each call, and the return to normal mode on every path that reached FTM.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/vendor_library.h"
#include "qc_sim_fixture.h"
#include "sim/modules/qualcomm/qc_nv_table.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, so Calls() is simply
// empty when no log was written.
std::string Read_Text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end of the text does not produce an extra empty line.
std::vector<std::string> Lines_Of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The tests and the QMSL library communicate through files in m_Dir. The environment variable
// points the library to the scenario, which names the store and the log and may order a failure.
// The log then holds one line per call, and the store plays the module's NV memory.
struct Qcn_Test : qc_test::Sim_Test {
    std::filesystem::path old_tool_dir;
    std::filesystem::path scenario, log, store, definition;

    void SetUp() override {
        Sim_Test::SetUp();
        old_tool_dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        scenario = m_Dir / "qmsl_scenario.txt";
        log = m_Dir / "qmsl.log";
        store = m_Dir / "module_nv.txt";
        definition = Write_Text("NvDefinition.xml", "<NvDefinition/>");
        setenv("NALVIO_QMSL_SCENARIO", scenario.c_str(), 1);
        Write_Text("module_nv.txt", "QCN-STANDIN 1\n1 0A0B\n7 C0FFEE\n");
        // Has to come after store and log are assigned, since both paths are written into the
        // scenario. An empty list means no ordered failure.
        Script({});
        qc.Nv_Definition_Path = definition;
        qc.QC_CHIP_TYPE = CHIP_6695;
    }
    void TearDown() override {
        unsetenv("NALVIO_QMSL_SCENARIO");
        plat::Set_Tool_Dir(old_tool_dir);
        Sim_Test::TearDown();
    }
    // Starts a new run: truncating the scenario drops the directives of the previous case, and
    // removing the log makes Calls() show only what happens from here on. Check the log of one run
    // before calling this for the next.
    void Script(const std::vector<std::string>& lines) {
        std::ofstream out(scenario, std::ios::trunc);
        out << "store " << store.string() << "\nlog " << log.string() << "\n";
        for (const std::string& line : lines) {
            out << line << "\n";
        }
        std::filesystem::remove(log);
    }
    std::vector<std::string> Calls() { return Lines_Of(Read_Text(log)); }
    // Matches the whole line including arguments, so a call logged as "QLIB_DIAG_CONTROL_F 4" is
    // not found by its name alone.
    bool Called(const std::string& call) {
        for (const std::string& line : Calls()) {
            if (line == call) {
                return true;
            }
        }
        return false;
    }
    // The return to normal mode came after the FTM switch and before the disconnect.
    void Expect_Back_Online() {
        const std::vector<std::string> calls = Calls();
        // calls.size() stands for "not seen". The loop keeps the first FTM switch but the last
        // return and the last disconnect.
        size_t ftm = calls.size(), online = calls.size(), disconnect = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == "QLIB_DIAG_CONTROL_F 3" && ftm == calls.size())
                ftm = i;
            if (calls[i] == "QLIB_DIAG_CONTROL_F 4")
                online = i;
            if (calls[i] == "QLIB_DisconnectServer")
                disconnect = i;
        }
        // Also fails if the return was never logged, because online is then calls.size() and
        // cannot be below disconnect.
        EXPECT_LT(online, disconnect);
        if (ftm < calls.size()) {
            EXPECT_LT(ftm, online);
        }
    }
    FW_FILE_ITEM Entry(const std::string& name, const std::string& file) {
        FW_FILE_ITEM e;
        e.Name = name;
        e.Path = m_Dir / file;
        e.Enabled = true;
        return e;
    }
};

TEST_F(Qcn_Test, BackupThenRestoreMovesTheItemsThroughTheFile) {
    ASSERT_TRUE(qc.BACKUP_QCN(Entry("QCN-B", "Saved.QCN"))) << qc.m_csError_Info;
    // The same items that SetUp wrote to the store, so they were read from the module and saved
    // unchanged.
    EXPECT_EQ(Read_Text(m_Dir / "Saved.QCN"), "QCN-STANDIN 1\n1 0A0B\n7 C0FFEE\n");
    EXPECT_TRUE(
        Status_Shown("Save nv data as QCN-B successfully. " + (m_Dir / "Saved.QCN").string()));
    EXPECT_EQ(Calls().front(), "QLIB_ConnectServer " + std::to_string(kCom));
    EXPECT_TRUE(Called("QLIB_NV_LoadNVDefinitionFile " + definition.string()));
    EXPECT_TRUE(Called("QLIB_DisconnectAllServers"));
    Expect_Back_Online();
    EXPECT_EQ(qc.QLIB_Handle, nullptr);

    // Restore both: QCN-B first, then the package's QCN-A, each by its own status lines.
    Write_Text("module_nv.txt", "QCN-STANDIN 1\n1 FFFF\n");
    Write_Text("pkg.qcn", "QCN-STANDIN 1\n9 99\n");
    // Drops the backup's log, so the check at the end sees the restore's calls alone.
    Script({});
    qc.OP_FLAG_RESTORE_QCN_B = 1;
    qc.OP_FLAG_RESTORE_QCN_A = 1;
    ASSERT_TRUE(qc.RESTORE_QCN(Entry("QCN-B", "Saved.QCN"), Entry("QCN-A", "pkg.qcn")))
        << qc.m_csError_Info;
    // The second restore adds to the first: item 1 returns from FFFF to 0A0B and 7 reappears from
    // QCN-B, then 9 comes from QCN-A without removing either.
    EXPECT_EQ(Read_Text(store), "QCN-STANDIN 1\n1 0A0B\n7 C0FFEE\n9 99\n");
    const std::vector<std::string> statuses = Texts(WM_DL_STATUS_TEXT);
    auto at = [&](const std::string& text) {
        return std::find(statuses.begin(), statuses.end(), text) - statuses.begin();
    };
    EXPECT_LT(at("Write QCN-B nv data to module"), at("Load nv data from QCN-A"));
    EXPECT_LT(at("Write QCN-A nv data to module"), at("Restore nv data to module successfully"));
    Expect_Back_Online();
}

TEST_F(Qcn_Test, PathWithoutExtensionAndNoAtAnswerGoesThroughQmsl) {
    sim::Qc_Nv_Table nv;
    nv.Stop_After(0);  // a module whose firmware does not answer AT commands
    module =
        std::make_unique<sim::Qc_Module>(*pty, sim::Qc_Module_Config{}, sim::Qc_Mode::Firmware);
    module->Set_At_Responder([&nv](const std::string& line) { return nv.Answer(line); });
    // The name has no extension, so the backup has to append ".qcn" both to the file and to the
    // path in the status. "Saved.QCN" in the test above keeps its own.
    ASSERT_TRUE(qc.BACKUP_QCN(Entry("QCN-B", "Qcn_Backup"))) << qc.m_csError_Info;
    EXPECT_TRUE(std::filesystem::exists(m_Dir / "Qcn_Backup.qcn"));
    EXPECT_TRUE(
        Status_Shown("Save nv data as QCN-B successfully. " + (m_Dir / "Qcn_Backup.qcn").string()));
    // The responder holds a reference to the local nv, so the module has to go before nv does.
    module.reset();
}

TEST_F(Qcn_Test, ChipTypeTwoHasNoModeSwitch) {
    qc.QC_CHIP_TYPE = CHIP_9X15;
    ASSERT_TRUE(qc.BACKUP_QCN_QLIB(Entry("QCN-B", "b.qcn"))) << qc.m_csError_Info;
    for (const std::string& call : Calls()) {
        // Searching within the line covers QLIB_FTM_GET_COMMAND_CODE and QLIB_IsFTM_Mode too, not
        // just the switch itself.
        EXPECT_EQ(call.find("FTM"), std::string::npos) << call;
        EXPECT_EQ(call.find("DIAG_CONTROL_F"), std::string::npos) << call;
    }
}

TEST_F(Qcn_Test, FailureAtEachCall) {
    struct Case {
        std::string directive;
        std::string text;
        bool back_online;  // the path had reached the FTM switch
    };
    // A "fail" directive makes the call return 0. A "result" directive lets it return 1 with the
    // given code, which has to count as a failure as well: "result QLIB_NV_WriteNVsToQCN 4" ends
    // in "Rtn = 1, ResultCode = 4".
    const Case cases[] = {
        {"fail QLIB_ConnectServer", "FAIL, INIT_LIB_41, ConnectServer is fail!", false},
        {"fail QLIB_IsPhoneConnected", "FAIL, INIT_LIB_41, IS_PHONE_CONNECTED is timeout!", false},
        {"fail QLIB_FTM_GET_COMMAND_CODE", "FAIL, QLIB_FTM_GET_COMMAND_CODE, Rtn = 0!", true},
        {"ftm_code 70", "ERROR, QLIB_FTM_GET_COMMAND_CODE, Command code = 70!", true},
        {"fail QLIB_IsFTM_Mode", "FAIL, QLIB_IsFTM_Mode, Mode = 2, Rtn = 0!", true},
        {"fail QLIB_NV_ClearNVValues", "FAIL, QLIB_NV_ClearNVValues, COM41, Rtn = 0;", true},
        {"result QLIB_NV_LoadNVDefinitionFile 9",
         "FAIL, QLIB_NV_LoadNVDefinitionFile, COM41, Rtn = 1, ResultCode = 9;", true},
        {"fail QLIB_NV_LoadNVsFromMobile",
         "FAIL, QLIB_NV_LoadNVsFromMobile, Rtn = 0, ResultCode = 0;", true},
        {"result QLIB_NV_WriteNVsToQCN 4", "FAIL, QLIB_NV_WriteNVsToQCN, Rtn = 1, ResultCode = 4;",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        Script({c.directive});
        owner.Clear();
        EXPECT_FALSE(qc.BACKUP_QCN_QLIB(Entry("QCN-B", "b.qcn")));
        EXPECT_EQ(qc.m_csError_Info, c.text);
        EXPECT_TRUE(Status_Shown(c.text));
        // The handle has to be null after a failure at any of these calls, including those before
        // the FTM switch.
        EXPECT_EQ(qc.QLIB_Handle, nullptr);
        // Checks both directions: a failure before the FTM switch must not send the return to
        // normal mode, and a later one must.
        EXPECT_EQ(Called("QLIB_DIAG_CONTROL_F 4"), c.back_online);
        if (c.back_online) {
            Expect_Back_Online();
        }
    }

    // The restore's own calls, and the return that never comes.
    const Case restore_cases[] = {
        {"fail QLIB_NV_LoadNVsFromQCN", "FAIL, QLIB_NV_LoadNVsFromQCN, Rtn = 0, ResultCode = 0;",
         true},
        {"result QLIB_NV_WriteNVsToMobile 6",
         "FAIL, QLIB_NV_WriteNVsToMobile, Rtn = 1, ResultCode = 6;", true},
        {"online_never", "", true},
    };
    Write_Text("r.qcn", "QCN-STANDIN 1\n3 33\n");
    qc.OP_FLAG_RESTORE_QCN_B = 1;
    for (const Case& c : restore_cases) {
        SCOPED_TRACE(c.directive);
        Script({c.directive});
        // Needed for "online_never", where the restore fails without setting a text; otherwise the
        // text of the previous case would still be there.
        qc.m_csError_Info.clear();
        // Only the QCN-B flag is set in this test, so the entry for QCN-A can stay empty.
        EXPECT_FALSE(qc.RESTORE_QCN_QLIB(Entry("QCN-B", "r.qcn"), FW_FILE_ITEM{}));
        EXPECT_EQ(qc.m_csError_Info, c.text);
        // Holds for "online_never" too: the return is requested and the server disconnected even
        // though the module does not come back.
        EXPECT_TRUE(Called("QLIB_DIAG_CONTROL_F 4"));
        EXPECT_TRUE(Called("QLIB_DisconnectServer"));
    }
}

}  // namespace
