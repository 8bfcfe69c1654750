// Small text helpers of the MediaTek engine.
#pragma once

#include <cstddef>
#include <string>

namespace mtk {

// The text cut to at most max_chars UTF-8 characters, never inside one.
inline std::string Cut_Chars(const std::string& text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

}  // namespace mtk
