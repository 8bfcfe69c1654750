#include "sim/modules/qualcomm/qc_sim_frame.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QC_SIM_CLMUL 1
#include <immintrin.h>
#endif

namespace sim {
namespace {

// Eight tables: the usual one, and ones that take a byte one to seven places further on, so
// that the module checks eight bytes per step (it checks every byte of every block it is sent,
// and its time is part of every exchange it answers).
struct Crc_Table {
    uint16_t step[8][256];
    // For the carry-less form: x^191 and x^127 modulo the polynomial, bit-reversed into 64 bits
    // (x^d at bit 63 - d), which move a 128-bit piece of the message on by 128 bits.
    uint64_t shift_first = 0;
    uint64_t shift_second = 0;
    bool clmul = false;
    Crc_Table() {
        for (int n = 0; n < 256; ++n) {
            uint16_t value = static_cast<uint16_t>(n);
            for (int k = 0; k < 8; ++k) {
                value = static_cast<uint16_t>((value >> 1) ^ ((value & 1) ? 0x8408 : 0));
            }
            step[0][n] = value;
        }
        for (int t = 1; t < 8; ++t) {
            for (int n = 0; n < 256; ++n) {
                const uint16_t before = step[t - 1][n];
                step[t][n] = static_cast<uint16_t>(step[0][before & 0xFF] ^ (before >> 8));
            }
        }
        auto power = [](int n) {
            uint32_t value = 1;  // bit d: x^d
            while (n-- > 0) {
                value <<= 1;
                value ^= (value & 0x10000) != 0 ? 0x11021 : 0;
            }
            uint64_t reversed = 0;
            for (int d = 0; d < 16; ++d) {
                reversed |= static_cast<uint64_t>((value >> d) & 1) << (63 - d);
            }
            return reversed;
        };
        shift_first = power(191);
        shift_second = power(127);
#ifdef QC_SIM_CLMUL
        clmul = __builtin_cpu_supports("pclmul") != 0;
#endif
    }
};

const Crc_Table& Table() {
    static const Crc_Table table;
    return table;
}

void Stuff(std::vector<uint8_t>* out, uint8_t byte) {
    if (byte == 0x7E || byte == 0x7D) {
        out->push_back(0x7D);
        out->push_back(static_cast<uint8_t>(byte ^ 0x20));
    } else {
        out->push_back(byte);
    }
}

}  // namespace

namespace {

// The register after bytes[0, count) from reg, eight bytes a step.
uint16_t Crc_Tables(const Crc_Table& table, uint16_t reg, const uint8_t* bytes, size_t count) {
    const auto& t = table.step;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* b = bytes + i;
        const uint16_t x = static_cast<uint16_t>(reg ^ (b[0] | (b[1] << 8)));
        reg = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][b[2]] ^ t[4][b[3]] ^
                                    t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < count; ++i) {
        reg = static_cast<uint16_t>(t[0][(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8));
    }
    return reg;
}

#ifdef QC_SIM_CLMUL
// A long block is reduced 16 bytes a step with the carry-less multiply: the 128 bits taken so
// far, moved on by 128 bits and added to the next 16, stay congruent to the message so far.
// The last 128 bits are then a message of 16 bytes with the same register from 0.
__attribute__((target("pclmul,sse2"))) uint16_t Crc_Clmul(const Crc_Table& table, uint16_t reg,
                                                          const uint8_t* bytes, size_t count) {
    const __m128i shift = _mm_set_epi64x(static_cast<long long>(table.shift_second),
                                         static_cast<long long>(table.shift_first));
    __m128i acc = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                _mm_cvtsi32_si128(reg));
    size_t i = 16;
    for (; i + 16 <= count; i += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        acc = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, shift, 0x00),
                                          _mm_clmulepi64_si128(acc, shift, 0x11)),
                            next);
    }
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), acc);
    return Crc_Tables(table, Crc_Tables(table, 0, last, 16), bytes + i, count - i);
}
#endif

}  // namespace

uint16_t Qc_Sim_Crc(const uint8_t* bytes, size_t count) {
    const Crc_Table& table = Table();
    uint16_t reg = 0xFFFF;
#ifdef QC_SIM_CLMUL
    if (table.clmul && count >= 64) {
        reg = Crc_Clmul(table, reg, bytes, count);
        return static_cast<uint16_t>(reg ^ 0xFFFF);
    }
#endif
    reg = Crc_Tables(table, reg, bytes, count);
    return static_cast<uint16_t>(reg ^ 0xFFFF);
}

