// The page's preparation of an Intel package: the five images, the engine's settings, and the
// download interface's devices known to the system, their channel names set back to "USB0" so
// that the scan sees the module's when it comes up.
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/process_helpers.h"
#include "common/serial_port_list.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

bool CDlg_Example::Prepare_Intel() {
    CDL_Intel& intel = m_DL_Intel;
    if (!intel.LOAD_FW_FILE(m_csFW_Path)) {
        return false;
    }
    intel.m_iDL_Type = plat::Get_Profile_Int(m_csParams_Main_Ini, "INTEL", "DL_TYPE", 0);
    intel.m_csTool_Dir = m_csTool_Dir;
    // Without their panels the operation and the debug log fall back to their defaults, whatever
    // an earlier package left.
    Get_Option_Index(5, "");
    intel.m_iErase_Mode = m_iOption_Idx;
    intel.m_bLog_To_File = m_iGet_Debug_Log == 1;

    std::string instances[COM_PORT_LIST_SIZE];
    int count = 0;
    if (!Get_Reg_Usb_Dev_List(intel.m_csUsb_Hw_Id, instances, &count)) {
        Show_Status_Text(
            plat::Format("FAIL, Scan_Usb_Dev, Get usb(%s) dev fail!", intel.m_csUsb_Hw_Id.c_str()));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        CDL_Intel::Reset_Usb_Dev_Ch(intel.m_csUsb_Hw_Id, instances[i]);
    }
    for (const FLS_FILE_SLOT& slot : intel.m_Fls) {
        Show_Bin_Path(slot.m_csPath.filename().string(), slot.m_csPath.string(), true);
    }
    Set_Progress_Range(0, 1000);
    // A tool left from an earlier run would hold the module's download interface.
    Kill_Process_By_Name("DownloadTool.exe");
    m_Ui->btn_Stop->hide();
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}
