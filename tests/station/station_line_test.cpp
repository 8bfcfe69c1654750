// The line's messages reaching the station over its local socket: a new order, statistics
// cleared, fixture codes, order information, labels in the four-port modes, test-station numbers
// out of range and datagrams that are no message.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <fstream>

#include "platform/profile.h"
#include "platform/text.h"
#include "station/station_window.h"
#include "tests/station/station_run_fixture.h"

namespace {

// Fixture for tests that speak to the station as the line does. A test writes its settings, opens
// the station, puts messages on the socket and pumps events until a log line, a status or a slot
// shows that the message was handled. The checks follow that wait, since a send that succeeds says
// nothing yet about what the station did with it.
struct Station_Line_Test : Station_Run_Test {
    // Sends and pumps until the station has handled the message (its log view shows line).
    void Line_And_Wait(uint32_t msg, int64_t lParam, const std::string& text,
                       const std::function<bool()>& done) {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run and may report follow-on failures.
        ASSERT_TRUE(Send_Line(msg, lParam, text));
        ASSERT_TRUE(Pump_Until(done)) << Main_Log();
    }
    // Searches the whole log gathered so far. Text left by an earlier message satisfies it too, so
    // a test that waits twice for the same text has to clear main_log in between.
    bool In_Main_Log(const std::string& text) const {
        return Main_Log().find(text) != std::string::npos;
    }
};

// Sends three orders to one station: a new one, the same one again and a malformed one. Each step
// builds on the order name and the counts that the step before left, so they can't be reordered.
TEST_F(Station_Line_Test, A_New_Order_Resets_Every_Path_And_The_Same_Order_Only_Saves) {
    Write_Settings(0);
    // Path 3 gets figures both in the file and in memory, so the reset has to reach both places.
    std::ofstream(dir / "Tongji.ini") << "[Statistics_3]\npass=7\nfail=2\n";
    Open_Station();
    CDlg_FW_Multi& s = *station;
    // Index 2 is path 3: the station's arrays count from 0, while keys such as PASS_3 and the log
    // texts count from 1.
    s.m_iPASS_Num[2] = 7;
    s.m_iFAIL_Num[2] = 2;
    s.Cfg_Dlg().MO_Name = "mo-1";

    // Upper-cased first: the stored lower-case order counts as new.
    Line_And_Wait(WM_TS_INIT, 0, "mo-1", [&] { return In_Main_Log("Send_Back_Init_Result"); });
    EXPECT_TRUE(In_Main_Log("New Mo:MO-1"));
    EXPECT_TRUE(In_Main_Log("Path3-TS:3-Reset_Statistics_Data"));
    EXPECT_TRUE(In_Main_Log("m_iTS_FIX_Option_Idx_10=10"));
    // The reset writes explicit zeros. A key that was never written reads as an empty string, so
    // "0" shows that the write took place.
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "pass"), "0");
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "fail"), "0");
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", "PASS_3"), "0");
    EXPECT_EQ(s.m_iPASS_Num[2], 0);
    EXPECT_EQ(s.Cfg_Dlg().MO_Name, "MO-1");
    EXPECT_EQ(Profile("Multi_Config.ini", "Main", "MO_Name"), "MO-1");

    // A count other than 0, so that a wrongful reset by the repeated order would show.
    s.m_iPASS_Num[2] = 4;
    // The first order's texts are still in the log. Without this the wait below would end at once
    // on the old "Send_Back_Init_Result", and the old "New Mo:" line would fail the check after
    // it.
    s.Wnd().main_log->clear();
    Line_And_Wait(WM_TS_INIT, 0, "MO-1", [&] { return In_Main_Log("Send_Back_Init_Result"); });
    EXPECT_FALSE(In_Main_Log("New Mo:"));
    EXPECT_EQ(s.m_iPASS_Num[2], 4);

    // An order with a separator would add fields to the master PC's INIT text: refused.
    Line_And_Wait(WM_TS_INIT, 0, "MO-2,OC:X", [&] { return In_Main_Log("refused"); });
    // The refusal comes before anything is stored: the order stays MO-1 in memory and in the file,
    // and path 3 keeps its count of 4.
    EXPECT_EQ(s.Cfg_Dlg().MO_Name, "MO-1");
    EXPECT_EQ(Profile("Multi_Config.ini", "Main", "MO_Name"), "MO-1");
    EXPECT_EQ(s.m_iPASS_Num[2], 4);
}

