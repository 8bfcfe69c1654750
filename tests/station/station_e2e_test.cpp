// Whole station runs: simulated Qualcomm modules on four channels, the line starting them with
// its messages, the master-control PC giving the labels, every result counted.
#include <QLabel>
#include <QLineEdit>

#include "platform/text.h"
#include "sim/line/master_peer.h"
#include "station/station_window.h"
#include "station/vision_link.h"
#include "tests/station/station_run_fixture.h"

namespace {

using Station_E2E_Test = Station_Run_Test;

// Holds only for a channel's first run, as the counts are compared with exactly 1: one pass of one
// run makes a yield of 100. The same result is checked in the counters, in both profile files and
// on the labels. n counts from 1, the arrays from 0.
void Expect_Pass_Counted(Station_E2E_Test& t, int n) {
    CDlg_FW_Multi& s = *t.station;
    EXPECT_EQ(t.Status(n), "PASS") << "channel " << n << ": " << t.Log(n);
    EXPECT_EQ(s.m_iPASS_Num[n - 1], 1) << n;
    EXPECT_EQ(s.m_iFAIL_Num[n - 1], 0) << n;
    EXPECT_EQ(s.m_iFPY_Num[n - 1], 100) << n;
    EXPECT_EQ(t.Profile("Multi_Config.ini", "Multi", "PASS_" + std::to_string(n)), "1");
    EXPECT_EQ(t.Profile("Multi_Config.ini", "Multi", "PHY_" + std::to_string(n)), "100");
    EXPECT_EQ(t.Profile("Tongji.ini", "Statistics_" + std::to_string(n), "pass"), "1");
    EXPECT_EQ(s.Wnd().ch[n - 1].pass->text().toStdString(), "1");
    EXPECT_EQ(s.Wnd().ch[n - 1].fpy->text().toStdString(), "100%");
}

// What reached a module: the package's images in slot order, then the EFS image.
void Expect_Images_Written(Station_E2E_Test& t, int n) {
    sim::Qc_Module_Record record = t.modules[static_cast<size_t>(n - 1)]->Record();
    // Images that were neither given data nor closed are dropped from the local record, or they
    // would upset the count below. An empty image that was closed stays in and fails it.
    std::erase_if(record.images,
                  [](const sim::Qc_Image_Record& r) { return r.size == 0 && !r.closed; });
    const char* names[] = {"DBL", "FSBL", "OSBL", "AMSS", "efs"};
    // Guards the indexing in the loop. A failed ASSERT leaves only this helper, so the calling
    // test goes on with its next channel.
    ASSERT_EQ(record.images.size(), std::size(names)) << "channel " << n;
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(record.images[i].data, t.package.images.at(names[i])) << n << " " << names[i];
    }
}

TEST_F(Station_E2E_Test, The_Line_Starts_Four_Channels_With_Labels_From_The_Master_PC_All_Pass) {
    Start_Modules(4);
    Write_Settings(4);
    Open_With_Package();
    Vision_Link& link = *station->Vision();
    ASSERT_GT(link.Server().Bound_Port(), 0) << Main_Log();

    sim::Master_Peer peer;
    sim::Master_Peer_Script script;
    // One reply carries the labels of all four channels: "BARCODE_1:<IMEI>;<SN>,2:<IMEI>;<SN>" and
    // so on, with a comma before each entry but the first.
    script.barcode_reply = "BARCODE_";
    for (int n = 1; n <= 4; ++n) {
        script.barcode_reply +=
            plat::Format("%s%d:%s;%s", n == 1 ? "" : ",", n, Imei(n).c_str(), Sn(n).c_str());
    }
    // The two sides learn each other's port here: the peer gets the station's server port, the
    // station's client the peer's. Both must be set before WM_TS_VISION_INIT sets off the
    // exchange.
    ASSERT_TRUE(peer.Start(0, static_cast<uint16_t>(link.Server().Bound_Port()), script));
    link.Client().m_iPort = peer.Port();

    ASSERT_TRUE(Send_Line(WM_TS_VISION_INIT, 1));
    ASSERT_TRUE(Wait_Finished(4)) << Main_Log();
    peer.Stop();

    const std::vector<std::string> received = peer.Received();
    // Joined so that one search covers every message in whatever order they came; the separator
    // keeps the end of one and the start of the next from forming a match.
    std::string all;
    for (const std::string& r : received) {
        all += r + "|";
    }
    EXPECT_NE(all.find("INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF"), std::string::npos) << all;
    EXPECT_NE(all.find("REQUIRE:BARCODE"), std::string::npos) << all;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(station->m_csCh_IMEI[n - 1], Imei(n));
        EXPECT_EQ(station->m_csCh_SN[n - 1], Sn(n));
        Expect_Pass_Counted(*this, n);
        Expect_Images_Written(*this, n);
        EXPECT_NE(Log(n).find("IMEI:" + Imei(n)), std::string::npos) << Log(n);
    }
    // The channels without a port stayed out of it.
    EXPECT_EQ(station->m_irDL_OBJ_State[4], 1);
    EXPECT_EQ(station->m_iPASS_Num[4], 0);
    EXPECT_TRUE(boxes->Texts().empty());
}

