// The updater's single pass and the full erase against the stand-in updater: its pass phrase in
// any case, its failure phrase, no verdict at all, silence to the limit, an early exit, phrases
// split between reads, the progress counters, and paths that reach the tool unchanged.
#include "tests/engines/hisilicon/hisi_fixture.h"
#include "tests/support/own_children.h"

namespace {

using hisi_test::Hisi_Test;
namespace fs = std::filesystem;

struct Single_Pass_Test : Hisi_Test {
    void SetUp() override {
        Hisi_Test::SetUp();
        Start_Module();
    }
};

TEST_F(Single_Pass_Test, DefaultUpdaterRunPassesWithProgressToTheEnd) {
    Install_Updater();
    const fs::path package = Load_Package();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_TRUE(Has(Statuses(), "DL Start!"));
    EXPECT_TRUE(Has(Statuses(), "Module Reset By Hand"));
    EXPECT_TRUE(Has(Statuses(), "Programming ProtocolA core......"));
    EXPECT_TRUE(Has(Statuses(), "DownLoad PASS"));
    EXPECT_EQ(Progress().back(), 1000);
    // SecurityA three times of 30: 33, 66, 100 thousandths.
    EXPECT_NE(std::find(Progress().begin(), Progress().end(), 100), Progress().end());
    const std::string line =
        plat::Format("cmd.exe /c \"%s updateall --in %s --port COM23\"",
                     engine->Updater_Path(1).string().c_str(), package.string().c_str());
    EXPECT_TRUE(Has(Logs(), line));
    EXPECT_EQ(Count(Logs(), "DownLoad PASS"), 2u);
    EXPECT_FALSE(engine->m_bDL_Busy);
}

// Scripted runs of the updater and how the pass judges them.
TEST_F(Single_Pass_Test, UpdaterOutcomesAreJudgedByThePhrases) {
    struct Case {
        const char* name;
        const char* scenario;
        int result;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"pass phrase in capitals", "print Programming SecurityA core\nprint UPDATE COMPLETE\n", 0,
         0, ""},
        {"split pass phrase", "write Update Com\nsleep 200\nprint plete\nsleep 5000\n", 0, 0, ""},
        {"failure phrase", "print Programming SecurityA core\nprint Sorry, no answer\n", 1,
         0x3002037, "FAIL,FW DL FAIL!"},
        {"no verdict", "print Programming SecurityA core\nexit 0\n", 1, 0x3002037,
         "FAIL,FW DL FAIL! (the updater ended without \"update complete\")"},
        {"early exit", "print Waiting for bootloader\nexit 3\n", 1, 0x3002037,
         "FAIL,FW DL FAIL! (the updater ended without \"update complete\")"},
    };
    Install_Updater();
    Load_Package();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Updater(c.scenario);
        owner.Clear();
        EXPECT_EQ(engine->DO_FW_DOWNLOAD(), c.result);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_TRUE(Has(Logs(), c.result == 0 ? "DownLoad PASS" : "DownLoad FAIL"));
        EXPECT_EQ(Progress().back(), 1000);
    }
}

// A station runs thousands of modules a day: an updater that passed and is left to finish on its
// own is reaped when it ends, and a passing run does not wait for it.
TEST_F(Single_Pass_Test, PassedUpdatersLeaveNoZombie) {
    Install_Updater("print Programming SecurityA core\nprint update complete\nsleep 2000\n");
    Load_Package();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    }
    std::vector<test_support::Own_Child> left =
        test_support::Wait_Children_Gone(std::chrono::seconds(30));
    for (const test_support::Own_Child& child : left) {
        ADD_FAILURE() << "child " << child.pid << " (" << child.name << ") left in state "
                      << child.state;
    }
}

TEST_F(Single_Pass_Test, SilentUpdaterIsEndedAtTheLimit) {
    plat::Set_Time_Scale(0.004);  // 300 s of program time in 1.2 s
    Install_Updater("print Waiting for bootloader\nhang\n");
    Load_Package();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(engine->m_csError_Info, "FW Download Time Out");
    EXPECT_EQ(engine->m_iError_Code, 0x3002036);
    EXPECT_TRUE(Has(Statuses(), "Module Reset By Hand"));
}

TEST_F(Single_Pass_Test, ResetPhrasesAndCountersDriveStatusAndProgress) {
    // Only the first reset phrase of a read counts: the second comes in a read of its own.
    std::string scenario =
        "print Trying to reset UE using AT command\nsleep 1000\n"
        "print Unable to verify bootloader connection - try resetting again\n"
        "sleep 1000\n";
    for (int i = 0; i < 250; ++i) {
        scenario += "print Programming ProtocolA core\n";
    }
    scenario += "print update complete\n";
    Install_Updater(scenario);
    Load_Package();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    EXPECT_TRUE(Has(Statuses(), "Please wait for a few minutes"));
    EXPECT_TRUE(Has(Statuses(), "Module Reset Again"));
    EXPECT_TRUE(Has(Statuses(), "Module Reset By Hand Again"));
    // Each counted phrase adds 1/200 and the bar stays full from the 200th on.
    EXPECT_EQ(engine->m_iPhase_Count[1], 250);
    EXPECT_NE(std::find(Progress().begin(), Progress().end(), 5), Progress().end());
}

