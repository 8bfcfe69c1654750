// The instance record of the BLF download libraries as both stand-ins keep it: the two fields the
// program writes (status callback, user pointer) first, then the libraries' own fields.
#pragma once

#include <cstdint>

namespace standin_lib {

struct Status_Record {
    int32_t iReserved_0;
    int32_t iSub_Kind;
    int32_t iValue;
    char16_t wszMessage[1024];
    char16_t wszDevice[260];
    uint8_t Reserved_1[72];
    uint8_t Reserved_2[264];
    int32_t iState;
    int32_t iReserved[4];
};
static_assert(sizeof(Status_Record) == 2936, "status record");

using Status_Callback = void (*)(void* user, int id, const Status_Record* record);

struct Instance_Params {
    Status_Callback pfnStatus;
    void* pUser;
    // The libraries' own part.
    char16_t blf_path[1024];
    int32_t erase_option;
    int32_t blf_read;
};

}  // namespace standin_lib
