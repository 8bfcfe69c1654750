// The MediaTek side of the single-port page: the preparation of the download agent, the scatter
// file or file list and the module parameters when a package is chosen (or the NB-IoT library
// for sub-type 24), the rows of the file list, the run settings, the port and baud rate copied
// into both engines, and the run itself.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstring>

#include "app/dlg_example.h"
#include "app/widget_groups.h"
#include "common/channel_messages.h"
#include "common/dir_listing.h"
#include "common/globals.h"
#include "common/text_helpers.h"
#include "engines/kvr/kvr_package.h"
#include "engines/mediatek/mtk_package.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui_dlg_example.h"

namespace {

constexpr int kMtk_NB_Sub_Type = 24;

// The baud rate of the Baudrate list's item, and what the two MediaTek engines make of it.
int List_Baud(int index) {
    static constexpr int kBauds[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    return index >= 0 && index < static_cast<int>(std::size(kBauds)) ? kBauds[index] : 0;
}

int Mtk_Baud_Code(int baud) {
    switch (baud) {
        case 921600:
            return 1;
        case 460800:
            return 2;
        case 230400:
            return 3;
        case 115200:
            return 4;
        case 57600:
            return 5;
        case 38400:
            return 6;
        case 19200:
            return 7;
        case 9600:
            return 8;
        default:
            return 2;
    }
}

int Kvr_Baud(int baud) {
    return baud > 0 && baud <= 115200 ? 115200 : 921600;
}

void Kvr_Progress(int pos, void* page) {
    static_cast<CDlg_Example*>(page)->Msg_Target().Send_Message(WM_DL_PROGRESS_POS,
                                                                static_cast<plat::WPARAM>(pos), 1);
}

}  // namespace

void CDlg_Example::Init_MTK_Engines() {
    for (DL_OBJ_HEAD* head :
         {static_cast<DL_OBJ_HEAD*>(&m_DL_MTK), static_cast<DL_OBJ_HEAD*>(&m_DL_KVR),
          static_cast<DL_OBJ_HEAD*>(&m_DL_KVR_Spare)}) {
        head->m_hWnd_Owner = &Msg_Target();
        head->m_iClass_Idx = 1;
    }
}

bool CDlg_Example::Prepare_MTK_Platform() {
    if (Platform_Sub_Type == kMtk_NB_Sub_Type) {
        if (!Prepare_MTK_NB() || !Apply_KVR_Run_Settings()) {
            return false;
        }
    } else if (!Prepare_MTK_Scat_DA() || !Apply_MTK_Run_Settings(m_DL_MTK.m_csModule_Name)) {
        return false;
    }
    m_Ui->btn_Stop->show();
    Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, 0);
    return true;
}

bool CDlg_Example::Prepare_MTK_Scat_DA() {
    CDL_MTK& mtk = m_DL_MTK;
    mtk.m_bConsole = m_iConsole_Flag;
    m_csDA_Path = Mtk_DA_Path(m_csTool_Dir);
    Mtk_Package_Hooks hooks;
    hooks.application = [this] { return Show_Module_Type_Text(); };
    hooks.scatter_file = [this] {
        Set_Visible({m_Ui->combo_Module_Type, m_Ui->label_Module_Type}, false);
    };
    Mtk_Package package;
    std::string refusal;
    if (!Prepare_Mtk_Package(mtk, m_csFW_Path, m_csTool_Dir, m_csParams_Main_Ini, hooks, &package,
                             &refusal)) {
        Show_Status_Text(refusal);
        return false;
    }
    m_iNV_Type = package.nv_type;
    Show_Scat_DA_Rows();
    return true;
}

void CDlg_Example::Show_Scat_DA_Rows() {
    m_bFile_List_Filling = true;
    Show_Bin_Path("SCAT", m_csFW_Path.string(), true);
    Show_Bin_Path("DA", m_csDA_Path.string(), true);
    const int count = std::min<int>(m_DL_MTK.m_usRom_Count, mtk::kMax_Rom_Entries);
    for (int i = 0; i < count; ++i) {
        Show_Rom_Bin_Path(m_DL_MTK.m_RomInfoEx[i]);
    }
    m_bFile_List_Filling = false;
}

void CDlg_Example::Show_Rom_Bin_Path(const mtk::Rom_Info_Ex& entry) {
    const int kind = m_DL_MTK.m_iScat_Kind;
    if ((kind == 1 && entry.enable != 1) || (kind != 0 && kind != 1)) {
        return;
    }
    const std::string name =
        MultiByte_To_Wide(std::string(entry.name, strnlen(entry.name, sizeof entry.name)));
    std::string location;
    if (kind == 0) {
        location = MultiByte_To_Wide(
            std::string(entry.file_path, strnlen(entry.file_path, sizeof entry.file_path)));
    } else {
        location = (m_csFW_Path.parent_path() / name).string();
    }
    Show_Bin_Path(name, location, entry.enable == 1);
}

