/*
 * Decodes hex text that arrives in chunks cut at any point. Extract_Hex_Data joins the text left
 * over from the last call to the new chunk, splits it at each colon and passes the pieces to
 * Parse_Hex_Record, which collects bytes and addresses in the shared HEX_DATA_STATE. Text that is
 * not decoded yet goes back to carry_over, because its record is unfinished or state->Data is
 * full. In the second case the caller must empty state->Data before the next call, or the same
 * record is refused again.
 */
#include "engines/qualcomm/qc_hex_parser.h"

#include <algorithm>
#include <cctype>

#include "engines/qualcomm/dl_qcmm.h"
#include "platform/text.h"

namespace {

// The value of the hex digits [pos, pos + digits) of a record; digits beyond the record's end
// and characters that are not hex digits count as 0, so no field is ever read past the text.
uint32_t Hex_Field(const uint8_t* text, uint32_t length, uint32_t pos, uint32_t digits) {
    uint32_t value = 0;
    for (uint32_t i = pos; i < pos + digits; ++i) {
        const int digit = i < length ? plat::Hex_Digit(static_cast<char>(text[i])) : 0;
        value = (value << 4) | static_cast<uint32_t>(std::max(digit, 0));
    }
    return value;
}

}  // namespace

int Parse_Hex_Record(uint32_t record_length, const uint8_t* record, HEX_DATA_STATE* state,
                     std::string* error_text) {
    // Counting stops at the first character that is neither a colon nor alphanumeric, which leaves
    // line ends out of the length check.
    uint32_t counted = 0;
    while (counted < record_length &&
           (record[counted] == ':' || std::isalnum(static_cast<unsigned char>(record[counted])))) {
        ++counted;
    }
    const uint32_t byte_count = Hex_Field(record, counted, 1, 2);
    const uint32_t record_type = Hex_Field(record, counted, 7, 2);
    // The 11 fixed characters are the colon, count (2), address (4), type (2) and checksum (2). A
    // record of 16 data bytes must therefore have 43.
    const uint32_t expected = byte_count * 2 + 11;
    if (counted != expected) {
        *error_text = plat::Format("FAIL, The length of hex record is wrong! ( %d / %d / %d )",
                                   static_cast<int>(counted), static_cast<int>(expected),
                                   static_cast<int>(record_length));
        return HEX_REC_BAD_LENGTH;
    }
    switch (record_type) {
        case 0x00: {
            if (!state->Addr_Set) {
                state->Rec_Addr = static_cast<uint16_t>(Hex_Field(record, counted, 3, 4));
                state->Addr_Set = true;
                // An extended address counts only if its record came before this one. Ext_Addr
                // 0x0002 and Rec_Addr 0x8000 give 0x00028000.
                state->Load_Address =
                    (static_cast<uint32_t>(state->Ext_Addr) << 16) | state->Rec_Addr;
            }
            PKT_BUFF& data = state->Data;
            // Tested before the first byte is stored, so a refused record leaves Data unchanged
            // and can be parsed again in full. The sum must stay below Total_Size: 1008 bytes held
            // plus 16 do not fit in 1024.
            if (data.ucp_Buff == nullptr ||
                static_cast<uint64_t>(data.Data_Length) + byte_count >= data.Total_Size) {
                *error_text = "WARNING, The buffer of real hex record is full!";
                return HEX_REC_BUFF_FULL;
            }
            for (uint32_t i = 0; i < byte_count; ++i) {
                data.ucp_Buff[data.Data_Length++] =
                    static_cast<uint8_t>(Hex_Field(record, counted, 9 + 2 * i, 2));
            }
            return HEX_REC_TAKEN;
        }
        case 0x01:
            state->Eof_Rec = true;
            return HEX_REC_EOF;
        case 0x04:
            if (!state->Ext_Addr_Set) {
                state->Ext_Addr = static_cast<uint16_t>(Hex_Field(record, counted, 9, 4));
                state->Ext_Addr_Set = true;
            }
            return HEX_REC_TAKEN;
        case 0x05:
            state->Start_Set = true;
            // The 32-bit start address is split into its halves: 00201000 gives Start_Seg 0x0020
            // and Start_Off 0x1000. A later record of this type replaces the values.
            state->Start_Seg = static_cast<uint16_t>(Hex_Field(record, counted, 9, 4));
            state->Start_Off = static_cast<uint16_t>(Hex_Field(record, counted, 13, 4));
            return HEX_REC_TAKEN;
        default:
            // Other record types are skipped, though their length has been checked above.
            return HEX_REC_TAKEN;
    }
}

