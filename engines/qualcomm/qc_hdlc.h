// The byte-stuffed frame of every DMSS, streaming-download and DIAG command: 0x7E, command,
// payload, CRC-16/X-25 of command and payload (low byte first), 0x7E. Between the flags every
// 0x7E or 0x7D, CRC bytes included, travels as 0x7D and the byte XOR 0x20.
#pragma once

#include <cstdint>

#include "common/pkt_buff.h"

constexpr uint8_t HDLC_FLAG = 0x7E;
constexpr uint8_t HDLC_ESC = 0x7D;
constexpr uint8_t HDLC_ESC_XOR = 0x20;

// One step of the reflected CRC-16/X-25 register (polynomial 0x8408), without the final
// complement. Start from 0xFFFF and complement the end value, or use Calc_Crc16.
uint16_t Crc16_Step(uint16_t crc, uint8_t byte);

// CRC-16/X-25 of a byte run. escaped 0: the bytes as they are. escaped 1: an already escaped run
// (7D x counts as x XOR 0x20), so the CRC of an escaped run equals that of its content.
uint16_t Calc_Crc16(int escaped, const uint8_t* bytes, uint32_t length);

// Appends the content of one received frame to destination: one leading 0x7E is skipped, the
// content ends at the next 0x7E, 7D x becomes x XOR 0x20. The destination then holds command,
// payload and the two CRC bytes. Bytes that would not fit (the add rule of PKT_BUFF is strict)
// are dropped; the reader sizes the destination so that this never happens.
void Unescape_Pkt(PKT_BUFF* destination, const uint8_t* raw, uint32_t length);

// Takes the last two bytes of an unescaped frame as its CRC (low byte first) and compares them
// with the CRC of the rest; a frame of fewer than two bytes is compared with a CRC of 0.
bool Hdlc_Crc_Ok(const uint8_t* content, uint32_t length);

// Writes one frame into a buffer that already has its block: the leading flag at construction,
// then escaped payload bytes, then Finish() with the CRC and the closing flag. Nothing is ever
// written past the block: once a byte does not fit (Data_Length stays below Total_Size), every
// later put fails and Ok() is false.
class Hdlc_Frame_Writer {
  public:
    // with_flag false leaves out the leading 0x7E (the DIAG requests are written so).
    explicit Hdlc_Frame_Writer(PKT_BUFF* buff, bool with_flag = true);

    bool Put(uint8_t byte);  // escaped, counted in the CRC
    bool Put(const uint8_t* bytes, uint32_t count);
    bool Put_Unescaped(uint8_t byte);  // counted in the CRC, written as it is
    bool Put_Be16(uint16_t value);
    bool Put_Be32(uint32_t value);
    bool Put_Le32(uint32_t value);
    bool Finish();  // CRC low byte, high byte (escaped), closing flag
    bool Ok() const { return m_bOk; }

  private:
    bool Raw(uint8_t byte);

    PKT_BUFF* m_Buff;
    uint16_t m_Crc = 0xFFFF;
    bool m_bOk = true;
};

// The largest escaped frame that a content of n bytes (command, payload) can give: every content
// and CRC byte doubled, plus the two flags.
constexpr uint32_t Hdlc_Worst_Frame_Size(uint32_t content_length) {
    return 2 * (content_length + 2) + 2;
}
