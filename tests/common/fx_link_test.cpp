/*
 * Tests the fx_link wrapper and the station power cycle against a library loaded from the tool
 * directory. A scenario file sets the library's answers and a log file lists the calls it got; the
 * fixture passes both paths through environment variables. Each test writes its scenario first,
 * then makes the calls and compares results, error texts and the log.
 */
#include "common/fx_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "common/fixture_power.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/vendor_library.h"
#include "tests/support/file_lines.h"

namespace {

// Holds the fields that PLC_Engine_Of takes over from an engine. Class index 2 and station 5 are
// what the expected "2-TS5-CH2" lines, the lParam of 2 and the station number in the calls go back
// to.
struct Fake_Engine {
    plat::Msg_Target* m_hWnd_Owner = nullptr;
    int m_iStop_Flag = -1;
    std::string m_csError_Info;
    int m_iClass_Idx = 2;
    int m_iStation_No = 5;
};

struct Fx_Link_Test : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path old_tool_dir;
    double old_scale = 1.0;

    void SetUp() override {
        // The process id in the name keeps test runs at the same time from sharing scenario and
        // log files.
        dir = std::filesystem::temp_directory_path() / ("fx_link_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("NALVIO_FX_LINK_SCENARIO", (dir / "scenario.txt").c_str(), 1);
        setenv("NALVIO_FX_LINK_LOG", (dir / "calls.txt").c_str(), 1);
        old_tool_dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        old_scale = plat::Time_Scale();
        // Platform time runs fifty times faster than real time: a wait of 2000 platform ms takes
        // about 40 ms.
        plat::Set_Time_Scale(0.02);
    }
    // Tool directory, time scale and environment belong to the whole process, so they are put back
    // for the tests that follow.
    void TearDown() override {
        plat::Set_Time_Scale(old_scale);
        plat::Set_Tool_Dir(old_tool_dir);
        unsetenv("NALVIO_FX_LINK_SCENARIO");
        unsetenv("NALVIO_FX_LINK_LOG");
        std::filesystem::remove_all(dir);
    }
    // Replaces the earlier scenario. The temporary stream is closed at the end of the statement,
    // so the file is complete before the next library call.
    void Scenario(const std::string& text) { std::ofstream(dir / "scenario.txt") << text; }
    std::vector<std::string> Calls() const { return test_support::File_Lines(dir / "calls.txt"); }
};

TEST_F(Fx_Link_Test, CallsReachTheLibraryWithTheirArguments) {
    // One call is answered with success and one with refusal; the refusal's error text repeats the
    // call with its argument, 12. The line name is not ASCII, to show that such text comes back
    // intact.
    Scenario("dc_result=1\nreload_result=0\nmo=MO-2024-17\nline=线体3\noperator=A0042\n");
    std::string error;
    EXPECT_TRUE(g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(7, "OFF", &error));
    EXPECT_FALSE(g_Fx_Link().Send_Reload_Fixture_Lan_Cmd_To_MC_PC(12, &error));
    EXPECT_EQ(error, "FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC(12) refused");
    std::string mo, line, op;
    EXPECT_TRUE(g_Fx_Link().Get_MO_And_Test_Info(&mo, &line, &op));
    EXPECT_EQ(mo, "MO-2024-17");
    EXPECT_EQ(line, "线体3");
    EXPECT_EQ(op, "A0042");
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 7 OFF",
                           "FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC 12",
                           "FX_LINK_GET_MO_AND_TEST_INFO",
                       }));
}

TEST_F(Fx_Link_Test, MissingLibraryIsReported) {
    plat::Set_Tool_Dir(dir);
    // A fresh object, because the shared one from g_Fx_Link may already have loaded the library
    // and would not look in the empty directory.
    CFx_Link link;
    std::string error;
    EXPECT_FALSE(link.Send_DC_Lan_Cmd_To_MC_PC(1, "ON", &error));
    EXPECT_EQ(error.rfind("FAIL, fx_link.dll not found", 0), 0u) << error;
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Fx_Link_Test, StationCycleLogsWhatTheStationDid) {
    struct Case {
        const char* scenario;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"dc_result=1\n", {"2-TS5-CH2 DC OFF", "2-TS5-CH2 DC ON"}},
        {"dc_result=0\n",
         {"2-TS5-CH2 DC OFF Fail, FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC(5, OFF) refused",
          "2-TS5-CH2 DC ON Fail, FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC(5, ON) refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Scenario(c.scenario);
        // The log is compared whole, so the calls of the previous case have to go first.
        std::filesystem::remove(dir / "calls.txt");
        plat::Recording_Target owner;
        owner.Set_Text_Messages({WM_DL_LOG_LINE});
        Fake_Engine engine;
        engine.m_hWnd_Owner = &owner;
        uint64_t start = plat::Tick_Ms();
        // Called directly on the test's thread, so the whole cycle is over when it returns. OFF
        // and ON lie at least 2000 platform ms apart, and in the second case the refused OFF does
        // not keep ON from being sent.
        Station_DC_Cycle_Thread(PLC_Engine_Of(engine));
        EXPECT_GE(plat::Tick_Ms() - start, 2000u);
        std::vector<std::string> lines;
        for (const auto& r : owner.Records_Of(WM_DL_LOG_LINE)) {
            lines.push_back(r.text);
            EXPECT_EQ(r.lParam, 2);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 5 OFF",
                                                     "FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC 5 ON"}));
    }
}

}  // namespace