TEST_F(Single_Pass_Test, RefusalsBeforeTheToolStarts) {
    Install_Updater("log started.txt\nprint update complete\n");
    // A blank anywhere in the package path.
    Load_Package("pkg dir/NB_FW.fwpkg");
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL,Firmware 路径有空格!");
    EXPECT_EQ(engine->m_iError_Code, 0x3002030);
    EXPECT_FALSE(fs::exists(Channel_Dir() / "UEUpdaterCLI" / "started.txt"));

    Load_Package();
    fs::remove(engine->Updater_Path(1));
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, UEUpdater.exe File Not Find!");
    EXPECT_EQ(engine->m_iError_Code, 0x3002029);

    // The port held by another program.
    Install_Updater();
    plat::Serial_Port holder;
    ASSERT_TRUE(holder.Open(kCom));
    EXPECT_EQ(engine->DO_FW_DOWNLOAD(), 1);
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Port-23 In Using!");
    holder.Close();
}

// A tool folder with a blank, and both paths with quotes, ";" and "$" reach the tool as the same
// words.
TEST_F(Single_Pass_Test, PathsReachTheToolUnchanged) {
    engine->m_csTool_Dir = dir / "to'ol ;$HOME\"x";
    engine->m_bNo_Baud_Switch = 1;
    Install_Updater("log args.txt\nprint update complete\n");
    const fs::path package = Load_Package("p$k;g'/N\"B.fwpkg");
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(
        Read_File(Channel_Dir() / "UEUpdaterCLI" / "args.txt"),
        "updateall\n--in\n" + package.string() + "\n--port\nCOM23\n--noBaudSwitch\n--passive\n");
}

TEST_F(Single_Pass_Test, SavedLogHoldsTheCommandLineAndTheOutput) {
    engine->m_bSave_Log = 1;
    Install_Updater("print Initial bootInfo\nprint Update complete\n");
    Load_Package();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    const std::string log = Read_File(Channel_Dir() / "log.txt");
    EXPECT_EQ(log.rfind("cmd.exe /c \"", 0), 0u) << log;
    EXPECT_NE(log.find("Initial bootInfo\nUpdate complete\n"), std::string::npos) << log;
}

TEST_F(Single_Pass_Test, EraseSwitchErasesOnlyAModuleWithARevision) {
    engine->m_bErase_Switch = 1;
    Install_Updater(
        "when_arg erase print Performing full chip erase\nwhen_arg erase print Erase complete\n"
        "when_arg erase exit 0\nprint Update complete\n");
    Load_Package();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(engine->m_bErased, 1);
    EXPECT_EQ(engine->m_csRevision, "V150R100C10B300SP5");
    EXPECT_TRUE(Has(Statuses(), "Erase complete..."));
    EXPECT_TRUE(Has(Logs(), "开始结束......"));

    // A module whose revision line is in another case is not erased; the download goes on.
    module.reset();
    port.reset();
    sim::NbIot_Module_Config config;
    config.revision_line = "Revision: V150";
    Start_Module(config);
    owner.Clear();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    EXPECT_EQ(engine->m_bErased, 0);
    EXPECT_TRUE(Has(Logs(), "未找到版本不需要擦除"));
    EXPECT_FALSE(Has(Statuses(), "Erase complete..."));
}

using Erase_Test = Hisi_Test;

TEST_F(Erase_Test, EraseOutcomes) {
    struct Case {
        const char* name;
        const char* scenario;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"full run",
         "print Trying to reset UE using bootloader commands\nprint Verifying connection\n"
         "print Performing full chip erase\nwrite ERASE COMP\nsleep 100\nprint LETE\n",
         true, ""},
        {"no verdict", "print Performing full chip erase\n", false,
         "FAIL, Erase ended without \"erase complete\"!"},
        {"silent", "hang\n", false, "Erase TimeOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Updater(c.scenario);
        owner.Clear();
        EXPECT_EQ(engine->ERASE_FLS_FILE_IN_EXE(1), c.ok);
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_TRUE(Has(Logs(), c.ok ? "Pass,ERASE_FLS_FILE_IN_EXE ----1"
                                     : "Fail,ERASE_FLS_FILE_IN_EXE ----2"));
    }
    EXPECT_TRUE(Has(Statuses(), "Waiting......"));
}

TEST_F(Erase_Test, EraseCommandAndStatuses) {
    engine->m_iClass_Idx = 7;  // no numbered copy: UEUpdater.exe
    Install_Updater("log args.txt\nprint Verifying connection...\nprint erase complete\n", 7);
    ASSERT_TRUE(engine->ERASE_FLS_FILE_IN_EXE(7));
    EXPECT_EQ(Read_File(Channel_Dir(7) / "UEUpdaterCLI" / "args.txt"), "erase\n--port\ncom23\n");
    EXPECT_TRUE(Has(Logs(), plat::Format("cmd.exe /c \"%s erase --port com23\"",
                                         engine->Updater_Path(7).string().c_str())));
    EXPECT_EQ(engine->Updater_Path(7).filename(), "UEUpdater.exe");
    EXPECT_TRUE(Has(Statuses(), "Verifying connection..."));
    EXPECT_EQ(Progress(), (std::vector<intptr_t>{300, 1000}));
}

}  // namespace
