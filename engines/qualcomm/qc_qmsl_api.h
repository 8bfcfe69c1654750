// The C functions of the QMSL library (QMSL_MSVC9R.dll, QMSL_MSVC9R.so here) that the engine
// calls, as this system defines them. Every function has C linkage; a result of type
// unsigned char is non-zero for success. The library is driven only through Qc_Qmsl
// (qc_qmsl.h); this header exists so that the library and its stand-in agree on the types.
#pragma once

#include <cstdint>

extern "C" {

using QMSL_HANDLE = void*;

using QLIB_SetLibraryMode_Fn = void(unsigned char mode);
using QLIB_SetTargetType_Fn = void(unsigned char target_type);
// The module's diagnostic port by its COM number; nullptr when no connection could be made.
using QLIB_ConnectServer_Fn = QMSL_HANDLE(unsigned int com_port);
using QLIB_FlushRxBuffer_Fn = unsigned char(QMSL_HANDLE handle);
using QLIB_IsPhoneConnected_Fn = unsigned char(QMSL_HANDLE handle);
using QLIB_SetLogFlags_Fn = void(QMSL_HANDLE handle, uint32_t flags);
using QLIB_FTM_GET_COMMAND_CODE_Fn = unsigned char(QMSL_HANDLE handle, uint32_t* command_code);
using QLIB_FTM_SET_COMMAND_CODE_Fn = unsigned char(QMSL_HANDLE handle, uint16_t command_code);
// mode 3 enters factory test mode, 4 returns to normal (online) mode.
using QLIB_DIAG_CONTROL_F_Fn = unsigned char(QMSL_HANDLE handle, int mode);
using QLIB_IsFTM_Mode_Fn = unsigned char(QMSL_HANDLE handle, unsigned char* is_ftm);
// 5 is the normal (online) mode.
using QLIB_GetPhoneOperatingMode_Fn = unsigned char(QMSL_HANDLE handle, uint32_t* mode);
using QLIB_NV_ClearNVValues_Fn = unsigned char(QMSL_HANDLE handle);
using QLIB_NV_LoadNVDefinitionFile_Fn = unsigned char(QMSL_HANDLE handle, const char* path,
                                                      uint32_t* items, uint32_t* result_code);
using QLIB_NV_LoadNVsFromMobile_Fn = unsigned char(QMSL_HANDLE handle, uint32_t* items,
                                                   uint32_t* result_code);
using QLIB_NV_WriteNVsToQCN_Fn = unsigned char(QMSL_HANDLE handle, const char* path,
                                               uint32_t* result_code);
using QLIB_NV_LoadNVsFromQCN_Fn = unsigned char(QMSL_HANDLE handle, const char* path,
                                                uint32_t* items, uint32_t* result_code);
using QLIB_NV_WriteNVsToMobile_Fn = unsigned char(QMSL_HANDLE handle, uint32_t* result_code);
using QLIB_DisconnectServer_Fn = void(QMSL_HANDLE handle);
using QLIB_DisconnectAllServers_Fn = void();
}
