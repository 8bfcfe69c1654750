// The legacy road: its command lines, one attempt with and without the SSB loader, the retries
// of the flow choice, the loader's and the legacy updater's phrases, silences and ends, and the
// SSB check against a module that writes its boot banner.
#include <regex>

#include "tests/engines/hisilicon/hisi_fixture.h"

namespace {

using hisi_test::Hisi_Test;
namespace fs = std::filesystem;

struct Legacy_Test : Hisi_Test {
    void SetUp() override {
        Hisi_Test::SetUp();
        Start_Module();
    }
    fs::path Load_Legacy(const char* relative = "pkg/NV40H_B300.fwpkg") {
        return Load_Package(relative);
    }
};

TEST_F(Legacy_Test, UpdaterCommandLinesFollowTheSwitches) {
    Load_Legacy();
    struct Case {
        int config, kv, fec, baud;
        const char* options;
    };
    const Case cases[] = {
        {1, 1, 1, 0, "updateall -p COM23 -i %s"},
        {1, 0, 0, 1, "updateall -p COM23 -i %s  --noBaudSwitch  --passive"},
        {0, 1, 1, 0, "updatecores -p COM23 -i %s --writeKV --writeFec"},
        {0, 1, 1, 1, "updatecores -p COM23 -i %s  --noBaudSwitch  --passive --writeKV --writeFec"},
        {0, 0, 1, 0, "updatecores -p COM23 -i %s  --writeFec"},
        {0, 0, 1, 1, "updatecores -p COM23 -i %s  --noBaudSwitch  --passive --writeFec"},
        {0, 1, 0, 0, "updatecores -p COM23 -i %s --writeKV"},
        {0, 1, 0, 1, "updatecores -p COM23 -i %s  --noBaudSwitch  --passive --writeKV"},
        {0, 0, 0, 0, "updatecores -p COM23 -i %s"},
        {0, 2, 1, 1, "updatecores -p COM23 -i %s  --noBaudSwitch  --passive"},
    };
    const std::string package = engine->m_csPkg_Path.string();
    for (const Case& c : cases) {
        engine->m_bWrite_Config = c.config;
        engine->m_bWrite_KV = c.kv;
        engine->m_bWrite_FEC = c.fec;
        engine->m_bNo_Baud_Switch = c.baud;
        const std::string expected =
            plat::Format("cmd.exe /c %s/NB-IoT/1/UEUpdaterCLI/UEUpdater1.exe ",
                         engine->m_csTool_Dir.string().c_str()) +
            plat::Format(c.options, package.c_str());
        EXPECT_EQ(engine->Legacy_Updater_Line(), expected);
        // The argument list holds the same words.
        std::string words = plat::Format("cmd.exe /c %s", engine->Updater_Path(1).string().c_str());
        for (const std::string& arg : engine->Legacy_Updater_Args()) {
            words += " " + arg;
        }
        std::string collapsed = expected;
        for (size_t pos; (pos = collapsed.find("  ")) != std::string::npos;) {
            collapsed.erase(pos, 1);
        }
        EXPECT_EQ(words, collapsed);
    }
    engine->m_bModel_D = 1;
    EXPECT_EQ(
        engine->Legacy_Ssb_Line(),
        plat::Format("cmd.exe /c %s/NB-IoT/1/NV40_H/SsbUpdater/SsbLoader1.exe loadfirst -p "
                     "COM23 -i %s/NB-IoT/1/NV40_H/ssb-NV40-R.bin",
                     engine->m_csTool_Dir.string().c_str(), engine->m_csTool_Dir.string().c_str()));
}

TEST_F(Legacy_Test, AttemptWithTheSsbLoaderPasses) {
    engine->m_bSSB_Download = 1;
    Install_Loader("log args.txt\nbehaviour SsbLoader.exe\n");
    Install_Updater("log args.txt\nbehaviour UEUpdater.exe\n");
    Load_Legacy("pkg/NV40R.fwpkg");
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(engine->m_iLegacy_Stage, 4);
    EXPECT_TRUE(Has(Logs(), "DownLoad Firmware Pass"));
    EXPECT_TRUE(Has(Statuses(), "SSB.BIN Download Finished"));
    EXPECT_TRUE(Has(Statuses(), "Programming image using FSB:100%......"));
    EXPECT_TRUE(Has(Statuses(), "Download Pass"));
    EXPECT_TRUE(Has(Logs(), "CH1-\\(WrCon=0-BaudSwitch=0-Bcg_ssb_com=1-WriteKV=0-WriteFEC=0\\)"));
    EXPECT_EQ(Read_File(Channel_Dir() / "NV40_H" / "SsbUpdater" / "args.txt"),
              "loadfirst\n-p\nCOM23\n-i\n" +
                  (Channel_Dir() / "NV40_H" / "ssb-NV40-R.bin").string() + "\n");
    EXPECT_EQ(Read_File(Channel_Dir() / "UEUpdaterCLI" / "args.txt"),
              "updatecores\n-p\nCOM23\n-i\n" + engine->m_csPkg_Path.string() + "\n");
    // The power mode of this system asks for a manual reset at the second bootloader wait.
    EXPECT_FALSE(engine->m_bDL_Busy);
}

TEST_F(Legacy_Test, PathsReachBothToolsUnchanged) {
    engine->m_csTool_Dir = dir / "t o'o;l$x";
    engine->m_bSSB_Download = 1;
    engine->m_bNo_Baud_Switch = 1;
    engine->m_bWrite_KV = 1;
    Install_Loader("log args.txt\nprint Finished\n");
    Install_Updater("log args.txt\nprint Update complete\n");
    const fs::path package = Load_Legacy("p k\"g;$/NV40H.fwpkg");
    ASSERT_EQ(engine->DL_SSB_FW_Legacy(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Read_File(Channel_Dir() / "NV40_H" / "SsbUpdater" / "args.txt"),
              "loadfirst\n-p\nCOM23\n-i\n" +
                  (Channel_Dir() / "NV40_H" / "ssb-NV40-H.bin").string() + "\n");
    EXPECT_EQ(Read_File(Channel_Dir() / "UEUpdaterCLI" / "args.txt"),
              "updatecores\n-p\nCOM23\n-i\n" + package.string() +
                  "\n--noBaudSwitch\n--passive\n--writeKV\n");
    EXPECT_TRUE(Has(Logs(), engine->Legacy_Updater_Line()));
}

TEST_F(Legacy_Test, FailedLoaderIsTriedAgainThenFirmwareOnly) {
    engine->m_bSSB_Download = 1;
    Install_Loader("print Sorry, no first answer\n");
    Install_Updater("log runs.txt\nprint Update complete\n");
    Load_Legacy();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    for (const char* line : {"DownLoad--1", "DownLoad--2", "DownLoad--3"}) {
        EXPECT_TRUE(Has(Logs(), line)) << line;
    }
    EXPECT_EQ(Count(Statuses(), "SSB.BIN Download Fail"), 2u);
    EXPECT_EQ(engine->m_bErased, 1);
    EXPECT_FALSE(Has(Logs(), "DownLoad Firmware Pass"));
    // Only the third attempt reached the updater.
    EXPECT_EQ(Read_File(Channel_Dir() / "UEUpdaterCLI" / "runs.txt"),
              "updatecores\n-p\nCOM23\n-i\n" + engine->m_csPkg_Path.string() + "\n");
}

TEST_F(Legacy_Test, LoaderOutcomes) {
    struct Case {
        const char* name;
        const char* scenario;
        int result;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"sorry with first-stage counts as finished",
         "print Sorry, first-stage already there\nsleep 5000\n", 0, 0, ""},
        {"split finish", "write Fini\nsleep 100\nprint shed\nsleep 5000\n", 0, 0, ""},
        {"failure", "print Sorry\n", 1, 0x3002035, "SSB.BIN Download Fail!"},
        {"ends without Finished", "print Initial bootInfo\nexit 0\n", 1, 0x3003002,
         "SSB.BIN Download Time Out_1"},
        {"silent to the limit", "print Initial bootInfo\nhang\n", 1, 0x3003002,
         "SSB.BIN Download Time Out_2"},
        {"lower case is not the phrase", "print finished\n", 1, 0x3003002,
         "SSB.BIN Download Time Out_1"},
    };
    Install_Loader();
    Load_Legacy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Loader(c.scenario);
        owner.Clear();
        engine->m_csError_Info.clear();
        engine->m_iError_Code = 0;
        EXPECT_EQ(engine->Run_SsbLoader_Cmd(engine->Legacy_Ssb_Line()), c.result);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(engine->m_csError_Info, c.error);
        if (c.code == 0x3003002) {
            EXPECT_TRUE(Has_Part(Logs(), "SsbLoader1.exe Del PASS_"));
            EXPECT_TRUE(Has(Statuses(), "Wait SSB Del......0"));
        }
    }
}

