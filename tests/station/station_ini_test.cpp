// The INI table and the settings dialog's load and save.
#include <QCheckBox>
#include <QLineEdit>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/profile.h"
#include "station/dlg_config_multi.h"
#include "station/station_ini.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Ini_Test = Station_Test;

TEST(Station_Ini_Table, Every_Key_Is_Listed_Once_With_Its_Stored_Spelling) {
    std::set<std::tuple<int, std::string, std::string>> seen;
    // Two entries clash only if file, section and key all agree, so the same key may stand in two
    // sections. An entry with a null section gets the placeholder "<module>", because a
    // std::string must not be built from a null pointer.
    for (const Ini_Key& key : Ini_Table()) {
        auto id = std::make_tuple(static_cast<int>(key.file),
                                  key.section ? std::string(key.section) : std::string("<module>"),
                                  std::string(key.key));
        EXPECT_TRUE(seen.insert(id).second) << key.key;
        // A numbered key carries the range of its numbers, and a reversed range would describe no
        // key at all.
        EXPECT_LE(key.first, key.last) << key.key;
    }
    // These odd spellings are the ones stored in the files. Correcting them in the table would
    // make existing settings unreadable, and the defaults would silently take their place.
    EXPECT_EQ(Ini_Key_Name(ini::Wirte_RF_Configure), "Wirte_RF_Configure");
    EXPECT_EQ(Ini_Key_Name(ini::Module_Tpye), "Module_Tpye");
    // The number has no fixed place: after an underscore in PORT_10, directly after the name in
    // ASR_PORT_PATH3, in the middle of Com_4_Idx, and for Tongji_pass in the section instead of
    // the key. Numbering can also begin at 0, as line_0_com shows.
    EXPECT_EQ(Ini_Key_Name(ini::PORT_n, 10), "PORT_10");
    EXPECT_EQ(Ini_Key_Name(ini::ASR_PORT_PATH_n, 3), "ASR_PORT_PATH3");
    EXPECT_EQ(Ini_Key_Name(ini::Com_n_Idx, 4), "Com_4_Idx");
    EXPECT_EQ(Ini_Section_Name(ini::Tongji_pass, 12), "Statistics_12");
    EXPECT_EQ(Ini_Key_Name(ini::EFlash_line_com, 0), "line_0_com");
}

TEST_F(Station_Ini_Test,
       Switches_Are_Stored_As_One_And_Zero_And_Texts_With_Line_Breaks_Are_Refused) {
    ASSERT_TRUE(Ini_Write_Switch(Ini(), ini::Pow_Flag, false));
    ASSERT_TRUE(Ini_Write_Switch(Ini(), ini::Show_Auto_Log, true));
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Pow_Flag"), "0");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Show_Auto_Log"), "1");
    EXPECT_FALSE(Ini_Read_Switch(Ini(), ini::Pow_Flag));
    EXPECT_TRUE(Ini_Read_Switch(Ini(), ini::Show_Auto_Log));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Show_Auto_Log", "7"));
    EXPECT_TRUE(Ini_Read_Switch(Ini(), ini::Show_Auto_Log));  // above 0 counts as on

    ASSERT_TRUE(Ini_Write_Text(Ini(), ini::MO_Name, "MO-1"));
    // Taken after a good write, so the comparison at the end shows that the refused texts changed
    // no byte and that "MO-1" survived. Had the first one been stored as it is, its second line
    // would read as a setting of its own, Pow_Flag=1.
    const std::string before = Read_File(Ini());
    for (const char* bad : {"MO-2\r\nPow_Flag=1", "MO-3\n", "\rMO-4"}) {
        EXPECT_FALSE(Ini_Write_Text(Ini(), ini::MO_Name, bad)) << bad;
    }
    EXPECT_EQ(Read_File(Ini()), before);
}

