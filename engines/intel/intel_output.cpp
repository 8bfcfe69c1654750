/*
 * Follows the tool's output through three states: waiting for the boot loader, waiting for an
 * image to start, and inside an image. Take adds a chunk to m_Text, where phrases cut between
 * chunks join up, and moves through the states as far as the text allows, erasing what it has
 * used. Scan_Progress handles the inside of an image and raises m_Base when it ends. The verdict
 * is then drawn from the remaining text and m_Base.
 */
#include "engines/intel/intel_output.h"

#include <cstdlib>

#include "platform/text.h"

namespace {

// These phrases are in lower case because Take lower-cases the output before searching.
constexpr std::string_view kBoot_Active = "boot-loader is active";
constexpr std::string_view kSending = "sending data. (usb raw mode)";
constexpr std::string_view kProgress = "progress:";
// The number of a progress line fits 63 characters; a longer text there is no number.
constexpr size_t kNumber_Max = 63;
// Output that never gets used up is kept to this size (its end).
constexpr size_t kText_Max = 1 << 20;
constexpr size_t kText_Keep = 1 << 16;

}  // namespace

Intel_Output_Reader::Intel_Output_Reader(const std::array<std::string, 5>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        m_Patterns[i] = plat::To_Lower(paths[i]);
    }
}

// Returns true once the current image has reached 100, false when more output is needed.
bool Intel_Output_Reader::Scan_Progress(std::vector<double>* progress) {
    for (;;) {
        const size_t at = m_Text.find(kProgress);
        if (at == std::string::npos) {
            return false;
        }
        const size_t from = at + kProgress.size();
        const size_t percent = m_Text.find('%', from);
        if (percent == std::string::npos) {
            return false;  // the rest of the line is still to come
        }
        const std::string number = m_Text.substr(from, percent - from);
        m_Text.erase(0, percent + 1);
        if (number.empty() || number.size() > kNumber_Max) {
            continue;
        }
        const double v = std::strtod(number.c_str(), nullptr);
        // With m_Base 0.35 and the MOD weight 0.5, a reading of 40 gives 40 / 100 * 0.5 + 0.35 =
        // 0.55.
        progress->push_back(v / 100.0 * m_Weight + m_Base);
        if (number.find("100") != std::string::npos) {
            m_In_File = false;
            m_Base += m_Weight;
            return true;
        }
    }
}

Intel_Output_Reader::Verdict Intel_Output_Reader::Take(std::string_view chunk,
                                                       std::vector<double>* progress,
                                                       bool* booted) {
    *booted = false;
    std::string text(chunk);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    m_Text += plat::To_Lower(text);

    // Everything the text allows in one go: output that arrives all at once is read whole.
    for (bool moved = true; moved;) {
        // A pass that changes no state ends the loop; the unused text waits for the next chunk.
        moved = false;
        if (!m_Booted) {
            const size_t at = m_Text.find(kBoot_Active);
            if (at != std::string::npos) {
                m_Base += 0.05;
                progress->push_back(m_Base);
                m_Booted = true;
                *booted = true;
                m_Text.erase(0, at + kBoot_Active.size());
                moved = true;
            }
        } else if (m_In_File) {
            moved = Scan_Progress(progress);
        } else {
            size_t first = std::string::npos;
            size_t which = 0;
            for (size_t i = 0; i < m_Patterns.size(); ++i) {
                const size_t at =
                    m_Patterns[i].empty() ? std::string::npos : m_Text.find(m_Patterns[i]);
                // npos is the largest size_t, so a path not found cannot win, and the path
                // standing earliest in the text is chosen.
                if (at < first) {
                    first = at;
                    which = i;
                }
            }
            if (first != std::string::npos) {
                const size_t sending = m_Text.find(kSending, first);
                if (sending != std::string::npos) {
                    m_Weight = which == 3 ? 0.5 : 0.1;
                    m_Text.erase(0, sending);
                    m_In_File = true;
                    // The result can be dropped: moved starts another pass, which goes by
                    // m_In_File.
                    Scan_Progress(progress);
                    moved = true;
                }
            }
        }
    }
    // Steps of 0.05, 0.1 and 0.5 do not add up exactly in binary, so 1e-9 of slack keeps a
    // rounding error from blocking the pass.
    if (m_Text.find("success!") != std::string::npos &&
        m_Text.find("verify ok") != std::string::npos && m_Base >= kAll_Done - 1e-9) {
        return Verdict::Pass;
    }
    // An image's own path may hold the letters (".../errol/fw.fls"): only the tool's words count.
    std::string words = m_Text;
    for (const std::string& pattern : m_Patterns) {
        for (size_t at = pattern.empty() ? std::string::npos : words.find(pattern);
             at != std::string::npos; at = words.find(pattern, at + pattern.size())) {
            // Blanks of equal length keep the offsets right, and working on a copy leaves the
            // paths in m_Text for the search above.
            words.replace(at, pattern.size(), pattern.size(), ' ');
        }
    }
    if (words.find("erro") != std::string::npos) {
        return Verdict::Error;
    }
    if (m_Text.size() > kText_Max) {
        m_Text.erase(0, m_Text.size() - kText_Keep);
    }
    return Verdict::Running;
}
