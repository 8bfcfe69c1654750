/*
 * Binds the engine's functions by name and forwards calls to them. Load either finds every
 * function or leaves the object unloaded with the reason in m_Error. Each forwarding method tests
 * m_Loaded, so a call before Load or after Unload silently does nothing.
 */
#include "engines/asr/aboot_library.h"

bool Aboot_Library::Load(const std::filesystem::path& dir) {
    // A repeated call keeps the library already loaded and ignores dir; Unload has to come first
    // to load from another folder.
    if (m_Loaded) {
        return true;
    }
    if (!m_Lib.Load("aboot.dll", dir)) {
        m_Error = m_Lib.Error();
        return false;
    }
    m_Engine_Init = m_Lib.Function<void()>("aboot_engine_init");
    m_Register_Cb = m_Lib.Function<void(Aboot_Event_Callback, void*)>("aboot_engine_register_cb");
    m_Download_Init = m_Lib.Function<void(const char*)>("aboot_download_init");
    m_Download_Start = m_Lib.Function<void(const char*)>("aboot_download_start");
    m_Enable_Device = m_Lib.Function<void(const char*)>("aboot_download_enable_device");
    m_Download_Stop = m_Lib.Function<void()>("aboot_download_stop");
    m_Engine_Deinit = m_Lib.Function<void()>("aboot_engine_deinit");
    m_Engine_Release = m_Lib.Function<void()>("aboot_engine_release");
    // One missing function rejects the whole library. m_Loaded is still false here, so pointers
    // that were found cannot be called after the Unload.
    if (m_Engine_Init == nullptr || m_Register_Cb == nullptr || m_Download_Init == nullptr ||
        m_Download_Start == nullptr || m_Enable_Device == nullptr || m_Download_Stop == nullptr ||
        m_Engine_Deinit == nullptr || m_Engine_Release == nullptr) {
        m_Error = m_Lib.Error();
        m_Lib.Unload();
        return false;
    }
    m_Loaded = true;
    return true;
}

// Calls none of the engine's stop, deinit or release functions, and afterwards the methods no
// longer reach them, so they have to be called beforehand.
void Aboot_Library::Unload() {
    m_Loaded = false;
    m_Lib.Unload();
}

void Aboot_Library::Engine_Init() {
    if (m_Loaded) {
        m_Engine_Init();
    }
}

void Aboot_Library::Register_Cb(Aboot_Event_Callback cb, void* context) {
    if (m_Loaded) {
        m_Register_Cb(cb, context);
    }
}

void Aboot_Library::Download_Init(const std::string& init_text) {
    if (m_Loaded) {
        m_Download_Init(init_text.c_str());
    }
}

void Aboot_Library::Download_Start(const std::string& config_text) {
    if (m_Loaded) {
        m_Download_Start(config_text.c_str());
    }
}

void Aboot_Library::Enable_Device(const std::string& enable_text) {
    if (m_Loaded) {
        m_Enable_Device(enable_text.c_str());
    }
}

void Aboot_Library::Download_Stop() {
    if (m_Loaded) {
        m_Download_Stop();
    }
}

void Aboot_Library::Engine_Deinit() {
    if (m_Loaded) {
        m_Engine_Deinit();
    }
}

void Aboot_Library::Engine_Release() {
    if (m_Loaded) {
        m_Engine_Release();
    }
}