// A run's figures reach the files from its channel's thread after the window has counted them;
// a reset of the path in between wins, and a run counted after it is written as usual.
TEST_F(Station_Line_Test, A_Reset_Between_A_Runs_Count_And_Its_Write_Keeps_The_Reset) {
    Write_Settings(0);
    Open_Station();
    CDlg_FW_Multi& s = *station;
    // Counting and writing are called directly, in the order in which the window and the channel's
    // thread could interleave, so the race is replayed the same way on each run without threads.
    s.Count_Result(3, true);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "pass"), "");  // not written by the window
    // The pass counted above is still waiting to be written when the reset comes. Store_Result
    // must then drop it; writing it would put 1 over the fresh 0.
    s.Reset_Statistics_Data(3, 3);
    s.Store_Result(3);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "pass"), "0");
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", "PASS_3"), "0");
    EXPECT_EQ(s.m_iPASS_Num[2], 0);

    s.Count_Result(3, false);
    s.Store_Result(3);
    s.Store_Result(3);  // a second write of the same run adds nothing
    // Counting goes on from the reset: 0 + 1 = 1 in both files. Had the second Store_Result
    // counted as well, this would be 2.
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_3", "fail"), "1");
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", "FAIL_3"), "1");
    EXPECT_EQ(Profile("Multi_Config.ini", "Multi", "PHY_3"), "0");
}

TEST_F(Station_Line_Test, Statistics_Cleared_By_Test_Station_And_Numbers_Out_Of_Range_Reported) {
    Write_Settings(0, "TS_FIX_Idx_5=9\n");
    Open_Station();
    CDlg_FW_Multi& s = *station;
    // Index 1 is path 2, which has test station 2 by default. The message carries the station
    // number, and the station looks up the path to clear from it.
    s.m_iFAIL_Num[1] = 3;
    Line_And_Wait(WM_TS_CLEAR_STATS, 2, "", [&] { return In_Main_Log("--TS2,CH2"); });
    EXPECT_TRUE(In_Main_Log("收到总控清零消息--开始"));
    EXPECT_EQ(s.m_iFAIL_Num[1], 0);
    EXPECT_EQ(Profile("Tongji.ini", "Statistics_2", "fail"), "0");

    // Two paths with station 9 (path 5 by the key above, path 9 by the default): the lower wins.
    Line_And_Wait(WM_TS_CLEAR_STATS, 9, "", [&] { return In_Main_Log("--TS9,"); });
    EXPECT_TRUE(In_Main_Log("收到总控清零消息--TS9,CH5"));

    // Line input out of range: said in the log and on the status line, no box stops the station.
    Line_And_Wait(WM_TS_CLEAR_STATS, 33, "", [&] { return In_Main_Log("测试台号(33)"); });
    EXPECT_TRUE(In_Main_Log("ERROR, 测试台号(33)异常!"));
    // No path belongs to number 33, so the error is shown on the status line of path 1.
    EXPECT_EQ(Status(1), "ERROR, 测试台号(33)异常!");
    EXPECT_TRUE(boxes->Texts().empty());
}

