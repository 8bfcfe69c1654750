// A small writer of plain RTF for the main log's save at shut-down: one paragraph per line,
// RTF's own characters escaped, every character outside ASCII as a \uN? escape (UTF-16 code
// units, negative above 32767 as RTF wants), so that any word processor opens the file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The document for the lines (UTF-8).
std::string Rtf_Document(const std::vector<std::string>& lines);
// Creates (or empties) the file and writes the document; false when it cannot be written.
bool Write_Rtf_File(const std::filesystem::path& file, const std::vector<std::string>& lines);
