/*
 * Breaks tab-separated text records into lines and then into key=value pairs, and cleans or parses
 * single values for that form.
 */
#include "platform/record_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plat {

std::vector<std::string> Read_Record_Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> Record_Fields(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        // Only the first '=' splits, so "value=a=b" gives the key "value" and the text "a=b".
        size_t eq = field.find('=');
        if (eq != std::string::npos) {
            fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
        }
    }
    return fields;
}

std::string Field_Text(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        // Each such character would end the field or the record when read back; one blank replaces
        // each, so the length stays the same.
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

int Field_Int(const std::string& text, int base) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, base);
    // strtol leaves end at the start when it found no number. Text after the digits is ignored:
    // "12ab" gives 12 in base 10.
    return end == text.c_str() ? 0 : static_cast<int>(v);
}

}  // namespace plat
