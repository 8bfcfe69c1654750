// Construction, start-up, the station's own keys and teardown.
#include <dlfcn.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/globals.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "station/station_ini.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Startup_Test = Station_Test;

int Live_Ifl_Records() {
    const std::string lib = std::string(NALVIO_TOOL_DIR) + "/IFL_SWD.so";
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return -1;
    }
    auto* live = reinterpret_cast<int (*)()>(dlsym(handle, "IFL_SWD_Standin_Live_Records"));
    const int count = live != nullptr ? live() : -1;
    dlclose(handle);
    return count;
}

TEST_F(Station_Startup_Test, A_New_Station_Has_Its_Initial_State_And_No_Window) {
    Make_Station();
    EXPECT_EQ(station->Station_Platform_Code, -1);
    EXPECT_FALSE(station->Has_Window());
    EXPECT_FALSE(station->m_bIn_Start_All);
    EXPECT_FALSE(station->m_bChannel_Log);
    EXPECT_FALSE(station->m_bFour_Ch_Layout);
    EXPECT_TRUE(station->m_Port_Data_Map.empty());
    for (int n = 0; n < CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        EXPECT_TRUE(station->m_bFix_Name_OK[n]);
        EXPECT_EQ(station->m_iCom_Idx[n], 0);
        EXPECT_EQ(station->m_Engines[n].m_Port_Info.m_iStop_Flag, -1);
        // Before the window is opened the engines have no target for their messages; start-up
        // gives them one.
        EXPECT_EQ(station->m_Engines[n].m_QCMM.m_hWnd_Owner, nullptr);
        // Channel_Log_State takes the channel number from 1, while the arrays beside it count from
        // 0.
        EXPECT_EQ(station->Channel_Log_State(n + 1), 0);
    }
    ASSERT_EQ(station->m_csModule_List.size(), 11u);
    EXPECT_EQ(station->m_csModule_List[0], "NO_USE");
    EXPECT_EQ(station->m_csModule_List[10], "NV97-N3DN");
    EXPECT_EQ(g_FW_Rev_List[0], "WV78WTMD57M53Z6H");
    EXPECT_EQ(g_FW_Rev_List[8], "WV75VWCTRSD50M57Z7H");
    // One list under both names.
    EXPECT_EQ(&g_FW_Revision_List[0], &g_FW_Rev_List[0]);
    EXPECT_EQ(g_FW_Revision_List[3], "WV78MITMD57M59");
}

TEST_F(Station_Startup_Test, A_Changed_Fixture_Number_Brings_The_Controls_Into_The_Members) {
    Open_Station();
    CDlg_FW_Multi& s = *station;
    Station_Window& w = s.Wnd();
    ASSERT_EQ(s.m_iCtrl_Dl_Type, 0);
    w.dl_type->setCurrentIndex(2);  // as a program sets it: no selection handler runs
    {
        // With its signals blocked the edit reaches no handler, so the member stays empty until a
        // fixture change fetches the text.
        const QSignalBlocker quiet(w.ch[3].barcode);
        w.ch[3].barcode->setText(QStringLiteral("861234567890124"));
    }
    EXPECT_EQ(s.m_csBarcode[3], "");
    // The first and the last channel are tried. The download type is set back to 0 each time, so
    // that channel 10 has to fetch the 2 itself and cannot pass on what channel 1 did.
    for (int n : {1, 10}) {
        s.m_iCtrl_Dl_Type = 0;
        w.ch[n - 1].fixture->setText(QStringLiteral("FIX-%1").arg(n));
        EXPECT_EQ(s.m_iCtrl_Dl_Type, 2) << n;
        EXPECT_EQ(s.m_csBarcode[3], "861234567890124") << n;
    }
}

TEST_F(Station_Startup_Test, The_Large_Font_Is_Made_With_The_Others_And_Shown_Nowhere) {
    Open_Station();
    const QFont& large = station->m_Font_Large;
    EXPECT_EQ(large.family(), QStringLiteral("Arial"));
    EXPECT_EQ(large.pixelSize(), 40);
    EXPECT_EQ(large.weight(), QFont::DemiBold);
    for (const QWidget* widget : station->Wnd().findChildren<QWidget*>()) {
        EXPECT_NE(widget->font().pixelSize(), 40) << widget->metaObject()->className();
    }
}

