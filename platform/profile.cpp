#include "platform/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_lock.h"
#include "platform/text.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// One lock for every INI file of the process: a read-modify-write of one key must not interleave
// with another, or the second writer would put back the first one's old file.
std::mutex g_Profile_Lock;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

std::string_view Trim_Right(std::string_view text) {
    size_t end = text.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

enum class Line_Kind { Blank, Comment, Section, Key, Other };

// One line of the file: where it lies, what it is, and where its line end starts. Offsets are
// into the whole file text so that an edit can splice bytes without touching anything else.
struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // first byte of its line end (CR LF or LF), or the end of the file
    size_t next = 0;   // first byte of the following line
    Line_Kind kind = Line_Kind::Other;
    std::string_view name;   // section name or key name, trimmed
    size_t value_begin = 0;  // Key: first byte of the value (after '=' and blanks)
};

std::vector<Line> Split_Lines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.end = text.size();
            line.next = text.size();
        } else {
            line.end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
            line.next = lf + 1;
        }
        std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view trimmed = Trim(content);
        if (trimmed.empty()) {
            line.kind = Line_Kind::Blank;
        } else if (trimmed.front() == ';') {
            line.kind = Line_Kind::Comment;
        } else if (trimmed.front() == '[') {
            size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                line.kind = Line_Kind::Section;
                line.name = Trim(trimmed.substr(1, close - 1));
            }
        } else if (size_t eq = content.find('='); eq != std::string_view::npos) {
            line.kind = Line_Kind::Key;
            line.name = Trim(content.substr(0, eq));
            size_t value = content.find_first_not_of(kBlanks, eq + 1);
            line.value_begin =
                line.begin + (value == std::string_view::npos ? content.size() : value);
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// The lines of the first section of that name: [first, last) indexes after its header.
struct Section_Range {
    size_t header = 0;
    size_t first = 0;
    size_t last = 0;
};

std::optional<Section_Range> Find_Section(const std::vector<Line>& lines, std::string_view name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        // Names in the file are trimmed, so the asked name is too (as Windows does).
        if (lines[i].kind == Line_Kind::Section && Iequals(lines[i].name, Trim(name))) {
            Section_Range range{i, i + 1, i + 1};
            while (range.last < lines.size() && lines[range.last].kind != Line_Kind::Section) {
                ++range.last;
            }
            return range;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Find_Key(const std::vector<Line>& lines, const Section_Range& section,
                               std::string_view key) {
    for (size_t i = section.first; i < section.last; ++i) {
        if (lines[i].kind == Line_Kind::Key && Iequals(lines[i].name, Trim(key))) {
            return i;
        }
    }
    return std::nullopt;
}

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> Read_File(const fs::path& file, int* error) {
    *error = 0;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = errno;
            close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// Cuts a UTF-8 text to at most max_chars characters without splitting a character.
std::string Limit_Chars(std::string_view text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_char) {
            if (chars == max_chars) {
                return std::string(text.substr(0, i));
            }
            ++chars;
        }
    }
    return std::string(text);
}

// The line end the file already uses; a file without one gets CR LF, as the tool's files have
// always had.
std::string_view Line_End_Of(std::string_view text) {
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        return "\r\n";
    }
    return (lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

// The file that a write must replace: the target of a symbolic link, so that the link stays.
fs::path Write_Target(const fs::path& file) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        fs::path target = fs::canonical(file, ec);
        if (!ec) {
            return target;
        }
    }
    return file;
}

bool Has_Line_Break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string Get_Profile_String(const fs::path& file, std::string_view section, std::string_view key,
                               std::string_view def, size_t max_chars) {
    // Trailing blanks of the default are dropped, as the Windows call does.
    std::string fallback = Limit_Chars(Trim_Right(def), max_chars);
    std::optional<std::string> text;
    {
        std::lock_guard<std::mutex> guard(g_Profile_Lock);
        int error = 0;
        text = Read_File(file, &error);
    }
    if (!text) {
        return fallback;
    }
    std::vector<Line> lines = Split_Lines(*text);
    std::optional<Section_Range> range = Find_Section(lines, section);
    if (!range) {
        return fallback;
    }
    std::optional<size_t> index = Find_Key(lines, *range, key);
    if (!index) {
        return fallback;
    }
    const Line& line = lines[*index];
    std::string_view value =
        Trim(std::string_view(*text).substr(line.value_begin, line.end - line.value_begin));
    // A value wrapped in matching quotes loses them, so that leading or trailing blanks survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return Limit_Chars(value, max_chars);
}

int Get_Profile_Int(const fs::path& file, std::string_view section, std::string_view key, int def) {
    std::string text = Get_Profile_String(file, section, key, "", 4096);
    if (text.empty()) {
        return def;
    }
    // Blanks, one sign, "0x" for hexadecimal, then digits up to the first other character. The
    // number accumulates in 32 unsigned bits and is handed back as a signed int, so "-1" is -1.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return 0;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = Hex_Digit(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            break;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}

bool Write_Profile_String(const fs::path& file, std::string_view section, std::string_view key,
                          std::string_view value) {
    // A line break in any part would add lines of its own to the file.
    if (Has_Line_Break(value) || Has_Line_Break(section) || Has_Line_Break(key)) {
        return false;
    }
    // These could never be read back as the same section and key.
    if (Trim(section).empty() || section.find(']') != std::string_view::npos || Trim(key).empty() ||
        key.find('=') != std::string_view::npos || Trim(key).front() == '[' ||
        Trim(key).front() == ';') {
        return false;
    }

    std::lock_guard<std::mutex> guard(g_Profile_Lock);
    fs::path target = Write_Target(file);
    int error = 0;
    std::optional<std::string> old_text = Read_File(target, &error);
    if (!old_text && error != ENOENT) {
        return false;
    }
    std::string text = old_text.value_or("");
    std::string_view eol = Line_End_Of(text);
    std::vector<Line> lines = Split_Lines(text);
    std::string key_line = std::string(key) + "=" + std::string(value);

    std::optional<Section_Range> range = Find_Section(lines, section);
    if (range) {
        if (std::optional<size_t> index = Find_Key(lines, *range, key)) {
            // The key stays where it is, spelt and spaced as before; only its value changes.
            const Line& line = lines[*index];
            text.replace(line.value_begin, line.end - line.value_begin, value);
        } else {
            // After the last non-blank line of the section, so blank lines between sections stay.
            size_t after = range->header;
            for (size_t i = range->first; i < range->last; ++i) {
                if (lines[i].kind != Line_Kind::Blank) {
                    after = i;
                }
            }
            const Line& line = lines[after];
            std::string insert;
            if (line.next == line.end) {  // the last line of the file has no line end yet
                insert += eol;
            }
            insert += key_line;
            insert += eol;
            text.insert(line.next, insert);
        }
    } else {
        std::string append;
        if (!text.empty() && text.back() != '\n') {
            append += eol;
        }
        append += "[" + std::string(section) + "]";
        append += eol;
        append += key_line;
        append += eol;
        text += append;
    }
    return Write_File_Atomically(target, text);
}

}  // namespace plat
