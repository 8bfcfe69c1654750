// The single-port page's settings in MainConfig.ini: every key read, the written ones written
// back in place, the others left as they were.
#include "platform/profile.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;

// Adds nothing to Page_Test; it only gives these tests a suite name of their own.
struct Settings_Test : Page_Test {};

TEST_F(Settings_Test, Every_Key_Is_Read_And_The_Written_Ones_Survive_A_Round_Trip) {
    // The comment line, the CRLF line ends and the keys that saving does not touch are all part of
    // the check: the text is compared as a whole after the save. The switches NV40_Baud_Switch,
    // NV40_Save_Log and Firehose_Reset_after_DL hold 5, 7 and 2 to show that reading turns them
    // into 1.
    Write_File("MainConfig.ini",
               "; single-port settings\r\n"
               "[Main]\r\n"
               "Com_Main=3\r\n"
               "BR_Main=4\r\n"
               "Scat_Cfg_File_Path=/fw/a/prog.hex\r\n"
               "QCN_Temp_File_Path=/nv/backup\r\n"
               "OCPU_Name=2\r\n"
               "Com_Method=1\r\n"
               "Reset_after_DL=1\r\n"
               "Clear_User_Data=1\r\n"
               "NV40_Baud_Switch=5\r\n"
               "Bcg_ssb_com_update_B200=1\r\n"
               "Bcg_ssb_com_update_B200_B180=2\r\n"
               "Bcg_ssb_com=3\r\n"
               "NV40_Save_Log=7\r\n"
               "NV40_Erase_Switch=1\r\n"
               "Firehose_Reset_after_DL=2\r\n"
               "DL_Provision=1\r\n"
               "Wirte_RF_Configure=1\r\n"
               "HS_DL_MODE=4\r\n"
               "MBN_USER_NAME=Operator_X\r\n"
               "NALVIO_CMD=0\r\n");
    Make_Page();
    page->Load_Main_Ini();

    EXPECT_EQ(page->m_iCom_Idx, 3);
    EXPECT_EQ(page->m_iBaud_Idx, 4);
    EXPECT_EQ(page->m_csFW_Path, "/fw/a/prog.hex");
    EXPECT_EQ(page->m_csQCN_Path, "/nv/backup");
    EXPECT_EQ(page->m_iModule_Type_Idx, 2);
    EXPECT_EQ(page->m_iCom_Method, 1);
    EXPECT_EQ(page->m_iReset_After_DL, 1);
    EXPECT_EQ(page->m_iClear_User_Data, 1);
    EXPECT_EQ(page->m_iNV40_Baud_Switch, 1);  // any value above 0 switches it on
    EXPECT_EQ(page->m_iBcg_ssb_com_update_B200, 1);
    EXPECT_EQ(page->m_iBcg_ssb_com_update_B200_B180, 2);
    EXPECT_EQ(page->m_iBcg_ssb_com, 3);
    EXPECT_EQ(page->m_iNV40_Save_Log, 1);
    EXPECT_EQ(page->m_iNV40_Erase_Switch, 1);
    EXPECT_EQ(page->m_iFirehose_Reset_After_DL, 1);
    EXPECT_EQ(page->m_iDL_Provision, 1);
    EXPECT_EQ(page->m_iWirte_RF_Configure, 1);
    EXPECT_EQ(page->m_iHS_DL_MODE, 4);
    EXPECT_EQ(page->m_csMBN_USER_NAME, "Operator_X");
    // The Qualcomm engine's options come with them.
    EXPECT_EQ(page->m_DL_QCMM.Reset_After_DL, 1);
    EXPECT_EQ(page->m_DL_QCMM.DL_Provision, 1);
    EXPECT_EQ(page->m_DL_QCMM.MBN_USER_NAME, "Operator_X");

    // Each new value differs from the one just read, so a key that the save leaves out would still
    // show its old text below. The members not set here keep what was loaded.
    page->m_iCom_Idx = 0;
    page->m_iBaud_Idx = 7;
    page->m_csFW_Path = "/fw/b/NPRG6695.hex";
    page->m_csQCN_Path = "/nv/other";
    page->m_iModule_Type_Idx = 1;
    page->m_iCom_Method = 0;
    page->m_iClear_User_Data = 0;
    page->m_iNV40_Baud_Switch = 0;
    page->m_iFirehose_Reset_After_DL = 0;
    page->Save_Main_Ini();

    const std::string text = Read_File("MainConfig.ini");
    // NV40_Save_Log tells the unwritten keys apart: its member holds 1 since the load, yet the
    // file must still say 7. Writing that member back would turn the line into NV40_Save_Log=1 and
    // fail here.
    EXPECT_EQ(text,
              "; single-port settings\r\n"
              "[Main]\r\n"
              "Com_Main=0\r\n"
              "BR_Main=7\r\n"
              "Scat_Cfg_File_Path=/fw/b/NPRG6695.hex\r\n"
              "QCN_Temp_File_Path=/nv/other\r\n"
              "OCPU_Name=1\r\n"
              "Com_Method=0\r\n"
              "Reset_after_DL=1\r\n"
              "Clear_User_Data=0\r\n"
              "NV40_Baud_Switch=0\r\n"
              "Bcg_ssb_com_update_B200=1\r\n"
              "Bcg_ssb_com_update_B200_B180=2\r\n"
              "Bcg_ssb_com=3\r\n"
              "NV40_Save_Log=7\r\n"
              "NV40_Erase_Switch=1\r\n"
              "Firehose_Reset_after_DL=0\r\n"
              "DL_Provision=1\r\n"
              "Wirte_RF_Configure=1\r\n"
              "HS_DL_MODE=4\r\n"
              "MBN_USER_NAME=Operator_X\r\n"
              "NALVIO_CMD=0\r\n");

    // A second page has none of the members set above, so what it holds after the load can only
    // have come from the file. Its path has to be set before Load_Main_Ini, as this page is made
    // without the fixture's Make_Page.
    auto reread = std::make_unique<CDlg_Example>();
    reread->m_csMain_Config_Ini = m_Dir / "MainConfig.ini";
    reread->Load_Main_Ini();
    EXPECT_EQ(reread->m_iBaud_Idx, 7);
    EXPECT_EQ(reread->m_csFW_Path, "/fw/b/NPRG6695.hex");
    EXPECT_EQ(reread->m_iFirehose_Reset_After_DL, 0);
}