TEST_F(Station_Ini_Test, An_Empty_Folder_Gives_The_Defaults) {
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    // The constructor's values: all 0 or empty but these two.
    EXPECT_TRUE(dialog.Auto_DL_Flag);
    EXPECT_EQ(dialog.FX_LINK_PORT, 5000);
    // The file does not exist, so each value checked from here on is either the default for a
    // missing key or what the constructor left. BR_Multi, for instance, is 0 before this call and
    // 6 after it.
    dialog.Load_Config_Ini();
    EXPECT_EQ(dialog.OP_Robot_Multi, 0);
    EXPECT_EQ(dialog.Robot_BR, 1);
    EXPECT_TRUE(dialog.Pow_Flag);
    EXPECT_TRUE(dialog.Bcg_ssb_com);
    EXPECT_TRUE(dialog.NV40_Check_SSB);
    EXPECT_FALSE(dialog.NV40_Erase_Switch);
    EXPECT_TRUE(dialog.Wirte_RF_Configure);
    EXPECT_EQ(dialog.BR_Multi, 6);
    EXPECT_EQ(dialog.FX_LINK_PORT, 5000);
    EXPECT_EQ(dialog.GPIB_Card_Num, 1);
    EXPECT_EQ(dialog.GPIB_Card_Address, 5);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(dialog.GPIB_Card_Num_n[n], 1);
        EXPECT_EQ(dialog.GPIB_Card_Address_n[n], 5);
        EXPECT_EQ(dialog.ASR_PORT[n], "");
    }
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(dialog.PORT[n], 0);
        EXPECT_EQ(dialog.m_iTS_FIX_Option_Idx[n], 0);
    }
    // Never read back: the constructor's values hold.
    EXPECT_FALSE(dialog.Conn_Sql_Server);
    EXPECT_TRUE(dialog.Auto_DL_Flag);
    // Loading must only read. Creating the file here would freeze the defaults as if someone had
    // saved them.
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(Station_Ini_Test, Every_Saved_Key_Reads_Back_And_Is_Written_In_The_Stated_Order) {
    CDlg_Config_Multi out;
    out.m_csIni_Path = Ini();
    // The values are chosen to differ from the defaults, so a key that is not saved or not read
    // back shows up. Switches that are on by default, such as Bcg_ssb_com and Pow_Flag, are saved
    // as off, and FX_LINK_PORT gets 5100 instead of 5000.
    out.OP_Robot_Multi = 4;
    out.Robot_COM = 11;
    out.Robot_BR = 3;
    out.Show_Auto_Log = true;
    out.Conn_Sql_Server = true;
    out.Firehose_Reset_after_DL = true;
    out.DL_Provision = true;
    out.Bcg_ssb_com = false;
    out.Auto_DL_Flag = false;
    out.Pow_Flag = false;
    out.REP_MO_NO_SSB = true;
    out.PLC_PORT = 9;
    out.NV40_Baud_Switch = true;
    out.NV40_Check_SSB = false;
    out.NV40_Erase_Switch = true;
    out.Time_Interval = 30;
    out.MO_Name = "MO-7";
    out.FX_LINK_IP = "10.0.0.2";
    out.FX_LINK_PORT = 5100;
    out.Main_Ctrl_PC_LAN_IP = "10.0.0.1";
    out.GPIB_Card_Num = 2;
    out.GPIB_Card_Address = 6;
    for (int n = 0; n < 4; ++n) {
        // Each array has its own range of tens: 10, 20, 30 and 40 here and 50 for the ports below.
        // If two arrays were swapped, or shifted by one place, the numbers read back would not
        // match.
        out.GPIB_Card_Num_n[n] = 10 + n;
        out.GPIB_Card_Address_n[n] = 20 + n;
        out.Second_Port[n] = 30 + n;
        out.QDload_Port[n] = 40 + n;
    }
    for (int n = 0; n < 10; ++n) {
        out.m_iTS_FIX_Option_Idx[n] = n + 1;
        out.TS_FIX_NAME[n] = "FIX" + std::to_string(n + 1);
        out.PORT[n] = 50 + n;
    }
    out.BR_Multi = 2;
    out.Module_Tpye = 5;
    // This dialog does not save the field, so the second dialog must find it empty although it is
    // filled here.
    out.ASR_PORT[0] = "not saved here";
    out.Save_Config_Ini();

    // A second dialog does the reading. Loading into the first one would prove nothing, since its
    // fields already hold the expected values.
    CDlg_Config_Multi in;
    in.m_csIni_Path = Ini();
    in.Load_Config_Ini();
    EXPECT_EQ(in.OP_Robot_Multi, 4);
    EXPECT_EQ(in.Robot_COM, 11);
    EXPECT_EQ(in.Robot_BR, 3);
    EXPECT_TRUE(in.Show_Auto_Log);
    EXPECT_TRUE(in.Firehose_Reset_after_DL);
    EXPECT_TRUE(in.DL_Provision);
    EXPECT_FALSE(in.Bcg_ssb_com);
    EXPECT_FALSE(in.Pow_Flag);
    EXPECT_TRUE(in.REP_MO_NO_SSB);
    EXPECT_EQ(in.PLC_PORT, 9);
    EXPECT_TRUE(in.NV40_Baud_Switch);
    EXPECT_FALSE(in.NV40_Check_SSB);
    EXPECT_TRUE(in.NV40_Erase_Switch);
    EXPECT_EQ(in.Time_Interval, 30);
    EXPECT_EQ(in.MO_Name, "MO-7");
    EXPECT_EQ(in.FX_LINK_IP, "10.0.0.2");
    EXPECT_EQ(in.FX_LINK_PORT, 5100);
    EXPECT_EQ(in.Main_Ctrl_PC_LAN_IP, "10.0.0.1");
    EXPECT_EQ(in.GPIB_Card_Num, 2);
    EXPECT_EQ(in.GPIB_Card_Address, 6);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(in.GPIB_Card_Num_n[n], 10 + n);
        EXPECT_EQ(in.GPIB_Card_Address_n[n], 20 + n);
        EXPECT_EQ(in.Second_Port[n], 30 + n);
        EXPECT_EQ(in.QDload_Port[n], 40 + n);
    }
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(in.m_iTS_FIX_Option_Idx[n], n + 1);
        EXPECT_EQ(in.TS_FIX_NAME[n], "FIX" + std::to_string(n + 1));
        EXPECT_EQ(in.PORT[n], 50 + n);
    }
    EXPECT_EQ(in.BR_Multi, 2);
    EXPECT_EQ(in.Module_Tpye, 5);
    EXPECT_EQ(in.ASR_PORT[0], "");
    // Saved, never loaded.
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Conn_Sql_Server"), "1");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Auto_DL_Flag"), "0");

    // The keys of a new file stand in the order they were first written.
    std::vector<std::string> keys;
    std::istringstream lines(Read_File(Ini()));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        // Section headings have no equals sign and are skipped. From "PORT_1=50" only "PORT_1" is
        // kept, so the list shows the order of the keys across both sections without their values.
        if (eq != std::string::npos) {
            keys.push_back(line.substr(0, eq));
        }
    }
    std::vector<std::string> expected = {"OP_Robot_Multi",    "Robot_COM",
                                         "Robot_BR",          "Show_Auto_Log",
                                         "Conn_Sql_Server",   "Firehose_Reset_after_DL",
                                         "DL_Provision",      "Bcg_ssb_com",
                                         "Auto_DL_Flag",      "Pow_Flag",
                                         "REP_MO_NO_SSB",     "PLC_PORT",
                                         "NV40_Baud_Switch",  "NV40_Check_SSB",
                                         "NV40_Erase_Switch", "Time_Interval",
                                         "MO_Name",           "FX_LINK_IP",
                                         "FX_LINK_PORT",      "Main_Ctrl_PC_LAN_IP",
                                         "GPIB_Card_Num",     "GPIB_Card_Address"};
    for (int n = 1; n <= 4; ++n) {
        // The number and address of each card are written as a pair, so these keys alternate. The
        // other numbered settings are written one whole array after the other.
        expected.push_back("GPIB_Card_Num_" + std::to_string(n));
        expected.push_back("GPIB_Card_Address_" + std::to_string(n));
    }
    for (int n = 1; n <= 10; ++n) {
        expected.push_back("TS_FIX_Idx_" + std::to_string(n));
    }
    for (int n = 1; n <= 10; ++n) {
        expected.push_back("TS_FIX_NAME_" + std::to_string(n));
    }
    // [Multi] follows [Main] in the file; [Main]'s later keys come after its earlier ones.
    for (int n = 1; n <= 4; ++n) {
        expected.push_back("Second_Port" + std::to_string(n));
    }
    for (int n = 1; n <= 4; ++n) {
        expected.push_back("QDload_Port" + std::to_string(n));
    }
    expected.push_back("Module_Tpye");
    for (int n = 1; n <= 10; ++n) {
        expected.push_back("PORT_" + std::to_string(n));
    }
    expected.push_back("BR_Multi");
    EXPECT_EQ(keys, expected);
}

