// The MediaTek NB-IoT engine of one channel: all download work is done by the NB-IoT library;
// the engine configures the library object of its channel, starts one download, waits for the
// outcome and fetches the library's error.
#pragma once

#include <string>

#include "common/dl_obj_head.h"
#include "engines/kvr/kvr_api.h"

class CDL_KVR : public DL_OBJ_HEAD {
  public:
    static constexpr const char* kLibrary_Name = "kvrdl_lib.dll";

    CDL_KVR();

    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
    kvr::Prog_Arg m_ProgArg;
    int m_iDL_Option = 0;
    int m_iReset_After_DL = 0;
    int m_iClear_User_Data = 0;

    // KVR_DL_INIT_FIRST; false with *error when the library or the function is missing.
    static bool Init_First(std::string* error);
    // Fills m_ProgArg and configures the library object of this channel; false (with
    // m_csError_Info) only when the library is missing.
    bool Setup_Args(const kvr::Progress_Target& progress, const std::string& da_path,
                    const std::string& cfg_path);
    int DO_FW_DOWNLOAD();

    static intptr_t On_Log_Text(const char* text, void* engine);
    static intptr_t On_Status_Text(const char* text, void* engine);

  private:
    kvr::Progress_Target m_Progress;
};

// The second record of the same head that the dialogs hold; nothing reads it.
struct CDL_KVR_Spare : DL_OBJ_HEAD {
    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
};