// Runs four kinds of message with three numbers over two roads, 24 combinations. In each of them
// the number has to be checked at its full 64-bit width, before it is narrowed to an index.
TEST_F(Station_Line_Test, A_Test_Station_Number_Beyond_32_Bits_Is_Out_Of_Range_Not_Station_1) {
    Write_Settings(0);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    // Path 1's count is the tripwire: a clear message taken for station 1 would set it to 0.
    s.m_iFAIL_Num[0] = 3;
    struct Case {
        uint32_t msg;
        const char* text;
    };
    // Each number, cut to 32 bits, would be station 1.
    for (const int64_t ts :
         {int64_t{4294967297}, int64_t{-4294967295}, int64_t{0x7FFFFFFF00000001}}) {
        // The numbers are 2^32 + 1, 1 - 2^32 and 0x7FFFFFFF00000001, and the low 32 bits of each
        // are 0x00000001. Both roads are tried, the socket and the call inside the process,
        // because each hands the number over in its own way.
        for (const bool in_process : {false, true}) {
            // The fixture code has 12 characters, inside the accepted 10 to 30, so its length
            // can't be what turns it away; the number must.
            for (const Case& c :
                 {Case{WM_TS_BARCODE, "861234567890121"}, Case{WM_TS_CLEAR_STATS, ""},
                  Case{WM_TS_FIXTURE_CODE, "FIXTURE-0001"}, Case{WM_TS_MO_INFO, ""}}) {
                // Names the combination in any failure message. The cast is there for %lld, as
                // int64_t is plain long on 64-bit Linux.
                SCOPED_TRACE(plat::Format("0x%X %lld %d", c.msg, static_cast<long long>(ts),
                                          in_process ? 1 : 0));
                const std::string error =
                    plat::Format("ERROR, 测试台号(%lld)异常!", static_cast<long long>(ts));
                // The four messages share one error text for each number, so without clearing, the
                // second message would pass on the line of the first.
                s.Wnd().main_log->clear();
                if (in_process) {
                    // This road needs no pumping: the message has been handled by the time the
                    // call returns, and the checks follow directly.
                    s.Send_Self_Text(c.msg, c.text, static_cast<plat::LPARAM>(ts));
                } else {
                    Line_And_Wait(c.msg, ts, c.text, [&] { return In_Main_Log(error); });
                }
                EXPECT_TRUE(In_Main_Log(error)) << Main_Log();
                EXPECT_EQ(Status(1), error);
            }
        }
    }
    // Nothing reached station 1's path.
    EXPECT_EQ(s.m_iFAIL_Num[0], 3);
    EXPECT_EQ(s.m_csCh_IMEI[0], "");
    EXPECT_EQ(s.m_csTS_Fix_Code[0], "");
    EXPECT_EQ(Log(1).find("[*****TS"), std::string::npos);
    EXPECT_FALSE(In_Main_Log("收到总控清零消息--TS"));
    EXPECT_TRUE(boxes->Texts().empty());

    // A path that no int holds would be cut to path 1 as well.
    s.Wnd().main_log->clear();
    Line_And_Wait(WM_TS_VISION_INIT, 4294967297, "", [&] { return In_Main_Log("refused"); });
    EXPECT_TRUE(In_Main_Log("Line message refused: path 4294967297 is out of range"));
    EXPECT_NE(s.m_irDL_OBJ_State[0], 3);
}

TEST_F(Station_Line_Test, Fixture_Codes_Are_Cleaned_Checked_And_Stored_For_Paths_1_To_4) {
    Write_Settings(0);
    Open_Station();
    CDlg_FW_Multi& s = *station;
    // Path 2 starts out locked, flag and edit alike, so that finding both open afterwards can only
    // be the message's doing.
    s.m_bFix_Name_OK[1] = false;
    s.Wnd().ch[1].barcode->setEnabled(false);
    // The space, the slash and the backslash each become a hyphen: AB CD/EF\GH turns into
    // AB-CD-EF-GH, 11 characters and so long enough. The wait looks at channel 1's log although
    // the code is for path 2; the codes for paths 3 and 5 below are logged there too.
    Line_And_Wait(WM_TS_FIXTURE_CODE, 2, "AB CD/EF\\GH",
                  [&] { return Log(1).find("AB-CD-EF-GH") != std::string::npos; });
    EXPECT_EQ(s.m_csTS_Fix_Code[1], "AB-CD-EF-GH");
    EXPECT_EQ(s.Cfg_Dlg().TS_FIX_NAME[1], "AB-CD-EF-GH");
    EXPECT_EQ(Profile("Multi_Config.ini", "Main", "TS_FIX_NAME_2"), "AB-CD-EF-GH");
    EXPECT_TRUE(s.m_bFix_Name_OK[1]);
    EXPECT_TRUE(s.Wnd().ch[1].barcode->isEnabled());

    // 9 and 31 are the nearest lengths outside the accepted 10 to 30, one on each side.
    for (const std::string& code : {std::string(9, 'A'), std::string(31, 'A')}) {
        Line_And_Wait(WM_TS_FIXTURE_CODE, 3, code, [&] {
            return Log(1).find("Auto Fixture_Code Len is not use") != std::string::npos;
        });
        EXPECT_EQ(s.m_csTS_Fix_Code[2], "");
        // Clears the refusal of the first length; otherwise the wait for the second would end
        // before its message was handled.
        s.Wnd().ch[0].log->clear();
    }
    // Path 5: logged, nothing more.
    Line_And_Wait(WM_TS_FIXTURE_CODE, 5, "FIXTURE-0005",
                  [&] { return Log(1).find("FIXTURE-0005") != std::string::npos; });
    // The code has 12 characters, so its length is fine. It is the path above 4 that keeps it from
    // being stored.
    EXPECT_EQ(s.m_csTS_Fix_Code[4], "");
}

