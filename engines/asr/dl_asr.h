// The per-channel object of ASR modules. The download itself is done by one of two vendor
// libraries that the dialogs drive (the aboot engine for packages with a ".json" key file, the BLF
// download library for ".blf" ones); this object holds the package found beside the chosen file,
// the road chosen, and the serial steps run before the module is handed to the aboot engine.
#pragma once

#include <filesystem>
#include <string>

#include "common/com_sync.h"
#include "common/dl_obj_head.h"

// What the dialogs leave in m_iError_Code after an ASR download.
constexpr int ASR_RESULT_PASS = -1;
constexpr int ASR_ERR_ENGINE_FAILED = 0x3000001;
constexpr int ASR_ERR_ENGINE_ABORTED = 0x3000002;
constexpr int ASR_ERR_TIME_OUT = 0x3003002;

class CDL_ASR : public DL_OBJ_HEAD {
  public:
    std::filesystem::path m_csTool_Dir;
    int m_iCom_Port = 0;
    CCom_Sync m_comSync;
    std::string m_csPkg_Name;
    std::filesystem::path m_csPkg_Path;
    bool m_bPkg_Found = false;
    int m_iAboot_Mode = 0;  // 1 aboot (.json key file), 0 BLF library (.blf)

    bool LOAD_FW_FILE(const std::filesystem::path& chosen);
    bool Confirm_Dynamic_Com_Port(int port);
    bool Is_AT_Port(int port);
    bool Set_DL_Mode_By_AT(int port);
};

// True when text holds "COM<port>" not followed by another digit (COM1 is not in "COM12").
bool Has_Com_Number(const std::string& text, int port);
