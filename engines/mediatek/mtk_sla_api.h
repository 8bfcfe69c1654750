// The challenge library of secured modules ("SLA_Challenge.dll", SLA_Challenge.so here). The
// engine never calls it: it hands both functions to the download and META libraries, which
// call them when a module asks for the challenge answer.
#pragma once

#include <cstdint>

namespace mtk {

extern "C" {
// Answers the module's challenge; the answer is allocated by the library.
using Sla_Challenge_Fn = int(void* context, const uint8_t* challenge, uint32_t challenge_length,
                             uint8_t** answer, uint32_t* answer_length);
// Frees an answer of Sla_Challenge.
using Sla_Challenge_End_Fn = int(void* context, uint8_t* answer);
}

}  // namespace mtk
