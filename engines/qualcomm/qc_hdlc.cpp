#include "engines/qualcomm/qc_hdlc.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> Make_Crc_Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<uint16_t>(crc >> 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc_Table = Make_Crc_Table();

inline uint16_t Step(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc >> 8) ^ kCrc_Table[(crc ^ byte) & 0xFF]);
}

}  // namespace

uint16_t Crc16_Step(uint16_t crc, uint8_t byte) {
    return Step(crc, byte);
}

uint16_t Calc_Crc16(int escaped, const uint8_t* bytes, uint32_t length) {
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = bytes[i];
        if (escaped != 0 && byte == HDLC_ESC) {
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
    for (; i < length && raw[i] != HDLC_FLAG; ++i) {
        uint8_t byte = raw[i];
        if (byte == HDLC_ESC) {
            if (i + 1 >= length || raw[i + 1] == HDLC_FLAG) {
                continue;  // an escape without its byte; the CRC check rejects the frame
            }
            byte = static_cast<uint8_t>(raw[++i] ^ HDLC_ESC_XOR);
        }
        if (used >= limit) {
            break;
        }
        out[used++] = byte;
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
    // The stream-write path runs through here for every image byte: keep the loop tight and
    // test the room once per byte only where escaping may double it.
    uint8_t* out = m_Buff->ucp_Buff;
    uint32_t used = m_Buff->Data_Length;
    const uint32_t limit = m_Buff->Total_Size - 1;
    uint16_t crc = m_Crc;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        crc = Step(crc, byte);
        if (byte == HDLC_FLAG || byte == HDLC_ESC) {
            if (used + 2 > limit) {
                m_bOk = false;
                break;
            }
            out[used++] = HDLC_ESC;
            out[used++] = static_cast<uint8_t>(byte ^ HDLC_ESC_XOR);
        } else {
            if (used + 1 > limit) {
                m_bOk = false;
                break;
            }
            out[used++] = byte;
        }
    }
    m_Buff->Data_Length = used;
    m_Crc = crc;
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
