// The port rule, the baud tables and what a channel's settings put into its engines.
#include <QComboBox>
#include <QPushButton>

#include "platform/profile.h"
#include "station/station_tables.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Ports_Test = Station_Test;

// The result port tells three outcomes apart: -1 for a channel not in use, 0 for USB, and a
// positive number for a serial port. With platform codes 5 and 7 the setting's text does not
// matter in these cases: "12" on channel 2 with code 7 gives port 0 and "Start USB2", and even "0"
// on channel 9 gives "Start USB9".
TEST(Station_Tables, Port_Rule) {
    struct Case {
        const char* text;
        int channel;
        int platform;
        int port;
        const char* caption;
    };
    for (const Case& c :
         {Case{"0", 3, -1, -1, "No Use"}, Case{"7", 3, -1, 7, "Start Port:7"},
          Case{"NO_USE", 1, 2, -1, "No Use"}, Case{"USB", 4, 2, 0, "Start USB4"},
          Case{"12", 2, 7, 0, "Start USB2"}, Case{"12", 5, 5, 0, "Start USB5"},
          Case{"0", 9, 7, 0, "Start USB9"}, Case{"120", 10, 1, 120, "Start Port:120"}}) {
        const Port_Rule_Result r = Apply_Port_Rule(c.text, c.channel, c.platform);
        EXPECT_EQ(r.port, c.port) << c.text << " " << c.platform;
        EXPECT_EQ(r.caption, c.caption) << c.text << " " << c.platform;
    }
}

// The two tables are shifted against each other because the robot one begins with 4800: index 4 is
// 115200 for the station but 57600 for the robot.
TEST(Station_Tables, Baud_Tables_And_Their_Edges) {
    const int bauds[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int i = 0; i < 8; ++i) {
        Station_Baud e{};
        ASSERT_TRUE(Station_Baud_Entry(i, &e));
        EXPECT_EQ(e.baud, bauds[i]);
        EXPECT_EQ(e.mtk_code, 8 - i);
    }
    Station_Baud e{};
    // A bad index is reported by false here, while Robot_Baud has no failure result and falls back
    // to 4800, its first entry.
    EXPECT_FALSE(Station_Baud_Entry(-1, &e));
    EXPECT_FALSE(Station_Baud_Entry(8, &e));
    const int robot[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Robot_Baud(i), robot[i]);
    }
    EXPECT_EQ(Robot_Baud(-1), 4800);
    EXPECT_EQ(Robot_Baud(9), 4800);
}

TEST_F(Station_Ports_Test,
       A_Channel_Port_Goes_Into_Its_Engines_With_The_Second_Ports_Of_Channels_1_To_4) {
    // The settings must be in the ini file before Open_Station, which carries them into the
    // engines.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "PORT_3", "7"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "PORT_7", "7"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Second_Port3", "21"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "QDload_Port3", "31"));
    Open_Station();
    // Engines and window rows count from 0 and the ini keys from 1, so PORT_3 ends up in
    // m_Engines[2] and ch[2].
    const Channel_Engines& ch3 = station->m_Engines[2];
    EXPECT_EQ(ch3.m_QCMM.m_iCom_Port, 7);
    EXPECT_EQ(ch3.m_QCMM.m_iCom_Port_2, 21);
    EXPECT_EQ(ch3.m_QCMM.m_iQDLoader_Port, 31);
    EXPECT_EQ(ch3.m_Port_Info.m_iCom_Port, 7);
    EXPECT_EQ(ch3.m_QCMM.m_iBaud_Rate, 460800);
    EXPECT_EQ(ch3.m_QCMM.Sync_Com.m_iCom_Port, 7);
    EXPECT_EQ(station->Wnd().ch[2].start->text().toStdString(), "Start Port:7");
    EXPECT_FALSE(station->Wnd().ch[2].start->isEnabled());  // no firmware initialised

    const Channel_Engines& ch7 = station->m_Engines[6];
    EXPECT_EQ(ch7.m_QCMM.m_iCom_Port, 7);
    EXPECT_EQ(ch7.m_QCMM.m_iCom_Port_2, 0);
    EXPECT_EQ(ch7.m_QCMM.m_iQDLoader_Port, 0);
    EXPECT_EQ(ch7.m_Port_Info.m_iCom_Port, 0);
    EXPECT_EQ(station->Wnd().ch[0].start->text().toStdString(), "No Use");
    EXPECT_EQ(station->m_irDL_OBJ_State[0], 1);

    // The stored setting is still 7, but with this platform code the port rule overrides it when
    // the channel, counted from 1 here, is applied again.
    station->Station_Platform_Code = 7;
    station->Apply_Channel_Settings(3);
    EXPECT_EQ(station->m_Engines[2].m_QCMM.m_iCom_Port, 0);
    EXPECT_EQ(station->Wnd().ch[2].start->text().toStdString(), "Start USB3");
}

TEST_F(Station_Ports_Test, Setters_Refuse_A_Channel_Or_Baud_Index_Out_Of_Range) {
    Open_Station();
    // Drops anything recorded while opening, since the texts below are compared as a whole list,
    // in order.
    boxes->Clear();
    station->Set_Baud_Rate_Cla_Numb(2, 11);
    // The baud index comes first and the channel second: 8 is one past the last station baud
    // entry, so channel 1 is named correctly and only the rate is refused.
    station->Set_Baud_Rate_Cla_Numb(8, 1);
    station->Set_Ctrl_DL_Type(1, 0, 0);
    station->Set_Ctrl_DLoad_Port(-1);
    station->Load_Com_Cla_Params_QCMM(12);
    station->Set_Debug_Log_Cla_Enable(11);
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{
                                  "Error, Set_Baud_Rate_Cla_Numb, Com_class_index wrong!",
                                  "Error, Set_Baud_Rate_Cla_Numb, BR_index wrong!",
                                  "Error, Set_Ctrl_DL_Type, Com_class_index wrong!",
                                  "Error, Set_Ctrl_DLoad_Port, Com_class_index wrong!",
                                  "Error, Load_Com_Cla_Params_QCMM, Com_class_index wrong!",
                                  "Error, Set_Debug_Log_Cla_Enable, Com_class_index wrong!"}));
    // Channel 1 was the target of the refused baud index, so its rate must be unchanged.
    EXPECT_EQ(station->m_Engines[0].m_QCMM.m_iBaud_Rate, 460800);
}

TEST_F(Station_Ports_Test,
       Changing_The_Download_Type_Reapplies_Every_Channel_And_Zeroes_Manual_Counters) {
    Open_Station();
    for (int n = 0; n < 10; ++n) {
        // Starts from a value other than 0, so that the zeros below prove a reset.
        station->m_iPASS_Num[n] = 5;
    }
    station->Wnd().dl_type->setCurrentIndex(1);
    station->OnCbnSelchangeDlType();
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(station->m_Engines[n].m_QCMM.CTRL_DL_TYPE, 1) << n;
        EXPECT_EQ(station->m_Engines[n].m_QCMM.CTRL_DLOAD_PORT, 0) << n;
        EXPECT_EQ(station->m_iPASS_Num[n], 0) << n;
    }
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Ctrl_Dl_Type"), "1");
}

}  // namespace
