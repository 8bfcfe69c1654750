/*
 * Binds the two vendor libraries at run time. Each wrapper looks its export up by name on every
 * call and turns a library that is not loaded, or a missing symbol, into null or false. The
 * instance record ties the two classes together: Ifl_Swd_Library allocates, fills and frees it,
 * and Wtptp_Library downloads from it, so it must outlive the download started with it.
 */
#include "engines/asr/wtptp_library.h"

#include <cstring>

namespace {

// Indexed by the state number, so the order is fixed. The empty entries at 7 and 15 keep later
// names in place: 8 gives "Passed Successfully".
const char* const kState_Names[18] = {"Idle",
                                      "Image Initialization",
                                      "BootRom Initialization ",
                                      "BootLoader Preparation",
                                      "Connection Establishing",
                                      "Downloading Data",
                                      "Abort Process",
                                      "",
                                      "Passed Successfully",
                                      "USB Remove",
                                      "Downloading:Debug Log",
                                      "Burning Flash",
                                      "Uploading Data",
                                      "Waiting for UE Upload data",
                                      "Erasing All Flash",
                                      "",
                                      "Fuse Info",
                                      "Fuse Info Error"};

}  // namespace

// A number outside 0 to 17, such as -1 or 18, gives an empty string and not null, so the result
// can go straight into a text.
const char* ASR_State_Name(int state) {
    return state >= 0 && state < 18 ? kState_Names[state] : "";
}

// A byte copy is enough because the record holds only integers and arrays, no pointers.
void Copy_ASR_Status_Rec(const ASR_STATUS_REC& source, ASR_STATUS_REC& target) {
    std::memcpy(&target, &source, sizeof(ASR_STATUS_REC));
}

// A library already loaded is kept, and dir is then ignored.
bool Ifl_Swd_Library::Load(const std::filesystem::path& dir) {
    return m_Lib.Loaded() || m_Lib.Load("IFL_SWD.dll", dir);
}

ASR_INSTANCE_PARAMS* Ifl_Swd_Library::Malloc_Instance_Params() {
    auto* f =
        m_Lib.Loaded() ? m_Lib.Function<ASR_INSTANCE_PARAMS*()>("MallocInstanceParams") : nullptr;
    return f != nullptr ? f() : nullptr;
}

// The record goes back to the library that allocated it, so this must run before Unload;
// afterwards it does nothing.
void Ifl_Swd_Library::Free_Instance_Params(ASR_INSTANCE_PARAMS* params) {
    auto* f =
        m_Lib.Loaded() ? m_Lib.Function<void(ASR_INSTANCE_PARAMS*)>("FreeInstanceParams") : nullptr;
    if (f != nullptr && params != nullptr) {
        f(params);
    }
}

// Set_Erase_Flash_Status returns false both for a missing export and for a refused call; this
// tells the two apart.
bool Ifl_Swd_Library::Has_Set_Erase_Flash_Status() {
    return m_Lib.Loaded() && m_Lib.Symbol("SetEraseFlashStatus") != nullptr;
}

bool Ifl_Swd_Library::Set_Erase_Flash_Status(ASR_INSTANCE_PARAMS* params, int option) {
    auto* f = m_Lib.Loaded()
                  ? m_Lib.Function<bool(ASR_INSTANCE_PARAMS*, int)>("SetEraseFlashStatus")
                  : nullptr;
    return f != nullptr && f(params, option);
}

bool Ifl_Swd_Library::Read_BLF(ASR_INSTANCE_PARAMS* params, const std::u16string& blf_path) {
    auto* f = m_Lib.Loaded() ? m_Lib.Function<int(ASR_INSTANCE_PARAMS*, const char16_t*)>("ReadBLF")
                             : nullptr;
    return f != nullptr && f(params, blf_path.c_str()) != 0;
}

bool Wtptp_Library::Load(const std::filesystem::path& dir) {
    return m_Lib.Loaded() || m_Lib.Load("WtptpDownLoad.dll", dir);
}

bool Wtptp_Library::Has_Initialize_BL() {
    return m_Lib.Loaded() && m_Lib.Symbol("InitializeBL") != nullptr;
}

bool Wtptp_Library::Initialize_BL(ASR_INSTANCE_PARAMS* params) {
    auto* f = m_Lib.Loaded() ? m_Lib.Function<int(ASR_INSTANCE_PARAMS*)>("InitializeBL") : nullptr;
    return f != nullptr && f(params) != 0;
}

bool Wtptp_Library::Terminate_BL() {
    auto* f = m_Lib.Loaded() ? m_Lib.Function<int()>("TerminateBL") : nullptr;
    return f != nullptr && f() != 0;
}
