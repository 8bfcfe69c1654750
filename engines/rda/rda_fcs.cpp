// The FCS of the LOD files: a reflected CRC-24 over every 0x8000-byte chunk of a block, sent to
// the flash programmer so that it can check what it wrote.
#include <array>

#include "engines/rda/dl_rda.h"
#include "platform/text.h"

namespace {

// Written without the top bit, for a register that shifts left.
constexpr uint32_t kPoly = 0xBBA1B5;

// Mirrors the bits of a byte: 0x06 becomes 0x60.
constexpr uint8_t Bit_Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
    }
    return r;
}

struct Tables {
    std::array<uint8_t, 256> reverse{};
    std::array<uint32_t, 256> crc{};
    constexpr Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            reverse[i] = Bit_Reverse(static_cast<uint8_t>(i));
            // The byte starts at the top of the 24-bit register. Bits pushed above bit 23 do no
            // harm: eight shifts reach bit 31 at most, and the mask below removes them.
            uint32_t r = i << 16;
            for (int bit = 0; bit < 8; ++bit) {
                r = (r & 0x800000) != 0 ? (r << 1) ^ kPoly : r << 1;
            }
            crc[i] = r & 0xFFFFFF;
        }
    }
};

constexpr Tables kTables;

}  // namespace

// Runs a left-shifting CRC on mirrored input bytes, inverts it and mirrors each result byte in its
// place: an inverted value of 0x010203 gives 0x8040C0. Zero length gives 0.
uint32_t Lod_Chunk_FCS(const uint8_t* data, size_t length) {
    uint32_t r = 0xFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t t = (kTables.reverse[data[i]] ^ (r >> 16)) & 0xFF;
        r = ((r << 8) ^ kTables.crc[t]) & 0xFFFFFF;
    }
    const uint32_t c = r ^ 0xFFFFFF;
    return static_cast<uint32_t>(kTables.reverse[(c >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(kTables.reverse[(c >> 8) & 0xFF]) << 8 | kTables.reverse[c & 0xFF];
}

// Appends to the file's FCS list, which runs on from block to block. A length of 0x9000 gives two
// entries, for 0x8000 and 0x1000 bytes; a length of 0 adds none.
bool CDL_RDA::Calc_Lod_FCS(LOD_FILE_INFO* info, const uint32_t* words, uint32_t length_bytes) {
    std::array<uint8_t, LOD_FCS_CHUNK_BYTES> chunk;
    for (uint32_t offset = 0; offset < length_bytes; offset += LOD_FCS_CHUNK_BYTES) {
        const uint32_t n = std::min(LOD_FCS_CHUNK_BYTES, length_bytes - offset);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t byte = offset + i;
            // Takes the words apart in little-endian order whatever the host's byte order is: byte
            // 5 is bits 8 to 15 of word 1.
            chunk[i] = static_cast<uint8_t>(words[byte / 4] >> (8 * (byte % 4)));
        }
        if (info->uFCS_Quan >= LOD_MAX_FCS) {
            m_csError_Info = plat::Format("FAIL, Load lod file, %s fcs quan %d is wrong!",
                                          info->csName.c_str(), info->uFCS_Quan + 1);
            return false;
        }
        info->uFCS[info->uFCS_Quan++] = Lod_Chunk_FCS(chunk.data(), n);
    }
    return true;
}
