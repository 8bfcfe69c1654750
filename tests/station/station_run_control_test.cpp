// Start n's checks and refusals, Start All by mode, Load FW Files by platform, the fixture cycle
// and the barcode edits, without modules.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "platform/text.h"
#include "station/station_window.h"
#include "tests/station/station_run_fixture.h"

namespace {

struct Station_Run_Control_Test : Station_Run_Test {
    bool Shown(const std::string& text) const {
        const std::vector<std::string> texts = boxes->Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(Station_Run_Control_Test, Load_Fw_Files_Refuses_A_Package_Its_Engines_Cannot_Prepare) {
    Write_Settings(1);
    Open_Station();
    std::filesystem::create_directories(dir / "mtk");
    std::ofstream(dir / "mtk" / "scatter.txt") << "scatter";
    chosen_files = {dir / "mtk" / "scatter.txt"};
    station->OnBnClickedLoadFwFiles();
    EXPECT_EQ(station->Station_Platform_Code, 1);
    EXPECT_FALSE(station->m_bINIT_FW);
    // No download agent beside the tool: the engine's own text.
    EXPECT_EQ(Status(1), "FAIL, DA_Load, Rtn = 3");
    EXPECT_FALSE(station->Wnd().ch[0].start->isEnabled());

    std::ofstream(dir / "firmware.xyz") << "x";
    chosen_files = {dir / "firmware.xyz"};
    station->OnBnClickedLoadFwFiles();
    EXPECT_EQ(station->Station_Platform_Code, -1);
    EXPECT_EQ(Status(1), "Error, Tool can not detect platform name!");

    // Even a Start that gets past the disabled button runs nothing of it.
    station->OnBnClickedStart(1);
    EXPECT_FALSE(station->Channel_Running(1));
    EXPECT_EQ(Status(1), "ERROR, The firmware package is not prepared, please load it again!");
    EXPECT_EQ(station->m_clrStatus_Text[0], DL_COLORREF_FAIL);
}

TEST_F(Station_Run_Control_Test,
       Start_Refuses_A_Channel_Without_Port_And_A_Fixture_Code_Not_Accepted) {
    Write_Settings(1, "Conn_Sql_Server=0\n");
    Open_With_Package();
    EXPECT_TRUE(station->Wnd().ch[0].start->isEnabled());
    CDlg_FW_Multi& s = *station;

    s.OnBnClickedStart(2);  // port setting 0
    EXPECT_FALSE(s.Channel_Running(2));
    EXPECT_EQ(s.m_irDL_OBJ_State[1], 1);
    EXPECT_EQ(Status(2), "Status Fail -Unable Dl");
    EXPECT_EQ(s.m_clrStatus_Text[1], DL_COLORREF_IDLE);
    EXPECT_NE(Log(2).find("DL_State:1"), std::string::npos);
    s.OnBnClickedStart(7);
    EXPECT_EQ(Status(7), "Status Fail -Unable Dl");

    s.Cfg_Dlg().Conn_Sql_Server = true;
    s.m_bFix_Name_OK[0] = false;
    s.OnBnClickedStart(1);
    EXPECT_FALSE(s.Channel_Running(1));
    EXPECT_EQ(Status(1), "Fixture number input error1");
    EXPECT_EQ(s.m_clrStatus_Text[0], DL_COLORREF_FAIL);
}

TEST_F(Station_Run_Control_Test, Start_All_Starts_Nothing_In_The_Robot_Modes_And_Always_Ends) {
    Write_Settings(0);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    for (int mode : {2, 3, 5, 6, 8}) {
        s.Cfg_Dlg().OP_Robot_Multi = mode;
        s.OnBnClickedStartAll();
        EXPECT_FALSE(s.m_bIn_Start_All) << mode;
        EXPECT_EQ(Status(1), "") << mode;
    }
    // Platform code unset: channels 1 to 10 in order, each through the whole Start.
    s.Cfg_Dlg().OP_Robot_Multi = 0;
    s.Station_Platform_Code = -1;
    s.OnBnClickedStartAll();
    EXPECT_FALSE(s.m_bIn_Start_All);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(Status(n), "Status Fail -Unable Dl") << n;
    }
}

TEST_F(Station_Run_Control_Test, A_Fixture_Cycle_Waits_For_Four_Finished_Channels_Per_Pass) {
    Write_Settings(0);
    Open_Station();
    CDlg_FW_Multi& s = *station;
    s.m_bFixture_Loop = true;
    s.m_iFixture_Loop_Count = 2;
    for (int n = 0; n < 4; ++n) {
        s.m_irDL_OBJ_State[n] = 5;
    }
    s.OnBnClickedStartAll();
    Pump_For(std::chrono::milliseconds(100));
    EXPECT_EQ(Main_Log().find("一次测试完成"), std::string::npos);
    s.m_irDL_OBJ_State[0] = 7;
    s.m_irDL_OBJ_State[1] = 1;
    s.m_irDL_OBJ_State[2] = 6;
    s.m_irDL_OBJ_State[3] = 7;
    ASSERT_TRUE(Pump_Until([&] {
        const std::string log = Main_Log();
        const size_t first = log.find("一次测试完成");
        return first != std::string::npos &&
               log.find("一次测试完成", first + 1) != std::string::npos;
    }));
    EXPECT_FALSE(s.m_bIn_Start_All);
}

TEST_F(Station_Run_Control_Test,
       A_Scanned_Label_Starts_Its_Channel_And_A_Running_Duplicate_Is_Refused) {
    Write_Settings(0);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    QLineEdit* edit1 = s.Wnd().ch[0].barcode;

    // Without the scanner's Enter nothing happens.
    edit1->setText(QString::fromStdString(Imei(1)));
    EXPECT_EQ(Log(1).find("DL测试台1输入条码"), std::string::npos);
    emit edit1->returnPressed();
    EXPECT_NE(Log(1).find("DL测试台1输入条码: \"" + Imei(1) + "\""), std::string::npos) << Log(1);
    EXPECT_EQ(s.m_csCh_IMEI[0], Imei(1));
    // The Start that follows clears the channel's barcode line.
    EXPECT_EQ(edit1->text().toStdString(), "");
    EXPECT_EQ(Status(1), "Status Fail -Unable Dl");  // started: channel 1 has no port
    EXPECT_TRUE(s.Wnd().ch[1].barcode->hasFocus() || !s.Wnd().isActiveWindow());

    // Channel 2 runs with this IMEI: the same label on channel 3 is refused and leaves nothing.
    s.m_irDL_OBJ_State[1] = 5;
    s.m_csCh_IMEI[1] = Imei(1);
    QLineEdit* edit3 = s.Wnd().ch[2].barcode;
    edit3->setText(QString::fromStdString(Imei(1)));
    emit edit3->returnPressed();
    EXPECT_TRUE(Shown("[通道3] IMEI有重复,重新扫码!"));
    EXPECT_EQ(edit3->text().toStdString(), "");
    EXPECT_EQ(s.m_csCh_IMEI[2], "");
    EXPECT_EQ(Status(3), "");

    // A label with a character that could reach an AT command is refused by the decode.
    edit3->setText(QStringLiteral("86123456789012\""));
    emit edit3->returnPressed();
    EXPECT_TRUE(Shown("[通道3] ERROR, 二维码解析失败!"));
    EXPECT_EQ(Status(3), "[通道3] ERROR, 二维码解析失败!");
    EXPECT_EQ(s.m_clrStatus_Text[2], DL_COLORREF_FAIL);

    // An empty IMEI never counts as a duplicate: SN-only labels on two channels.
    s.m_irDL_OBJ_State[1] = 5;
    s.m_csCh_IMEI[1] = "";
    EXPECT_FALSE(s.IMEI_Running_Elsewhere(3, ""));
}

// A channel log file that could not be opened is tried again by the channel's next Start, so
// that run's lines reach it.
TEST_F(Station_Run_Control_Test, Start_Tries_A_Failed_Channel_Log_File_Again) {
    Write_Settings(1);
    Start_Modules(1);
    Open_With_Package();
    CDlg_FW_Multi& s = *station;
    s.m_bChannel_Log = true;
    const std::filesystem::path good = s.m_csCh_Log_Path[0];
    s.m_csCh_Log_Path[0] = dir / "a_folder";
    std::filesystem::create_directories(s.m_csCh_Log_Path[0]);
    s.Msg_Target().Send_Message(WM_DL_LOG_FILE, plat::Text_Param("lost"), 1);
    ASSERT_EQ(s.Channel_Log_State(1), -1);

    s.m_csCh_Log_Path[0] = good;
    s.OnBnClickedStart(1);
    ASSERT_TRUE(Wait_Finished(1));
    EXPECT_EQ(Status(1), "PASS");
    EXPECT_NE(s.Channel_Log_State(1), -1);
    EXPECT_FALSE(Read_File(good).empty());
}

}  // namespace
