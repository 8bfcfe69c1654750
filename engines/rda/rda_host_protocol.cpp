// The LOD host protocol: 0xAD frames with a big-endian length, the marker 0xFF, a command or
// reply id, little-endian words and an XOR check; every byte after the start byte is escaped so
// that the XON and XOFF characters of the line never appear inside a frame.
#include <cerrno>
#include <vector>

#include "engines/rda/dl_rda.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Builds, sends and takes apart the frames through which the host reads and writes the module's
// memory and registers. The load methods fill m_Tx_Pkt, WRITE_PKT sends it, and replies and events
// collect in m_Rx_Pkt until Get_Data_From_Read_Pkt takes out one valid frame at a time. Reads go
// through Query_Pkt and wait for an answer; writes return once the port has taken the bytes. Both
// buffers belong to the engine object and are shared, so a read throws away events that have
// arrived but have not been taken.
constexpr uint8_t kStart = 0xAD;
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kEscape = 0x5C;
constexpr uint8_t kReply_Data = 0x03;
constexpr uint8_t kReply_Event = 0x00;

constexpr uint8_t CMD_READ_DWORD = 0x02;
constexpr uint8_t CMD_READ_REG = 0x04;
constexpr uint8_t CMD_WRITE_DWORD = 0x82;
constexpr uint8_t CMD_WRITE_BLOCK = 0x83;
constexpr uint8_t CMD_WRITE_REG = 0x84;

// An escaped value travels as the escape and its complement: 0x11 as 5C EE, 0x13 as 5C EC and 0x5C
// as 5C A3.
bool Needs_Escape(uint8_t value) {
    return value == 0x11 || value == 0x13 || value == kEscape;
}

// One escaped byte of raw at *pos; false when the escape is invalid or the bytes run out.
bool Decode_Byte(const uint8_t* raw, uint32_t length, uint32_t* pos, uint8_t* out) {
    if (*pos >= length) {
        return false;
    }
    uint8_t b = raw[(*pos)++];
    if (b != kEscape) {
        *out = b;
        return true;
    }
    if (*pos >= length) {
        return false;
    }
    uint8_t next = raw[(*pos)++];
    // Only the complements of the three escaped values may follow the escape; anything else means
    // that these bytes are no frame.
    if (next != 0xA3 && next != 0xEC && next != 0xEE) {
        return false;
    }
    *out = static_cast<uint8_t>(~next);
    return true;
}

// A frame buffer that holds every byte escaped: start byte, then twice the length, the check and
// the two length bytes, and the one byte of room that the packet buffer always keeps free.
uint32_t Frame_Capacity(uint32_t length) {
    // For a 20-byte payload the length is 26, and 2 * 29 + 2 gives 60 bytes.
    return 2 * (length + 3) + 1 + 1;
}

// Fills the engine's (empty) transmit frame: the start byte, the length, the marker, the command,
// the address and the payload_length bytes that byte_at gives, each little-endian, and the check.
// A byte that does not fit fails with "<name>, Error:<step>": 1 to 5 for the head, 6 for the
// address (6 to 9, one per byte, with numbered_address), 10 for the payload, 14 for the check.
template <typename Byte_At>
bool Load_Frame(CDL_RDA& rda, const char* name, uint8_t command, uint32_t address,
                uint32_t payload_length, bool numbered_address, Byte_At byte_at) {
    // The length counts the marker, the command, the four address bytes and the payload, but
    // neither itself nor the check: one payload byte gives 7.
    const uint32_t length = payload_length + 6;
    PKT_BUFF* frame = &rda.m_Tx_Pkt;
    PKT_BUFF_CALLOC(Frame_Capacity(length), frame);
    auto fail = [&rda, name](int step) {
        rda.m_csError_Info = plat::Format("%s, Error:%d", name, step);
        return false;
    };
    // 0xAD is not an escaped value, so it goes out as it is. It may also occur as data inside a
    // frame, so a start byte alone does not prove where a frame begins.
    if (!rda.PKT_ESC_ADD_BYTE(kStart, frame)) {
        return fail(1);
    }
    if (!rda.PKT_ESC_ADD_BYTE(static_cast<uint8_t>(length >> 8), frame)) {
        return fail(2);
    }
    if (!rda.PKT_ESC_ADD_BYTE(static_cast<uint8_t>(length), frame)) {
        return fail(3);
    }
    if (!rda.PKT_ESC_ADD_BYTE(kMarker, frame)) {
        return fail(4);
    }
    if (!rda.PKT_ESC_ADD_BYTE(command, frame)) {
        return fail(5);
    }
    // The check covers the unescaped bytes from the marker on and leaves the length out;
    // Get_Data_From_Read_Pkt computes it the same way.
    uint8_t check = static_cast<uint8_t>(kMarker ^ command);
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = static_cast<uint8_t>(address >> (8 * i));
        check ^= b;
        if (!rda.PKT_ESC_ADD_BYTE(b, frame)) {
            return fail(numbered_address ? 6 + i : 6);
        }
    }
    for (uint32_t i = 0; i < payload_length; ++i) {
        const uint8_t b = byte_at(i);
        check ^= b;
        if (!rda.PKT_ESC_ADD_BYTE(b, frame)) {
            return fail(10);
        }
    }
    if (!rda.PKT_ESC_ADD_BYTE(check, frame)) {
        return fail(14);
    }
    return true;
}

}  // namespace

