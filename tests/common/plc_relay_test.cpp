#include "common/plc_relay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/channel_messages.h"
#include "common/com_sync.h"
#include "common/fixture_power.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "sim/modules/plc_relay.h"
#include "tests/support/recorded_texts.h"

namespace {

// Goes into both the settings file and the simulated relay, so the two ends meet; the expected
// status text "Port47" depends on it too.
constexpr int kRelayCom = 47;
using Answer = sim::Plc_Relay::Answer;

// A stand-in for the engine head that the relay operations read.
struct Fake_Engine {
    plat::Msg_Target* m_hWnd_Owner = nullptr;
    std::atomic<int> m_iStop_Flag{-1};
    std::string m_csError_Info;
    // Selects the relay channel: with 3 here, a successful open leaves channel 3 on.
    int m_iClass_Idx = 3;
    int m_iStation_No = 0;
};

// The port object outlives a single test, so without this a port opened against one relay would
// still be open when the next relay starts.
void Close_Plc_Port() {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    g_PLC_Com().Close_Com_Port();
}

struct Plc_Relay_Test : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path old_tool_dir;
    double old_scale = 1.0;
    std::unique_ptr<sim::Plc_Relay> relay;
    plat::Recording_Target owner;
    Fake_Engine engine;

    // Old values are saved before they are replaced, for TearDown to put back. The folder has to
    // exist before the settings file is written into it.
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("plc_relay_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("NALVIO_DEVICE_TABLE", (dir / "devices.txt").c_str(), 1);
        old_tool_dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(dir);
        Set_Plc_Port(kRelayCom);
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.2);  // a 3 s reply wait keeps room for a busy machine
        Close_Plc_Port();
        relay = std::make_unique<sim::Plc_Relay>(kRelayCom);
        ASSERT_TRUE(relay->Start());
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &owner;
    }
    void TearDown() override {
        // The port is closed while its relay still exists.
        Close_Plc_Port();
        relay.reset();
        plat::Set_Time_Scale(old_scale);
        plat::Set_Tool_Dir(old_tool_dir);
        unsetenv("NALVIO_DEVICE_TABLE");
        std::filesystem::remove_all(dir);
    }
    void Set_Plc_Port(int port) {
        ASSERT_TRUE(plat::Write_Profile_String(dir / "Multi_Config.ini", "Main", "PLC_PORT",
                                               std::to_string(port)));
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        return test_support::Texts_Of(owner, msg);
    }
    int Commands_Of(uint8_t command) const {
        int n = 0;
        for (const auto& c : relay->Commands()) {
            n += c.command == command ? 1 : 0;
        }
        return n;
    }
};

TEST_F(Plc_Relay_Test, OpenAndCloseSwitchTheEnginesChannel) {
    ASSERT_TRUE(Send_Open_PLC_Port(PLC_Engine_Of(engine)));
    EXPECT_TRUE(relay->Power_On(3));
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT),
              std::vector<std::string>{"Send Open PLC Port cmd(Port47) ....."});
    EXPECT_EQ(owner.Records_Of(WM_DL_STATUS_TEXT).at(0).lParam, 3);

    ASSERT_TRUE(Send_Close_PLC_Port(PLC_Engine_Of(engine)));
    EXPECT_FALSE(relay->Power_On(3));
    EXPECT_EQ(Commands_Of(PLC_CMD_POWER_ON), 1);
    EXPECT_EQ(Commands_Of(PLC_CMD_POWER_OFF), 1);
    EXPECT_TRUE(Texts(WM_DL_LOG_LINE).empty());
    EXPECT_TRUE(engine.m_csError_Info.empty());
}

