// Registry values that the system reads and writes for itself (a device's channel name, ...),
// kept in one file: "Registry.txt" in the tool folder, or the file NALVIO_REGISTRY_FILE names.
// One value a line, tab-separated fields: key=<key path>, name=<value name>, value=<text>. Key
// paths and value names compare ignoring case, as the registry's do. Writers lock the file and
// replace it whole, so a reader never sees half of it.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

std::filesystem::path Registry_File();
// Tests point the values at a file of their own; empty goes back to the default.
void Set_Registry_File(const std::filesystem::path& file);

// False when the value is not there.
bool Reg_Read_String(const std::string& key, const std::string& name, std::string* value);
// Adds the value or replaces it; false when the file cannot be written or a field holds a tab
// or a line break.
bool Reg_Write_String(const std::string& key, const std::string& name, const std::string& value);

}  // namespace plat
