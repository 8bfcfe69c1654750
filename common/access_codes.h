// The access codes that gate station commands. They are settings of the tool folder's
// Access_Codes.ini (section "Access_Codes"), kept apart from Multi_Config.ini so that exporting
// or importing the station settings neither copies them out nor drops them.
#pragma once

#include <filesystem>
#include <string>

enum class Access_Code_Kind {
    Station,     // Load FW Files, Settings and Manual Load Firmware of the station
    Flash_List,  // Write Flash
    DL_Unlock,   // DL Unlock
};

// The settings file: <tool folder>/Access_Codes.ini.
std::filesystem::path Access_Codes_Ini();
// The key of a code in section "Access_Codes".
const char* Access_Code_Key(Access_Code_Kind kind);
// The code as set, empty when the file or key is missing (a gate with no code never opens).
std::string Access_Code(Access_Code_Kind kind);

// The password prompt's rule: the entry is upper-cased and must equal the expected code exactly;
// an empty expected code matches nothing.
bool Access_Code_Matches(const std::string& expected, const std::string& entered);