std::vector<uint8_t> Qc_Sim_Frame(const std::vector<uint8_t>& content, bool leading_flag,
                                  bool bad_crc) {
    std::vector<uint8_t> out;
    out.reserve(content.size() * 2 + 6);
    if (leading_flag) {
        out.push_back(0x7E);
    }
    for (uint8_t byte : content) {
        Stuff(&out, byte);
    }
    uint16_t crc = Qc_Sim_Crc(content.data(), content.size());
    if (bad_crc) {
        crc = static_cast<uint16_t>(crc ^ 0x5A5A);
    }
    Stuff(&out, static_cast<uint8_t>(crc & 0xFF));
    Stuff(&out, static_cast<uint8_t>(crc >> 8));
    out.push_back(0x7E);
    return out;
}

bool Qc_Sim_Unframe(const uint8_t* body, size_t count, std::vector<uint8_t>* content) {
    content->resize(count);
    uint8_t* out = content->data();
    size_t n = 0;
    size_t i = 0;
    while (i < count) {
        const void* escape = std::memchr(body + i, 0x7D, count - i);
        const size_t run =
            escape == nullptr ? count - i
                              : static_cast<size_t>(static_cast<const uint8_t*>(escape) - body) - i;
        std::memcpy(out + n, body + i, run);
        n += run;
        i += run;
        if (i < count) {  // at an escape
            if (i + 1 >= count) {
                return false;
            }
            out[n++] = static_cast<uint8_t>(body[i + 1] ^ 0x20);
            i += 2;
        }
    }
    content->resize(n);
    if (n < 3) {
        return false;
    }
    const uint16_t got = static_cast<uint16_t>(out[n - 2] | (out[n - 1] << 8));
    if (got != Qc_Sim_Crc(out, n - 2)) {
        return false;
    }
    content->resize(n - 2);
    return true;
}

namespace {

constexpr uint64_t kDigest_Prime = 0x9E3779B97F4A7C15ull;

inline uint64_t Mix(uint64_t lane, uint64_t word) {
    lane = (lane ^ word) * kDigest_Prime;
    return lane ^ (lane >> 31);
}

}  // namespace

void Qc_Sim_Digest::Update(const uint8_t* bytes, size_t count) {
    // Bytes are gathered into little-endian 64-bit words by their position in the stream, so
    // that where the pieces were cut does not change the value.
    size_t i = 0;
    while (i < count && m_Partial_Bytes != 0) {
        m_Partial |= static_cast<uint64_t>(bytes[i++]) << (8 * m_Partial_Bytes);
        if (++m_Partial_Bytes == 8) {
            Take_Word(m_Partial);
            m_Partial = 0;
            m_Partial_Bytes = 0;
        }
    }
    // Four words at a time into the four lanes while the next word goes to lane 0.
    for (; (m_Words & 3) != 0 && i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        Take_Word(word);
    }
    for (; i + 32 <= count; i += 32) {
        uint64_t w[4];
        std::memcpy(w, bytes + i, 32);
        m_Lane[0] = Mix(m_Lane[0], w[0]);
        m_Lane[1] = Mix(m_Lane[1], w[1]);
        m_Lane[2] = Mix(m_Lane[2], w[2]);
        m_Lane[3] = Mix(m_Lane[3], w[3]);
        m_Words += 4;
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        Take_Word(word);
    }
    for (; i < count; ++i) {
        m_Partial |= static_cast<uint64_t>(bytes[i]) << (8 * m_Partial_Bytes);
        ++m_Partial_Bytes;
    }
    m_Count += count;
}

void Qc_Sim_Digest::Take_Word(uint64_t word) {
    uint64_t& lane = m_Lane[m_Words & 3];
    lane = Mix(lane, word);
    ++m_Words;
}

uint64_t Qc_Sim_Digest::Value() const {
    uint64_t value = Mix(m_Count, m_Partial);
    for (uint64_t lane : m_Lane) {
        value = Mix(value, lane);
    }
    return value;
}

}  // namespace sim