TEST_F(Station_Line_Test, Fixture_Names_Of_10_To_30_Characters_Open_Their_Barcode_Edits) {
    Write_Settings(0);
    Open_Station();
    CDlg_FW_Multi& s = *station;
    CDlg_Config_Multi& cfg = s.Cfg_Dlg();
    for (int n = 1; n <= 10; ++n) {
        cfg.TS_FIX_NAME[n - 1] = std::string(10 + n, 'F');  // 11 to 20 characters
    }
    // Paths 2 and 3 get the lengths just outside the range, while paths 1 and 10 keep 11 and 20
    // characters from the loop.
    cfg.TS_FIX_NAME[1] = std::string(9, 'F');
    cfg.TS_FIX_NAME[2] = std::string(31, 'F');
    cfg.TS_FIX_NAME[3] = "夹具编号一二三四五六";  // ten characters, thirty bytes
    s.Check_Fixture_Names();
    EXPECT_TRUE(s.m_bFix_Name_OK[0]);
    EXPECT_TRUE(s.Wnd().ch[0].barcode->isEnabled());
    // n is the path number as shown to the user, hence n - 1 for the arrays. A refused name closes
    // the barcode edit and also says why on that path's own status line.
    for (int n : {2, 3}) {
        EXPECT_FALSE(s.m_bFix_Name_OK[n - 1]) << n;
        EXPECT_FALSE(s.Wnd().ch[n - 1].barcode->isEnabled()) << n;
        EXPECT_EQ(Status(n), "Fixture Number Length Error") << n;
        EXPECT_EQ(s.m_clrStatus_Text[n - 1], DL_COLORREF_FAIL) << n;
    }
    EXPECT_TRUE(s.m_bFix_Name_OK[3]);
    EXPECT_TRUE(s.m_bFix_Name_OK[9]);
}

TEST_F(Station_Line_Test, Order_Information_Comes_From_The_Test_Station_Library) {
    Write_Settings(0);
    std::ofstream(dir / "fx.txt") << "mo=MO-5\nline=L07\noperator=E4711\n";
    setenv("NALVIO_FX_LINK_SCENARIO", (dir / "fx.txt").c_str(), 1);
    Open_Station();
    Line_And_Wait(WM_TS_MO_INFO, 1, "", [&] { return In_Main_Log("更新总控信息"); });
    // The environment belongs to the whole process and would reach later tests. This line is
    // reached even if the wait above fails, because the ASSERT there leaves only the helper.
    unsetenv("NALVIO_FX_LINK_SCENARIO");
    EXPECT_TRUE(In_Main_Log("更新总控信息:Line:L07,Operator:E4711"));
    // The line number is checked in memory and in the settings file, the operator in memory and in
    // the window's edit.
    EXPECT_EQ(station->m_csLine_Num, "L07");
    EXPECT_EQ(station->m_csWork_Num, "E4711");
    EXPECT_EQ(Profile("Multi_Config.ini", "Main", "LineNum"), "L07");
    EXPECT_EQ(station->Wnd().work_num->text().toStdString(), "E4711");
}

TEST_F(Station_Line_Test, Four_Port_Mode_Starts_The_Fixture_Once_Every_Slot_Has_Reported) {
    Write_Settings(0, "OP_Robot_Multi=5\n");
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    ASSERT_EQ(s.Cfg_Dlg().OP_Robot_Multi, 5);
    // A slot holds 0 until its path reports, then 1 for a label or 2 for the text nodut, which is
    // taken in either case. The fixture starts when none of the four slots is 0 any more.
    Line_And_Wait(WM_TS_BARCODE, 1, Imei(1), [&] { return s.m_iFour_Port_Slot[0] == 1; });
    Line_And_Wait(WM_TS_BARCODE, 2, "nodut", [&] { return s.m_iFour_Port_Slot[1] == 2; });
    Line_And_Wait(WM_TS_BARCODE, 3, Imei(3), [&] { return s.m_iFour_Port_Slot[2] == 1; });
    // Three of the four slots have reported, so neither the fixture nor path 1 alone may have
    // started.
    EXPECT_FALSE(In_Main_Log("一拖四夹具开始自动下载"));
    EXPECT_EQ(Status(1), "");  // not started on its own
    Line_And_Wait(WM_TS_BARCODE, 4, "NODUT", [&] { return In_Main_Log("一拖四夹具开始自动下载"); });
    // The start covers all four paths, also 2 and 4, which reported nodut.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Status(n), "Status Fail -Unable Dl") << n;  // each started (no port here)
        EXPECT_EQ(s.m_iFour_Port_Slot[n - 1], 0) << n;        // the next fixture begins afresh
    }
    // Path 5 is no slot of the fixture.
    Line_And_Wait(WM_TS_BARCODE, 5, Imei(5),
                  [&] { return Log(5).find("Multi_Test_Index Error!") != std::string::npos; });
    // This error raises a box besides its log line, unlike a test-station number out of range.
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"[通道5] Multi_Test_Index Error!"});
    EXPECT_EQ(s.m_csCh_IMEI[4], "");
}

