// The texts an owner window was sent, in order, for one text message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace test_support {

inline std::vector<std::string> Texts_Of(const plat::Recording_Target& owner, uint32_t msg) {
    std::vector<std::string> texts;
    for (const auto& r : owner.Records_Of(msg)) {
        texts.push_back(r.text);
    }
    return texts;
}

}  // namespace test_support