bool CDlg_Example::Prepare_MTK_NB() {
    Set_Progress_Range(0, 100);
    std::string error;
    if (!CDL_KVR::Init_First(&error)) {
        Show_Status_Text(error);
        return false;
    }
    m_csDA_Path = Kvr_DA_Path(m_csTool_Dir);
    kvr::Progress_Target progress;
    progress.set_pos = &Kvr_Progress;
    progress.context = this;
    if (!Prepare_Kvr_Package(m_DL_KVR, progress, m_csFW_Path, m_csTool_Dir, &error)) {
        Show_Status_Text(error);
        return false;
    }
    m_bFile_List_Filling = true;
    Show_Bin_Path("DA", m_csDA_Path.string(), true);
    const bool found = Find_Firmware_Files(m_csFW_Path.parent_path());
    m_bFile_List_Filling = false;
    if (!found) {
        Show_Status_Text("Firmware File Path Is Null");
    }
    return found;
}

bool CDlg_Example::Find_Firmware_Files(const std::filesystem::path& folder) {
    std::vector<Dir_Entry> entries;
    if (!List_Dir_Sorted(folder, entries)) {
        return false;
    }
    bool any = false;
    for (const Dir_Entry& entry : entries) {
        if (entry.name.empty() || entry.name[0] == '.' ||
            (entry.kind != Dir_Entry_Kind::File && entry.kind != Dir_Entry_Kind::Link_To_File)) {
            continue;
        }
        Show_Bin_Path("Firmware File", (folder / entry.name).string(), true);
        any = true;
    }
    return any;
}

bool CDlg_Example::Apply_MTK_Run_Settings(const std::string& module) {
    Get_Option_Index(1, module);
    Mtk_Run_Settings settings;
    settings.com_method = m_iCom_Method;
    settings.operation = m_iOption_Idx;
    settings.debug_log = m_iGet_Debug_Log == 1;
    settings.nv_type = m_iNV_Type;
    settings.tool_dir = m_csTool_Dir;
    std::string refusal;
    if (!Apply_Mtk_Run_Settings(m_DL_MTK, settings, &refusal)) {
        plat::Message_Box(refusal, g_App_Title);
        return false;
    }
    Set_Progress_Range(0, m_iOption_Idx == 0 ? 400 : 300);
    Show_Status_Text("");
    return true;
}

bool CDlg_Example::Apply_KVR_Run_Settings() {
    Set_Progress_Range(0, Platform_Sub_Type == kMtk_NB_Sub_Type ? 100 : 400);
    m_DL_KVR.m_iDL_Option = m_iCom_Method;
    m_DL_KVR.m_iReset_After_DL = m_iReset_After_DL;
    m_DL_KVR.m_iClear_User_Data = m_iClear_User_Data;
    Show_Status_Text("");
    return true;
}

void CDlg_Example::Set_MTK_Com_Params() {
    if (Platform_Code == 1 && m_iCom_Method == 1) {
        if (Platform_Sub_Type != kMtk_NB_Sub_Type) {
            // Over USB the flow finds the port itself.
            m_DL_MTK.m_iCom_Port = 0;
        }
    } else {
        const int port = m_iConsole_Flag == 1
                             ? m_iConsole_Port
                             : std::atoi(m_Ui->combo_Com->currentText().toStdString().c_str());
        m_DL_MTK.m_iCom_Port = port;
        m_DL_KVR.m_iCom_Port = port;
    }
    const int baud = m_iConsole_Flag == 1 ? m_iConsole_Baud : List_Baud(m_iBaud_Idx);
    m_DL_MTK.m_iBaud_Code = Mtk_Baud_Code(baud);
    m_DL_KVR.m_iBaud_Rate = Kvr_Baud(baud);
}

void CDlg_Example::Stop_MTK() {
    m_DL_MTK.m_iStop_Flag = DL_STOP_REQUEST;
}

int CDlg_Example::Run_MTK() {
    int result = 1;
    if (Platform_Sub_Type == kMtk_NB_Sub_Type) {
        result = m_DL_KVR.DO_FW_DOWNLOAD();
        if (result != 0 && !m_DL_KVR.m_csError_Info.empty()) {
            // The engine reports no text of its own: the library's error is the result.
            Show_Status_Text(m_DL_KVR.m_csError_Info);
        }
        Msg_Target().Send_Message(WM_DL_PROGRESS_POS, 300, 1);
    } else {
        result = m_DL_MTK.DO_FW_DOWNLOAD();
        Msg_Target().Send_Message(WM_DL_PROGRESS_POS, m_DL_MTK.m_iOperation == 0 ? 400 : 300, 1);
    }
    return result;
}