TEST_F(Station_Line_Test, A_Label_Of_A_Running_Channel_Is_Refused_On_The_Test_Station_Road) {
    Write_Settings(0);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    // State and IMEI are set by hand, so channel 1 looks as if it were downloading this module
    // without a real run.
    s.m_irDL_OBJ_State[0] = 5;
    s.m_csCh_IMEI[0] = Imei(1);
    // Only the IMEI repeats channel 1's; the serial number is channel 2's own. The label is still
    // refused as a whole, so neither part is stored.
    Line_And_Wait(WM_TS_BARCODE, 2, Imei(1) + ";" + Sn(2),
                  [&] { return Status(2) == "[通道2] IMEI有重复,重新扫码!"; });
    EXPECT_EQ(s.m_csCh_IMEI[1], "");
    EXPECT_EQ(s.m_csCh_SN[1], "");
    EXPECT_EQ(Log(2).find("DL测试台TS2开始下载"), std::string::npos);

    // A label that fails to decode says so on the path.
    EXPECT_TRUE(boxes->Texts().empty());
    Line_And_Wait(WM_TS_BARCODE, 2, "A;B;C;D;E;F;G;H",
                  [&] { return Status(2) == "[通道2] ERROR, 二维码解析失败!"; });
    EXPECT_NE(Log(2).find("ERROR, Code_Quan is wrong!"), std::string::npos);
    // The failed decoding raises a box as well, where the repeated IMEI above was told without
    // one.
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"[通道2] ERROR, 二维码解析失败!"});
    EXPECT_EQ(s.m_clrStatus_Text[1], DL_COLORREF_FAIL);
}

TEST_F(Station_Line_Test, A_Decoded_Label_Reaches_The_Channels_NbIot_Engine_On_Both_Roads) {
    Write_Settings(0);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    struct Case {
        bool scanner;  // the barcode edit, else the test station's message
        int channel;
        bool station_texts;  // the engine's two station texts, else its IMEI
    };
    // Which engine fields are filled depends on the road and the channel: channels 2 and 4 get the
    // two station texts from the message, while channel 7 gets the plain IMEI from the same
    // message, just as channels 1 and 6 do from the scanner.
    for (const Case& c : {Case{true, 1, false}, Case{true, 6, false}, Case{false, 2, true},
                          Case{false, 4, true}, Case{false, 7, false}}) {
        SCOPED_TRACE(c.channel);
        const std::string label = Imei(c.channel) + ";" + Sn(c.channel);
        const std::string seen = plat::Format("DL测试CH%d输入IMEI_SN", c.channel);
        if (c.scanner) {
            QLineEdit* edit = s.Wnd().ch[c.channel - 1].barcode;
            edit->setText(QString::fromStdString(label));
            // setText doesn't send returnPressed, so the signal is emitted by hand, like the Enter
            // that ends a scan. Its handler has run when emit returns, and no wait is needed.
            emit edit->returnPressed();
        } else {
            Line_And_Wait(WM_TS_BARCODE, c.channel, label,
                          [&] { return Log(c.channel).find(seen) != std::string::npos; });
        }
        // Repeats the wait's condition for the message road on purpose: an ASSERT that fails
        // inside Line_And_Wait wouldn't end this test, this one does.
        ASSERT_NE(Log(c.channel).find(seen), std::string::npos) << Log(c.channel);
        const CDL_HiSi& hisi = s.m_Engines[c.channel - 1].m_HiSi;
        // The two targets exclude each other: a label that goes to one leaves the other empty.
        EXPECT_EQ(hisi.m_csIMEI, c.station_texts ? "" : Imei(c.channel));
        EXPECT_EQ(hisi.m_csStation_IMEI, c.station_texts ? Imei(c.channel) : "");
        EXPECT_EQ(hisi.m_csStation_SN, c.station_texts ? Sn(c.channel) : "");
    }
}

