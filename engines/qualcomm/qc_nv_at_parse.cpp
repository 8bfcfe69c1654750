// The byte-level parsers of the AT NV replies.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "engines/qualcomm/qc_nv_at.h"
#include "engines/qualcomm/qc_transport_util.h"

namespace {

bool Is_Digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool Is_Line_End(uint8_t c) {
    return c == '\r' || c == '\n';
}

// One more decimal digit; a number too long for an int stays at INT_MAX, since the digits come
// from the module.
int Add_Digit(int value, uint8_t c) {
    // The test comes before the multiplication, so nothing overflows. With 214748364 so far, a 7
    // still fits and gives 2147483647; an 8 lowers the bound to 214748363 and the result is
    // INT_MAX.
    const int digit = c - '0';
    return value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
}

// Position just after the first occurrence of pattern, or count when missing (found = false).
uint32_t After(const uint8_t* data, uint32_t count, std::string_view pattern, bool* found) {
    // Returning count for a missing pattern means that a scan starting there has nothing to read.
    const uint8_t* hit = Find_Bytes(data, count, pattern);
    *found = hit != nullptr;
    return hit == nullptr ? count : static_cast<uint32_t>(hit - data) + pattern.size();
}

// Needs pos <= count, since the unsigned subtraction would wrap otherwise. A pattern that has only
// partly arrived does not match.
bool Starts_With(const uint8_t* data, uint32_t pos, uint32_t count, std::string_view pattern) {
    return count - pos >= pattern.size() &&
           std::memcmp(data + pos, pattern.data(), pattern.size()) == 0;
}

// Includes the opening quote, so the position after the marker is the first character of the data.
constexpr std::string_view kData_Marker = "+YNVR: \"";

}  // namespace

// For "+YNVR: (0-7),128" and a CR, the dash is end one and discards the 0, the bracket is end two
// and stores 7, and the CR is end three and stores 128. Other bytes, such as the comma, are
// skipped. True only says that the prefix was found; the caller must check ends.
bool Parse_Nv_Range_Reply(const uint8_t* data, uint32_t count, int* ends, int* max_item,
                          int* max_len) {
    *ends = 0;
    bool found = false;
    uint32_t pos = After(data, count, "+YNVR: (", &found);
    if (!found) {
        return false;
    }
    int value = 0;
    for (; pos < count; ++pos) {
        const uint8_t c = data[pos];
        if (Is_Digit(c)) {
            value = Add_Digit(value, c);
        } else if (c == '-') {
            ++*ends;
            value = 0;
        } else if (c == ')') {
            ++*ends;
            *max_item = value;
            value = 0;
        } else if (Is_Line_End(c)) {
            ++*ends;
            *max_len = value;
            break;
        }
    }
    return true;
}

// A number counts only once a comma or line end follows it, so "5,1,2,3" without a line end yields
// three. An empty field before a comma counts as 0: "5,,2,3" and a CR gives 5, 0, 2, 3.
int Parse_Nv_Params_Loose(const uint8_t* data, uint32_t count, int numbers[4]) {
    bool found = false;
    uint32_t pos = After(data, count, "+YNVR:", &found);
    if (!found) {
        return -1;
    }
    int found_numbers = 0;
    int value = 0;
    bool digits = false;
    for (; pos < count && found_numbers < 4; ++pos) {
        const uint8_t c = data[pos];
        if (Is_Digit(c)) {
            value = Add_Digit(value, c);
            // Tells a number 0 from no number at all, so a line end right after a comma adds
            // nothing.
            digits = true;
        } else if (c == ',' || (Is_Line_End(c) && digits)) {
            numbers[found_numbers++] = value;
            value = 0;
            digits = false;
            if (Is_Line_End(c)) {
                break;
            }
        } else if (Is_Line_End(c)) {
            break;
        }
    }
    return found_numbers;
}

// The text may be empty, when the closing quote directly follows the marker. On failure it is left
// as it was.
bool Parse_Nv_Data_Text(const uint8_t* data, uint32_t count, std::string* text) {
    bool found = false;
    const uint32_t start = After(data, count, kData_Marker, &found);
    if (!found) {
        return false;
    }
    const void* quote = std::memchr(data + start, '"', count - start);
    if (quote == nullptr) {
        return false;
    }
    const uint32_t end = static_cast<uint32_t>(static_cast<const uint8_t*>(quote) - data);
    text->assign(reinterpret_cast<const char*>(data + start), end - start);
    return true;
}