TEST_F(Station_E2E_Test, A_Module_That_Stops_Answering_Fails_Its_Channel_While_The_Others_Pass) {
    Start_Modules(4);
    Write_Settings(4);
    // Channel 3's module answers a few requests, then never again.
    modules[2]->Add_Fault({sim::Qc_Fault_Kind::Silent, -1, 6, -1, 0});
    Open_With_Package();

    for (int n = 1; n <= 4; ++n) {
        // The label comes with the message as "IMEI;SN", so no master PC is needed and each
        // message starts its own channel.
        ASSERT_TRUE(Send_Line(WM_TS_BARCODE, n, Imei(n) + ";" + Sn(n)));
    }
    ASSERT_TRUE(Wait_Finished(4)) << Main_Log();

    for (int n : {1, 2, 4}) {
        Expect_Pass_Counted(*this, n);
        EXPECT_NE(Log(n).find(plat::Format("DL测试台TS%d输入条码: \"%s;%s\"", n, Imei(n).c_str(),
                                           Sn(n).c_str())),
                  std::string::npos)
            << Log(n);
        EXPECT_NE(Log(n).find(plat::Format("DL测试台TS%d开始下载", n)), std::string::npos);
    }
    CDlg_FW_Multi& s = *station;
    EXPECT_EQ(s.m_iPASS_Num[2], 0);
    EXPECT_EQ(s.m_iFAIL_Num[2], 1);
    // No pass in one run gives a yield of 0.
    EXPECT_EQ(s.m_iFPY_Num[2], 0);
    EXPECT_EQ(Status(3), "FAIL, Rsp reply nothing! [Send_Stream_Cmd_Hello]");
    EXPECT_EQ(s.m_clrStatus_Text[2], DL_COLORREF_FAIL);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "fail"), "1");
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", "FAIL_3"), "1");
    // The label stays with the channel after a failed run.
    EXPECT_EQ(s.m_csCh_IMEI[2], Imei(3));

    // A second round on the same channels counts on.
    modules[2]->Clear_Faults();
    ASSERT_TRUE(Send_Line(WM_TS_BARCODE, 1, Imei(1) + ";" + Sn(1)));
    // Waits for the count and for the end of the run, so that the profile is read only once the
    // channel is idle.
    ASSERT_TRUE(Pump_Until([&] { return s.m_iPASS_Num[0] == 2 && !s.Channel_Running(1); },
                           std::chrono::seconds(60)));
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_1", "pass"), "2");
}

