// INI files with the Windows private-profile behaviour: every other line of the file untouched,
// one key changed in place, case-insensitive section and key names, defaults, and integers read
// the way GetPrivateProfileInt reads them. A process-wide lock surrounds each read-modify-write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// The value of key in section, or def when the file, section or key is missing; at most
// max_chars characters.
std::string Get_Profile_String(const std::filesystem::path& file, std::string_view section,
                               std::string_view key, std::string_view def = "",
                               size_t max_chars = 4096);

// As GetPrivateProfileInt: def when missing, else the leading integer of the value.
int Get_Profile_Int(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, int def);

// Writes one key in place (creating the file or section when missing). False when the value
// holds CR or LF (it would add keys to the file) or the file cannot be written.
bool Write_Profile_String(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view value);

}  // namespace plat
