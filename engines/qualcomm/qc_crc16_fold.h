// CRC-16/X-25 of long runs by carry-less multiplication: 64 bytes are folded in per step with
// the processor's carry-less multiply, where it has one. Every stream-write block is checked so,
// and the table form costs more than the rest of the framing together.
#pragma once

#include <cstdint>

// True when this processor can run Crc16_Fold.
bool Crc16_Fold_Available();

// Folds the whole 16-byte pieces of bytes[0, count) (count >= 64), continuing from the reflected
// CRC register crc (polynomial 0x8408, no final complement), into a 16-byte frame whose register
// from 0 equals the register after those bytes. Returns the number of bytes folded; the caller
// runs its table form over the frame and then over the rest. Returns 0 (frame untouched) on a
// processor without the multiply or for a shorter run.
uint32_t Crc16_Fold(uint16_t crc, const uint8_t* bytes, uint32_t count, uint8_t frame[16]);
