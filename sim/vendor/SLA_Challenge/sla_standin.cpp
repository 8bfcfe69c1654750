// Stand-in for the challenge library of secured modules: the answer is the challenge with every
// byte inverted. The engine only hands the two functions on; no stand-in module asks for them.
#include <cstdint>
#include <cstring>

#include "engines/mediatek/mtk_sla_api.h"

extern "C" {

int SLA_Challenge(void*, const uint8_t* challenge, uint32_t challenge_length, uint8_t** answer,
                  uint32_t* answer_length) {
    if (answer == nullptr || answer_length == nullptr) {
        return 1;
    }
    *answer = new uint8_t[challenge_length == 0 ? 1 : challenge_length];
    for (uint32_t i = 0; i < challenge_length; ++i) {
        (*answer)[i] = static_cast<uint8_t>(~challenge[i]);
    }
    *answer_length = challenge_length;
    return 0;
}

int SLA_Challenge_END(void*, uint8_t* answer) {
    delete[] answer;
    return 0;
}
}
