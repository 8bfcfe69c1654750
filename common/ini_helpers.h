// The two INI shortcuts the whole program uses, over the profile layer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes value as decimal text ("%d"); false when the file cannot be written (callers may
// ignore it, as they always have).
bool Write_Ini_Int(const std::filesystem::path& ini, std::string_view section, std::string_view key,
                   int value);

// The value of key, at most 4,096 characters; empty when the file or the key is missing.
std::string Read_Ini_String(const std::filesystem::path& ini, std::string_view section,
                            std::string_view key);