// Returns 1 on failure with the reason in m_csError_Info, otherwise 0. A full data buffer also
// returns 0, although its warning text is then in m_csError_Info.
int CDL_QCMM::Extract_Hex_Data(const uint8_t* chunk, uint32_t chunk_length, PKT_BUFF* carry_over,
                               HEX_DATA_STATE* state) {
    // Work buffer: the broken record of the last chunk followed by this chunk.
    PKT_BUFF work;
    PKT_BUFF_CALLOC(carry_over->Data_Length + chunk_length + 8, &work);
    // Frees the work buffer on every return path below.
    struct Free_Work {
        PKT_BUFF* buff;
        ~Free_Work() { PKT_BUFF_FREE(buff); }
    } free_work{&work};

    if (!PKT_BUFF_ADD_DATA(carry_over->Data_Length, &work, carry_over->ucp_Buff)) {
        m_csError_Info = "FAIL, Extract_Hex_Data, Add byte 1 error!";
        return 1;
    }
    // Cleared only after its text has been copied, and before any undecoded text is put back.
    PKT_BUFF_CLEAR(carry_over);
    if (!PKT_BUFF_ADD_DATA(chunk_length, &work, chunk)) {
        m_csError_Info = "FAIL, Extract_Hex_Data, Add byte 2 error!";
        return 1;
    }

    const uint8_t* text = work.ucp_Buff;
    const uint32_t length = work.Data_Length;
    bool started = false;
    uint32_t record_start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] != ':') {
            continue;
        }
        // A colon proves that the record before it is complete, so each record is parsed when the
        // next one starts.
        if (started) {
            int result =
                Parse_Hex_Record(i - record_start, text + record_start, state, &m_csError_Info);
            if (result == HEX_REC_BAD_LENGTH) {
                return 1;
            }
            if (result == HEX_REC_BUFF_FULL) {
                // The rest is parsed with the next chunk, once the data has been sent.
                if (!PKT_BUFF_ADD_DATA(length - record_start, carry_over, text + record_start)) {
                    m_csError_Info = "FAIL, Extract_Hex_Data, Add byte 3 error!";
                    return 1;
                }
                return 0;
            }
            if (result == HEX_REC_EOF) {
                // Text after the end record is dropped and carry_over stays empty.
                return 0;
            }
        }
        started = true;
        record_start = i;
    }

    // No further colon will come after the last chunk, so the end of the text closes the last
    // record. The caller must set File_Read_Done before passing that chunk, or the record stays in
    // carry_over.
    if (state->File_Read_Done) {
        if (!started) {
            return 0;
        }
        int result =
            Parse_Hex_Record(length - record_start, text + record_start, state, &m_csError_Info);
        if (result == HEX_REC_BAD_LENGTH) {
            return 1;
        }
        if (result == HEX_REC_BUFF_FULL &&
            !PKT_BUFF_ADD_DATA(length - record_start, carry_over, text + record_start)) {
            m_csError_Info = "FAIL, Extract_Hex_Data, Add byte 4 error!";
            return 1;
        }
        return 0;
    }
    // Without a colon the whole text is kept; otherwise only the last record, which may continue
    // in the next chunk.
    const uint32_t tail = started ? record_start : 0;
    if (!PKT_BUFF_ADD_DATA(length - tail, carry_over, text + tail)) {
        m_csError_Info = "FAIL, Extract_Hex_Data, Add byte 5 error!";
        return 1;
    }
    return 0;
}
