/*
 * Passes integers to the profile layer as text and reads strings back with an empty default, so a
 * missing key looks like an empty value.
 */
#include "common/ini_helpers.h"

#include "platform/profile.h"
#include "platform/text.h"

bool Write_Ini_Int(const std::filesystem::path& ini, std::string_view section, std::string_view key,
                   int value) {
    return plat::Write_Profile_String(ini, section, key, plat::Format("%d", value));
}

std::string Read_Ini_String(const std::filesystem::path& ini, std::string_view section,
                            std::string_view key) {
    return plat::Get_Profile_String(ini, section, key, "", 4096);
}