TEST_F(Station_Ini_Test, Check_Boxes_And_The_Plc_Port_Are_Written_At_Once) {
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    dialog.OnInitDialog();
    struct Case {
        const char* box;
        const char* key;
    };
    for (const Case& c :
         {Case{"REP_MO_NO_SSB", "REP_MO_NO_SSB"}, Case{"NV40_Check_SSB", "NV40_Check_SSB"},
          Case{"NV40_Baud_Switch", "NV40_Baud_Switch"}, Case{"Bcg_ssb_com", "Bcg_ssb_com"},
          Case{"NV40_Erase_Switch", "NV40_Erase_Switch"}, Case{"Auto_DL_Flag", "Auto_DL_Flag"}}) {
        QCheckBox* box = dialog.Check_Box(c.box);
        ASSERT_NE(box, nullptr) << c.box;
        // click() does nothing on a disabled box. Enabling it first makes the test independent of
        // whether the loaded settings left the box greyed out.
        box->setEnabled(true);
        // The boxes do not all start in the same state, so the expected text is derived from the
        // state before the click. NV40_Check_SSB starts checked and must be stored as "0", while
        // REP_MO_NO_SSB starts unchecked and must be stored as "1".
        const bool was = box->isChecked();
        box->click();
        EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", c.key), was ? "0" : "1") << c.key;
    }
    // The dialog then cancelled: what was written at once stays.
    dialog.reject();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "REP_MO_NO_SSB"), "1");
}

}  // namespace

namespace {

TEST_F(Station_Ini_Test, Typing_The_Plc_Port_Writes_It_At_Once) {
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    dialog.OnInitDialog();
    // The field is found by its Qt object name, so renaming it in the dialog breaks this test at
    // the check below and not at compile time.
    auto* edit = dialog.findChild<QLineEdit*>("PLC_PORT");
    ASSERT_NE(edit, nullptr);
    edit->setText("12");
    // setText does not emit textEdited, which Qt keeps for changes made by the user. The test
    // emits it by hand to stand for typing.
    emit edit->textEdited("12");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "PLC_PORT"), "12");
    // The field in memory has to follow along with the file; otherwise a later save from the
    // dialog would write the old port back.
    EXPECT_EQ(dialog.PLC_PORT, 12);
}

}  // namespace
