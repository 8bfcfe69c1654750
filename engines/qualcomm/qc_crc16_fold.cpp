#include "engines/qualcomm/qc_crc16_fold.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QC_CRC_FOLD 1
#include <immintrin.h>
#endif

#ifdef QC_CRC_FOLD
namespace {

// The bits of a register hold the coefficients of x^15 (bit 0) down to x^0 (bit 15), and bit 0
// of a message's first byte is its highest coefficient: the reflected order of CRC-16/X-25.
// The carry-less product of two such 64-bit halves comes out one place short (bit k stands for
// x^(126-k) of a 128-bit frame that counts from x^127), so each constant is x^(n-1) mod P.

// x^n mod P with P = x^16 + x^12 + x^5 + 1, bit d standing for x^d.
constexpr uint32_t X_Pow_Mod(uint32_t n) {
    uint32_t value = 1;
    for (uint32_t i = 0; i < n; ++i) {
        value <<= 1;
        if ((value & 0x10000) != 0) {
            value ^= 0x11021;
        }
    }
    return value;
}

// A remainder in the reflected order of a 64-bit half: x^d at bit 63 - d.
constexpr uint64_t Reflected_64(uint32_t remainder) {
    uint64_t out = 0;
    for (int d = 0; d < 16; ++d) {
        if (((remainder >> d) & 1) != 0) {
            out |= 1ull << (63 - d);
        }
    }
    return out;
}

// Multiplying a 128-bit frame by x^bits: its first half (the high coefficients) by x^(bits +
// 64), its second half by x^bits.
struct Fold_Constants {
    uint64_t first;
    uint64_t second;
};

constexpr Fold_Constants Fold_By(uint32_t bits) {
    return {Reflected_64(X_Pow_Mod(bits + 63)), Reflected_64(X_Pow_Mod(bits - 1))};
}

constexpr Fold_Constants kFold_128 = Fold_By(128);
constexpr Fold_Constants kFold_512 = Fold_By(512);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t Fold_Run(uint16_t crc, const uint8_t* bytes,
                                                         uint32_t count, uint8_t frame[16]) {
    const uint8_t* p = bytes;
    uint32_t n = count;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold_512.second),
                                        static_cast<long long>(kFold_512.first));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold_128.second),
                                        static_cast<long long>(kFold_128.first));
    // The register continues the run: it is added to the first two bytes.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(crc));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    n -= 64;
    // Four frames side by side, each moved on by 512 bits per step.
    for (; n >= 64; p += 64, n -= 64) {
        x0 = _mm_xor_si128(Fold(x0, k512), Load(p));
        x1 = _mm_xor_si128(Fold(x1, k512), Load(p + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), Load(p + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), Load(p + 48));
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    for (; n >= 16; p += 16, n -= 16) {
        x = _mm_xor_si128(Fold(x, k128), Load(p));
    }
    // The frame is congruent to the whole run so far: its own register from zero is the run's.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame), x);
    return count - n;
}

}  // namespace
#endif

bool Crc16_Fold_Available() {
#ifdef QC_CRC_FOLD
    static const bool available = __builtin_cpu_supports("pclmul") != 0;
    return available;
#else
    return false;
#endif
}

uint32_t Crc16_Fold(uint16_t crc, const uint8_t* bytes, uint32_t count, uint8_t frame[16]) {
#ifdef QC_CRC_FOLD
    if (count >= 64 && Crc16_Fold_Available()) {
        return Fold_Run(crc, bytes, count, frame);
    }
#endif
    (void)crc;
    (void)bytes;
    (void)count;
    (void)frame;
    return 0;
}
