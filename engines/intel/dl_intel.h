// The engine of modules on Intel chipsets: five .fls images sorted by kind, the module's USB
// channel found by watching the channel names the system gives its devices (or taken from the
// channel number), and a run of the channel's own copy of DownloadTool judged by its output.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "common/dl_obj_head.h"

struct FLS_FILE_SLOT {
    std::string m_csName;  // upper-cased file name without ".FLS"
    std::filesystem::path m_csPath;
    bool m_bPresent = false;
};

// Slots of the five image kinds.
enum { FLS_PSI = 0, FLS_SLB = 1, FLS_FW = 2, FLS_MOD = 3, FLS_MSY = 4, FLS_KINDS = 5 };

constexpr int INTEL_ERR_NO_USB_DEV = 0x03001001;
constexpr int INTEL_ERR_START = 0x03001002;
constexpr int INTEL_ERR_DOWNLOAD = 0x03001003;
constexpr int INTEL_ERR_TIMEOUT = 0x03001004;
constexpr int INTEL_ERR_RESET_CH = 0x03001005;

constexpr int INTEL_USB_INSTANCE_MAX = 64;

class CDL_Intel : public DL_OBJ_HEAD {
  public:
    CDL_Intel();

    std::string m_csUsb_Hw_Id;
    std::array<FLS_FILE_SLOT, FLS_KINDS> m_Fls;
    int m_iErase_Mode = 0;
    bool m_bLog_To_File = false;
    std::array<std::string, INTEL_USB_INSTANCE_MAX> m_csUsb_Instance;
    int m_iUsb_Instance_Count = 0;
    int m_iDL_Type = 0;
    std::filesystem::path m_csTool_Dir;

    bool LOAD_FW_FILE(const std::filesystem::path& chosen);
    int DO_FW_DOWNLOAD();
    bool Get_Fls_File_Index(const std::string& name, int* kind);
    bool Scan_Active_Usb_Ch(int* channel, std::string* instance);
    bool DL_FLS_FILE_IN_EXE();

    // The channel numbers in the names ("USB3") of the devices' channels, one per instance.
    static bool Get_Usb_Dev_Ch(const std::string& hardware_id, const std::string* instances,
                               int count, int* channels);
    // The device's channel name back to "USB0".
    static bool Reset_Usb_Dev_Ch(const std::string& hardware_id, const std::string& instance);
    // The registry key of one device's parameters.
    static std::string Usb_Dev_Param_Key(const std::string& hardware_id,
                                         const std::string& instance);

    // The channel's copy of the tool.
    std::filesystem::path Tool_Exe() const;

  private:
    std::string m_csScan_Instance;  // the instance the last scan found
};
