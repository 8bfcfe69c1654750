/*
 * Turns the raw text of a tool's output into progress numbers and phrase matches. Fh_Percent_Lines
 * cuts a chunk at its line breaks and passes what stands between the phrase and "%" to
 * Fh_Leading_Number. Fh_Output_Text works across chunks: Put_In_Place notes how much old text
 * stays in front, and Has_New relies on that count to skip phrases lying wholly in the old part.
 */
#include "engines/qualcomm/qc_tool_output.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::string_view kPercent_Phrase = "{percent files transferred";

bool Is_Digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Copies the accepted characters into a string of its own and converts that, so trailing text
// cannot disturb the result: "  12.34 MB" gives 12.34.
double Fh_Leading_Number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        number += text[i++];
    }
    size_t digits = 0;
    while (i < text.size() && Is_Digit(text[i])) {
        number += text[i++];
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && Is_Digit(text[i])) {
            number += text[i++];
            ++digits;
        }
    }
    // A lone sign or point has no digits and reads as 0.
    if (digits == 0) {
        return 0;
    }
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent += text[j++];
        }
        if (j < text.size() && Is_Digit(text[j])) {
            while (j < text.size() && Is_Digit(text[j])) {
                exponent += text[j++];
            }
            number += exponent;
        }
    }
    const double value = std::strtod(number.c_str(), nullptr);
    // A value such as 1e999 overflows to infinity in strtod. It is replaced by a huge finite
    // number of the same sign.
    if (!std::isfinite(value)) {
        return value > 0 ? 1e308 : -1e308;
    }
    return value;
}

std::string Fh_Blank_Breaks(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// The piece "{percent files transferred  12.34%}" gives percent 12.34 and the same text with both
// braces blanked.
std::vector<Fh_Percent_Line> Fh_Percent_Lines(std::string_view chunk) {
    std::vector<Fh_Percent_Line> lines;
    size_t pos = 0;
    while (pos < chunk.size()) {
        const size_t start = chunk.find_first_not_of("\r\n", pos);
        if (start == std::string_view::npos) {
            break;
        }
        size_t end = chunk.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = chunk.size();
        }
        // Set before the checks below, so that a continue still moves on to the next piece.
        pos = end;
        const std::string_view piece = chunk.substr(start, end - start);
        const size_t at = piece.find(kPercent_Phrase);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = piece.substr(at + kPercent_Phrase.size());
        const size_t percent = rest.find('%');
        if (percent == std::string_view::npos) {
            continue;
        }
        Fh_Percent_Line line;
        line.percent = Fh_Leading_Number(rest.substr(0, percent));
        line.shown = std::string(piece.substr(at));
        std::replace(line.shown.begin(), line.shown.end(), '{', ' ');
        std::replace(line.shown.begin(), line.shown.end(), '}', ' ');
        lines.push_back(std::move(line));
    }
    return lines;
}

void Fh_Output_Text::Put_In_Place(std::string_view chunk) {
    // Must be measured before Replace changes the text. A text shorter than the tail is carried
    // over whole.
    m_Kept = std::min(m_Text.Str().size(), plat::Tool_Text::kTail);
    m_Text.Replace(chunk);
}

bool Fh_Output_Text::Has_New(std::string_view phrase) const {
    if (phrase.empty()) {
        return true;
    }
    // A match must end past the carried tail.
    const size_t from = m_Kept >= phrase.size() ? m_Kept - phrase.size() + 1 : 0;
    // With 10 bytes kept and a phrase of 5, the search starts at 6: a match there ends on byte 10,
    // the first new one.
    return m_Text.Str().find(phrase, from) != std::string::npos;
}