TEST_F(Legacy_Test, OnlyTheFirstSilenceOfTheLoaderActs) {
    Install_Loader("print one\nsleep 9500\nprint two\nsleep 9500\nprint Finished\n");
    Load_Legacy();
    ASSERT_EQ(engine->Run_SsbLoader_Cmd(engine->Legacy_Ssb_Line()), 0);
    EXPECT_EQ(Count(Statuses(), "请手动模块复位(2)"), 1u);

    // The SPC station logs every silence, once each.
    engine->m_iPower_Mode = 8;
    owner.Clear();
    ASSERT_EQ(engine->Run_SsbLoader_Cmd(engine->Legacy_Ssb_Line()), 0);
    EXPECT_EQ(Count(Logs(), "3-SPC重新上电-CH1"), 2u);
}

TEST_F(Legacy_Test, LegacyUpdaterOutcomes) {
    struct Case {
        const char* name;
        const char* scenario;
        int result;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"pass", "print Programming SecurityA core\nprint Update complete\n", 0, 0, ""},
        {"sorry", "print Sorry\n", 1, 0x3002037, "FAIL,FW DL FAIL!"},
        {"output ends first", "print Programming SecurityA core\n", 1, 0x3002030,
         "FW ReadFile NULL"},
        {"case-sensitive", "print update complete\n", 1, 0x3002030, "FW ReadFile NULL"},
    };
    Install_Updater();
    Load_Legacy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install_Updater(c.scenario);
        owner.Clear();
        engine->m_csError_Info.clear();
        engine->m_iError_Code = 0;
        EXPECT_EQ(engine->Run_UEUpdater_Cmd(engine->Legacy_Updater_Line()), c.result);
        EXPECT_EQ(engine->m_iError_Code, c.code);
        EXPECT_EQ(engine->m_csError_Info, c.error);
        EXPECT_TRUE(Has(Statuses(), c.result == 0 ? "Download Pass" : "Download Fail"));
        // The run names its pipe's two ends before the tool starts.
        const std::vector<std::string> logs = Logs();
        ASSERT_FALSE(logs.empty());
        EXPECT_TRUE(
            std::regex_match(logs.front(), std::regex("FW:Write_Pipe=\\d+,hRead_Pipe=\\d+")))
            << logs.front();
    }
}