TEST_F(Station_Line_Test, The_Pair_Table_Names_The_Product_Whose_Labels_Give_A_Bt_Address) {
    Write_Settings(0);
    std::ofstream(Ini(), std::ios::app) << "BT_Addr=1\n";  // [MO_Label] is the last section
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    struct Case {
        const char* product;  // the sixth pair's second text
        int mode;
        int ts;
        bool stored;
    };
    // The address is kept when the product text matches, here for station 2 in mode 0 and station
    // 4 in mode 1. The other rows leave it out: station 6, a product ending in X, an empty
    // product, and mode 5.
    for (const Case& c : {Case{"Z72TN-59-NCWZ", 0, 2, true}, Case{"Z72TN-59-NCWZ", 1, 4, true},
                          Case{"Z72TN-59-NCWZ", 0, 6, false}, Case{"Z72TN-59-NCWX", 0, 3, false},
                          Case{"", 0, 1, false}, Case{"Z72TN-59-NCWZ", 5, 3, false}}) {
        SCOPED_TRACE(std::string(c.product) + " TS" + std::to_string(c.ts));
        s.Cfg_Dlg().OP_Robot_Multi = c.mode;
        s.m_Str_Pair_Table.m_Pair[5].m_csSecond = c.product;
        // A mark that is neither empty nor an address, so the check can tell "left untouched" from
        // "overwritten with nothing".
        s.m_csCh_BT_Addr[c.ts - 1] = "-";
        const std::string bt = plat::Format("A1B2C3D4E5F%d", c.ts);
        const std::string seen = plat::Format("DL测试CH%d输入IMEI_SN", c.ts);
        // The address is the sixth field: IMEI, serial number, three empty fields, address, and an
        // empty one after the last semicolon.
        Line_And_Wait(WM_TS_BARCODE, c.ts, Imei(c.ts) + ";" + Sn(c.ts) + ";;;;" + bt + ";",
                      [&] { return Log(c.ts).find(seen) != std::string::npos; });
        // The IMEI is stored in each row, so the label itself was accepted and only the address
        // depends on the product.
        EXPECT_EQ(s.m_csCh_IMEI[c.ts - 1], Imei(c.ts));
        EXPECT_EQ(s.m_csCh_BT_Addr[c.ts - 1], c.stored ? bt : "-");
        // Station 3 occurs in two rows; the second wait would otherwise end on the line of the
        // first.
        s.Wnd().ch[c.ts - 1].log->clear();
        // Mode 5 notes the label as a slot report. The slots are emptied so that no report is
        // carried into another row.
        std::fill(std::begin(s.m_iFour_Port_Slot), std::end(s.m_iFour_Port_Slot), 0);
    }
}

TEST_F(Station_Line_Test, A_Datagram_That_Is_No_Message_Is_Refused_With_A_Log_Line) {
    Write_Settings(0);
    Open_Station();
    // A raw socket is used because Send_Line builds a proper message, and this datagram must not
    // be one.
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    const std::string path = plat::Line_Socket_Path().string();
    // sun_path is a short fixed array; snprintf cuts a path that is too long and still ends it
    // with a zero.
    std::snprintf(to.sun_path, sizeof(to.sun_path), "%s", path.c_str());
    const char junk[] = "hello there";
    // sizeof counts the closing zero of the literal, so 1 is taken off and 11 bytes are sent.
    ASSERT_EQ(sendto(fd, junk, sizeof(junk) - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(sizeof(junk) - 1));
    // Closing at once loses nothing: after a successful sendto the datagram is already in the
    // station's receive queue.
    close(fd);
    ASSERT_TRUE(Pump_Until([&] { return In_Main_Log("Line message refused"); })) << Main_Log();
    // The socket goes on taking messages.
    Line_And_Wait(WM_TS_CLEAR_STATS, 1, "", [&] { return In_Main_Log("--TS1,CH1"); });
}

}  // namespace
