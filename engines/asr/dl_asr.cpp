/*
 * Finds the firmware package, waits for a COM port, recognises an AT port and sends the AT command
 * for download mode. The methods do not call one another, so their order is up to the caller.
 * Except in Is_AT_Port, which only answers yes or no, a failure is stored in m_csError_Info and
 * sent as a status message before false is returned. Waiting blocks the calling thread.
 */
#include "engines/asr/dl_asr.h"

#include <cctype>
#include <vector>

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "common/serial_port_list.h"
#include "common/usb_device_detection.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kPort_Settle_Ms = 5000;
constexpr int64_t kPort_Wait_S = 30;
constexpr int64_t kPort_Poll_Ms = 800;
constexpr int kAt_Baud = 115200;
constexpr int kAt_Read_Timeout_Ms = 800;

}  // namespace

// A digit after the match means a longer number, so port 1 is not found in "COM12". The search
// then goes on one character further, and "COM12 COM1" does match. The cast is needed because
// isdigit is undefined for negative char values.
bool Has_Com_Number(const std::string& text, int port) {
    const std::string needle = plat::Format("COM%d", port);
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        if (end >= text.size() || std::isdigit(static_cast<unsigned char>(text[end])) == 0) {
            return true;
        }
    }
    return false;
}

// Lists the folder of the chosen file and takes the entry whose name occurs in the chosen path,
// both upper-cased so that case does not matter. The loop does not stop at a match, so with
// several the last in listing order is kept.
bool CDL_ASR::LOAD_FW_FILE(const fs::path& chosen) {
    m_csPkg_Name.clear();
    m_csPkg_Path.clear();
    // Each search stands on its own: a package found for an earlier file proves nothing now.
    m_bPkg_Found = false;
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };
    std::string folder;
    if (!Get_Chosen_File_Dir(chosen, &folder)) {
        return fail("ERROR, Get fls file directory fail!");
    }
    const std::string upper_path = plat::To_Upper(chosen.string());
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        std::string name = plat::To_Upper(entry.name);
        if (upper_path.find(name) == std::string::npos) {
            continue;
        }
        // APP.ZIP is stored as the package name APP, while the path below keeps the entry's own
        // spelling.
        const size_t zip = name.find(".ZIP");
        if (zip != std::string::npos) {
            name.erase(zip, 4);
        }
        m_csPkg_Name = name;
        m_csPkg_Path = fs::path(folder) / entry.name;
        m_bPkg_Found = true;
    }
    if (!m_bPkg_Found) {
        return fail(plat::Format("ERROR, LOAD_FW_FILE, There is no %s.file!", "zip"));
    }
    return true;
}

bool CDL_ASR::Confirm_Dynamic_Com_Port(int port) {
    auto say = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
        Send_Log_Msg(*this, text);
    };
    auto fail = [&](const std::string& text) {
        m_csError_Info = text;
        say(m_csError_Info);
        return false;
    };
    say(plat::Format("Wait port(%d) is normal...", port));
    const int64_t start = plat::Wall_Seconds();
    std::string text;
    for (int i = 0;; ++i) {
        if (Is_Com_Port_Exist(port)) {
            // A port counts only if it is still there five seconds after it was seen, which
            // filters out one that appears briefly. If it has gone, the stop and time checks below
            // still run before the next look.
            plat::Sleep_Ms(kPort_Settle_Ms);
            if (Is_Com_Port_Exist(port)) {
                say("Get Port Pass");
                return true;
            }
        }
        if (Stop_Requested()) {
            return fail("Operation has been stopped!");
        }
        // Checked after the port test, so the port is looked for at least once. The settle time
        // counts towards the 30 seconds, and the limit is noticed only between sleeps, so the wait
        // can run somewhat longer.
        if (plat::Wall_Seconds() - start >= kPort_Wait_S) {
            return fail(plat::Format("FAIL, Confirm dynamic com port %d timeout!", port));
        }
        // Every tenth pass starts the text anew, so the line grows from one dot to ten and then
        // begins again.
        if (i % 10 == 0) {
            text = plat::Format("Detect dynamic com port %d", port);
        }
        text += " .";
        Send_Status_Msg(*this, text);
        plat::Sleep_Ms(kPort_Poll_Ms);
    }
}

// True only when a present USB device has both "AT PORT" and exactly this COM number in its name.
// The device table is read anew on each call.
bool CDL_ASR::Is_AT_Port(int port) {
    std::vector<std::string> names;
    CUSBDeviceDetection detection;
    detection.Find_AT_Ports(names);
    for (const std::string& name : names) {
        if (Has_Com_Number(plat::To_Upper(name), port)) {
            return true;
        }
    }
    return false;
}

bool CDL_ASR::Set_DL_Mode_By_AT(int port) {
    auto say = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
    };
    auto fail = [&](const std::string& text) {
        m_csError_Info = text;
        say(m_csError_Info);
        return false;
    };
    if (!Is_Com_Port_Exist(port)) {
        return fail(plat::Format("FAIL, Confirm com port %d fail!", port));
    }
    // The settings go into m_comSync before opening, because Open_Com_Port itself is given only
    // the read timeout.
    m_comSync.m_iDtr_Ctrl = 0;
    m_comSync.m_iRts_Ctrl = 0;
    m_comSync.m_iCom_Port = port;
    m_comSync.m_iBaud_Rate = kAt_Baud;
    if (!m_comSync.Open_Com_Port(kAt_Read_Timeout_Ms)) {
        return fail(plat::Format("FAIL, Port_Open %d fail!", port));
    }
    m_comSync.Clear_Rx_Buff();
    const bool written = m_comSync.Write_Cmd_Line("AT+YDOWNLOAD=1");
    // Closed before the result is tested, so the port is released after a failed write too. No
    // reply is read: true means the command was written, not that the module has changed mode.
    m_comSync.Close_Com_Port();
    if (!written) {
        // A module that never got the command stays in its firmware.
        return fail(plat::Format("FAIL, Set_DL_Mode_By_AT, %s", m_comSync.m_csError_Info.c_str()));
    }
    say(plat::Format("Send AT+YDOWNLOAD=1-Port%d", port));
    return true;
}
