// The builders that put each outgoing DMSS and streaming frame into Tx_Pkt_Buff.
#include <cstring>
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "platform/text.h"

namespace {

constexpr char kHello_Magic[] = "QCOM fast download protocol host";
static_assert(sizeof(kHello_Magic) - 1 == 32, "the Hello magic is 32 bytes without terminator");

// Gives a builder a fresh block in place of the previous frame's. The frame writer never
// allocates: with a null block it refuses every put, and Finish() then returns false.
void Renew(PKT_BUFF* buff, uint32_t capacity) {
    PKT_BUFF_FREE(buff);
    PKT_BUFF_CALLOC(capacity, buff);
}

// A frame without payload: flag, command, CRC, flag.
bool Make_Bare(PKT_BUFF* buff, uint8_t command, uint32_t capacity) {
    // The writer keeps Data_Length below the block size, so a block of 8 holds 7 frame bytes. That
    // is just enough here: flag, command, two CRC bytes that may both be escaped (4), flag.
    Renew(buff, capacity);
    Hdlc_Frame_Writer writer(buff);
    writer.Put(command);
    return writer.Finish();
}

// Name bytes are the low bytes of the name's UTF-16 characters.
std::string Name_Low_Bytes(const std::string& name) {
    std::u16string wide = plat::Utf8_To_Utf16(name);
    std::string bytes;
    bytes.reserve(wide.size());
    for (char16_t c : wide) {
        // The high byte is dropped, so U+0141 goes out as 0x41.
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

bool Make_Open_Name(PKT_BUFF* buff, const std::string& prefix, const std::string& name) {
    const std::string bytes = prefix + Name_Low_Bytes(name);
    // Sized for every byte escaped: no name is ever refused or overrun.
    const uint32_t content = static_cast<uint32_t>(bytes.size()) + 3;  // 1B 0E name 00
    // The extra byte is there because the writer leaves the last byte of a block unused. For 4
    // name bytes the content is 7, the worst frame 2 * (7 + 2) + 2 = 20, and the block 21.
    Renew(buff, Hdlc_Worst_Frame_Size(content) + 1);
    Hdlc_Frame_Writer writer(buff);
    writer.Put(0x1B);
    writer.Put(0x0E);
    writer.Put(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    writer.Put(0x00);
    return writer.Finish();
}

}  // namespace

bool CDL_QCMM::Make_Nop_Pkt() {
    return Make_Bare(&Tx_Pkt_Buff, 0x06, 10);
}

bool CDL_QCMM::Make_Probe_Pkt() {
    return Make_Bare(&Tx_Pkt_Buff, 0x0C, 8);
}

bool CDL_QCMM::Make_Write32_Pkt(uint32_t address, const uint8_t* data, uint16_t length) {
    // The unescaped frame is length + 11 bytes: two flags, command, address, length field and CRC.
    // The added half is room for escapes: 100 data bytes give a block of 166, where 111 are needed
    // before stuffing and 54 more bytes can be escaped. Data with more escapes than that makes
    // Finish() fail.
    Renew(&Tx_Pkt_Buff, (static_cast<uint32_t>(length) + 11) * 3 / 2);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x0F);
    writer.Put_Be32(address);
    writer.Put_Be16(length);
    writer.Put(data, length);
    if (!writer.Finish()) {
        // Frees the partly written frame, so that a failed build leaves nothing in Tx_Pkt_Buff
        // that could be sent.
        PKT_BUFF_FREE(&Tx_Pkt_Buff);
        m_csError_Info = "FAIL, The length of dmss write 32bit pkt data is bigger than buff size!";
        return false;
    }
    return true;
}

bool CDL_QCMM::Make_Go_Pkt(uint16_t segment, uint16_t offset) {
    Renew(&Tx_Pkt_Buff, 18);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x05);
    writer.Put_Be16(segment);
    writer.Put_Be16(offset);
    return writer.Finish();
}

bool CDL_QCMM::Make_Hello_Pkt(uint8_t version, uint8_t compatible_version, uint8_t feature) {
    Renew(&Tx_Pkt_Buff, 50);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x01);
    for (size_t i = 0; i < 32; ++i) {
        // The magic holds no 0x7E or 0x7D and can go out as it is. The two version bytes are not
        // escaped either, so callers must not pass those values: a 0x7E would end the frame early
        // for the receiver.
        writer.Put_Unescaped(static_cast<uint8_t>(kHello_Magic[i]));
    }
    writer.Put_Unescaped(version);
    writer.Put_Unescaped(compatible_version);
    writer.Put(feature);
    return writer.Finish();
}

