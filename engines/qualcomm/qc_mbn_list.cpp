// Parsing of the carrier configuration list and the hex-text conversion of the file sender.
#include "engines/qualcomm/qc_mbn_list.h"

#include "common/text_helpers.h"
#include "platform/text.h"

void Parse_Mbn_Cfg_List(std::string_view text, std::span<std::string> out, int* count,
                        const std::function<void()>& on_missing) {
    // Clearing every slot first keeps names of an earlier, longer list from surviving past the new
    // count.
    for (std::string& entry : out) {
        entry.clear();
    }
    int taken = 0;
    size_t at = 0;
    while (static_cast<size_t>(taken) < out.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) {
            break;  // a last line without CR LF is left unread
        }
        const std::string_view line = text.substr(at, end - at);
        if (line.find("+YMBNCFG") != std::string_view::npos) {
            std::string plain;
            plain.reserve(line.size());
            for (char c : line) {
                if (c != '"') {
                    plain.push_back(c);
                }
            }
            std::string name;
            // Index 4 is the fifth field, so a,b,c,d,e gives e. Quotes go before the split, so the
            // stored name has none and can be quoted afresh in the Delete command.
            if (Get_Token_By_Index(plain, ",", 4, &name)) {
                out[taken] = name;
            } else if (on_missing) {
                on_missing();
            }
            // A line without a name still takes its slot, left empty by the clearing above.
            ++taken;
        }
        at = end + 1;  // up to and including the CR: the LF starts the next line
    }
    *count = taken;
}

int Hex_Text_To_Bytes(std::string_view text, std::vector<uint8_t>* out, int* count) {
    out->clear();
    *count = 0;
    // Digits are gathered before pairing, so a separator may fall inside a pair: "4 F" still gives
    // 0x4F.
    std::vector<int> digits;
    digits.reserve(text.size());
    for (char c : text) {
        const int v = plat::Hex_Digit(c);
        if (v >= 0) {
            digits.push_back(v);
        }
    }
    if (digits.size() % 2 != 0) {
        // The sender answers -3 by adding one more character of the file and converting the whole
        // chunk again.
        out->push_back(0);
        return -3;
    }
    out->reserve(digits.size() / 2 + 1);
    for (size_t i = 0; i < digits.size(); i += 2) {
        out->push_back(static_cast<uint8_t>(digits[i] << 4 | digits[i + 1]));
    }
    *count = static_cast<int>(out->size());
    // Appended after count is taken, so the closing 0 is never counted as data.
    out->push_back(0);
    return 0;
}

bool Mbn_Name_Is_Safe(std::string_view name) {
    return name.find_first_of("\"\r\n") == std::string_view::npos;
}
