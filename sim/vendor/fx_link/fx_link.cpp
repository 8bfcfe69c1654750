// Stand-in for the test-station LAN library. Scripted by a scenario file named by
// NALVIO_FX_LINK_SCENARIO (read afresh on every call), key=value lines:
//   dc_result=1        result of FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC (1 when missing)
//   reload_result=1    result of FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC (1 when missing)
//   mo=, line=, operator=   the texts of FX_LINK_GET_MO_AND_TEST_INFO (empty when missing)
// Every call is appended as one line to the file named by NALVIO_FX_LINK_LOG:
//   FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC <station> <command>
//   FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC <fixture>
//   FX_LINK_GET_MO_AND_TEST_INFO
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// Gives an empty map when the variable is unset or empty or the file can't be read, which leaves
// each caller with its default. A key that occurs twice keeps its last value.
std::map<std::string, std::string> Read_Scenario() {
    std::map<std::string, std::string> values;
    const char* file = std::getenv("NALVIO_FX_LINK_SCENARIO");
    if (file == nullptr || *file == '\0') {
        return values;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only the first "=" separates, so "mo=A=B" gives the text "A=B".
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The default of 1 applies to a missing key only. A key whose value isn't a number goes through
// atoi and gives 0.
int Result_Of(const char* key) {
    auto values = Read_Scenario();
    auto it = values.find(key);
    return it == values.end() ? 1 : std::atoi(it->second.c_str());
}

// Does nothing when no log is named or the file can't be opened, so logging never changes the
// result of a call.
void Record(const std::string& line) {
    const char* file = std::getenv("NALVIO_FX_LINK_LOG");
    if (file == nullptr || *file == '\0') {
        return;
    }
    int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // One write per line, so that calls from several threads never mix their lines.
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

// Turns the UTF-16 text of a call into UTF-8 for the log; a null pointer gives an empty text.
std::string To_Utf8(const char16_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (; *text != 0; ++text) {
        char32_t c = *text;
        // Looking at text[1] stays inside the string, since *text isn't the terminator and the
        // next unit is at worst the terminator itself.
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written below as F0 9F 98 80. The extra step over the second half keeps it from
            // being encoded again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: 0xE9 becomes
            // C3 A9, and in the next branch 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ASCII and the basic plane are all the scenario texts need.
void Copy_Text(const std::string& utf8, char16_t* out, int capacity) {
    // Capacity counts char16_t units with the terminator included. Without a buffer or room for
    // the terminator, nothing is written.
    if (out == nullptr || capacity <= 0) {
        return;
    }
    int n = 0;
    // Keeps one unit free for the terminator: with capacity 4, "ABCDE" is cut to "ABC" and a zero.
    for (size_t i = 0; i < utf8.size() && n < capacity - 1;) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // The reverse of To_Utf8: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The size test in the
            // condition keeps a sequence cut off at the end of the text from being read past it.
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else {
            // Takes one byte at a time, so a four-byte character comes out as four question marks,
            // one for its lead byte and one for each byte after it.
            cp = u'?';
            len = 1;
        }
        out[n++] = static_cast<char16_t>(cp);
        i += len;
    }
    out[n] = 0;
}

}  // namespace

extern "C" {

// The visibility attribute keeps the function exported even in a build that hides symbols by
// default; extern "C" keeps its name unmangled for lookup by name.
__attribute__((visibility("default"))) int FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC(
    int station_no, const char16_t* command) {
    // Recorded before the scenario is read, so the log shows the call whatever result is scripted.
    Record("FX_LINK_SEND_DC_LAN_CMD_TO_MC_PC " + std::to_string(station_no) + " " +
           To_Utf8(command));
    return Result_Of("dc_result");
}

__attribute__((visibility("default"))) int FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC(
    int fixture_id) {
    Record("FX_LINK_SEND_RELOAD_FIXTURE_LAN_CMD_TO_MC_PC " + std::to_string(fixture_id));
    return Result_Of("reload_result");
}

__attribute__((visibility("default"))) void FX_LINK_GET_MO_AND_TEST_INFO(char16_t* mo,
                                                                         char16_t* line,
                                                                         char16_t* op,
                                                                         int capacity) {
    Record("FX_LINK_GET_MO_AND_TEST_INFO");
    auto values = Read_Scenario();
    // A missing key yields an empty string here, so the caller's buffer is set to an empty text
    // and doesn't keep its old content. The one capacity holds for all three buffers, so each must
    // have that much room.
    Copy_Text(values["mo"], mo, capacity);
    Copy_Text(values["line"], line, capacity);
    Copy_Text(values["operator"], op, capacity);
}

}  // extern "C"