TEST_F(Station_Startup_Test, Start_Up_Wires_The_Engines_Loads_Settings_And_Clears_Session_Values) {
    // Two kinds of key are stored here. The fixture name and the pass count belong to a session
    // and must be cleared at start-up, while the port, the ASR port and its path and the download
    // type must be loaded and kept.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "TS_FIX_NAME_2", "OLD-FIX"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "PASS_1", "17"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "PORT_3", "7"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "ASR_PORT_2", "USB\\VID_1&PID_2\\X"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "ASR_PORT_PATH2", "1-4"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "Ctrl_Dl_Type", "2"));
    // Held by the test too, so that its count can be read after the station unloads it.
    const std::string lib = std::string(NALVIO_TOOL_DIR) + "/IFL_SWD.so";
    void* held = dlopen(lib.c_str(), RTLD_NOW);
    ASSERT_NE(held, nullptr) << dlerror();
    Open_Station();
    ASSERT_TRUE(station->Initialised());
    for (int n = 1; n <= CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        const Channel_Engines& e = station->m_Engines[n - 1];
        EXPECT_EQ(e.m_QCMM.m_hWnd_Owner, &station->Msg_Target());
        EXPECT_EQ(e.m_QCMM.m_iClass_Idx, n);
        EXPECT_EQ(e.m_Port_Info.m_hWnd_Owner, &station->Msg_Target());
        EXPECT_EQ(e.m_Port_Info.m_iClass_Idx, n);
        // Holds for channel 1 too, although the file had 17 for it.
        EXPECT_EQ(station->m_iPASS_Num[n - 1], 0);
        EXPECT_TRUE(station->Wnd().ch[n - 1].pass->text().isEmpty() ||
                    station->Wnd().ch[n - 1].pass->text() == "0");
    }
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "TS_FIX_NAME_2", "x"), "");
    EXPECT_EQ(station->Cfg_Dlg().TS_FIX_NAME[1], "");
    // The settings are loaded at start-up, so the channel's port applies at once.
    EXPECT_EQ(station->m_Engines[2].m_QCMM.m_iCom_Port, 7);
    // Channel 3 has COM 7 from PORT_3 and starts in state 2; channel 1, for which no port was
    // stored here, starts in state 1.
    EXPECT_EQ(station->m_irDL_OBJ_State[2], 2);
    EXPECT_EQ(station->m_irDL_OBJ_State[0], 1);
    EXPECT_EQ(station->m_iCtrl_Dl_Type, 2);
    EXPECT_EQ(station->m_csASR_Port[1], "USB\\VID_1&PID_2\\X");
    EXPECT_EQ(station->Wnd().work_num->text().toStdString(), "E1024");
    EXPECT_EQ(station->Wnd().line_num->text().toStdString(), "L7");
    EXPECT_EQ(station->m_Test_Info[4].m_csTest_Item, "DL_FW");
    EXPECT_EQ(station->m_Test_Info[4].m_csWork_Num, "E1024");
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix and leaves the address itself open.
    EXPECT_EQ(station->m_Test_Info[4].m_csAddress.rfind("[IP:", 0), 0u);
    EXPECT_EQ(station->m_Buf_Scratch.size(), 8u);
    ASSERT_NE(station->m_pInstance_Params, nullptr);
    EXPECT_EQ(Live_Ifl_Records(), 1);
    EXPECT_TRUE(boxes->Texts().empty());

    // Saving keeps what was loaded: nothing stored is overwritten with a blank.
    station->Save_Multi_Ini();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_2"), "USB\\VID_1&PID_2\\X");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_PATH2"), "1-4");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Ctrl_Dl_Type"), "2");
    // The 17 is replaced on purpose: the save writes the counter that start-up set to 0.
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "PASS_1"), "0");

    station.reset();
    // Zero needs both things: the station has released its record, and the library is still loaded
    // through the test's own handle. Without that handle the answer would be -1.
    EXPECT_EQ(Live_Ifl_Records(), 0);
    dlclose(held);
}

TEST_F(Station_Startup_Test,
       Save_Writes_The_Selections_On_Screen_And_The_Counters_Channel_By_Channel) {
    Open_Station();
    Station_Window& w = station->Wnd();
    w.dl_type->setCurrentIndex(1);
    // An empty combo box would stay at index -1 when told to select entry 0, and the saved index
    // could not be 0.
    ASSERT_GE(w.ch[4].port->count(), 1);
    w.ch[4].port->setCurrentIndex(0);
    station->m_iCom_Idx[4] = 9;  // stale: the control holds 0
    // Three different values, so that counters written under each other's keys would show. The FPY
    // counter is the one stored as PHY_1.
    station->m_iPASS_Num[0] = 1;
    station->m_iFAIL_Num[0] = 2;
    station->m_iFPY_Num[0] = 3;
    station->m_csScat_Cfg_File_Path = dir / "fw.mbn";
    station->Save_Multi_Ini();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Ctrl_Dl_Type"), "1");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Com_5_Idx"), "0");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "PASS_1"), "1");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "FAIL_1"), "2");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "PHY_1"), "3");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Version"), "Nalvio_ZURA_V1.0");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "Scat_Cfg_File_Path"),
              (dir / "fw.mbn").string());
    const std::string text = Read_File(Ini());
    // Offsets in the file show the order of writing: all three counters of channel 1 come before
    // the first of channel 2. The equals sign keeps PASS_1 from matching PASS_10. If one of
    // channel 1's keys were absent, find would give the largest size_t and the chain of
    // comparisons would break.
    const size_t pass1 = text.find("PASS_1=");
    const size_t fail1 = text.find("FAIL_1=");
    const size_t phy1 = text.find("PHY_1=");
    const size_t pass2 = text.find("PASS_2=");
    EXPECT_LT(pass1, fail1);
    EXPECT_LT(fail1, phy1);
    EXPECT_LT(phy1, pass2);
}

TEST_F(Station_Startup_Test, The_Four_Port_Modes_Show_Four_Channels) {
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        ASSERT_TRUE(
            plat::Write_Profile_String(Ini(), "Main", "OP_Robot_Multi", std::to_string(mode)));
        Make_Station();
        station->Open_Window();
        // Modes 3, 4 and 5 show four channels and the others ten, so channel 5 is the first to
        // disappear and channel 4 must stay in every mode.
        const bool four = mode >= 3 && mode <= 5;
        EXPECT_EQ(station->m_bFour_Ch_Layout, four) << mode;
        EXPECT_EQ(station->Wnd().ch[4].box->isVisible(), !four) << mode;
        EXPECT_TRUE(station->Wnd().ch[3].box->isVisible()) << mode;
        station.reset();
    }
}

TEST_F(Station_Startup_Test, Without_The_Blf_Helper_Library_The_Station_Says_So_And_Works_On) {
    // Set before the station opens, because the library is looked for during start-up.
    plat::Set_Tool_Dir(dir);  // no stand-in libraries here
    Open_Station();
    // Comparing the whole list also rules out a second message box.
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"IFL_SWD.dll not find"}));
    EXPECT_EQ(station->m_pInstance_Params, nullptr);
    EXPECT_TRUE(station->Wnd().isVisible());
    station.reset();  // calls nothing of the library
}

}  // namespace
