#include "sim/modules/qualcomm/qc_sim_frame.h"

namespace sim {
namespace {

struct Crc_Table {
    uint16_t entry[256];
    Crc_Table() {
        for (int n = 0; n < 256; ++n) {
            uint16_t value = static_cast<uint16_t>(n);
            for (int k = 0; k < 8; ++k) {
                value = static_cast<uint16_t>((value >> 1) ^ ((value & 1) ? 0x8408 : 0));
            }
            entry[n] = value;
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
    for (size_t i = 0; i < count; ++i) {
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
    content->clear();
    content->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (body[i] != 0x7D) {
            content->push_back(body[i]);
        } else if (i + 1 < count) {
            content->push_back(static_cast<uint8_t>(body[++i] ^ 0x20));
        } else {
            return false;
        }
    }
    if (content->size() < 3) {
        return false;
    }
    const size_t n = content->size() - 2;
    const uint16_t got = static_cast<uint16_t>((*content)[n] | ((*content)[n + 1] << 8));
    if (got != Qc_Sim_Crc(content->data(), n)) {
        return false;
    }
    content->resize(n);
    return true;
}

uint64_t Qc_Sim_Digest(const uint8_t* bytes, size_t count, uint64_t digest) {
    for (size_t i = 0; i < count; ++i) {
        digest = (digest ^ bytes[i]) * 0x100000001B3ull;
    }
    return digest;
}

}  // namespace sim