TEST_F(Station_E2E_Test,
       Start_All_Staggers_The_Qualcomm_Channels_And_A_Stuck_Run_Ends_Counted_As_Fail) {
    Start_Modules(2);
    Write_Settings(2);
    // Channel 2 must still be running when channel 1 has passed: the second Start and Stop All
    // below both need a run in progress.
    modules[1]->Add_Fault({sim::Qc_Fault_Kind::Silent, -1, 0, -1, 0});
    Open_With_Package();
    CDlg_FW_Multi& s = *station;

    s.OnBnClickedStartAll();
    // No events are pumped between the call and these checks, so only what Start All does at once
    // can be seen.
    EXPECT_TRUE(s.Channel_Running(1));
    EXPECT_FALSE(s.Channel_Running(2));  // a second later
    EXPECT_TRUE(s.m_bIn_Start_All);
    // State 7 is accepted too, in case channel 2's run has already ended when the condition is
    // polled.
    ASSERT_TRUE(Pump_Until([&] { return s.Channel_Running(2) || s.m_irDL_OBJ_State[1] == 7; }));
    // Channels 3 and 4 have no port: they are refused in turn, and Start All is over.
    ASSERT_TRUE(Pump_Until([&] { return !s.m_bIn_Start_All; }));
    EXPECT_EQ(Status(3), "Status Fail -Unable Dl");
    EXPECT_EQ(s.m_irDL_OBJ_State[3], 1);

    // A second Start on the running channel starts nothing.
    s.OnBnClickedStart(2);
    EXPECT_TRUE(s.Channel_Running(2));
    // State 5 is that of the run in progress; the refused Start must not disturb it.
    EXPECT_EQ(s.m_irDL_OBJ_State[1], 5);

    // State 7 marks an ended run, passed or failed, so the status text has to tell which.
    ASSERT_TRUE(Pump_Until([&] { return s.m_irDL_OBJ_State[0] == 7; }, std::chrono::seconds(60)));
    EXPECT_EQ(Status(1), "PASS");
    ASSERT_TRUE(s.Channel_Running(2)) << Status(2);
    s.OnBnClickedStopAll();
    // Stop All only asks for the end; the channel's run winds up while events are pumped.
    ASSERT_TRUE(Pump_Until([&] { return !s.Channel_Running(2); }, std::chrono::seconds(60)));
    EXPECT_EQ(s.m_irDL_OBJ_State[1], 7);
    EXPECT_EQ(s.m_iFAIL_Num[1], 1);
    // rfind from position 0 tests the prefix alone, because the rest of the text depends on where
    // the stop caught the run.
    EXPECT_EQ(Status(2).rfind("FAIL", 0), 0u) << Status(2);
    EXPECT_EQ(s.m_clrStatus_Text[1], DL_COLORREF_FAIL);
}

TEST_F(Station_E2E_Test, The_Package_Of_The_Last_Session_Is_Ready_At_Start_Up) {
    Start_Modules(1);
    Write_Settings(1);
    Open_With_Package();
    // The first station is gone before the second opens, so the package can come only from what
    // was saved. Open_Station is used here in place of Open_With_Package for that reason.
    station.reset();
    Open_Station();
    EXPECT_TRUE(station->m_bINIT_FW);
    EXPECT_EQ(station->Station_Platform_Code, 2);
    // A full run to PASS shows that the restored package can be used, beyond the flag being set.
    station->OnBnClickedStart(1);
    ASSERT_TRUE(Wait_Finished(1, std::chrono::seconds(60)));
    EXPECT_EQ(Status(1), "PASS");
}

TEST_F(Station_E2E_Test, Closing_The_Window_During_Runs_Waits_For_Every_Channel_Thread) {
    Start_Modules(2);
    Write_Settings(2);
    for (auto& m : modules) {
        // With both modules silent, the runs are still waiting for answers when the window closes.
        m->Add_Fault({sim::Qc_Fault_Kind::Silent, -1, 0, -1, 0});
    }
    Open_With_Package();
    station->OnBnClickedStart(1);
    station->OnBnClickedStart(2);
    ASSERT_TRUE(station->Channel_Running(1));
    // The checks follow without pumping events, so OnDestroy itself must return only after the
    // channels have stopped.
    station->OnDestroy();
    EXPECT_FALSE(station->Channel_Running(1));
    EXPECT_FALSE(station->Channel_Running(2));
}

}  // namespace