// A command gets a 3 s wait and is sent once more if no right answer came. So 1500 ms is late but
// within the first wait, while 3500 ms falls about 500 ms into the second and still counts. An
// Other_Path answer fails as silence does, but with its own error text.
TEST_F(Plc_Relay_Test, EngineExchangeOutcomesByRelayBehaviour) {
    struct Case {
        const char* name;
        Answer answer;
        int64_t delay_ms;
        bool ok;
        const char* error;  // on failure
    };
    const Case cases[] = {
        {"split", Answer::Split, 400, true, nullptr},
        {"late", Answer::Late, 1500, true, nullptr},
        // The answer to the first command arrives while the second is awaited.
        {"later than one read", Answer::Late, 3500, true, nullptr},
        {"wrong path", Answer::Other_Path, 0, false,
         "FAIL, Rsp does not reply right data! [Send Open PLC Port]"},
        {"silent", Answer::Silent, 0, false, "FAIL, Rsp reply nothing! [Send Open PLC Port]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->Set_Answer(c.answer, c.delay_ms);
        relay->Clear_Commands();
        owner.Clear();
        engine.m_csError_Info.clear();
        uint64_t start = plat::Tick_Ms();
        EXPECT_EQ(Send_Open_PLC_Port(PLC_Engine_Of(engine)), c.ok);
        uint64_t took = plat::Tick_Ms() - start;
        if (c.ok) {
            EXPECT_TRUE(Texts(WM_DL_LOG_LINE).empty());
        } else {
            EXPECT_EQ(engine.m_csError_Info, c.error);
            // Two commands, each awaited for 3 s, then the failure is reported.
            EXPECT_EQ(Commands_Of(PLC_CMD_POWER_ON), 2);
            EXPECT_EQ(Texts(WM_DL_LOG_LINE), std::vector<std::string>{"Send Open PLC Port Fail"});
            // 4000 is more than one 3 s wait, so it shows that both waits took place, with slack
            // below the full 6 s.
            EXPECT_GE(took, 4000u);
        }
        EXPECT_LT(took, 8500u);
        // Let a late relay finish before the next case starts.
        plat::Sleep_Ms(c.delay_ms + 200);
    }
}

TEST_F(Plc_Relay_Test, RepliesBeyondTheRequiredCountStillAnswer) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    ASSERT_TRUE(Open_PLC_Port_If_Needed());
    CCom_Sync& port = g_PLC_Com();
    port.Clear_Rx_Buff();
    CMD_PKT cmd = PLC_Cmd_Frame(5, PLC_CMD_POWER_ON);
    // A repeated command: the relay answers both before anyone reads.
    ASSERT_TRUE(port.Write_Byte_Sync(cmd.Cmd_Data, 4));
    ASSERT_TRUE(port.Write_Byte_Sync(cmd.Cmd_Data, 4));
    // Bounded, so that a relay that misses a command fails the test instead of hanging it.
    for (int i = 0; i < 500 && relay->Commands().size() < 2; ++i) {
        plat::Sleep_Ms(10);
    }
    ASSERT_EQ(relay->Commands().size(), 2u);
    // The relay's log shows that the commands arrived, not that both answers are back, so this
    // pause lets them gather in the receive buffer.
    plat::Sleep_Ms(200);
    engine.m_iClass_Idx = 5;
    EXPECT_TRUE(READ_PKT_RSP_SYNC_V2(PLC_Engine_Of(engine), PLC_Rsp_Frame(5, PLC_RSP_POWER_ON)));
}

// A silent relay cannot end the wait with an answer, so the error text has to come from the stop
// flag, which is set before the call.
TEST_F(Plc_Relay_Test, StopRequestEndsTheExchange) {
    relay->Set_Answer(Answer::Silent);
    engine.m_iStop_Flag = 9876;
    std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
    EXPECT_FALSE(Send_PLC_Cmd_Wait_Rsp(PLC_Engine_Of(engine), PLC_Cmd_Frame(3, PLC_CMD_POWER_ON),
                                       PLC_Rsp_Frame(3, PLC_RSP_POWER_ON)));
    EXPECT_EQ(engine.m_csError_Info, "Operation has been stopped!");
}

// The port number from SetUp is replaced before an exchange has opened the port. Both calls
// together stay below 500 ms, so neither sits through a reply wait, and the relay sees no command.
TEST_F(Plc_Relay_Test, WithoutAPortSettingTheExchangeFailsAtOnce) {
    Set_Plc_Port(0);
    uint64_t start = plat::Tick_Ms();
    EXPECT_FALSE(Send_Close_PLC_Port(PLC_Engine_Of(engine)));
    EXPECT_FALSE(PLC_Power_On(3));
    EXPECT_LT(plat::Tick_Ms() - start, 500u);
    EXPECT_EQ(engine.m_csError_Info,
              "FAIL, PLC port is not set (PLC_PORT = 0)! [Send Close PLC Port]");
    EXPECT_EQ(Texts(WM_DL_LOG_LINE), std::vector<std::string>{"Send Close PLC Port Fail"});
    EXPECT_TRUE(relay->Commands().empty());
}

