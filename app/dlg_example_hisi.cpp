// The NB-IoT and burner engine on the single-port page: its settings and port copied in, and the
// preparation of a package (the .fwpkg package or the burner's image folder) with its file rows.
#include <QCheckBox>
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/process_helpers.h"
#include "ui_dlg_example.h"

void CDlg_Example::Set_HiSi_Params(int port) {
    if (Is_Running() || Service_Running()) {
        return;  // the engine is in use
    }
    CDL_HiSi& hisi = m_DL_HiSi;
    hisi.m_csTool_Dir = m_csTool_Dir;
    hisi.m_iCom_Port = port;
    hisi.m_comSync.m_iCom_Port = port;
    hisi.m_comSync.m_iBaud_Rate = 9600;
    hisi.m_bSave_Log = m_iNV40_Save_Log;
    hisi.m_bNo_Baud_Switch = m_iNV40_Baud_Switch;
    hisi.m_bErase_Switch = m_iNV40_Erase_Switch;
    hisi.m_bSSB_Download = m_iBcg_ssb_com;
    hisi.m_bWrite_Config = m_iWirte_RF_Configure;
    hisi.m_iPort_Kind = m_iHS_DL_MODE;
    // The boxes of the hidden panel count only while it is shown.
    hisi.m_bWrite_KV = m_ucPanel_N == 1 ? m_iWrite_KV : 0;
    hisi.m_bWrite_FEC = m_ucPanel_N == 1 ? m_iWrite_FEC : 0;
    hisi.m_iSSB_Update_B200 = m_iBcg_ssb_com_update_B200;
    hisi.m_iSSB_Update_B200_B180 = m_iBcg_ssb_com_update_B200_B180;
    hisi.m_iSSB_Update = m_iSSB_Update;
}

bool CDlg_Example::Prepare_HiSi_Package() {
    CDL_HiSi& hisi = m_DL_HiSi;
    if (m_ucPanel_N == 0) {
        m_iWrite_KV = 0;
        m_iWrite_FEC = 0;
    }
    Set_HiSi_Params(hisi.m_iCom_Port);
    hisi.m_iSub_Type = Platform_Sub_Type;
    hisi.m_csTool_Dir = m_csTool_Dir;
    // The engine shows its own error text.
    if (!hisi.Load_FW_By_Platform(m_csFW_Path)) {
        return false;
    }
    // The file list is built from a fresh look at the package.
    if (!hisi.Load_FW_By_Platform(m_csFW_Path)) {
        Show_Status_Text(hisi.m_csError_Info);
        return false;
    }
    Set_Progress_Range(0, 1000);
    m_iBaud_Idx = 0;
    m_iCom_Idx = 0;
    // A tool left from an earlier run would hold the module's port.
    for (const std::string& name :
         {CDL_HiSi::Loader_Name(6), CDL_HiSi::Updater_Name(6), CDL_HiSi::Loader_Name(1),
          CDL_HiSi::Updater_Name(1), std::string("cmd.exe")}) {
        Kill_Process_By_Name(name);
    }
    if (Platform_Sub_Type == 46 || Platform_Sub_Type == 51) {
        for (size_t i = 0; i < 16; ++i) {
            const HISI_IMAGE_ITEM& image = hisi.m_Image[i];
            if (image.Enabled) {
                Show_Bin_Path(image.Name, image.Path.string(), true);
            }
        }
    } else {
        if (hisi.m_csPkg_Name.empty() && hisi.m_csPkg_Path.empty()) {
            Show_Status_Text("Firmware File Path Is Null");
            return false;
        }
        Show_Bin_Path(hisi.m_csPkg_Name, hisi.m_csPkg_Path.string(), true);
    }
    m_Ui->btn_Stop->hide();
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}