TEST_F(Legacy_Test, LegacyUpdaterCountsItsPhrasesAndTimesOut) {
    std::string scenario;
    for (int i = 0; i < 12; ++i) {
        scenario += "print Programming SecurityA core\nsleep 5\n";
    }
    scenario += "print Update complete\n";
    Install_Updater(scenario);
    Load_Legacy();
    ASSERT_EQ(engine->Run_UEUpdater_Cmd(""), 0);
    EXPECT_TRUE(Has(Statuses(), "Programming SecurityA core:10%..."));
    EXPECT_EQ(Count(Statuses(), "Programming SecurityA core:100%..."), 3u);

    plat::Set_Time_Scale(0.004);
    Install_Updater("print Initial bootInfo\nhang\n");
    owner.Clear();
    EXPECT_EQ(engine->Run_UEUpdater_Cmd(""), 1);
    EXPECT_EQ(engine->m_csError_Info, "FW Download Time Out");
    EXPECT_EQ(engine->m_iError_Code, 0x3002036);
}

TEST_F(Legacy_Test, ChannelWithoutNumberedToolsWarnsAndUsesThePlainNames) {
    engine->m_iClass_Idx = 6;
    engine->m_bSSB_Download = 1;
    Install_Loader("print Finished\n", 6);
    Install_Updater("print Update complete\n", 6);
    Load_Legacy();
    ASSERT_EQ(engine->DL_SSB_FW_Legacy(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Count(boxes.Texts(), "m_iClass_Idx ERR"), 3u);
}

TEST_F(Legacy_Test, SsbCheckSeesTheBootBanner) {
    engine->m_bCheck_SSB = true;
    ASSERT_TRUE(engine->Open_Com_Port_Retry(115200));
    module->Start_Banner(std::string("\0boot SSB v1\r\n", 14), 200);
    EXPECT_TRUE(engine->Check_SSB());
    EXPECT_TRUE(Has(Logs(), "CH1-check SSB OK"));
    EXPECT_TRUE(Has(Statuses(), "需要手动复位检查SSB..."));
    module->Stop_Banner();
    owner.Clear();
    EXPECT_FALSE(engine->Check_SSB());
    EXPECT_TRUE(Has(Statuses(), "check SSB Fail"));
    engine->m_comSync.Close_Com_Port();
}

TEST_F(Legacy_Test, SsbSeenSkipsTheLoaderAndUnseenLoadsIt) {
    Install_Loader("log ran.txt\nprint Finished\n");
    Install_Updater("print Update complete\n");
    Load_Legacy();
    engine->m_bCheck_SSB = true;
    module->Start_Banner("SSB", 100);
    ASSERT_EQ(engine->DL_SSB_FW_Legacy(), 0) << engine->m_csError_Info;
    EXPECT_FALSE(fs::exists(Channel_Dir() / "NV40_H" / "SsbUpdater" / "ran.txt"));
    module->Stop_Banner();
    ASSERT_EQ(engine->DL_SSB_FW_Legacy(), 0) << engine->m_csError_Info;
    EXPECT_TRUE(fs::exists(Channel_Dir() / "NV40_H" / "SsbUpdater" / "ran.txt"));
    EXPECT_EQ(engine->m_iLegacy_Stage, 4);
}

}  // namespace
