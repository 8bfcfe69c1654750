// The test-station LAN library fx_link.dll, loaded from the tool folder on first use. Texts are
// UTF-8 here and UTF-16 at the library.
//
// Its C interface (this system's own, see docs/fixture.md):
//   int  FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC(int station_no, const char16_t* command);
//   int  FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC(int fixture_id);
//   void FX_LINK_GET_MO_AND_TEST_INFO(char16_t* mo, char16_t* line, char16_t* op, int capacity);
// A non-zero int is true; each text buffer holds capacity characters with the closing zero.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/vendor_library.h"

class CFx_Link {
  public:
    CFx_Link() = default;
    CFx_Link(const CFx_Link&) = delete;
    CFx_Link& operator=(const CFx_Link&) = delete;

    // Loads the library and its three functions from dir (the tool folder when empty); true at
    // once when loaded. False with Error() when the library or a function is missing.
    bool Load(const std::filesystem::path& dir = {});

    // Each loads the library when needed; false (with *error set) when it cannot be loaded or
    // the library answers false.
    bool Send_DC_Lan_Cmd_To_MC_PC(int station_no, const std::string& command,
                                  std::string* error = nullptr);
    bool Send_Reload_Fixture_Lan_Cmd_To_MC_PC(int fixture_id, std::string* error = nullptr);
    bool Get_MO_And_Test_Info(std::string* mo, std::string* line, std::string* op,
                              std::string* error = nullptr);

    std::string Error() const;

  private:
    using Dc_Fn = int(int, const char16_t*);
    using Reload_Fn = int(int);
    using Info_Fn = void(char16_t*, char16_t*, char16_t*, int);

    bool Ensure_Loaded(std::string* error);

    mutable std::mutex m_Lock;
    plat::Vendor_Library m_Lib;
    Dc_Fn* m_Dc = nullptr;
    Reload_Fn* m_Reload = nullptr;
    Info_Fn* m_Info = nullptr;
    std::string m_Error;
};

// The process-wide instance that the engines and the station use.
CFx_Link& g_Fx_Link();