bool CDL_RDA::PKT_ESC_ADD_BYTE(uint8_t value, PKT_BUFF* frame) {
    if (Needs_Escape(value)) {
        const uint8_t pair[2] = {kEscape, static_cast<uint8_t>(~value)};
        return PKT_BUFF_ADD_DATA(2, frame, pair);
    }
    return PKT_BUFF_ADD_DATA(1, frame, &value);
}

// The old transmit frame is released first, since Load_Frame allocates a new one. The single
// payload byte is the request byte of a read or the new value of a register.
bool CDL_RDA::PKT_CMD_LOAD_BYTE(const uint8_t* data, uint32_t address, uint8_t command) {
    PKT_BUFF_FREE(&m_Tx_Pkt);
    return Load_Frame(*this, "PKT_CMD_LOAD_BYTE", command, address, 1, true,
                      [data](uint32_t) { return data[0]; });
}

bool CDL_RDA::PKT_CMD_LOAD_DWORD(const uint32_t* values, uint32_t count, uint32_t address,
                                 uint8_t command) {
    PKT_BUFF_FREE(&m_Tx_Pkt);
    // The old frame is already released at this point, so a refusal leaves no earlier command in
    // the buffer. The length field needs 4 * count + 6 <= 65535, which 16382 words still meet.
    if (count > RDA_MAX_FRAME_DWORDS) {
        m_csError_Info =
            plat::Format("FAIL, PKT_CMD_LOAD_DWORD, %u words do not fit in one frame (at most %u)!",
                         count, RDA_MAX_FRAME_DWORDS);
        return false;
    }
    // Byte i comes from word i / 4, low byte first: i = 5 is bits 8 to 15 of values[1].
    return Load_Frame(
        *this, "PKT_CMD_LOAD_DWORD", command, address, 4 * count, false,
        [values](uint32_t i) { return static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4))); });
}

// The error text goes to m_Com.m_csError_Info, not to m_csError_Info; the callers copy it from
// there or set a text of their own.
bool CDL_RDA::WRITE_PKT(PKT_BUFF* frame) {
    const uint32_t length = frame->Data_Length;
    // The port's write limit: 1 ms a byte plus 1,000 ms.
    const int written = m_Com.Port().Write(frame->ucp_Buff, length, length + 1000);
    if (written < 0 || static_cast<uint32_t>(written) != length) {
        // A frame cut short is lost to the module as surely as one never sent.
        const int error = written < 0 ? m_Com.Port().Last_Error() : ETIMEDOUT;
        m_Com.m_csError_Info = plat::Format("FATL, WriteFile Error = %d", error);
        return false;
    }
    return true;
}

// Takes what the port holds now and does not wait for more. An empty queue counts as success, so
// callers look at Data_Length to learn whether something came. Bytes are appended, because one
// frame may arrive over several calls.
bool CDL_RDA::READ_PKT(PKT_BUFF* rx) {
    const int queued = m_Com.Port().Bytes_Queued();
    if (queued <= 0) {
        return true;
    }
    std::vector<uint8_t> work(static_cast<size_t>(queued) + 8, 0);
    uint32_t got = 0;
    m_Com.Read_Byte(static_cast<uint32_t>(queued), work.data(), &got);
    if (got != static_cast<uint32_t>(queued)) {
        m_csError_Info =
            plat::Format("ERROR, READ_PKT, Read byte fail, E = %d, R = %d!", queued, got);
        return false;
    }
    if (!PKT_BUFF_ADD_DATA(got, rx, work.data())) {
        m_csError_Info = "FAIL, READ_PKT, COM buff add byte error!";
        return false;
    }
    return true;
}

