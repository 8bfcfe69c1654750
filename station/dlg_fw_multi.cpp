#include "station/dlg_fw_multi.h"

#include "common/globals.h"
#include "platform/message_box.h"
#include "platform/text.h"

CDlg_FW_Multi::CDlg_FW_Multi() = default;
CDlg_FW_Multi::~CDlg_FW_Multi() = default;

void CDlg_FW_Multi::Set_Engine_Paths(const std::filesystem::path& tool_dir,
                                     const std::filesystem::path& edl_ini) {
    m_csEngine_Tool_Dir = tool_dir;
    m_csEngine_Edl_Ini = edl_ini;
}

bool CDlg_FW_Multi::Get_TS_Fix_Option_Idx(int path, int& ts_number) const {
    if (path < 1 || path > CHANNEL_COUNT) {
        return false;
    }
    ts_number = m_iTS_FIX_Option_Idx[path - 1];
    return true;
}

void CDlg_FW_Multi::Not_Available(const char* command) {
    plat::Message_Box(plat::Format("%s: not available yet", command), g_App_Title,
                      plat::MB_Buttons::OK, plat::MB_Icon::Information);
}

void CDlg_FW_Multi::Reset_Statistics_Data(int path, int /*ts_number*/) {
    Not_Available(plat::Format("%dPath Statistical Reset", path).c_str());
}

void CDlg_FW_Multi::Export_Config_Ini() {
    Not_Available("Export configuration");
}

void CDlg_FW_Multi::Import_Config_Ini() {
    Not_Available("Import configuration");
}

void CDlg_FW_Multi::OnBnClickedWriteFlash() {
    Not_Available("Write Flash");
}

void CDlg_FW_Multi::OnBnClickedDlUnlock() {
    Not_Available("DL Unlock");
}

void CDlg_FW_Multi::Manual_Load_Firmware() {
    Not_Available("Manual Load Firmware");
}