// These calls repeat the command while they wait, so a later whole answer could hide a split or
// late one. Limiting the relay to one answer in those two cases makes that answer the sole way to
// succeed.
TEST_F(Plc_Relay_Test, SimpleExchangeOutcomesByRelayBehaviour) {
    struct Case {
        const char* name;
        Answer answer;
        int64_t delay_ms;
        std::vector<uint8_t> noise;
        int answers;  // how many of the repeated commands the relay answers
        bool ok;
    };
    const Case cases[] = {
        {"at once", Answer::At_Once, 0, {}, -1, true},
        {"noise in front", Answer::At_Once, 0, {0x00, 0xFF, 0x12}, -1, true},
        // One answer in two pieces: no single read holds all of it.
        {"split", Answer::Split, 300, {}, 1, true},
        {"late", Answer::Late, 800, {}, 1, true},
        {"wrong path", Answer::Other_Path, 0, {}, -1, false},
        {"silent", Answer::Silent, 0, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->Set_Answer(c.answer, c.delay_ms);
        relay->Set_Answer_Limit(c.answers);
        relay->Set_Noise(c.noise);
        uint64_t start = plat::Tick_Ms();
        EXPECT_EQ(PLC_Power_Off(2), c.ok);
        uint64_t took = plat::Tick_Ms() - start;
        EXPECT_LT(took, 3500u);
        if (!c.ok) {
            // Both failing cases must use up the wait: a wrong answer does not end the call early.
            EXPECT_GE(took, 2000u);
        }
        plat::Sleep_Ms(c.delay_ms + 200);
    }
    relay->Set_Answer(Answer::At_Once);
    relay->Set_Answer_Limit(-1);
    relay->Set_Noise({});
    EXPECT_TRUE(PLC_Power_On(2));
    EXPECT_TRUE(relay->Power_On(2));
}

// Channels 3 and 4 are cycled from two threads and either may go first, so the checks compare
// channels within pairs, not with fixed numbers. The 100 ms answer delay widens the time in which
// the other cycle could slip in.
TEST_F(Plc_Relay_Test, TwoCyclesAtOnceNeverInterleave) {
    Fake_Engine other;
    other.m_hWnd_Owner = &owner;
    other.m_iClass_Idx = 4;
    relay->Set_Answer(Answer::Late, 100);
    std::thread a(PLC_DC_Cycle_Thread, PLC_Engine_Of(engine));
    std::thread b(PLC_DC_Cycle_Thread, PLC_Engine_Of(other));
    a.join();
    b.join();
    auto cmds = relay->Commands();
    ASSERT_EQ(cmds.size(), 4u);
    // Each cycle is off then on of one channel, and the second cycle starts after the first.
    EXPECT_EQ(cmds[0].command, PLC_CMD_POWER_OFF);
    EXPECT_EQ(cmds[1].command, PLC_CMD_POWER_ON);
    EXPECT_EQ(cmds[0].channel, cmds[1].channel);
    EXPECT_EQ(cmds[2].command, PLC_CMD_POWER_OFF);
    EXPECT_EQ(cmds[3].command, PLC_CMD_POWER_ON);
    EXPECT_EQ(cmds[2].channel, cmds[3].channel);
    EXPECT_NE(cmds[0].channel, cmds[2].channel);
    EXPECT_GE(cmds[1].tick_ms - cmds[0].tick_ms, 500u);
    EXPECT_TRUE(relay->Power_On(3));
    EXPECT_TRUE(relay->Power_On(4));
}

// The last check also covers the channel of the second command: channel 1 was switched off first,
// so it is on again because the on command reached it.
TEST_F(Plc_Relay_Test, PathCycleSwitchesOffThenOn) {
    PLC_Power_Cycle_Ch1();
    auto cmds = relay->Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].channel, 1);
    EXPECT_EQ(cmds[0].command, PLC_CMD_POWER_OFF);
    EXPECT_EQ(cmds[1].command, PLC_CMD_POWER_ON);
    EXPECT_GE(cmds[1].tick_ms - cmds[0].tick_ms, 2000u);
    EXPECT_TRUE(relay->Power_On(1));
}

}  // namespace
