/*
 * Turns plain text lines into a small one-font RTF document, one paragraph per line, and writes it
 * to a file in one go.
 */
#include "station/rtf_writer.h"

#include <cstdint>
#include <fstream>

#include "platform/text.h"

namespace {

void Append_Escaped(std::string& out, const std::string& line) {
    for (char16_t unit : plat::Utf8_To_Utf16(line)) {
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit == u'\r' || unit == u'\n') {
            // A line's own breaks would start a paragraph RTF does not see; they are dropped.
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            out += plat::Format("\\u%d?", static_cast<int>(static_cast<int16_t>(unit)));
        }
    }
}

}  // namespace

std::string Rtf_Document(const std::vector<std::string>& lines) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\n";
    for (const std::string& line : lines) {
        Append_Escaped(out, line);
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

bool Write_Rtf_File(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream) {
        return false;
    }
    stream << Rtf_Document(lines);
    stream.flush();
    // The flush comes first so that a failed write, such as on a full disk, shows in the returned
    // state.
    return static_cast<bool>(stream);
}
