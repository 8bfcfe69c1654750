// Export and import of the station settings file, DL Unlock and Manual Load Firmware.
#include <fstream>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_window.h"

namespace {

// Copies the station settings file to or from a chosen path, and holds two commands guarded by an
// access code. Export and import share Copy_Over, which replaces an existing target and reports
// failure as false instead of throwing, so the result only selects the log text. Import replaces
// the file on disk and does not itself read the values back into the members.
bool Copy_Over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec)) {
        return false;
    }
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      ec) &&
           !ec;
}

}  // namespace

void CDlg_FW_Multi::Export_Config_Ini() {
    Station_Window& w = Wnd();
    // The suffix is added to the folder's own name: /opt/tool proposes /opt/tool_INI, beside the
    // folder and not inside it.
    const QString proposed = QString::fromStdString(m_csTool_Dir.string() + "_INI");
    const std::filesystem::path chosen = m_Prompts.choose_file(
        &w, true, proposed, QStringLiteral("ini file(*.ini) (*.ini)"), QStringLiteral("ini"));
    if (chosen.empty()) {
        return;
    }
    {
        // The inner block closes the stream before Copy_Over replaces the file. The header line
        // therefore remains only if the copy fails.
        std::ofstream out(chosen, std::ios::binary | std::ios::trunc);
        out << "##########################\n";
    }
    const bool ok = Copy_Over(m_csMulti_Config_Ini, chosen);
    Send_Self_Text(WM_DL_LOG_LINE,
                   plat::Format(ok ? "%s Export Success" : "%s Export Fail", chosen.c_str()), 1);
}

void CDlg_FW_Multi::Import_Config_Ini() {
    Station_Window& w = Wnd();
    const std::filesystem::path chosen = m_Prompts.choose_file(
        &w, false, QString(), QStringLiteral("FW Files (*.ini);;All Files (*)"), QString());
    if (chosen.empty()) {
        return;
    }
    const bool ok = Copy_Over(chosen, m_csMulti_Config_Ini);
    Send_Self_Text(
        WM_DL_LOG_LINE,
        plat::Format(ok ? "%s Import Success" : "%s Import Fail", m_csMulti_Config_Ini.c_str()), 1);
    Refresh_FW_Caption();
}

// A refused code leaves the lock as it is, without a message.
void CDlg_FW_Multi::OnBnClickedDlUnlock() {
    if (!m_Prompts.access_code(&Wnd(), Access_Code_Kind::DL_Unlock)) {
        return;
    }
    m_bDL_Unlock = true;
    Refresh_FW_Caption();
}

void CDlg_FW_Multi::Manual_Load_Firmware() {
    if (!m_Prompts.access_code(&Wnd(), Access_Code_Kind::Station)) {
        plat::Message_Box("Password Input Error", g_App_Title);
        return;
    }
    // Changes the flag in the settings dialog's object only; nothing is saved here.
    Cfg_Dlg().Auto_DL_Flag = false;
    Send_Self_Text(WM_DL_LOG_LINE, "Manual Load Firmware", 1);
    Refresh_FW_Caption();
}
