// The text form shared by the device table and the COM arbiter: one record a line, fields
// "key=value" separated by tabs, lines starting with '#' are comments.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// The record lines of file (blank and comment lines dropped); none when it cannot be read.
std::vector<std::string> Read_Record_Lines(const std::filesystem::path& file);

// The key=value fields of one line in their order; a field without '=' is passed over.
std::vector<std::pair<std::string, std::string>> Record_Fields(const std::string& line);

// A value as it may be written into a field: tabs and line breaks become blanks.
std::string Field_Text(const std::string& value);

// The leading number of a field value; 0 when it does not start with one.
int Field_Int(const std::string& text, int base = 10);

}  // namespace plat
