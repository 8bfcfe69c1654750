// The module side's own frame handling: CRC-16/X-25, byte stuffing and unstuffing. Kept apart
// from the tool's code on purpose, so that a fault in one is not copied into the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// CRC-16/X-25 (reflected 0x1021, start 0xFFFF, final complement).
uint16_t Qc_Sim_Crc(const uint8_t* bytes, size_t count);

// A whole frame for content (command and payload): optional leading 7E, stuffed content and
// CRC (low byte first), closing 7E. bad_crc sends a CRC that does not match.
std::vector<uint8_t> Qc_Sim_Frame(const std::vector<uint8_t>& content, bool leading_flag,
                                  bool bad_crc = false);

// The body between two flags: unstuffs it, checks and strips the CRC. False for a body that is
// too short, has a dangling escape or a wrong CRC.
bool Qc_Sim_Unframe(const uint8_t* body, size_t count, std::vector<uint8_t>* content);

// FNV-1a over a byte run, so that large written images can be compared without keeping them.
constexpr uint64_t QC_SIM_DIGEST_START = 0xCBF29CE484222325ull;
uint64_t Qc_Sim_Digest(const uint8_t* bytes, size_t count, uint64_t digest = QC_SIM_DIGEST_START);

}  // namespace sim
