// The single-port page's settings: section Main of MainConfig.ini read whenever a package is
// (re)loaded and written back on every change, the Module Type list of Params_Main.ini, and the
// exchange between the members and the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QStringList>

#include "app/dlg_example.h"
#include "common/ini_helpers.h"
#include "platform/profile.h"
#include "ui_dlg_example.h"

namespace {

constexpr const char* kMain = "Main";

const char* Switch_Text(bool on) {
    return on ? "1" : "0";
}

// The selection of a list, or the member's value when nothing is selected (an empty list), so
// that an empty COM Port list never stores -1 as the port index.
void Take_Index(const QComboBox* combo, int* member) {
    if (combo->currentIndex() >= 0) {
        *member = combo->currentIndex();
    }
}

}  // namespace

// Fills the members from the ini file and then hands the engine its share. The last argument of
// each integer read is its default: BR_Main falls back to 6, which Qualcomm_Baud maps to 460800.
void CDlg_Example::Load_Main_Ini() {
    const std::filesystem::path& ini = m_csMain_Config_Ini;
    m_iCom_Idx = plat::Get_Profile_Int(ini, kMain, "Com_Main", 0);
    m_iBaud_Idx = plat::Get_Profile_Int(ini, kMain, "BR_Main", 6);
    m_csFW_Path = Read_Ini_String(ini, kMain, "Scat_Cfg_File_Path");
    m_csQCN_Path = Read_Ini_String(ini, kMain, "QCN_Temp_File_Path");
    m_iModule_Type_Idx = plat::Get_Profile_Int(ini, kMain, "OCPU_Name", 0);
    m_iCom_Method = plat::Get_Profile_Int(ini, kMain, "Com_Method", 0);
    m_iReset_After_DL = plat::Get_Profile_Int(ini, kMain, "Reset_after_DL", 0);
    m_iClear_User_Data = plat::Get_Profile_Int(ini, kMain, "Clear_User_Data", 0);
    // Any positive number becomes 1 and the rest 0, so a stored 5 reads as 1 and -1 as 0.
    // Save_Main_Ini relies on this when it compares the member with 1.
    m_iNV40_Baud_Switch = plat::Get_Profile_Int(ini, kMain, "NV40_Baud_Switch", 0) > 0 ? 1 : 0;
    m_iBcg_ssb_com_update_B200 = plat::Get_Profile_Int(ini, kMain, "Bcg_ssb_com_update_B200", 0);
    m_iBcg_ssb_com_update_B200_B180 =
        plat::Get_Profile_Int(ini, kMain, "Bcg_ssb_com_update_B200_B180", 0);
    m_iBcg_ssb_com = plat::Get_Profile_Int(ini, kMain, "Bcg_ssb_com", 0);
    m_iNV40_Save_Log = plat::Get_Profile_Int(ini, kMain, "NV40_Save_Log", 0) > 0 ? 1 : 0;
    m_iNV40_Erase_Switch = plat::Get_Profile_Int(ini, kMain, "NV40_Erase_Switch", 0);
    m_iFirehose_Reset_After_DL =
        plat::Get_Profile_Int(ini, kMain, "Firehose_Reset_after_DL", 0) > 0 ? 1 : 0;
    m_iDL_Provision = plat::Get_Profile_Int(ini, kMain, "DL_Provision", 0) > 0 ? 1 : 0;
    // The key keeps the spelling that existing MainConfig.ini files carry.
    m_iWirte_RF_Configure = plat::Get_Profile_Int(ini, kMain, "Wirte_RF_Configure", 0) > 0 ? 1 : 0;
    m_iHS_DL_MODE = plat::Get_Profile_Int(ini, kMain, "HS_DL_MODE", 0);
    m_csMBN_USER_NAME = Read_Ini_String(ini, kMain, "MBN_USER_NAME");

    // The engine has its own fields for these settings, so they are copied once the values above
    // have been reduced to 0 or 1.
    m_DL_QCMM.Reset_After_DL = m_iFirehose_Reset_After_DL;
    m_DL_QCMM.DL_Provision = static_cast<uint8_t>(m_iDL_Provision);
    m_DL_QCMM.MBN_USER_NAME = m_csMBN_USER_NAME;

    // In console mode the given path replaces the one from the ini file, so this must stay after
    // the read of Scat_Cfg_File_Path.
    if (m_iConsole_Flag == 1) {
        m_csFW_Path = m_csConsole_FW_Path;
    }
}

