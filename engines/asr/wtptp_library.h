// The BLF download libraries: IFL_SWD ("IFL_SWD.dll", here IFL_SWD.so) keeps the instance record
// and reads the BLF file into it; WtptpDownLoad ("WtptpDownLoad.dll", WtptpDownLoad.so) downloads
// from that record on its own threads and reports each step with a status record through the
// callback named in the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/vendor_library.h"

// One status report of the download library (2,936 bytes, little-endian, texts UTF-16).
struct ASR_STATUS_REC {
    int32_t iReserved_0;
    int32_t iSub_Kind;  // in state 4 the value 2 marks the notice to show
    int32_t iValue;     // percent in the progress states, the error code in the error states
    char16_t wszMessage[1024];
    char16_t wszDevice[260];  // the device's USB location text
    uint8_t Reserved_1[72];
    uint8_t Reserved_2[264];
    int32_t iState;  // 0 to 17
    int32_t iReserved[4];
};
static_assert(sizeof(ASR_STATUS_REC) == 2936, "the library's status record");

// The callback: the user pointer of the record, the library's id and the record (valid during the
// call only).
using Wtptp_Status_Callback = void (*)(void* user, int id, const ASR_STATUS_REC* record);

// The head of the instance record: the two fields the program writes before each download; the
// library's own fields follow them.
struct ASR_INSTANCE_PARAMS {
    Wtptp_Status_Callback pfnStatus;
    void* pUser;
};

// The names of the states, as the program shows them (7 and 15 have none).
const char* ASR_State_Name(int state);

void Copy_ASR_Status_Rec(const ASR_STATUS_REC& source, ASR_STATUS_REC& target);

class Ifl_Swd_Library {
  public:
    bool Load(const std::filesystem::path& dir = {});
    bool Loaded() const { return m_Lib.Loaded(); }
    void Unload() { m_Lib.Unload(); }
    const std::string& Error() const { return m_Lib.Error(); }

    ASR_INSTANCE_PARAMS* Malloc_Instance_Params();
    void Free_Instance_Params(ASR_INSTANCE_PARAMS* params);
    // Nothing when the library lacks the function (the caller reports it).
    bool Has_Set_Erase_Flash_Status();
    bool Set_Erase_Flash_Status(ASR_INSTANCE_PARAMS* params, int option);
    bool Read_BLF(ASR_INSTANCE_PARAMS* params, const std::u16string& blf_path);

  private:
    plat::Vendor_Library m_Lib;
};

class Wtptp_Library {
  public:
    bool Load(const std::filesystem::path& dir = {});
    bool Loaded() const { return m_Lib.Loaded(); }
    void Unload() { m_Lib.Unload(); }
    const std::string& Error() const { return m_Lib.Error(); }

    bool Has_Initialize_BL();
    bool Initialize_BL(ASR_INSTANCE_PARAMS* params);
    bool Terminate_BL();

  private:
    plat::Vendor_Library m_Lib;
};
