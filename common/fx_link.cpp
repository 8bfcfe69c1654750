/*
 * Loads the LAN library on first use and wraps its three functions with UTF-8 text and error
 * strings. Every wrapper passes through Ensure_Loaded before using a function pointer. A failed
 * load leaves m_Dc null, so the next call tries again; after a success the same check returns at
 * once.
 */
#include "common/fx_link.h"

#include <vector>

#include "platform/text.h"

namespace {
// Counted in char16_t units, not bytes; one is kept for the terminator, leaving 255 for text.
constexpr int kInfoCapacity = 256;
}  // namespace

bool CFx_Link::Load(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // m_Dc doubles as the loaded mark, which is why it is assigned only after all three functions
    // are found.
    if (m_Dc != nullptr) {
        return true;
    }
    if (!m_Lib.Load("fx_link.dll", dir)) {
        m_Error = "FAIL, fx_link.dll not found: " + m_Lib.Error();
        return false;
    }
    // Looked up into locals first, so that a library lacking one function leaves the members
    // unchanged and can be unloaded without dangling pointers.
    auto* dc = m_Lib.Function<Dc_Fn>("FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC");
    auto* reload = m_Lib.Function<Reload_Fn>("FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC");
    auto* info = m_Lib.Function<Info_Fn>("FX_LINK_GET_MO_AND_TEST_INFO");
    if (dc == nullptr || reload == nullptr || info == nullptr) {
        m_Error = "FAIL, fx_link.dll function not found: " + m_Lib.Error();
        m_Lib.Unload();
        return false;
    }
    m_Reload = reload;
    m_Info = info;
    m_Dc = dc;
    m_Error.clear();
    return true;
}

// Load has released m_Lock by the time Error takes it; calling Error with the lock held would
// deadlock, as std::mutex is not recursive.
bool CFx_Link::Ensure_Loaded(std::string* error) {
    if (Load()) {
        return true;
    }
    if (error != nullptr) {
        *error = Error();
    }
    return false;
}

bool CFx_Link::Send_DC_Lan_Cmd_To_MC_PC(int station_no, const std::string& command,
                                        std::string* error) {
    if (!Ensure_Loaded(error)) {
        return false;
    }
    std::u16string wide = plat::Utf8_To_Utf16(command);
    // The library takes UTF-16 text and answers 0 for a refusal; wide must outlive the call
    // because only its pointer is passed.
    if (m_Dc(station_no, wide.c_str()) == 0) {
        if (error != nullptr) {
            *error = plat::Format("FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC(%d, %s) refused", station_no,
                                  command.c_str());
        }
        return false;
    }
    return true;
}

bool CFx_Link::Send_Reload_Fixture_Lan_Cmd_To_MC_PC(int fixture_id, std::string* error) {
    if (!Ensure_Loaded(error)) {
        return false;
    }
    if (m_Reload(fixture_id) == 0) {
        if (error != nullptr) {
            *error = plat::Format("FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC(%d) refused",
                                  fixture_id);
        }
        return false;
    }
    return true;
}

// Each output pointer may be null when the caller does not want that text. True means that the
// library was loaded and called, since m_Info's outcome is not examined.
bool CFx_Link::Get_MO_And_Test_Info(std::string* mo, std::string* line, std::string* op,
                                    std::string* error) {
    if (!Ensure_Loaded(error)) {
        return false;
    }
    // Zero-filled, so a buffer the library leaves untouched becomes an empty string.
    std::vector<char16_t> mo_buf(kInfoCapacity, 0);
    std::vector<char16_t> line_buf(kInfoCapacity, 0);
    std::vector<char16_t> op_buf(kInfoCapacity, 0);
    m_Info(mo_buf.data(), line_buf.data(), op_buf.data(), kInfoCapacity);
    // The library may fill a buffer to the brim: the last character always ends the text.
    mo_buf.back() = line_buf.back() = op_buf.back() = 0;
    if (mo != nullptr) {
        *mo = plat::Utf16_To_Utf8(mo_buf.data());
    }
    if (line != nullptr) {
        *line = plat::Utf16_To_Utf8(line_buf.data());
    }
    if (op != nullptr) {
        *op = plat::Utf16_To_Utf8(op_buf.data());
    }
    return true;
}

std::string CFx_Link::Error() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Error;
}

CFx_Link& g_Fx_Link() {
    // Never destroyed: threads of the engines may still call it while the program ends.
    static CFx_Link* link = new CFx_Link();
    return *link;
}