// Stores the members, not the widgets, so a change made on the page must first pass through
// Controls_To_Members. Keys that are read but not written here, such as HS_DL_MODE and
// NV40_Save_Log, are not touched by it.
void CDlg_Example::Save_Main_Ini() {
    const std::filesystem::path& ini = m_csMain_Config_Ini;
    Write_Ini_Int(ini, kMain, "Com_Main", m_iCom_Idx);
    Write_Ini_Int(ini, kMain, "BR_Main", m_iBaud_Idx);
    plat::Write_Profile_String(ini, kMain, "Scat_Cfg_File_Path", m_csFW_Path.string());
    plat::Write_Profile_String(ini, kMain, "QCN_Temp_File_Path", m_csQCN_Path.string());
    // The key holds a position in the list, not a name. Reordering the models in Params_Main.ini
    // therefore changes which module a stored number selects.
    Write_Ini_Int(ini, kMain, "OCPU_Name", m_iModule_Type_Idx);
    Write_Ini_Int(ini, kMain, "Com_Method", m_iCom_Method);
    Write_Ini_Int(ini, kMain, "Clear_User_Data", m_iClear_User_Data);
    plat::Write_Profile_String(ini, kMain, "NV40_Baud_Switch",
                               Switch_Text(m_iNV40_Baud_Switch == 1));
    plat::Write_Profile_String(ini, kMain, "Firehose_Reset_after_DL",
                               Switch_Text(m_iFirehose_Reset_After_DL > 0));
}

// Start calls this before a run, except in console mode and for an aboot package. A list without a
// selection leaves its member as it was, while the check boxes always overwrite theirs with 0 or
// 1.
void CDlg_Example::Controls_To_Members() {
    Take_Index(m_Ui->combo_Com, &m_iCom_Idx);
    Take_Index(m_Ui->combo_Baud, &m_iBaud_Idx);
    Take_Index(m_Ui->combo_Emerg_DLoad, &m_iEmerg_DLoad_Idx);
    Take_Index(m_Ui->combo_Option, &m_iOption_Idx);
    Take_Index(m_Ui->combo_Port_DLoad, &m_iPort_DLoad_Idx);
    Take_Index(m_Ui->combo_Module_Type, &m_iModule_Type_Idx);
    Take_Index(m_Ui->combo_DL_Type, &m_iCom_Method);
    m_iGet_Debug_Log = m_Ui->check_Get_Debug_Log->isChecked() ? 1 : 0;
    m_iFirehose_Reset_After_DL = m_Ui->check_Reset_After_Download->isChecked() ? 1 : 0;
    m_iClear_User_Data = m_Ui->check_Clear_User_Setting->isChecked() ? 1 : 0;
    m_iNV40_Baud_Switch = m_Ui->check_No_Baud_Switch->isChecked() ? 1 : 0;
    m_iWirte_RF_Configure = m_Ui->check_Write_Configure->isChecked() ? 1 : 0;
}

// The lists must be filled before this runs, because Qt clears the selection when an index is
// outside the list. The setters also emit change signals when a value changes, so a connected slot
// would run while later widgets still show old values.
void CDlg_Example::Members_To_Controls() {
    m_Ui->combo_Com->setCurrentIndex(m_iCom_Idx);
    m_Ui->combo_Baud->setCurrentIndex(m_iBaud_Idx);
    m_Ui->combo_Emerg_DLoad->setCurrentIndex(m_iEmerg_DLoad_Idx);
    m_Ui->combo_Option->setCurrentIndex(m_iOption_Idx);
    m_Ui->combo_Port_DLoad->setCurrentIndex(m_iPort_DLoad_Idx);
    m_Ui->combo_Module_Type->setCurrentIndex(m_iModule_Type_Idx);
    m_Ui->combo_DL_Type->setCurrentIndex(m_iCom_Method);
    m_Ui->check_Get_Debug_Log->setChecked(m_iGet_Debug_Log != 0);
    m_Ui->check_Reset_After_Download->setChecked(m_iFirehose_Reset_After_DL != 0);
    m_Ui->check_Clear_User_Setting->setChecked(m_iClear_User_Data != 0);
    m_Ui->check_No_Baud_Switch->setChecked(m_iNV40_Baud_Switch != 0);
    m_Ui->check_Write_Configure->setChecked(m_iWirte_RF_Configure != 0);
}

void CDlg_Example::Load_Module_Types() {
    QComboBox* list = m_Ui->combo_Module_Type;
    // Without the clear a reload would append the models a second time. Clearing also drops the
    // selection, so the stored index has to be set again afterwards.
    list->clear();
    const std::string models = Read_Ini_String(m_csParams_Main_Ini, "OCPU", "MODEL");
    // Commas and semicolons both separate, and empty pieces are dropped: "A,B;;C" gives A, B and
    // C. Blanks next to a separator stay part of the entry.
    const QStringList entries = QString::fromStdString(models).split(
        QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    list->addItems(entries);
}
