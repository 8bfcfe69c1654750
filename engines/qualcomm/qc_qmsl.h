// The engine's typed interface to the QMSL library: the library is loaded once per process from
// the tool folder and each call goes through a named member. Paths are passed in the ANSI code
// page in a zeroed 512-byte buffer, as the library expects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "engines/qualcomm/qc_qmsl_api.h"
#include "platform/vendor_library.h"

// Forwards typed calls to functions looked up at run time in a DLL, so callers need no import
// library. The private constructor makes Get the sole source of an instance, and Get returns one
// only after Load has filled the pointers below; that is the precondition of the inline wrappers,
// which call straight through. The wrappers keep no state about connections: the handle from
// Connect_Server is held by the caller and passed back on later calls. Those taking a filesystem
// path are defined in the .cpp because they must convert it first.
class Qc_Qmsl {
  public:
    static constexpr const char* kLibrary_Name = "QMSL_MSVC9R.dll";

    // The loaded library, or nullptr with *error naming what is missing.
    static Qc_Qmsl* Get(std::string* error);

    void Set_Library_Mode(unsigned char mode) { m_SetLibraryMode(mode); }
    void Set_Target_Type(unsigned char type) { m_SetTargetType(type); }
    // The result may be nullptr, so test it before passing it on as a handle. A negative port is
    // not rejected here: -1 would reach the library as 4294967295.
    QMSL_HANDLE Connect_Server(int com_port) {
        return m_ConnectServer(static_cast<unsigned int>(com_port));
    }
    uint8_t Flush_Rx_Buffer(QMSL_HANDLE h) { return m_FlushRxBuffer(h); }
    uint8_t Is_Phone_Connected(QMSL_HANDLE h) { return m_IsPhoneConnected(h); }
    void Set_Log_Flags(QMSL_HANDLE h, uint32_t flags) { m_SetLogFlags(h, flags); }
    uint8_t Ftm_Get_Command_Code(QMSL_HANDLE h, uint32_t* code) {
        return m_FTM_GET_COMMAND_CODE(h, code);
    }
    // The code is 16 bits wide here but 32 bits in Ftm_Get_Command_Code, so a value read there has
    // to be narrowed before it can be set again.
    uint8_t Ftm_Set_Command_Code(QMSL_HANDLE h, uint16_t code) {
        return m_FTM_SET_COMMAND_CODE(h, code);
    }
    // The mode numbers differ from those of Get_Phone_Operating_Mode: 4 is requested here to go
    // online, while 5 is what that call reports once online.
    uint8_t Diag_Control_F(QMSL_HANDLE h, int mode) { return m_DIAG_CONTROL_F(h, mode); }
    // The return value only tells whether the query worked; the answer itself is in *is_ftm.
    uint8_t Is_Ftm_Mode(QMSL_HANDLE h, uint8_t* is_ftm) { return m_IsFTM_Mode(h, is_ftm); }
    uint8_t Get_Phone_Operating_Mode(QMSL_HANDLE h, uint32_t* mode) {
        return m_GetPhoneOperatingMode(h, mode);
    }
    uint8_t Nv_Clear_Values(QMSL_HANDLE h) { return m_NV_ClearNVValues(h); }
    uint8_t Nv_Load_Definition_File(QMSL_HANDLE h, const std::filesystem::path& path,
                                    uint32_t* items, uint32_t* result_code);
    uint8_t Nv_Load_From_Mobile(QMSL_HANDLE h, uint32_t* items, uint32_t* result_code) {
        return m_NV_LoadNVsFromMobile(h, items, result_code);
    }
    uint8_t Nv_Write_To_Qcn(QMSL_HANDLE h, const std::filesystem::path& path,
                            uint32_t* result_code);
    uint8_t Nv_Load_From_Qcn(QMSL_HANDLE h, const std::filesystem::path& path, uint32_t* items,
                             uint32_t* result_code);
    uint8_t Nv_Write_To_Mobile(QMSL_HANDLE h, uint32_t* result_code) {
        return m_NV_WriteNVsToMobile(h, result_code);
    }
    void Disconnect_Server(QMSL_HANDLE h) { m_DisconnectServer(h); }
    void Disconnect_All_Servers() { m_DisconnectAllServers(); }

  private:
    Qc_Qmsl() = default;
    // Returns false when the DLL or one of its functions is missing, and *error must then point to
    // a string, as it is written without a null check.
    bool Load(std::string* error);

    // The pointers below lead into this library's code, so it has to stay loaded for as long as
    // they may be called.
    plat::Vendor_Library m_Library;
    QLIB_SetLibraryMode_Fn* m_SetLibraryMode = nullptr;
    QLIB_SetTargetType_Fn* m_SetTargetType = nullptr;
    QLIB_ConnectServer_Fn* m_ConnectServer = nullptr;
    QLIB_FlushRxBuffer_Fn* m_FlushRxBuffer = nullptr;
    QLIB_IsPhoneConnected_Fn* m_IsPhoneConnected = nullptr;
    QLIB_SetLogFlags_Fn* m_SetLogFlags = nullptr;
    QLIB_FTM_GET_COMMAND_CODE_Fn* m_FTM_GET_COMMAND_CODE = nullptr;
    QLIB_FTM_SET_COMMAND_CODE_Fn* m_FTM_SET_COMMAND_CODE = nullptr;
    QLIB_DIAG_CONTROL_F_Fn* m_DIAG_CONTROL_F = nullptr;
    QLIB_IsFTM_Mode_Fn* m_IsFTM_Mode = nullptr;
    QLIB_GetPhoneOperatingMode_Fn* m_GetPhoneOperatingMode = nullptr;
    QLIB_NV_ClearNVValues_Fn* m_NV_ClearNVValues = nullptr;
    QLIB_NV_LoadNVDefinitionFile_Fn* m_NV_LoadNVDefinitionFile = nullptr;
    QLIB_NV_LoadNVsFromMobile_Fn* m_NV_LoadNVsFromMobile = nullptr;
    QLIB_NV_WriteNVsToQCN_Fn* m_NV_WriteNVsToQCN = nullptr;
    QLIB_NV_LoadNVsFromQCN_Fn* m_NV_LoadNVsFromQCN = nullptr;
    QLIB_NV_WriteNVsToMobile_Fn* m_NV_WriteNVsToMobile = nullptr;
    QLIB_DisconnectServer_Fn* m_DisconnectServer = nullptr;
    QLIB_DisconnectAllServers_Fn* m_DisconnectAllServers = nullptr;
};
