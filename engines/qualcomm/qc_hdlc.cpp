#include "engines/qualcomm/qc_hdlc.h"

#include <array>
#include <bit>
#include <cstring>

#include "engines/qualcomm/qc_crc16_fold.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Crc_Tables = std::array<std::array<uint16_t, 256>, 8>;

// Table 0 is the byte-wise table of the reflected polynomial; table k advances a byte's
// contribution by k more zero bytes, so that eight bytes are folded in at once.
constexpr Crc_Tables Make_Crc_Tables() {
    Crc_Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<uint16_t>(crc >> 1);
        }
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr Crc_Tables kCrc = Make_Crc_Tables();

inline uint16_t Step(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc >> 8) ^ kCrc[0][(crc ^ byte) & 0xFF]);
}

// Runs from this length on are folded by carry-less multiplication where the processor can.
constexpr uint32_t kFold_From = 128;

// The register after a run of bytes (no final complement).
uint16_t Crc_Update(uint16_t crc, const uint8_t* p, uint32_t n) {
    if (n >= kFold_From) {
        uint8_t frame[16];
        const uint32_t folded = Crc16_Fold(crc, p, n, frame);
        if (folded > 0) {
            crc = Crc_Update(0, frame, sizeof frame);
            p += folded;
            n -= folded;
        }
    }
    while (n >= 8) {
        crc = static_cast<uint16_t>(crc ^ (p[0] | (p[1] << 8)));
        crc = static_cast<uint16_t>(kCrc[7][crc & 0xFF] ^ kCrc[6][crc >> 8] ^ kCrc[5][p[2]] ^
                                    kCrc[4][p[3]] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^
                                    kCrc[0][p[7]]);
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        crc = Step(crc, *p++);
    }
    return crc;
}

// True when one of the eight bytes may be a flag or an escape: 0x7C to 0x7F all pass this
// test, the exact bytes are then looked at one by one.
inline bool May_Hold_Special(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    const uint64_t y = (v & 0xFCFCFCFCFCFCFCFCull) ^ 0x7C7C7C7C7C7C7C7Cull;
    return ((y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull) != 0;
}

// The high bit of every byte of x that is zero, and no other bit (no carry crosses a byte).
inline uint64_t Zero_Bytes(uint64_t x) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Escapes bytes[0, count) into out, which has room for every byte doubled; returns the bytes
// written. A piece of 16 (or 8) bytes is tested for a flag or an escape at once, exactly, and
// stored whole; with a hit only the bytes before it count, and the stuffed pair follows. The
// random data of an image holds one such byte in 128, so most pieces go through untouched.
uint32_t Escape_Into(uint8_t* out, const uint8_t* bytes, uint32_t count) {
    uint32_t used = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i flags = _mm_set1_epi8(static_cast<char>(HDLC_FLAG));
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(HDLC_ESC));
    while (i + 16 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, flags), _mm_cmpeq_epi8(v, escapes))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used), v);
        if (hits == 0) {
            used += 16;
            i += 16;
            continue;
        }
        const uint32_t at = static_cast<uint32_t>(std::countr_zero(hits));
        used += at;
        i += at;
        out[used++] = HDLC_ESC;
        out[used++] = static_cast<uint8_t>(bytes[i++] ^ HDLC_ESC_XOR);
    }
#endif
    constexpr uint64_t kFlags = 0x7E7E7E7E7E7E7E7Eull;
    constexpr uint64_t kEscapes = 0x7D7D7D7D7D7D7D7Dull;
    while (i + 8 <= count) {
        uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        const uint64_t hits = Zero_Bytes(v ^ kFlags) | Zero_Bytes(v ^ kEscapes);
        std::memcpy(out + used, &v, 8);
        if (hits == 0) {
            used += 8;
            i += 8;
            continue;
        }
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits)
                                                                   : std::countl_zero(hits);
        const uint32_t at = static_cast<uint32_t>(bit / 8);
        used += at;
        i += at;
        out[used++] = HDLC_ESC;
        out[used++] = static_cast<uint8_t>(bytes[i++] ^ HDLC_ESC_XOR);
    }
    for (; i < count; ++i) {
        if (bytes[i] == HDLC_FLAG || bytes[i] == HDLC_ESC) {
            out[used++] = HDLC_ESC;
            out[used++] = static_cast<uint8_t>(bytes[i] ^ HDLC_ESC_XOR);
        } else {
            out[used++] = bytes[i];
        }
    }
    return used;
}

inline bool Special(uint8_t byte) {
    return byte == HDLC_FLAG || byte == HDLC_ESC;
}

}  // namespace

uint16_t Crc16_Step(uint16_t crc, uint8_t byte) {
    return Step(crc, byte);
}

uint16_t Calc_Crc16(int escaped, const uint8_t* bytes, uint32_t length) {
    if (escaped == 0) {
        return static_cast<uint16_t>(~Crc_Update(0xFFFF, bytes, length));
    }
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = bytes[i];
        if (byte == HDLC_ESC) {
            if (++i >= length) {
                break;  // a dangling escape has no content byte
            }
            byte = static_cast<uint8_t>(bytes[i] ^ HDLC_ESC_XOR);
        }
        crc = Step(crc, byte);
    }
    return static_cast<uint16_t>(~crc);
}