// Waits until the line goes quiet, not for a complete frame: it returns once two polls in a row,
// 100 ms apart, see the same non-zero length. Lengths 0, 6, 11, 11 end it at the fourth poll. rx
// must start empty, or old bytes would count as a reply, and the caller still has to find a valid
// frame in it.
bool CDL_RDA::Read_Rsp_Pkt(PKT_BUFF* rx, int timeout_s) {
    const int64_t start = plat::Wall_Seconds();
    uint32_t last = 0;
    for (;;) {
        if (Stop_Requested()) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        // A failed read only leads to another poll; the length and the time limit decide how the
        // wait ends.
        READ_PKT(rx);
        if (rx->Data_Length > 0) {
            if (rx->Data_Length == last) {
                return true;
            }
            last = rx->Data_Length;
        }
        if (plat::Wall_Seconds() - start >= timeout_s) {
            m_csError_Info = "FAIL, Read rsp pkt, timeout, no data!";
            return false;
        }
        plat::Sleep_Ms(100);
    }
}

bool CDL_RDA::Query_Pkt(PKT_BUFF* rx, PKT_BUFF* frame, int timeout_s) {
    m_csError_Info.clear();
    // A late answer to an earlier request must not be taken for this one, so the port's input and
    // rx are both emptied. Waiting events are lost with them, so no query belongs between placing
    // a flash command and waiting for its completion.
    m_Com.Port().Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR);
    if (!WRITE_PKT(frame)) {
        m_csError_Info =
            plat::Format("FAIL, Query pkt, Write pkt, %s", m_Com.m_csError_Info.c_str());
        return false;
    }
    PKT_BUFF_CLEAR(rx);
    return Read_Rsp_Pkt(rx, timeout_s);
}

// Tries the start bytes in turn, as 0xAD may also be data or noise, and accepts the first one
// whose length, marker, escapes and check agree. data receives the payload without marker and id;
// the callers size it by the raw buffer, which no payload can exceed. When nothing fits, rx keeps
// its bytes, so a frame cut short can be completed by a later READ_PKT.
bool CDL_RDA::Get_Data_From_Read_Pkt(uint8_t* id, PKT_BUFF* rx, uint8_t* data, int* data_length) {
    const uint8_t* raw = rx->ucp_Buff;
    const uint32_t length = raw == nullptr ? 0 : rx->Data_Length;
    std::vector<uint8_t> decoded(length + 1);
    for (uint32_t p = 0; p < length; ++p) {
        if (raw[p] != kStart) {
            continue;
        }
        uint32_t pos = p + 1;
        // Two length bytes take at most four raw bytes, when both are escaped, so their decoding
        // must end before p + 5.
        const uint32_t length_end = std::min(length, p + 5);
        uint8_t hi = 0;
        uint8_t lo = 0;
        if (!Decode_Byte(raw, length_end, &pos, &hi) || !Decode_Byte(raw, length_end, &pos, &lo)) {
            continue;
        }
        // 0xFF is not among the escaped values, so the raw byte can be compared directly.
        if (pos >= length || raw[pos] != kMarker) {
            continue;
        }
        const uint32_t frame_length = (static_cast<uint32_t>(hi) << 8) | lo;
        // Two is the least length, for marker and id. The upper bound keeps the writes below
        // inside decoded and rejects a length that the buffer cannot hold.
        if (frame_length < 2 || frame_length + 1 > length) {
            continue;
        }
        bool ok = true;
        // One step beyond frame_length takes in the check byte. With four data bytes the length is
        // 6: decoded[0] is the marker, decoded[1] the id, 2 to 5 the data and 6 the check.
        for (uint32_t i = 0; i <= frame_length && ok; ++i) {
            ok = Decode_Byte(raw, length, &pos, &decoded[i]);
        }
        if (!ok) {
            continue;
        }
        uint8_t check = 0;
        for (uint32_t i = 0; i < frame_length; ++i) {
            check ^= decoded[i];
        }
        if (check != decoded[frame_length]) {
            continue;
        }
        *id = decoded[1];
        const int count = static_cast<int>(frame_length - 2);
        std::copy(decoded.begin() + 2, decoded.begin() + 2 + count, data);
        *data_length = count;
        // pos is just past the check byte, so bytes ahead of the frame go with it and the next
        // call starts behind this frame.
        PKT_BUFF_DEL_DATA(rx, pos);
        return true;
    }
    m_csError_Info = "FAIL, Get data from read pkt, no flag!";
    return false;
}