bool CDL_QCMM::Make_Close_Pkt() {
    return Make_Bare(&Tx_Pkt_Buff, 0x15, 10);
}

bool CDL_QCMM::Make_Security_Mode_Pkt(uint8_t mode) {
    // Exactly the worst case: flag, command, mode escaped to 2 bytes, CRC escaped to 4 and the
    // closing flag make 9, one below the block size.
    Renew(&Tx_Pkt_Buff, 10);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x17);
    writer.Put(mode);
    return writer.Finish();
}

bool CDL_QCMM::Make_Partition_Table_Pkt(uint8_t override_flag, const uint8_t* table,
                                        uint32_t length) {
    // Computed in 64 bits so that the multiplication cannot wrap for a large length. A table of
    // 512 bytes gets a block of 775 for a frame of 518 bytes before stuffing.
    Renew(&Tx_Pkt_Buff, static_cast<uint32_t>((static_cast<uint64_t>(length) + 5) * 3 / 2));
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x19);
    writer.Put(override_flag);
    writer.Put(table, length);
    if (!writer.Finish()) {
        PKT_BUFF_FREE(&Tx_Pkt_Buff);
        m_csError_Info = "FAIL, The length of partition pkt data is bigger than buff size!";
        return false;
    }
    return true;
}

bool CDL_QCMM::Make_Open_Multi_Image_Pkt(uint8_t image_type) {
    Renew(&Tx_Pkt_Buff, 12);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x1B);
    writer.Put(image_type);
    return writer.Finish();
}

bool CDL_QCMM::Make_Open_Multi_Image_Cus_V1_Pkt(const std::string& name) {
    // The prefix becomes part of the name on the wire: "ABC" is sent as 1B 0E, "0:ABC", 00.
    return Make_Open_Name(&Tx_Pkt_Buff, "0:", name);
}

bool CDL_QCMM::Make_Open_Multi_Image_Cus_V2_Pkt(const std::string& name) {
    return Make_Open_Name(&Tx_Pkt_Buff, "", name);
}

bool CDL_QCMM::Make_Stream_Write_Pkt(uint32_t address, const uint8_t* data, uint32_t length) {
    // Unlike the other builders, this one reuses the block already in Tx_Pkt_Buff, so the caller
    // must allocate it before the first write, large enough for its biggest escaped frame.
    if (Tx_Pkt_Buff.ucp_Buff == nullptr) {
        m_csError_Info = "FAIL, Stream write pkt buff is not ready!";
        return false;
    }
    // The writer appends at Data_Length, so without this reset the new frame would follow the
    // previous one.
    Tx_Pkt_Buff.Data_Length = 0;
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x07);
    // The address goes low byte first here, while Make_Write32_Pkt sends it high byte first:
    // 0x00012000 becomes 00 20 01 00.
    writer.Put(static_cast<uint8_t>(address));
    writer.Put(static_cast<uint8_t>(address >> 8));
    writer.Put(static_cast<uint8_t>(address >> 16));
    writer.Put(static_cast<uint8_t>(address >> 24));
    writer.Put(data, length);
    if (!writer.Finish()) {
        // The block is kept for the next call; only the partial frame is discarded.
        Tx_Pkt_Buff.Data_Length = 0;
        m_csError_Info = "FAIL, The length of stream write pkt data is bigger than buff size!";
        return false;
    }
    return true;
}

bool CDL_QCMM::Make_Reset_Pkt() {
    return Make_Bare(&Tx_Pkt_Buff, 0x0B, 10);
}

bool CDL_QCMM::Make_DLoad_Flag_Pkt(uint8_t flag) {
    Renew(&Tx_Pkt_Buff, 10);
    Hdlc_Frame_Writer writer(&Tx_Pkt_Buff);
    writer.Put(0x60);
    writer.Put(flag);
    return writer.Finish();
}
