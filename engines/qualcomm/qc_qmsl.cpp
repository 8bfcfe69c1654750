// Loading the QMSL library and its path conversions.
#include "engines/qualcomm/qc_qmsl.h"

#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/text.h"

namespace {

// Binds the vendor DLL's exports to typed pointers on first demand and turns file paths into the
// byte strings that the NV file calls take. Get holds this lock while it tests, loads and
// publishes the one instance, so two threads cannot both load it. Load must resolve the full set
// of names before Get publishes the object, which is why the wrappers call through their pointers
// without a check. The lock covers loading only: calls made later through the returned pointer are
// not serialised by it.
std::mutex g_Qmsl_Lock;

// The ANSI form of a path in the zeroed 512-byte buffer the library reads; a longer path is
// refused rather than cut into another file's name.
bool Ansi_Path(const std::filesystem::path& path, char (&buffer)[512]) {
    std::memset(buffer, 0, sizeof(buffer));
    const std::string ansi = plat::Utf8_To_Ansi(path.string());
    // The size is tested after conversion, in bytes. 511 bytes still fit and 512 do not, because
    // the last zero from the memset has to stay as the terminator.
    if (ansi.size() >= sizeof(buffer)) {
        return false;
    }
    std::memcpy(buffer, ansi.data(), ansi.size());
    return true;
}

}  // namespace

Qc_Qmsl* Qc_Qmsl::Get(std::string* error) {
    // Loaded once and kept for the life of the process, as an imported library would be.
    static std::unique_ptr<Qc_Qmsl> g_Library;
    std::lock_guard<std::mutex> guard(g_Qmsl_Lock);
    if (g_Library) {
        return g_Library.get();
    }
    // Held in a local owner until it is complete: a failed load destroys it and leaves g_Library
    // empty, so the next call tries again. The constructor is private, hence new and not
    // std::make_unique.
    std::unique_ptr<Qc_Qmsl> library(new Qc_Qmsl());
    if (!library->Load(error)) {
        return nullptr;
    }
    g_Library = std::move(library);
    return g_Library.get();
}

bool Qc_Qmsl::Load(std::string* error) {
    if (!m_Library.Load(kLibrary_Name)) {
        *error = m_Library.Error();
        return false;
    }
    bool all = true;
    // One lambda serves pointers of different function types: Fn is the slot's type without its
    // reference and pointer. The first missing name sets *error; the later lookups still run but
    // leave that text alone.
    auto take = [&](auto*& slot, const char* name) {
        using Fn = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
        slot = m_Library.Function<Fn>(name);
        if (slot == nullptr && all) {
            all = false;
            *error = m_Library.Error();
        }
    };
    take(m_SetLibraryMode, "QLIB_SetLibraryMode");
    take(m_SetTargetType, "QLIB_SetTargetType");
    take(m_ConnectServer, "QLIB_ConnectServer");
    take(m_FlushRxBuffer, "QLIB_FlushRxBuffer");
    take(m_IsPhoneConnected, "QLIB_IsPhoneConnected");
    take(m_SetLogFlags, "QLIB_SetLogFlags");
    take(m_FTM_GET_COMMAND_CODE, "QLIB_FTM_GET_COMMAND_CODE");
    take(m_FTM_SET_COMMAND_CODE, "QLIB_FTM_SET_COMMAND_CODE");
    take(m_DIAG_CONTROL_F, "QLIB_DIAG_CONTROL_F");
    take(m_IsFTM_Mode, "QLIB_IsFTM_Mode");
    take(m_GetPhoneOperatingMode, "QLIB_GetPhoneOperatingMode");
    take(m_NV_ClearNVValues, "QLIB_NV_ClearNVValues");
    take(m_NV_LoadNVDefinitionFile, "QLIB_NV_LoadNVDefinitionFile");
    take(m_NV_LoadNVsFromMobile, "QLIB_NV_LoadNVsFromMobile");
    take(m_NV_WriteNVsToQCN, "QLIB_NV_WriteNVsToQCN");
    take(m_NV_LoadNVsFromQCN, "QLIB_NV_LoadNVsFromQCN");
    take(m_NV_WriteNVsToMobile, "QLIB_NV_WriteNVsToMobile");
    take(m_DisconnectServer, "QLIB_DisconnectServer");
    take(m_DisconnectAllServers, "QLIB_DisconnectAllServers");
    return all;
}

uint8_t Qc_Qmsl::Nv_Load_Definition_File(QMSL_HANDLE h, const std::filesystem::path& path,
                                         uint32_t* items, uint32_t* result_code) {
    char buffer[512];
    // A path that does not fit returns 0, the library's own failure value, without calling it.
    // *items and *result_code then keep what the caller put there, so they mean nothing unless the
    // call was made.
    if (!Ansi_Path(path, buffer)) {
        return 0;
    }
    return m_NV_LoadNVDefinitionFile(h, buffer, items, result_code);
}

uint8_t Qc_Qmsl::Nv_Write_To_Qcn(QMSL_HANDLE h, const std::filesystem::path& path,
                                 uint32_t* result_code) {
    char buffer[512];
    if (!Ansi_Path(path, buffer)) {
        return 0;
    }
    return m_NV_WriteNVsToQCN(h, buffer, result_code);
}

uint8_t Qc_Qmsl::Nv_Load_From_Qcn(QMSL_HANDLE h, const std::filesystem::path& path, uint32_t* items,
                                  uint32_t* result_code) {
    char buffer[512];
    if (!Ansi_Path(path, buffer)) {
        return 0;
    }
    return m_NV_LoadNVsFromQCN(h, buffer, items, result_code);
}