// Sends the request and looks through the reply for a data frame of exactly four bytes; other
// frames ahead of it, such as events, are consumed and dropped. value is written only on success.
bool CDL_RDA::Read_DWORD(uint32_t address, uint32_t* value, int timeout_s) {
    const uint8_t request = kReply_Data;
    if (!PKT_CMD_LOAD_BYTE(&request, address, CMD_READ_DWORD)) {
        return false;
    }
    if (!Query_Pkt(&m_Rx_Pkt, &m_Tx_Pkt, timeout_s)) {
        return false;
    }
    // One allocation is enough, as the receive buffer only shrinks while frames are taken out of
    // it.
    std::vector<uint8_t> data(m_Rx_Pkt.Data_Length + 1);
    uint8_t id = 0;
    int count = 0;
    while (Get_Data_From_Read_Pkt(&id, &m_Rx_Pkt, data.data(), &count)) {
        if (id == kReply_Data && count == 4) {
            *value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
            return true;
        }
    }
    return false;
}

// Works as Read_DWORD does, but with address 0, a fixed limit of 3 seconds and a reply of one
// byte.
bool CDL_RDA::Read_REG(uint8_t* value) {
    const uint8_t request = kReply_Data;
    if (!PKT_CMD_LOAD_BYTE(&request, 0, CMD_READ_REG)) {
        return false;
    }
    if (!Query_Pkt(&m_Rx_Pkt, &m_Tx_Pkt, 3)) {
        return false;
    }
    std::vector<uint8_t> data(m_Rx_Pkt.Data_Length + 1);
    uint8_t id = 0;
    int count = 0;
    while (Get_Data_From_Read_Pkt(&id, &m_Rx_Pkt, data.data(), &count)) {
        if (id == kReply_Data && count == 1) {
            *value = data[0];
            return true;
        }
    }
    return false;
}

// True means that the port took the whole frame, not that the module carried out the write; no
// reply is awaited.
bool CDL_RDA::Write_DWORD(uint32_t address, uint32_t value) {
    if (!PKT_CMD_LOAD_DWORD(&value, 1, address, CMD_WRITE_DWORD)) {
        return false;
    }
    if (!WRITE_PKT(&m_Tx_Pkt)) {
        m_csError_Info = "Write_DWORD, WRITE_PKT, Fail!";
        return false;
    }
    return true;
}

// The register number travels in the 32-bit address field, so the upper three address bytes are
// zero.
bool CDL_RDA::Write_REG(uint8_t reg, uint8_t value) {
    if (!PKT_CMD_LOAD_BYTE(&value, reg, CMD_WRITE_REG)) {
        return false;
    }
    if (!WRITE_PKT(&m_Tx_Pkt)) {
        m_csError_Info = "Write_REG, WRITE_PKT, Fail!";
        return false;
    }
    return true;
}

// All words go in one frame and nothing is split here, so a count over the frame limit fails
// before anything is sent. As with the single write no reply is awaited; the end of a flash
// command is learned through Wait_Dword.
bool CDL_RDA::Write_DWORD_BLOCK(uint32_t address, uint32_t count, const uint32_t* values) {
    if (!PKT_CMD_LOAD_DWORD(values, count, address, CMD_WRITE_BLOCK)) {
        return false;
    }
    if (!WRITE_PKT(&m_Tx_Pkt)) {
        m_csError_Info = "Write_DWORD_BLOCK, WRITE_PKT, Fail!";
        return false;
    }
    return true;
}

// Waits about 5 seconds for one given event. m_Rx_Pkt is not cleared, so an event received before
// the call is still found, and frames behind the match stay for the next call. Frames ahead of the
// match are consumed, which makes the order of waits matter.
bool CDL_RDA::Wait_Dword(uint32_t value) {
    const int64_t start = plat::Wall_Seconds();
    std::vector<uint8_t> data;
    for (;;) {
        if (Stop_Requested()) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        READ_PKT(&m_Rx_Pkt);
        if (m_Rx_Pkt.Data_Length > 0) {
            // The buffer may have grown since the last poll, and data must hold the largest
            // payload it could contain.
            data.resize(m_Rx_Pkt.Data_Length + 1);
            uint8_t id = 0;
            int count = 0;
            while (Get_Data_From_Read_Pkt(&id, &m_Rx_Pkt, data.data(), &count)) {
                if (id == kReply_Event && count == 4) {
                    const uint32_t event =
                        static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
                    if (event == value) {
                        return true;
                    }
                }
            }
        }
        if (plat::Wall_Seconds() - start >= 5) {
            m_csError_Info = "FAIL, Wait dword, timeout, no data!";
            return false;
        }
        plat::Sleep_Ms(10);
    }
}
