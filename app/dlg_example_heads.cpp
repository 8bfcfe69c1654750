// The page's engines that share the download-channel head: they report to the page as channel 1,
// take the chosen port and baud rate before each run, and end their waits when the page closes.
#include "app/dlg_example.h"

void CDlg_Example::Init_Head_Engines() {
    for (DL_OBJ_HEAD* head :
         {static_cast<DL_OBJ_HEAD*>(&m_DL_EFlash), static_cast<DL_OBJ_HEAD*>(&m_DL_Intel),
          static_cast<DL_OBJ_HEAD*>(&m_DL_ASR)}) {
        head->m_hWnd_Owner = &Msg_Target();
        head->m_iClass_Idx = 1;
    }
}

void CDlg_Example::Set_Head_Com_Params(int port, int baud) {
    m_DL_EFlash.m_iCom_Port = port;
    m_DL_EFlash.m_iAgent_Baud = baud;
    m_DL_ASR.m_iCom_Port = port;
}

void CDlg_Example::Stop_Head_Engines() {
    m_DL_EFlash.m_iStop_Flag = DL_STOP_REQUEST;
    m_DL_Intel.m_iStop_Flag = DL_STOP_REQUEST;
    m_DL_ASR.m_iStop_Flag = DL_STOP_REQUEST;
    if (m_bASR_Waiting) {
        m_hASR_Event.Set();
    }
}
