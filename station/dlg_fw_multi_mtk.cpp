// The station's MediaTek road: a scatter package (or a file list built for the chosen module
// type) prepared in every channel's boot-ROM engine, an NB-IoT package in every channel's NB-IoT
// engine, with the run settings the single-port page gives them, and the channel runs. The
// settings the station has no control for come from the keys the page reads: Com_Method,
// Reset_after_DL and Clear_User_Data of MainConfig.ini, the module's OP_TYPE of Params_Main.ini,
// and the module type of a file list (the page's list, [OCPU] MODEL of Params_Main.ini, at its
// saved index OCPU_Name of MainConfig.ini).
#include <algorithm>

#include "common/channel_messages.h"
#include "common/ini_helpers.h"
#include "common/platform_recogniser.h"
#include "engines/kvr/kvr_package.h"
#include "engines/mediatek/mtk_package.h"
#include "platform/profile.h"
#include "station/dlg_fw_multi.h"
#include "station/station_ini.h"

namespace {

// The library reports whole percent; the station's bars take thousandths.
void Kvr_Channel_Progress(int pos, void* engine) {
    Send_Head_Msg(*static_cast<CDL_KVR*>(engine), WM_DL_PROGRESS_POS,
                  static_cast<plat::WPARAM>(std::clamp(pos, 0, 100) * 10));
}

}  // namespace

std::string CDlg_FW_Multi::MTK_Application_Name() const {
    const std::filesystem::path tool_dir =
        m_csTool_Dir.empty() ? std::filesystem::current_path() : m_csTool_Dir;
    const int index =
        Ini_Read_Int(tool_dir / Ini_File_Name(Ini_File::Main_Config), ini::Main_OCPU_Name);
    const std::string models = Read_Ini_String(m_csParams_Main_Ini, "OCPU", "MODEL");
    int at = 0;
    size_t begin = 0;
    while (begin <= models.size()) {
        const size_t end = std::min(models.find_first_of(",;", begin), models.size());
        if (end > begin) {
            if (at == index) {
                return models.substr(begin, end - begin);
            }
            ++at;
        }
        begin = end + 1;
    }
    return std::string();
}

bool CDlg_FW_Multi::Prepare_MTK_Engines(const std::filesystem::path& fw_path,
                                        const std::filesystem::path& tool_dir, std::string* error) {
    const std::filesystem::path main_ini = tool_dir / Ini_File_Name(Ini_File::Main_Config);
    const int com_method = Ini_Read_Int(main_ini, ini::Com_Method);
    if (Station_Platform_Sub_Type == PLATFORM_SUB_TYPE_MTK_NB) {
        // The library's start clears every channel's object: once, before any is set up.
        if (!CDL_KVR::Init_First(error)) {
            return false;
        }
        const int reset_after_dl = Ini_Read_Int(main_ini, ini::Reset_after_DL);
        const int clear_user_data = Ini_Read_Int(main_ini, ini::Clear_User_Data);
        for (Channel_Engines& e : m_Engines) {
            kvr::Progress_Target progress;
            progress.set_pos = &Kvr_Channel_Progress;
            progress.context = &e.m_KVR;
            if (!Prepare_Kvr_Package(e.m_KVR, progress, fw_path, tool_dir, error)) {
                return false;
            }
            e.m_KVR.m_iDL_Option = com_method;
            e.m_KVR.m_iReset_After_DL = reset_after_dl;
            e.m_KVR.m_iClear_User_Data = clear_user_data;
        }
        return true;
    }
    Mtk_Package_Hooks hooks;
    hooks.application = [this] { return MTK_Application_Name(); };
    for (Channel_Engines& e : m_Engines) {
        CDL_MTK& mtk = e.m_MTK;
        mtk.m_bConsole = 0;
        Mtk_Package package;
        if (!Prepare_Mtk_Package(mtk, fw_path, tool_dir, m_csParams_Main_Ini, hooks, &package,
                                 error)) {
            return false;
        }
        Mtk_Run_Settings settings;
        settings.com_method = com_method;
        settings.operation = plat::Get_Profile_Int(m_csParams_Main_Ini, mtk.m_csModule_Name,
                                                   ini::OP_TYPE.key, ini::OP_TYPE.def);
        // The libraries' logging stays off in the station, as every channel's set-up leaves it.
        settings.debug_log = false;
        settings.nv_type = package.nv_type;
        settings.tool_dir = tool_dir;
        if (!Apply_Mtk_Run_Settings(mtk, settings, error)) {
            return false;
        }
    }
    return true;
}

int CDlg_FW_Multi::MTK_Channel_Work(int channel) {
    Channel_Engines& e = m_Engines[channel - 1];
    if (Station_Platform_Sub_Type == PLATFORM_SUB_TYPE_MTK_NB) {
        const int result = e.m_KVR.DO_FW_DOWNLOAD();
        if (result != 0 && !e.m_KVR.m_csError_Info.empty()) {
            // The engine reports no text of its own: the library's error is the result.
            Send_Self_Text(WM_DL_STATUS_TEXT, e.m_KVR.m_csError_Info, channel);
        }
        // The engine's end position counts in the library's percent.
        Send_Self(WM_DL_PROGRESS_POS, 1000, channel);
        return result == 0 ? 0 : 1;
    }
    return e.m_MTK.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
}