// Works in two stages: the echoed command gives item and index, then the answer behind it gives
// ERROR or the text. A result with complete false and drop 0 means wait for more bytes. Since drop
// counts from the front of the buffer, leftovers before the echo go with it.
Nv_Batch_Reply Parse_Nv_Batch_Reply(const uint8_t* data, uint32_t count) {
    Nv_Batch_Reply reply;
    bool found = false;
    uint32_t pos = After(data, count, "AT+YNVR=", &found);
    if (!found) {
        return reply;
    }
    // The echoed command: item, comma, index, line end.
    bool have_item = false;
    bool digits = false;
    int value = 0;
    bool line_done = false;
    for (; pos < count; ++pos) {
        const uint8_t c = data[pos];
        if (Is_Digit(c)) {
            value = Add_Digit(value, c);
            digits = true;
        } else if (c == ',' && !have_item) {
            reply.item = value;
            have_item = true;
            value = 0;
            digits = false;
        } else if (Is_Line_End(c)) {
            if (!have_item && !digits) {
                continue;  // a line end before any number
            }
            // Both numbers are needed. "AT+YNVR=7,2" and a CR passes with item 7 and index 2;
            // "AT+YNVR=7" and a CR lacks the index and is dropped.
            if (have_item && digits) {
                reply.index = value;
                line_done = true;
                ++pos;
                break;
            }
            // Not a data read (a parameter command's echo, say): drop it.
            reply.drop = pos + 1;
            return reply;
        }
    }
    if (!line_done) {
        return reply;  // the echo's line end has not come yet
    }
    // Skips the LF of the echo and the blank line that may come before the answer.
    while (pos < count && Is_Line_End(data[pos])) {
        ++pos;
    }
    if (Starts_With(data, pos, count, "ERROR")) {
        reply.complete = true;
        reply.count = -1;
        // Removing the echo and the first letter of ERROR is enough, because the next search for
        // "AT+YNVR=" passes over the rest.
        reply.drop = pos + 1;
        return reply;
    }
    if (!Starts_With(data, pos, count, kData_Marker)) {
        return reply;  // not complete yet, or not a reply this parser knows
    }
    const uint32_t start = pos + static_cast<uint32_t>(kData_Marker.size());
    const void* quote = std::memchr(data + start, '"', count - start);
    if (quote == nullptr) {
        return reply;
    }
    const uint32_t end = static_cast<uint32_t>(static_cast<const uint8_t*>(quote) - data);
    reply.complete = true;
    // The full length, taken before the cut, so that the caller can notice one. A text of 600
    // characters gives count 600 and keeps 511, while drop still covers all 600 and the closing
    // quote.
    reply.count = static_cast<int>(end - start);
    const uint32_t kept = std::min<uint32_t>(end - start, NV_BATCH_TEXT_MAX);
    reply.text.assign(reinterpret_cast<const char*>(data + start), kept);
    reply.drop = end + 1;
    return reply;
}

// Stricter than Parse_Nv_Params_Loose: beside digits, commas and line ends only spaces are
// accepted. It also reports how much to drop, which the loose form does not need because it reads
// a single exchange.
Nv_Params_Reply Parse_Nv_Params_Reply(const uint8_t* data, uint32_t count) {
    Nv_Params_Reply reply;
    bool found = false;
    uint32_t pos = After(data, count, "+YNVR:", &found);
    if (!found) {
        return reply;
    }
    int value = 0;
    bool digits = false;
    for (; pos < count; ++pos) {
        const uint8_t c = data[pos];
        if (Is_Digit(c)) {
            value = Add_Digit(value, c);
            digits = true;
            continue;
        }
        if (c == ' ') {
            continue;
        }
        if (c == ',' || Is_Line_End(c)) {
            // A comma closes even an empty field, which counts as 0; a line end closes a number
            // only if digits came before it. The index stays within the array because the function
            // returns as soon as found reaches 4.
            if (c == ',' || digits) {
                reply.numbers[reply.found++] = value;
            }
            value = 0;
            digits = false;
            // Tested before the line end, because the line end is usually what closes the fourth
            // number; the other way round, a whole reply would be reported as short.
            if (reply.found == 4) {
                reply.complete = true;
                reply.drop = pos + 1;
                return reply;
            }
            // "+YNVR: 5,1,2" and a CR ends here with found 3, which the caller puts into its error
            // text.
            if (Is_Line_End(c)) {
                reply.short_line = true;
                reply.drop = pos + 1;
                return reply;
            }
            continue;
        }
        // Anything else spoils the reply: drop up to and including it.
        reply.drop = pos + 1;
        // With complete and short_line both false, the caller drops the bytes and treats the reply
        // as not there.
        reply.found = 0;
        return reply;
    }
    // Four numbers whose last one has not been ended yet wait for their line end.
    return reply;
}
