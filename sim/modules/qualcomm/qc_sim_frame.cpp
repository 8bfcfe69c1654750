#include "sim/modules/qualcomm/qc_sim_frame.h"

#include <cstring>

namespace sim {
namespace {

// Four tables: the usual one, and ones that take a byte one, two and three places further on,
// so that the module checks four bytes per step (it checks every byte of every block it is sent,
// and its time is part of every exchange it answers).
struct Crc_Table {
    uint16_t entry[256];
    uint16_t second[256];
    uint16_t third[256];
    uint16_t fourth[256];
    Crc_Table() {
        for (int n = 0; n < 256; ++n) {
            uint16_t value = static_cast<uint16_t>(n);
            for (int k = 0; k < 8; ++k) {
                value = static_cast<uint16_t>((value >> 1) ^ ((value & 1) ? 0x8408 : 0));
            }
            entry[n] = value;
        }
        auto then_zero = [this](uint16_t value) {
            return static_cast<uint16_t>(entry[value & 0xFF] ^ (value >> 8));
        };
        for (int n = 0; n < 256; ++n) {
            second[n] = then_zero(entry[n]);
            third[n] = then_zero(second[n]);
            fourth[n] = then_zero(third[n]);
        }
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

uint16_t Qc_Sim_Crc(const uint8_t* bytes, size_t count) {
    const Crc_Table& table = Table();
    uint16_t reg = 0xFFFF;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint16_t x = static_cast<uint16_t>(reg ^ (bytes[i] | (bytes[i + 1] << 8)));
        reg = static_cast<uint16_t>(table.fourth[x & 0xFF] ^ table.third[x >> 8] ^
                                    table.second[bytes[i + 2]] ^ table.entry[bytes[i + 3]]);
    }
    for (; i + 2 <= count; i += 2) {
        reg = static_cast<uint16_t>(reg ^ (bytes[i] | (bytes[i + 1] << 8)));
        reg = static_cast<uint16_t>(table.second[reg & 0xFF] ^ table.entry[reg >> 8]);
    }
    for (; i < count; ++i) {
        reg = static_cast<uint16_t>(table.entry[(reg ^ bytes[i]) & 0xFF] ^ (reg >> 8));
    }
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

void Qc_Sim_Digest::Update(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    // Up to the next multiple of four, then four independent lanes at a time.
    for (; i < count && (m_Count & 3) != 0; ++i, ++m_Count) {
        uint64_t& lane = m_Lane[m_Count & 3];
        lane = (lane ^ bytes[i]) * 0x100000001B3ull;
    }
    for (; i + 4 <= count; i += 4, m_Count += 4) {
        m_Lane[0] = (m_Lane[0] ^ bytes[i]) * 0x100000001B3ull;
        m_Lane[1] = (m_Lane[1] ^ bytes[i + 1]) * 0x100000001B3ull;
        m_Lane[2] = (m_Lane[2] ^ bytes[i + 2]) * 0x100000001B3ull;
        m_Lane[3] = (m_Lane[3] ^ bytes[i + 3]) * 0x100000001B3ull;
    }
    for (; i < count; ++i, ++m_Count) {
        uint64_t& lane = m_Lane[m_Count & 3];
        lane = (lane ^ bytes[i]) * 0x100000001B3ull;
    }
}

uint64_t Qc_Sim_Digest::Value() const {
    uint64_t value = m_Count;
    for (uint64_t lane : m_Lane) {
        value = (value ^ lane) * 0x100000001B3ull;
        value ^= value >> 29;
    }
    return value;
}

}  // namespace sim
