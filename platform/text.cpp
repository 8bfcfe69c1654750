/*
 * Formats text, converts it between UTF-8, UTF-16 and a configurable ANSI code page, and compares
 * it ignoring case. The code page name is shared state behind a mutex, filled from the environment
 * on first use. Conversions that need real work go through one iconv wrapper with a lenient and a
 * strict mode. The case functions change ASCII letters only and ignore the locale, so the bytes of
 * multi-byte UTF-8 characters pass through them unaltered.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {
namespace {

std::mutex g_Cp_Lock;
std::string g_Code_Page;  // empty until first use

// Converts with iconv; strict stops at the first byte that does not convert.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // With an unknown code page a lenient caller gets the input back unconverted, a strict one
        // an empty result.
        if (!strict) {
            out.assign(in);
        }
        return false;
    }
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    bool ok = true;
    while (src_left > 0) {
        char* dst = buffer.data();
        size_t dst_left = buffer.size();
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is not bad input: iconv has already advanced src, so the next round
            // continues there with the buffer empty again.
            if (errno == E2BIG) {
                continue;
            }
            ok = false;
            // In strict mode out still holds the part converted before the bad byte, so callers
            // must look at the result.
            if (strict) {
                break;
            }
            // Replace the offending byte and go on.
            out.push_back('?');
            ++src;
            --src_left;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string VFormat(const char* fmt, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) {
        return {};
    }
    // One extra character holds the terminator vsnprintf writes, and the resize cuts it off:
    // "%d-%s" with 7 and "ab" measures 4, uses 5 and returns 4.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = VFormat(fmt, args);
    va_end(args);
    return out;
}

std::string Ansi_Code_Page() {
    std::lock_guard<std::mutex> guard(g_Cp_Lock);
    // The environment is read only while no name is stored; later changes to the variable have no
    // effect.
    if (g_Code_Page.empty()) {
        const char* env = std::getenv("NALVIO_ANSI_CODEPAGE");
        g_Code_Page = (env != nullptr && *env != '\0') ? env : "UTF-8";
    }
    return g_Code_Page;
}

void Set_Ansi_Code_Page(const std::string& code_page) {
    std::lock_guard<std::mutex> guard(g_Cp_Lock);
    // Storing an empty name makes the next Ansi_Code_Page call consult the environment again.
    g_Code_Page = code_page;
}

static bool Is_Utf8_Page(const std::string& cp) {
    return Iequals(cp, "UTF-8") || Iequals(cp, "UTF8");
}

std::string Ansi_To_Utf8(std::string_view ansi) {
    std::string cp = Ansi_Code_Page();
    std::string out;
    // UTF-8 needs no conversion here, so malformed bytes are copied as they are; only the strict
    // variants check them.
    if (Is_Utf8_Page(cp)) {
        out.assign(ansi);
        return out;
    }
    Convert("UTF-8", cp.c_str(), ansi, out, false);
    return out;
}

std::string Utf8_To_Ansi(std::string_view utf8) {
    std::string cp = Ansi_Code_Page();
    std::string out;
    if (Is_Utf8_Page(cp)) {
        out.assign(utf8);
        return out;
    }
    Convert(cp.c_str(), "UTF-8", utf8, out, false);
    return out;
}

bool Ansi_To_Utf8_Strict(std::string_view ansi, std::string& out) {
    std::string cp = Ansi_Code_Page();
    // There is no shortcut for a UTF-8 page: running it through iconv is what detects malformed
    // input.
    return Convert("UTF-8", cp.c_str(), ansi, out, true);
}

bool Utf8_To_Ansi_Strict(std::string_view utf8, std::string& out) {
    std::string cp = Ansi_Code_Page();
    return Convert(cp.c_str(), "UTF-8", utf8, out, true);
}

std::u16string Utf8_To_Utf16(std::string_view utf8) {
    std::string bytes;
    Convert("UTF-16LE", "UTF-8", utf8, bytes, false);
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // The low byte comes first, so AC 20 becomes 0x20AC. The unsigned casts keep bytes from
        // 0x80 up from being sign-extended into the other half.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

std::string Utf16_To_Utf8(std::u16string_view utf16) {
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    // Bytes are laid out low first by hand to match "UTF-16LE", whatever the byte order of the
    // machine.
    for (char16_t c : utf16) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::string out;
    Convert("UTF-8", "UTF-16LE", bytes, out, false);
    return out;
}

std::string To_Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string To_Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool Iequals(std::string_view a, std::string_view b) {
    // ASCII folding never changes the length, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Returns a byte offset: "m1" in "COM12" is found at 2. An empty needle matches at 0, even in an
// empty haystack.
size_t Ifind(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) {
        return 0;
    }
    if (needle.size() > haystack.size()) {
        return std::string::npos;
    }
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (Iequals(haystack.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::string::npos;
}

// Gives 0 to 15, so 'b' and 'B' are both 11; -1 marks a character that is no hex digit.
int Hex_Digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace plat
