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

// A digest of a byte stream fed in pieces of any size, so that large written images can be
// compared without keeping them: the stream is cut into 64-bit words by position, and four
// multiply-xorshift lanes take the words in turn (a few cycles per word, since the module digests
// every block before it answers). The value depends on the bytes and their order only.
class Qc_Sim_Digest {
  public:
    void Update(const uint8_t* bytes, size_t count);
    uint64_t Value() const;
    uint64_t Count() const { return m_Count; }

  private:
    void Take_Word(uint64_t word);

    uint64_t m_Lane[4] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull, 0x9CE484222325CBF2ull,
                          0x2325CBF29CE48422ull};
    uint64_t m_Words = 0;    // whole words taken
    uint64_t m_Partial = 0;  // the bytes of the word not yet whole, low byte first
    unsigned m_Partial_Bytes = 0;
    uint64_t m_Count = 0;
};

}  // namespace sim