void Unescape_Pkt(PKT_BUFF* destination, const uint8_t* raw, uint32_t length) {
    if (destination->ucp_Buff == nullptr || destination->Total_Size == 0) {
        return;
    }
    uint32_t i = 0;
    if (length > 0 && raw[0] == HDLC_FLAG) {
        i = 1;
    }
    uint8_t* out = destination->ucp_Buff;
    uint32_t used = destination->Data_Length;
    const uint32_t limit = destination->Total_Size - 1;
    while (i < length) {
        // Runs without a flag or an escape are copied eight bytes at a time.
        if (i + 8 <= length && used + 8 <= limit && !May_Hold_Special(raw + i)) {
            std::memcpy(out + used, raw + i, 8);
            used += 8;
            i += 8;
            continue;
        }
        uint8_t byte = raw[i];
        if (byte == HDLC_FLAG) {
            break;
        }
        if (byte == HDLC_ESC) {
            if (i + 1 >= length || raw[i + 1] == HDLC_FLAG) {
                ++i;  // an escape without its byte; the CRC check rejects the frame
                continue;
            }
            byte = static_cast<uint8_t>(raw[++i] ^ HDLC_ESC_XOR);
        }
        if (used >= limit) {
            break;
        }
        out[used++] = byte;
        ++i;
    }
    destination->Data_Length = used;
}

bool Hdlc_Crc_Ok(const uint8_t* content, uint32_t length) {
    if (length < 2) {
        return false;
    }
    uint16_t received = static_cast<uint16_t>(content[length - 2] | (content[length - 1] << 8));
    uint16_t computed = length > 2 ? Calc_Crc16(0, content, length - 2) : 0;
    return received == computed;
}

Hdlc_Frame_Writer::Hdlc_Frame_Writer(PKT_BUFF* buff, bool with_flag) : m_Buff(buff) {
    if (m_Buff->ucp_Buff == nullptr) {
        m_bOk = false;
        return;
    }
    if (with_flag) {
        Raw(HDLC_FLAG);
    }
}

bool Hdlc_Frame_Writer::Raw(uint8_t byte) {
    if (!m_bOk || m_Buff->Data_Length + 1 >= m_Buff->Total_Size) {
        m_bOk = false;
        return false;
    }
    m_Buff->ucp_Buff[m_Buff->Data_Length++] = byte;
    return true;
}

bool Hdlc_Frame_Writer::Put(uint8_t byte) {
    m_Crc = Step(m_Crc, byte);
    if (byte == HDLC_FLAG || byte == HDLC_ESC) {
        return Raw(HDLC_ESC) && Raw(static_cast<uint8_t>(byte ^ HDLC_ESC_XOR));
    }
    return Raw(byte);
}

bool Hdlc_Frame_Writer::Put(const uint8_t* bytes, uint32_t count) {
    if (!m_bOk) {
        return false;
    }
    m_Crc = Crc_Update(m_Crc, bytes, count);
    uint8_t* out = m_Buff->ucp_Buff;
    uint32_t used = m_Buff->Data_Length;
    // A block of size 0 holds nothing (and Total_Size - 1 would wrap).
    const uint32_t limit = m_Buff->Total_Size > 0 ? m_Buff->Total_Size - 1 : 0;
    uint32_t i = 0;
    // With room for every byte doubled the pieces need no room test. Otherwise each byte is
    // tested, so that nothing is ever written past the block.
    if (static_cast<uint64_t>(used) + 2ull * count <= limit) {
        used += Escape_Into(out + used, bytes, count);
        i = count;
    }
    for (; i < count; ++i) {
        const uint8_t byte = bytes[i];
        const uint32_t need = Special(byte) ? 2 : 1;
        if (used + need > limit) {
            m_bOk = false;
            break;
        }
        if (need == 2) {
            out[used++] = HDLC_ESC;
            out[used++] = static_cast<uint8_t>(byte ^ HDLC_ESC_XOR);
        } else {
            out[used++] = byte;
        }
    }
    m_Buff->Data_Length = used;
    return m_bOk;
}

bool Hdlc_Frame_Writer::Put_Unescaped(uint8_t byte) {
    m_Crc = Step(m_Crc, byte);
    return Raw(byte);
}

bool Hdlc_Frame_Writer::Put_Be16(uint16_t value) {
    return Put(static_cast<uint8_t>(value >> 8)) && Put(static_cast<uint8_t>(value));
}

bool Hdlc_Frame_Writer::Put_Be32(uint32_t value) {
    return Put_Be16(static_cast<uint16_t>(value >> 16)) && Put_Be16(static_cast<uint16_t>(value));
}

bool Hdlc_Frame_Writer::Put_Le32(uint32_t value) {
    return Put(static_cast<uint8_t>(value)) && Put(static_cast<uint8_t>(value >> 8)) &&
           Put(static_cast<uint8_t>(value >> 16)) && Put(static_cast<uint8_t>(value >> 24));
}

bool Hdlc_Frame_Writer::Finish() {
    const uint16_t crc = static_cast<uint16_t>(~m_Crc);
    const uint8_t low = static_cast<uint8_t>(crc);
    const uint8_t high = static_cast<uint8_t>(crc >> 8);
    for (uint8_t byte : {low, high}) {
        if (byte == HDLC_FLAG || byte == HDLC_ESC) {
            Raw(HDLC_ESC);
            Raw(static_cast<uint8_t>(byte ^ HDLC_ESC_XOR));
        } else {
            Raw(byte);
        }
    }
    Raw(HDLC_FLAG);
    return m_bOk;
}
