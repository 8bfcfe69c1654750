// The engine of modules flashed by the command-line flasher FlashToolCLI: a bootloader image and
// a system image beside the chosen file, the flasher's config.ini, and three runs of the
// channel's own copy of the flasher (probe, burn, erase of the NV area) judged by its phrases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/dl_obj_head.h"

struct EFLASH_FILE_SET {
    std::filesystem::path m_csAgent_Boot;  // recorded only
    std::filesystem::path m_csBootloader;
    std::filesystem::path m_csSystem;
    std::filesystem::path m_csFlex_File;  // no step fills it; written empty
    bool m_bFound = false;
};

// Error codes of the runs.
constexpr int EFLASH_ERR_PROBE_FAIL = 0x03002063;
constexpr int EFLASH_ERR_PROBE_TIMEOUT = 0x03002064;
constexpr int EFLASH_ERR_BURN_ERROR_INFO = 0x03002067;
constexpr int EFLASH_ERR_BURN_FAIL = 0x03002068;
constexpr int EFLASH_ERR_BURN_TIMEOUT = 0x03002069;

class CDL_EFlash : public DL_OBJ_HEAD {
  public:
    int m_iCom_Port = 0;
    std::filesystem::path m_csTool_Dir;
    int m_iAgent_Baud = 0;
    EFLASH_FILE_SET m_Files;
    std::filesystem::path m_csConfig_Ini;
    std::string m_csBL_Name;
    std::string m_csSys_Name;

    bool LOAD_FW_FILE(const std::filesystem::path& chosen);
    int DO_FW_DOWNLOAD();
    bool Write_Config_Ini();
    bool DL_Probe(const std::string& exe_name);
    bool DL_BOOTLOADER_SYSTEM(const std::string& exe_name);
    bool DL_EraseNV(const std::string& exe_name);

    // The channel's copy of the flasher.
    std::filesystem::path Tool_Exe(const std::string& exe_name) const;

  private:
    struct Step;
    bool Run_Step(const Step& step, const std::string& exe_name);
};
