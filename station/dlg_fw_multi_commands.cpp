// The panel's commands: Load FW Files, Settings, the module type, Write Flash, and the seams of
// the run control (dlg_fw_multi_run.cpp).
#include <QComboBox>
#include <QLabel>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/flash_id_list.h"
#include "station/station_ini.h"
#include "station/station_tables.h"
#include "station/station_window.h"

namespace {

// Carries out the panel's commands and passes their results on to the channels. Loading firmware,
// changing settings and writing flash ids first ask for an access code, and a refusal returns
// before anything changes. Load and Settings both save first and then call Apply_Channel_Settings
// for each channel, so the engines take over the new values. The module type needs no code and is
// simply read and saved.
const char* const kFw_Filter =
    "FW Files (*.txt *.cfg *.mbn *.lod *.fls *.fwpkg *.elf *.zip *.bin *.bat *.pac);;"
    "All Files (*)";

}  // namespace

void CDlg_FW_Multi::OnBnClickedLoadFwFiles() {
    Station_Window& w = Wnd();
    if (!m_Prompts.access_code(&w, Access_Code_Kind::Station)) {
        return;
    }
    Set_Small_Font_All();
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    // The channels are reset before the file dialog opens, so cancelling it still leaves them
    // cleared, with the earlier firmware path kept.
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Reset_Channel(n);
    }
    const std::filesystem::path chosen =
        m_Prompts.choose_file(&w, false, QString::fromStdString(m_csScat_Cfg_File_Path.string()),
                              QString::fromUtf8(kFw_Filter), QString());
    if (chosen.empty()) {
        w.fw_caption->setText(QStringLiteral("SetScatFile Fail"));
        return;
    }
    m_csScat_Cfg_File_Path = chosen;
    const CDlg_Config_Multi& cfg = Cfg_Dlg();
    // The version check applies only with the SQL server in use and a robot mode other than 6.
    if (cfg.Conn_Sql_Server && cfg.OP_Robot_Multi != 6) {
        const std::string path = chosen.string();
        // The path must contain the database version somewhere after its first character. With
        // version V12, "/fw/V12/a.pac" matches at 4 and passes, while "V12/a.pac" matches at 0 and
        // is refused. An empty version is refused too.
        const size_t at = m_csDB_FW_Ver.empty() ? std::string::npos : path.find(m_csDB_FW_Ver);
        if (at == std::string::npos || at == 0) {
            const std::string text =
                plat::Format("There is no DB Ver(%s) in FW Path", m_csDB_FW_Ver.c_str());
            Send_Self_Text(WM_DL_STATUS_TEXT, "Please check download firmware.", 0);
            plat::Message_Box(text, g_App_Title);
            Send_Self_Text(WM_DL_LOG_LINE, text, 1);
            w.fw_caption->setText(QStringLiteral("SetScatFile Fail"));
            return;
        }
    }
    w.fw_caption->setText(QString::fromStdString(chosen.string()));
    Save_Multi_Ini();
    Refresh_FW_Caption();
    // Comes before the loop, so the package is prepared by the time the channels' settings are
    // applied.
    Prepare_Station_Package(chosen);
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Apply_Channel_Settings(n);
    }
}

void CDlg_FW_Multi::OnBnClickedSettings() {
    Station_Window& w = Wnd();
    if (!m_Prompts.access_code(&w, Access_Code_Kind::Station)) {
        return;
    }
    UpdateData(true);
    CDlg_Config_Multi& cfg = Cfg_Dlg();
    // A detection still running reports later, through the dialog's on_detected.
    const int result = cfg.DoModal();
    // Anything but OK ends here, before the ini file, the robot links or the layout are touched.
    if (result != plat::ID_OK) {
        return;
    }
    cfg.Save_Config_Ini();
    // The database address the self-update hand-off passes on.
    m_csPDB_1 = cfg.DB_IP;
    Ini_Write_Text(m_csMulti_Config_Ini, ini::PDB_1, m_csPDB_1);
    Set_Robot_Com_Params();
    Set_Four_Ch_Layout(Four_Port_Mode(cfg.OP_Robot_Multi));
    // The new baud rate reaches every channel's engines; the day's counters stay.
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Apply_Channel_Settings(n);
    }
    Refresh_FW_Caption();
}

// Both parameter sets get the same port and speed from the settings dialog and differ only in rts.
void CDlg_FW_Multi::Set_Robot_Com_Params() {
    const CDlg_Config_Multi& cfg = Cfg_Dlg();
    for (Robot_Com_Params* com : {&m_Robot_Com, &m_Robot_Com_2}) {
        com->port = cfg.Robot_COM;
        com->baud = Robot_Baud(cfg.Robot_BR);
        com->flow = 0;
        com->byte_size = 8;
        com->stop_bits = 0;
        com->parity = 0;
        com->dtr = 1;
    }
    m_Robot_Com.rts = 1;
    m_Robot_Com_2.rts = 0;
}

void CDlg_FW_Multi::OnCbnSelchangeConfig() {
    // Brings the new choice from the controls into the members, which Save_Multi_Ini then writes.
    UpdateData(true);
    Save_Multi_Ini();
    Refresh_FW_Caption();
}

void CDlg_FW_Multi::OnBnClickedWriteFlash() {
    // The command also works without a window; the prompts then get a null parent.
    QWidget* parent = Has_Window() ? &Wnd() : nullptr;
    if (!m_Prompts.access_code(parent, Access_Code_Kind::Flash_List)) {
        return;
    }
    if (!m_Prompts.confirm_flash_ids(parent)) {
        return;
    }
    // The MediaTek engines hold the ids met outside their lists.
    const std::vector<Flash_Id_Holder> holders = MTK_Flash_Id_Holders(m_Engines);
    Add_New_Flash_Ids(holders, m_csParams_Main_Ini);
}
