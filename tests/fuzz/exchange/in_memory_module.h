// The other end of every serial port of a fuzz target: a module held in memory that answers each
// write with the next reply of a script, and a clock that moves only when the program sleeps,
// waits on the port or reads the time. Both replace the platform's own at link time (see
// in_memory_port.cpp and virtual_clock.cpp), so the engine's exchanges run unchanged, in one
// thread, and give the same result for the same input every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/support/fuzz_support.h"

namespace fuzz {

// How the module answers one write.
enum class Answer : uint8_t {
    Whole,        // the reply arrives at once
    Split,        // part at once, the rest a few polls later
    Silent,       // nothing comes back
    Write_Fails,  // the write itself fails; nothing comes back
};

struct Reply {
    Answer answer = Answer::Whole;
    std::vector<uint8_t> bytes;
    size_t split = 0;  // Split: bytes [0, split) at once, the rest later
};

namespace module {

// Forgets everything: no script, nothing queued, ports open normally, the clock at zero.
void Reset();
// The replies to the next writes, in order; writes past the end get no answer.
void Load(std::vector<Reply> replies);
// Reads a script from the input: records of one control byte (low two bits: the Answer), a
// 16-bit little-endian length (cut to 4096), for Split one byte of split point, then the bytes.
void Load_Script(Input& in);
// Bytes already waiting in the receive queue, as if they came before anything was written.
void Queue(const std::vector<uint8_t>& bytes);
// Opens of every port fail while set.
void Refuse_Opens(bool refuse);
size_t Writes();
size_t Bytes_Written();

// The module's side, for the port.
bool Open_Allowed();
int Write(const uint8_t* data, size_t size);
size_t Queued();  // also lets a reply that is on its way arrive
size_t Take(uint8_t* out, size_t size);
void Purge_Received();

}  // namespace module

namespace virtual_clock {
void Reset();
void Advance_Ns(int64_t ns);
}  // namespace virtual_clock

}  // namespace fuzz