// No MainConfig.ini exists for the first load. The second load has a file with a saved path and
// the console flag set, and the two paths differ so that the winner can be seen.
TEST_F(Settings_Test, Missing_File_Gives_The_Defaults_And_Console_Mode_Takes_The_Typed_Path) {
    Make_Page();
    page->Load_Main_Ini();
    EXPECT_EQ(page->m_iCom_Idx, 0);
    EXPECT_EQ(page->m_iBaud_Idx, 6);  // 460800
    EXPECT_TRUE(page->m_csFW_Path.empty());
    EXPECT_EQ(page->m_iModule_Type_Idx, 0);
    EXPECT_EQ(page->m_iFirehose_Reset_After_DL, 0);

    Write_File("MainConfig.ini", "[Main]\nScat_Cfg_File_Path=/fw/saved.hex\n");
    // The flag and the typed path must be in place before the load, because Load_Main_Ini is what
    // chooses between the typed path and the saved one.
    page->m_iConsole_Flag = 1;
    page->m_csConsole_FW_Path = "/fw/typed.hex";
    page->Load_Main_Ini();
    EXPECT_EQ(page->m_csFW_Path, "/fw/typed.hex");
}

TEST_F(Settings_Test, Controls_Follow_The_Members_And_Give_Them_Back) {
    // The list is split at both ';' and ',' and empty pieces are dropped: the double ';' and the
    // one at the end add nothing, which leaves EC20, EC25 and MTK_NB_X as indexes 0, 1 and 2.
    Write_File("Params_Main.ini", "[OCPU]\nMODEL=EC20;;EC25,MTK_NB_X;\n");
    Make_Page();
    page->Load_Module_Types();
    QComboBox* types = Widget<QComboBox>("combo_Module_Type");
    ASSERT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(2).toStdString(), "MTK_NB_X");

    page->m_iBaud_Idx = 2;
    page->m_iModule_Type_Idx = 1;
    page->m_iClear_User_Data = 1;
    page->m_iWirte_RF_Configure = 1;
    // The module types have to be loaded by now: index 1 can select EC25 only if the combo box
    // already has its entries.
    page->Members_To_Controls();
    EXPECT_EQ(Widget<QComboBox>("combo_Baud")->currentText().toStdString(), "38400");
    EXPECT_EQ(types->currentText().toStdString(), "EC25");
    EXPECT_TRUE(Widget<QCheckBox>("check_Clear_User_Setting")->isChecked());
    EXPECT_TRUE(Widget<QCheckBox>("check_Write_Configure")->isChecked());

    // Only the controls change here; the members still hold 2 and 1 until Controls_To_Members
    // copies the new state into them.
    Widget<QComboBox>("combo_Baud")->setCurrentIndex(7);
    Widget<QCheckBox>("check_Clear_User_Setting")->setChecked(false);
    page->m_iCom_Idx = 4;  // the COM Port list is empty: the index stays
    page->Controls_To_Members();
    EXPECT_EQ(page->m_iBaud_Idx, 7);
    EXPECT_EQ(page->m_iClear_User_Data, 0);
    // Qt reports -1 as the current index of an empty combo box. Copied as it is, that would
    // replace the remembered 4.
    EXPECT_EQ(page->m_iCom_Idx, 4);
}

}  // namespace
