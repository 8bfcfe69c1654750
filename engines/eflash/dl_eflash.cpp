/*
 * Prepares a module flash and runs it through a command-line flasher. LOAD_FW_FILE must succeed
 * first: it fills m_Files, from which Write_Config_Ini writes the flasher's settings and derives
 * the two names the burn step looks for in the output. DO_FW_DOWNLOAD then runs the steps and
 * stops at the first failure. The class index, port, baud rate, tool folder and config path must
 * be set before it.
 */
#include "engines/eflash/dl_eflash.h"

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "common/process_helpers.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The text after the last '/' (or '\'); the whole text when there is none.
std::string After_Last_Slash(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

// Code 0 leaves m_iError_Code as it was, so a failure without a code of its own does not wipe an
// earlier one.
bool CDL_EFlash::Fail(const std::string& text, int code) {
    m_csError_Info = text;
    if (code != 0) {
        m_iError_Code = code;
    }
    return false;
}

// Each channel runs from its own folder: index 2 with FlashToolCLI2.exe gives
// EFlashTool/2/FlashToolCLI2.exe under the tool folder.
fs::path CDL_EFlash::Tool_Exe(const std::string& exe_name) const {
    return m_csTool_Dir / "EFlashTool" / std::to_string(m_iClass_Idx) / exe_name;
}

bool CDL_EFlash::LOAD_FW_FILE(const fs::path& chosen) {
    // Cleared first, so that an image missing from this folder is not replaced by one from an
    // earlier package.
    m_Files = EFLASH_FILE_SET{};
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };
    std::string folder;
    if (!Get_Chosen_File_Dir(chosen, &folder)) {
        return fail("ERROR, Get fls file directory fail!");
    }
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        const std::string name = plat::To_Upper(entry.name);
        if (!Contains(name, ".BIN")) {
            continue;
        }
        const fs::path path = fs::path(folder) / entry.name;
        // The order of the tests matters: a BOOTLOADER_NV725 name also contains NV725 and must be
        // caught before the system test. When several files fit one role, the last in the listing
        // wins.
        if (Contains(name, "AGENTBOOT.BIN")) {
            m_Files.m_csAgent_Boot = path;
            m_Files.m_bFound = true;
        } else if (Contains(name, "_HEAD")) {
            continue;
        } else if (Contains(name, "BOOTLOADER_NV725")) {
            m_Files.m_csBootloader = path;
            m_Files.m_bFound = true;
        } else if (Contains(name, "NV725")) {
            m_Files.m_csSystem = path;
            m_Files.m_bFound = true;
        }
    }
    std::string missing;
    // Both images are required. The loop sets m_bFound for a single match, even the agent boot
    // alone, so it is taken back here; with both missing, only the bootloader is named.
    if (m_Files.m_csBootloader.empty()) {
        missing = "bootloader bin file";
        m_Files.m_bFound = false;
    } else if (m_Files.m_csSystem.empty()) {
        missing = "system bin file";
        m_Files.m_bFound = false;
    }
    if (!m_Files.m_bFound) {
        return fail(plat::Format("error,load_fw_file,There is no %s.file!", missing.c_str()));
    }
    return true;
}

bool CDL_EFlash::Write_Config_Ini() {
    const fs::path& ini = m_csConfig_Ini;
    // The key counts lines from 0 and the class index from 1: index 2 on port 7 writes line_1_com
    // = COM7.
    bool ok =
        plat::Write_Profile_String(ini, "config", plat::Format("line_%d_com", m_iClass_Idx - 1),
                                   plat::Format("COM%d", m_iCom_Port));
    // The write stands left of "&& ok" so that it runs even after an earlier one failed.
    ok = plat::Write_Profile_String(ini, "config", "agbaud", std::to_string(m_iAgent_Baud)) && ok;
    ok = plat::Write_Profile_String(ini, "bootloader", "blpath", m_Files.m_csBootloader.string()) &&
         ok;
    ok = plat::Write_Profile_String(ini, "system", "syspath", m_Files.m_csSystem.string()) && ok;
    m_csBL_Name = After_Last_Slash(m_Files.m_csBootloader.string());
    m_csSys_Name = After_Last_Slash(m_Files.m_csSystem.string());
    ok = plat::Write_Profile_String(ini, "flexfile0", "filepath", m_Files.m_csFlex_File.string()) &&
         ok;
    ok = plat::Write_Profile_String(ini, "flexfile1", "filepath", m_Files.m_csFlex_File.string()) &&
         ok;
    return ok;
}

int CDL_EFlash::DO_FW_DOWNLOAD() {
    m_bDL_Busy = true;
    // Only a closing page asks for a stop; one left from an earlier run must not end this one.
    m_iStop_Flag = -1;
    const std::string exe = plat::Format("FlashToolCLI%d.exe", m_iClass_Idx);
    Kill_Process_By_Name(exe);
    if (!Write_Config_Ini()) {
        // The flasher would run with an old or missing configuration.
        m_csError_Info =
            plat::Format("FAIL, Write_Config_Ini, Write %s fail!", m_csConfig_Ini.string().c_str());
        Send_Log_Msg(*this, m_csError_Info);
        Send_Status_Msg(*this, m_csError_Info);
        m_bDL_Busy = false;
        return 1;
    }
    // The && chain keeps the order: the NV area is erased only after the burn has passed.
    const bool ok = DL_Probe(exe) && DL_BOOTLOADER_SYSTEM(exe) && DL_EraseNV(exe);
    m_bDL_Busy = false;
    return ok ? 0 : 1;
}
