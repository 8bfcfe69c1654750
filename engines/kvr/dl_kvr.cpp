/*
 * Runs firmware downloads through functions looked up by name in a library loaded at run time.
 * Library loads it and binds them for the whole process, and m_iClass_Idx tells the library which
 * channel a call is for. DO_FW_DOWNLOAD sets the COM port but not the callbacks, progress target
 * or file paths, so Setup_Args has to run first with the same index.
 */
#include "engines/kvr/dl_kvr.h"

#include <mutex>
#include <vector>

#include "common/channel_messages.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace {

struct Kvr_Library {
    plat::Vendor_Library library;
    kvr::Init_First_Fn* init_first = nullptr;
    kvr::Load_Arg_Fn* load_arg = nullptr;
    kvr::Load_Progress_Fn* load_progress = nullptr;
    kvr::Load_Path_Fn* load_da = nullptr;
    kvr::Load_Path_Fn* load_cfg = nullptr;
    kvr::Load_Com_Config_Fn* load_com = nullptr;
    kvr::Download_Fn* download = nullptr;
    kvr::Get_Error_All_Fn* get_error = nullptr;
};

// F comes from the type of the field passed in out, so nothing checks the signature against the
// function found; name and field must belong together.
template <class F>
bool Bind(Kvr_Library& lib, const char* name, F** out, std::string* error) {
    *out = lib.library.Function<F>(name);
    if (*out == nullptr) {
        *error = plat::Format("FAIL, %s has no %s!", CDL_KVR::kLibrary_Name, name);
        return false;
    }
    return true;
}

// Loaded once per process and kept; a failed load is tried again on the next call.
Kvr_Library* Library(std::string* error) {
    static std::mutex lock;
    // Not deleted, so the pointer handed out stays usable until the process ends.
    static Kvr_Library* lib = new Kvr_Library();
    static bool ready = false;
    std::lock_guard<std::mutex> guard(lock);
    if (ready) {
        return lib;
    }
    if (!lib->library.Loaded() && !lib->library.Load(CDL_KVR::kLibrary_Name)) {
        *error = plat::Format("FAIL, Load %s failed! %s", CDL_KVR::kLibrary_Name,
                              lib->library.Error().c_str());
        return nullptr;
    }
    // The chain stops at the first missing function, so error names that one.
    ready = Bind(*lib, "KVR_DL_INIT_FIRST", &lib->init_first, error) &&
            Bind(*lib, "KVR_DL_LOAD_ARG_QTI", &lib->load_arg, error) &&
            Bind(*lib, "KVR_DL_LOAD_CTR_PROGRESS", &lib->load_progress, error) &&
            Bind(*lib, "KVR_DL_LOAD_DA_FILE_PATH", &lib->load_da, error) &&
            Bind(*lib, "KVR_DL_LOAD_CFG_FILE_PATH", &lib->load_cfg, error) &&
            Bind(*lib, "KVR_DL_LOAD_COM_CONFIG", &lib->load_com, error) &&
            Bind(*lib, "KVR_DL_DO_KVR_FW_DOWNLOAD", &lib->download, error) &&
            Bind(*lib, "KVR_DL_GET_ERROR_ALL", &lib->get_error, error);
    if (!ready) {
        // Unloading lets the next call load and bind from the beginning.
        lib->library.Unload();
        return nullptr;
    }
    return lib;
}

}  // namespace

CDL_KVR::CDL_KVR() {
    m_iStop_Flag = 0;
}

bool CDL_KVR::Init_First(std::string* error) {
    Kvr_Library* lib = Library(error);
    if (lib == nullptr) {
        return false;
    }
    lib->init_first();
    return true;
}

// engine is the pointer that Setup_Args put in m_ProgArg.user, which is how a plain callback gets
// back to its channel. A null text is sent as an empty one.
intptr_t CDL_KVR::On_Log_Text(const char* text, void* engine) {
    auto* self = static_cast<CDL_KVR*>(engine);
    return Send_Head_Msg(*self, WM_DL_STATUS_TEXT, plat::Text_Param(text == nullptr ? "" : text));
}

intptr_t CDL_KVR::On_Status_Text(const char* text, void* engine) {
    auto* self = static_cast<CDL_KVR*>(engine);
    return Send_Head_Msg(*self, WM_DL_LOG_LINE, plat::Text_Param(text == nullptr ? "" : text));
}

bool CDL_KVR::Setup_Args(const kvr::Progress_Target& progress, const std::string& da_path,
                         const std::string& cfg_path) {
    Kvr_Library* lib = Library(&m_csError_Info);
    if (lib == nullptr) {
        return false;
    }
    // The library is given addresses of members, not of the caller's object or a local, so they
    // last as long as this engine does.
    m_ProgArg = {};
    m_ProgArg.user = this;
    m_ProgArg.on_log = &CDL_KVR::On_Log_Text;
    m_ProgArg.on_status = &CDL_KVR::On_Status_Text;
    m_Progress = progress;
    // The object set up here is the one the run uses: the channel's own.
    lib->load_arg(m_iClass_Idx, &m_ProgArg);
    lib->load_progress(m_iClass_Idx, &m_Progress);
    lib->load_da(m_iClass_Idx, da_path.c_str());
    lib->load_cfg(m_iClass_Idx, cfg_path.c_str());
    return true;
}

int CDL_KVR::DO_FW_DOWNLOAD() {
    m_bDL_Busy = true;
    m_csError_Info.clear();
    std::string error;
    Kvr_Library* lib = Library(&error);
    if (lib == nullptr) {
        m_csError_Info = error;
        m_iError_Code = 1;
        m_bDL_Busy = false;
        return 1;
    }
    lib->load_com(m_iClass_Idx, m_iCom_Port, m_iBaud_Rate);
    // The two settings count as on when they are exactly 1; a 2 would be passed as false.
    const bool ok = lib->download(m_iClass_Idx, m_iDL_Option, m_iReset_After_DL == 1, false,
                                  m_iClear_User_Data == 1);
    plat::Sleep_Ms(2000);
    if (!ok) {
        std::vector<char> text(kvr::kError_Text_Size, '\0');
        lib->get_error(m_iClass_Idx, 0, &m_iError_Code, text.data(), static_cast<int>(text.size()));
        // Ends the text inside the buffer even if the library filled it to the last byte.
        text.back() = '\0';
        m_csError_Info = text.data();
    }
    // Sent after a failed download too, so the return value tells the outcome, not this position.
    Send_Head_Msg(*this, WM_DL_PROGRESS_POS, 100);
    m_bDL_Busy = false;
    return ok ? 0 : 1;
}
