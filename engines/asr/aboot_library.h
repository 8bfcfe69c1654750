// The aboot engine library ("aboot.dll", here aboot.so in the tool folder): started once, given
// a callback that it calls from its own thread with narrow JSON event texts, and driven by narrow
// JSON texts. The functions are looked up by name; the vendor library's ordinals are in the
// comments.
#pragma once

#include <filesystem>
#include <string>

#include "platform/vendor_library.h"

// The event callback: one event text (narrow, the ANSI code page) and the context pointer given
// at registration.
using Aboot_Event_Callback = void (*)(const char* event_text, void* context);

class Aboot_Library {
  public:
    // Loads aboot.so from dir (the tool folder when empty) and looks up every function.
    bool Load(const std::filesystem::path& dir = {});
    bool Loaded() const { return m_Loaded; }
    const std::string& Error() const { return m_Error; }
    void Unload();

    void Engine_Init();                                        // ordinal 8
    void Register_Cb(Aboot_Event_Callback cb, void* context);  // ordinal 9
    void Download_Init(const std::string& init_text);          // ordinal 4
    void Download_Start(const std::string& config_text);       // ordinal 5
    void Enable_Device(const std::string& enable_text);        // ordinal 2
    void Download_Stop();                                      // ordinal 6
    void Engine_Deinit();                                      // ordinal 10
    void Engine_Release();                                     // ordinal 7

  private:
    plat::Vendor_Library m_Lib;
    bool m_Loaded = false;
    std::string m_Error;
    void (*m_Engine_Init)() = nullptr;
    void (*m_Register_Cb)(Aboot_Event_Callback, void*) = nullptr;
    void (*m_Download_Init)(const char*) = nullptr;
    void (*m_Download_Start)(const char*) = nullptr;
    void (*m_Enable_Device)(const char*) = nullptr;
    void (*m_Download_Stop)() = nullptr;
    void (*m_Engine_Deinit)() = nullptr;
    void (*m_Engine_Release)() = nullptr;
};
