// The page's preparation of a FlashToolCLI package: the package folder and the two images found
// in it, and the channel's configuration file in the flasher's folder.
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/package_utils.h"
#include "ui_dlg_example.h"

bool CDlg_Example::Prepare_EFlash() {
    m_DL_EFlash.m_csTool_Dir = m_csTool_Dir;
    std::string folder;
    if (!m_DL_EFlash.LOAD_FW_FILE(m_csFW_Path) || !Get_Chosen_File_Dir(m_csFW_Path, &folder)) {
        return false;
    }
    m_DL_EFlash.m_csConfig_Ini = m_csTool_Dir / "EFlashTool" / "1" / "config.ini";
    Show_Bin_Path("File_Path", folder, true);
    for (const std::filesystem::path& image :
         {m_DL_EFlash.m_Files.m_csBootloader, m_DL_EFlash.m_Files.m_csSystem}) {
        Show_Bin_Path(image.filename().string(), image.string(), true);
    }
    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 1000);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}
