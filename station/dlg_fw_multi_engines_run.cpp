// The station's run of the engines that prepare a package by themselves per channel: the
// FlashToolCLI flasher, the NB-IoT updater and burner and the Intel DownloadTool (each channel
// with its own copy of the tool), and the LOD engine. Each channel's engine loads the package at
// Load FW Files, with the settings the single-port page gives it, and runs on the channel's
// thread.
#include <string>

#include "common/globals.h"
#include "common/platform_recogniser.h"
#include "common/serial_port_list.h"
#include "engines/rda/lod_package.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"

bool CDlg_FW_Multi::Is_Tool_Engine_Platform(int code) {
    return code == PLATFORM_CODE_EFLASH || code == PLATFORM_CODE_HISI ||
           code == PLATFORM_CODE_INTEL || code == PLATFORM_CODE_RDA;
}

bool CDlg_FW_Multi::Prepare_Tool_Engines(int code, const std::filesystem::path& fw_path,
                                         const std::filesystem::path& tool_dir,
                                         std::string* error) {
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Channel_Engines& e = m_Engines[n - 1];
        bool ok = false;
        switch (code) {
            case PLATFORM_CODE_EFLASH:
                e.m_EFlash.m_csTool_Dir = tool_dir;
                ok = e.m_EFlash.LOAD_FW_FILE(fw_path);
                // Each channel's flasher reads the configuration beside it.
                e.m_EFlash.m_csConfig_Ini =
                    tool_dir / "EFlashTool" / std::to_string(n) / "config.ini";
                *error = e.m_EFlash.m_csError_Info;
                break;
            case PLATFORM_CODE_HISI:
                e.m_HiSi.m_csTool_Dir = tool_dir;
                e.m_HiSi.m_iSub_Type = Station_Platform_Sub_Type;
                ok = e.m_HiSi.Load_FW_By_Platform(fw_path);
                *error = e.m_HiSi.m_csError_Info;
                break;
            case PLATFORM_CODE_INTEL:
                ok = e.m_Intel.LOAD_FW_FILE(fw_path);
                e.m_Intel.m_iDL_Type =
                    plat::Get_Profile_Int(m_csParams_Main_Ini, "INTEL", "DL_TYPE", 0);
                e.m_Intel.m_csTool_Dir = tool_dir;
                *error = e.m_Intel.m_csError_Info;
                break;
            case PLATFORM_CODE_RDA: {
                Lod_Package_Hooks hooks;
                if (n == 1) {
                    hooks.log = [this](const std::string& text) { Log_View_Line(text); };
                }
                ok = Prepare_Lod_Package(e.m_RDA, fw_path, tool_dir, m_csParams_Main_Ini, hooks,
                                         error);
                break;
            }
            default:
                return false;
        }
        if (!ok) {
            return false;
        }
    }
    if (code == PLATFORM_CODE_INTEL) {
        // The scan of a run sees the module's channel name change from "USB0".
        const std::string& hw_id = m_Engines[0].m_Intel.m_csUsb_Hw_Id;
        std::string instances[COM_PORT_LIST_SIZE];
        int count = 0;
        if (!Get_Reg_Usb_Dev_List(hw_id, instances, &count)) {
            *error = plat::Format("FAIL, Scan_Usb_Dev, Get usb(%s) dev fail!", hw_id.c_str());
            return false;
        }
        for (int i = 0; i < count; ++i) {
            CDL_Intel::Reset_Usb_Dev_Ch(hw_id, instances[i]);
        }
    }
    return true;
}

int CDlg_FW_Multi::Tool_Engine_Channel_Work(int channel) {
    Channel_Engines& e = m_Engines[channel - 1];
    switch (Station_Platform_Code) {
        case PLATFORM_CODE_EFLASH:
            return e.m_EFlash.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
        case PLATFORM_CODE_HISI:
            // The AT side of the engine speaks on the channel's port as Start set it.
            e.m_HiSi.m_comSync.m_iCom_Port = e.m_HiSi.m_iCom_Port;
            e.m_HiSi.m_comSync.m_iBaud_Rate = 9600;
            return e.m_HiSi.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
        case PLATFORM_CODE_INTEL:
            return e.m_Intel.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
        case PLATFORM_CODE_RDA:
            return e.m_RDA.DO_FW_DOWNLOAD() == 0 ? 0 : 1;
        default:
            return 1;
    }
}
