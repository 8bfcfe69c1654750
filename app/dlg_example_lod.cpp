// The LOD preparation of the single-port page: the chosen LOD's header read through the engine,
// the ramrun loader named by Params_Main.ini for the chip and flash model, and the package
// loaded for the road of its chip (the vendor library for "8955" and "8909", the engine's own
// host protocol for "8809").
#include <QPushButton>

#include "app/dlg_example.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "engines/rda/lod_package.h"
#include "ui_dlg_example.h"

bool CDlg_Example::Prepare_LOD() {
    Lod_Package_Hooks hooks;
    hooks.show_file = [this](const std::string& name, const std::filesystem::path& path) {
        Show_Bin_Path(name, path.string(), true);
    };
    hooks.log = [this](const std::string& text) { Write_Log_File(text); };
    std::string refusal;
    if (!Prepare_Lod_Package(m_DL_RDA, m_csFW_Path, m_csTool_Dir, m_csParams_Main_Ini, hooks,
                             &refusal)) {
        Show_Status_Text(refusal);
        return false;
    }

    m_Ui->btn_Stop->hide();
    Set_Progress_Range(0, 1000);
    Show_Status_Text("Do not remove USB or terminate the downloading process before it completes.");
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}
