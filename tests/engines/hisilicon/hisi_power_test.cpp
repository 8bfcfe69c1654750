// The test station's DC switch (power mode 2) and the SPC station (mode 8) in the flows: the
// stand-in LAN library records every switch the engine asks for.
#include "platform/vendor_library.h"
#include "tests/engines/hisilicon/hisi_fixture.h"

namespace {

using hisi_test::Hisi_Test;
namespace fs = std::filesystem;

struct Power_Test : Hisi_Test {
    fs::path old_tool_dir;
    void SetUp() override {
        Hisi_Test::SetUp();
        setenv("NALVIO_FX_LINK_LOG", (dir / "fx_calls.txt").c_str(), 1);
        old_tool_dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);  // where the stand-in fx_link.so lies
        // This number comes back as the 3 in the recorded "3 ON" calls and in the "TS:3" and "TS3"
        // texts.
        engine->m_iStation_No = 3;
        Start_Module();
    }
    void TearDown() override {
        plat::Set_Tool_Dir(old_tool_dir);
        unsetenv("NALVIO_FX_LINK_LOG");
        Hisi_Test::TearDown();
    }
    // The whole call log in call order, one line per switch; comparing all of it also catches an
    // extra or missing switch.
    std::string Calls() const { return Read_File(dir / "fx_calls.txt"); }
};

TEST_F(Power_Test, SinglePassSwitchesTheStationOnAndReportsTheResets) {
    engine->m_iPower_Mode = 2;
    // Two waiting phrases a second apart, so each arrives in a read of its own and is counted:
    // hence two "已复位" statuses below, though the station is switched on just once.
    Install_Updater(
        "print Waiting for bootloader\nsleep 1000\nprint Waiting for bootloader\nsleep 1000\n"
        "print update complete\n");
    Load_Package();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Calls(), "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 ON\n");
    EXPECT_TRUE(Has(Logs(), "上电(查找版本前)"));
    EXPECT_EQ(Count(Statuses(), "Module Reset2(状态:2:通道:1-TS:3-已复位,请等待)"), 2u);
    EXPECT_EQ(Count(Statuses(), "Module Reset2(状态:2:通道:1-TS:3-开启2)"), 1u);
    EXPECT_EQ(Count(Logs(), "Module Reset2(状态:2:通道:1-TS:3-完成2)"), 1u);

    // The first-reset messages, once, when the station resets the module itself.
    engine->m_iTS_Reset_Mode = 1;
    // Without this the counts below would include the first run's messages; the updater script and
    // the package stay as installed.
    owner.Clear();
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0);
    EXPECT_EQ(Count(Statuses(), "Module Reset2(状态:2:通道:1-TS:3-开始)"), 1u);
    EXPECT_EQ(Count(Statuses(), "Module Reset2(状态:2:通道:1-TS:3-完成)"), 1u);
    EXPECT_EQ(engine->m_bTS_Reset_Done, 1);
}

TEST_F(Power_Test, LegacyRoadCyclesTheStationOnSilenceAndOnRetry) {
    engine->m_iPower_Mode = 2;
    engine->m_bSSB_Download = 1;
    // The 9.5 s pause after the first phrase is the silence that brings the first OFF/ON pair; the
    // updater's retry phrase brings the second, making five calls with the initial ON.
    Install_Loader("print Initial bootInfo\nsleep 9500\nprint Finished\n");
    Install_Updater("print try resetting again\nsleep 1000\nprint Update complete\n");
    Load_Package("pkg/NV73_B100.fwpkg");
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    EXPECT_EQ(Calls(),
              "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 ON\n"   // before the download
              "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 OFF\n"  // the loader's silence
              "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 ON\n"
              "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 OFF\n"  // the updater's retry
              "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 3 ON\n");
    // Both pairs look alike in the call log; the step prefixes 3 and 12 tell them apart.
    for (const char* line : {"1-上电(下载前)-TS3-CH1", "3-TS3-CH1 DC OFF", "3-TS3-CH1 DC ON",
                             "12-TS3-CH1 DC OFF", "12-TS3-CH1 DC ON"}) {
        EXPECT_TRUE(Has(Logs(), line)) << line;
    }
}

TEST_F(Power_Test, SpcStationOnlyLogsItsPowerSteps) {
    engine->m_iPower_Mode = 8;
    engine->m_bSSB_Download = 1;
    // The phrase comes twice with a pause between, giving the plain "4-" line and then its "-2"
    // form.
    Install_Loader(
        "print Waiting for bootloader to send info message\nsleep 500\n"
        "print Waiting for bootloader to send info message\nsleep 500\nprint Finished\n");
    Install_Updater("print Trying to reset UE using bootloader commands\nprint Update complete\n");
    Load_Package("pkg/NV23.fwpkg");
    ASSERT_EQ(engine->DO_FW_DOWNLOAD(), 0) << engine->m_csError_Info;
    // Empty means the library recorded no switch, although the log lines below show the power
    // steps were reached.
    EXPECT_EQ(Calls(), "");
    for (const char* line : {"1-SPC上电(下载前)-CH1", "4-SPC重新上电-CH1", "4-SPC重新上电-2-CH1",
                             "11-SPC重新上电-CH1"}) {
        EXPECT_TRUE(Has(Logs(), line)) << line;
    }
}

}  // namespace
