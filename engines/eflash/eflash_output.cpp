/*
 * Turns flasher output that arrives in arbitrary chunks into verdicts and percentages. Take keeps
 * it in two forms: m_Line collects the open line, for details that need a whole line, and m_Text
 * keeps the recent tail, for phrases that may cross chunks. Finish comes after the last Take and
 * judges only the leftover line.
 */
#include "engines/eflash/eflash_output.h"

#include <cstdlib>

namespace {

constexpr std::string_view kError_Info = "[Error Info]";
// The label and the one character after it.
constexpr size_t kError_Info_Skip = 13;
// Enough of the output's end that no phrase can be cut off it.
constexpr size_t kText_Tail = 256;
// A line that never ends is read in pieces of this size.
constexpr size_t kLine_Max = 4096;

}  // namespace

std::string EFlash_Error_Info_Detail(std::string_view line) {
    const size_t at = line.find(kError_Info);
    // A line with nothing after the skipped character has no detail: "[Error Info]:" gives an
    // empty text, "[Error Info]:[E1]" gives " E1 ".
    if (at == std::string_view::npos || line.size() <= at + kError_Info_Skip) {
        return {};
    }
    std::string detail(line.substr(at + kError_Info_Skip));
    for (char& c : detail) {
        if (c == '[' || c == ']') {
            c = ' ';
        }
    }
    return detail;
}

std::optional<double> EFlash_Percent_Of(std::string_view line, std::string_view file_name) {
    if (file_name.empty()) {
        return std::nullopt;
    }
    const std::string pattern = "{" + std::string(file_name) + "-percent files transferred";
    const size_t at = line.find(pattern);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(at + pattern.size());
    const size_t percent = rest.find('%');
    if (percent == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string number(rest.substr(0, percent));
    // strtod skips leading blanks and stops at the first character that is not part of a number,
    // so " 45" gives 45 and text without a number gives 0.
    return std::strtod(number.c_str(), nullptr);
}

EFlash_Output_Reader::Verdict EFlash_Output_Reader::Judge_Lines(
    const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.find(kError_Info) == std::string::npos) {
            continue;
        }
        std::string detail = EFlash_Error_Info_Detail(line);
        // A label without a detail decides nothing; the search goes on to the next line.
        if (!detail.empty()) {
            m_Detail = std::move(detail);
            return Verdict::Error_Info;
        }
    }
    return Verdict::Running;
}

EFlash_Output_Reader::Verdict EFlash_Output_Reader::Judge_Phrases() {
    // Failure is tested first, so text holding both phrases counts as failed. An empty phrase is
    // skipped because find would match it in any text.
    if (!m_Fail.empty() && m_Text.find(m_Fail) != std::string::npos) {
        return Verdict::Failed;
    }
    if (!m_Pass.empty() && m_Text.find(m_Pass) != std::string::npos) {
        return Verdict::Passed;
    }
    return Verdict::Running;
}

EFlash_Output_Reader::Verdict EFlash_Output_Reader::Take(std::string_view chunk,
                                                         std::vector<std::string>* lines) {
    lines->clear();
    for (char c : chunk) {
        // Either character ends a line; the empty line inside "\r\n" is dropped.
        if (c == '\r' || c == '\n') {
            if (!m_Line.empty()) {
                lines->push_back(std::move(m_Line));
            }
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            m_Line.clear();
            continue;
        }
        m_Line.push_back(c);
        if (m_Line.size() >= kLine_Max) {
            lines->push_back(std::move(m_Line));
            m_Line.clear();
        }
    }
    m_Text.append(chunk);
    Verdict verdict = Judge_Lines(*lines);
    if (verdict == Verdict::Running) {
        verdict = Judge_Phrases();
    }
    // Trimmed only after judging, so the whole chunk has been searched together with the tail
    // before it.
    if (m_Text.size() > kText_Tail) {
        m_Text.erase(0, m_Text.size() - kText_Tail);
    }
    return verdict;
}

EFlash_Output_Reader::Verdict EFlash_Output_Reader::Finish(std::vector<std::string>* lines) {
    lines->clear();
    if (!m_Line.empty()) {
        lines->push_back(std::move(m_Line));
        m_Line.clear();
    }
    return Judge_Lines(*lines);
}
