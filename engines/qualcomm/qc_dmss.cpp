// DMSS: finding out how the module answers, switching it to download mode, the boot loader's
// parameters, and loading the HEX programmer with write-32 packets and GO.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_file_ptr.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Ping_DLoad_Port looks for these bytes anywhere in a reply; a match sets dload_port to 1 and
// leaves dl_type as the caller had it.
constexpr uint8_t kDiag_Bad_Probe[] = {0x13, 0x0C, 0xD2, 0x7A, 0x7E};
constexpr uint8_t kDiag_9x15_Probe[] = {0x0C, 0xE1, 0x00, 0xE1};
constexpr uint8_t kDmss_Ack_Start[] = {0x7E, 0x02};

// Shared by the no-op and both write-32 senders. It is const, so Send_Hex_Pkt_Data_V1 takes a copy
// before it changes the number of matches wanted.
const RSP_PKT kAck_Rsp = Make_Rsp_Pkt({0x7E, 0x02, 0x6A, 0xD3, 0x7E}, 1);

// The needle may stand anywhere in the first count bytes, so extra bytes before or after it do not
// spoil a match.
bool Holds(const uint8_t* data, uint32_t count, const uint8_t* needle, uint32_t length) {
    return Find_Bytes(data, count, needle, length) != nullptr;
}

bool Holds(const uint8_t* data, uint32_t count, std::string_view text) {
    return Find_Bytes(data, count, text) != nullptr;
}

}  // namespace

bool CDL_QCMM::Send_Dmss_Cmd_No_OP() {
    if (!Send_Cmd_Wait_Rsp_V2(Make_Cmd_Pkt({0x7E, 0x06, 0x4E, 0x95, 0x7E}), 2, kAck_Rsp)) {
        m_csError_Info += " [Send_Dmss_Cmd_No_OP]";
        return false;
    }
    return true;
}

// Classifies the first non-empty reply to the probe by the byte strings it contains, which depend
// on the chip type. *dl_type is written only when the reply names a loader, so a caller that reads
// it must give it a value beforehand.
bool CDL_QCMM::Ping_DLoad_Port(int* dl_type, int* dload_port) {
    Send_Status_Text("Ping dload port......");
    Make_Probe_Pkt();
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    bool answered = false;
    for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
        // Success with no bytes does not count as an answer and leads to the next of the four
        // attempts.
        answered = Query_Byte(Tx_Pkt_Buff.Data_Length, Tx_Pkt_Buff.ucp_Buff, &reply, &count, 20) &&
                   count > 0;
    }
    // Silence returns true as well, with *dl_type untouched; *dload_port tells the cases apart, 2
    // here and 1 for a recognised reply.
    if (!answered) {
        *dload_port = 2;  // nothing answers on a UART until the module is switched
        return true;
    }
    if (QC_CHIP_TYPE == CHIP_6695 || QC_CHIP_TYPE == CHIP_6270) {
        if (Holds(reply, count, kDiag_Bad_Probe, sizeof(kDiag_Bad_Probe))) {
            *dload_port = 1;
            return true;
        }
        // OSBL gives type 2 and PBL type 1, the same numbers Ping_Downloader reports.
        if (Holds(reply, count, "OSBL")) {
            *dload_port = 1;
            *dl_type = 2;
            return true;
        }
        if (Holds(reply, count, "PBL")) {
            *dload_port = 1;
            *dl_type = 1;
            return true;
        }
    } else if (QC_CHIP_TYPE == CHIP_9X15) {
        if (Holds(reply, count, kDiag_9x15_Probe, sizeof(kDiag_9x15_Probe))) {
            *dload_port = 1;
            return true;
        }
        if (Holds(reply, count, "9x15")) {
            *dload_port = 1;
            *dl_type = 2;
            return true;
        }
        if (Holds(reply, count, "PBL")) {
            *dload_port = 1;
            *dl_type = 1;
            return true;
        }
    } else {
        m_csError_Info += " [Ping_DLoad_Port]";
        return false;
    }
    // The chip type is known but the reply holds none of its strings, so the port is refused
    // rather than guessed.
    m_csError_Info = "FAIL, Ping dload port has no right data!";
    QC_ERROR_CODE = QC_ERR_PING_DLOAD_PORT;
    return false;
}

bool CDL_QCMM::Switch_To_DL_Mode() {
    Send_Status_Text("Switch to dl mode usb......");
    if (!Send_Cmd_Wait_Rsp_V2(Make_Cmd_Pkt({0x3A, 0xA1, 0x6E, 0x7E}), 2,
                              Make_Rsp_Pkt({0x3A, 0xA1, 0x6E, 0x7E}, 1))) {
        m_csError_Info += " [Switch_To_DL_Mode]";
        return false;
    }
    return true;
}

// Sends a text command that carries the baud rate, for example AT+YDL=115200 when m_iBaud_Rate is
// 115200, and accepts any reply that contains OK.
bool CDL_QCMM::Switch_To_DL_Mode_Uart() {
    Send_Status_Text("Switch to dl mode uart......");
    const std::string command = plat::Utf8_To_Ansi(plat::Format("AT+YDL=%d\r\n", m_iBaud_Rate));
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    // The result is not looked at: count, which starts at 0, separates no answer from a wrong one,
    // and each has its own error code.
    Query_Byte(static_cast<uint32_t>(command.size()),
               reinterpret_cast<const uint8_t*>(command.data()), &reply, &count, 3);
    if (count == 0) {
        m_csError_Info = "FAIL, Switch to dl mode uart no data!";
        QC_ERROR_CODE = QC_ERR_UART_SWITCH_NO_DATA;
        return false;
    }
    if (Holds(reply, count, "OK")) {
        return true;
    }
    m_csError_Info = "FAIL, Switch to dl mode uart no right data!";
    QC_ERROR_CODE = QC_ERR_UART_SWITCH_BAD_DATA;
    return false;
}

// Asks again which loader is running, but unlike Ping_DLoad_Port it treats silence as a failure.
// *dl_type changes only on success.
bool CDL_QCMM::Ping_Downloader(int* dl_type) {
    Make_Probe_Pkt();
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        Query_Byte(Tx_Pkt_Buff.Data_Length, Tx_Pkt_Buff.ucp_Buff, &reply, &count, 20);
        // A reply of one or two bytes is too short to hold any of the names, so it is asked for
        // again.
        if (count >= 3) {
            break;
        }
        // The pause comes between attempts only; after the fourth there is nothing left to wait
        // for.
        if (attempt < 3 && !Settle_Ms(2000)) {
            return false;
        }
    }
    if (count == 0) {
        m_csError_Info = "FAIL, Ping_Downloader, No rsp data!";
        return false;
    }
    const char* normal = nullptr;
    if (QC_CHIP_TYPE == CHIP_6695 || QC_CHIP_TYPE == CHIP_6270) {
        normal = "OSBL";
    } else if (QC_CHIP_TYPE == CHIP_9X15) {
        normal = "9x15";
    } else {
        m_csError_Info = "FAIL, Ping_Downloader, No right rsp data!";
        return false;
    }
    if (Holds(reply, count, normal)) {
        *dl_type = 2;
        return true;
    }
    if (Holds(reply, count, "PBL")) {
        *dl_type = 1;
        return true;
    }
    m_csError_Info = "FAIL, Ping_Downloader, No right rsp data!";
    return false;
}

bool CDL_QCMM::READ_DMSS_HW_INFO(uint32_t* max_write_size) {
    Send_Status_Text("Read dmss hw info......");
    static constexpr uint8_t kRequest[] = {0x7E, 0x07, 0xC7, 0x84, 0x7E};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint8_t* reply = nullptr;
        uint32_t count = 0;
        // The wanted frame has 10 bytes after unescaping and more on the wire because of its
        // framing, so a raw reply of 10 or fewer cannot hold it and uses up one of the two
        // attempts.
        if (!Query_Byte(sizeof(kRequest), kRequest, &reply, &count, 2) || count <= 10) {
            continue;
        }
        PKT_BUFF_FREE(&Rx_Pkt_Buff);
        // Removing HDLC escapes never makes data longer, so the raw count is room enough. content
        // is read from the buffer only after this, since the allocation replaces it.
        PKT_BUFF_CALLOC(count + 8, &Rx_Pkt_Buff);
        Unescape_Pkt(&Rx_Pkt_Buff, reply, count);
        const uint8_t* content = Rx_Pkt_Buff.ucp_Buff;
        // The length is tested first, so the CRC check and content[0] run only on a full frame of
        // eight content bytes and two CRC bytes.
        if (Rx_Pkt_Buff.Data_Length == 10 && Hdlc_Crc_Ok(content, 10) && content[0] == 0x08) {
            // The CRC leaves the length here. The size below has its high byte first: content[3] =
            // 0x04 and content[4] = 0x00 give 4 * 256 + 0 = 1024.
            Rx_Pkt_Buff.Data_Length = 8;
            *max_write_size = static_cast<uint32_t>(content[3]) * 256 + content[4];
            return true;
        }
    }
    m_csError_Info = "FAIL, Read dmss hw info, no right data! [READ_DMSS_HW_INFO]";
    QC_ERROR_CODE = QC_ERR_DMSS_HW_INFO;
    return false;
}

// Streams the hex file in chunks: each round reads text, decodes it into Hex_State.Data and sends
// the blocks that are due, so the whole file is never held in memory. What is short of a block
// stays in Hex_State for the next round. After the last data the run address from the file is
// passed to Send_Dmss_Cmd_Go.
bool CDL_QCMM::DL_Hex_File(const HEX_FILE_ITEM& programmer, uint32_t block_size) {
    if (block_size == 0) {
        m_csError_Info = "FAIL, Hex block size is 0!";
        return false;
    }
    // The sender is chosen below as 9x15 or else V1, so other chip types have to be turned away
    // here.
    if (!Is_Hex_Chip(QC_CHIP_TYPE)) {
        m_csError_Info = plat::Format("FAIL, Chip type %d has no hex programmer!", QC_CHIP_TYPE);
        return false;
    }
    // Counts file text, not decoded data. With block_size 1024 a chunk is 5120 bytes in 512 mode,
    // whatever the port; otherwise it is 10240 on port 2 and 15360 on any other.
    const uint32_t chunk_size =
        block_size * (Block_512_Mode == 1 ? 5 : (DLOAD_PORT == 2 ? 10 : 15));

    // Free first: the assignment below resets the whole state, and the old buffer's pointer would
    // be lost with it.
    PKT_BUFF_FREE(&Hex_State.Data);
    Hex_State = HEX_DATA_STATE{};
    Send_Log_Line(programmer.Path.string());

    File_Ptr file(std::fopen(programmer.Path.c_str(), "rb"));
    if (!file) {
        m_csError_Info = plat::Format("FAIL, Open %s.hex file failed!", programmer.Name.c_str());
        return false;
    }
    std::error_code ec;
    const uint64_t file_size = std::filesystem::file_size(programmer.Path, ec);

    std::vector<uint8_t> chunk(chunk_size + 8);
    PKT_BUFF carry_over;
    PKT_BUFF_CALLOC(2 * chunk_size + 16, &carry_over);
    PKT_BUFF_CALLOC(chunk_size + 8, &Hex_State.Data);
    // Hex_State is a member and outlives this call, so its buffer needs releasing on each return
    // just like the local one; the destructor covers them all.
    struct Free_Buffers {
        PKT_BUFF* carry;
        PKT_BUFF* data;
        ~Free_Buffers() {
            PKT_BUFF_FREE(carry);
            PKT_BUFF_FREE(data);
        }
    } free_buffers{&carry_over, &Hex_State.Data};

    uint64_t read_so_far = 0;
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        uint32_t chunk_length = 0;
        // Once the file is read, further rounds run with chunk_length 0 and only work off what is
        // left.
        if (!Hex_State.File_Read_Done) {
            size_t n = std::fread(chunk.data(), 1, chunk_size, file.get());
            if (std::ferror(file.get()) != 0 || (n == 0 && read_so_far < file_size)) {
                // A read that gives nothing before the end would be retried for ever.
                m_csError_Info = "FAIL, Read hex file failed!";
                return false;
            }
            chunk_length = static_cast<uint32_t>(n);
            read_so_far += n;
            Send_Status_Text(plat::Format(
                "Download %s ( %d / %d ) ...... %.1f%%", programmer.Name.c_str(),
                static_cast<int>(read_so_far), static_cast<int>(file_size),
                file_size > 0 ? 100.0 * static_cast<double>(read_so_far) / file_size : 100.0));
            // Progress counts bytes of hex text read, so it moves on even in a round that sends
            // nothing.
            DL_Done_Bytes += n;
            Send_Done_Progress();
            // Comparing with the size ends reading without one more empty fread. An empty file is
            // done at once and then fails for lack of an end record.
            if (read_so_far >= file_size) {
                Hex_State.File_Read_Done = true;
            }
        }
        // Text after the end record is still read and counted, but no longer decoded.
        if (!Hex_State.Eof_Rec) {
            if (Extract_Hex_Data(chunk.data(), chunk_length, &carry_over, &Hex_State) != 0) {
                return false;
            }
            // Text left in carry_over may still hold the end record, so the error waits until that
            // is used up too.
            if (Hex_State.File_Read_Done && !Hex_State.Eof_Rec && carry_over.Data_Length == 0) {
                m_csError_Info = "FAIL, Hex file does not have end of file record!";
                return false;
            }
        }
        // A chunk may hold no data record at all (only the closing records after data that
        // filled whole blocks): there is then nothing to send in this round.
        if (Hex_State.Data.Data_Length > 0) {
            bool sent = QC_CHIP_TYPE == CHIP_9X15 ? Send_Hex_Pkt_Data_V2(&Hex_State, block_size)
                                                  : Send_Hex_Pkt_Data_V1(&Hex_State, block_size);
            if (!sent) {
                return false;
            }
        }
        // All three are needed: the data sent, the end record seen and the file read to its end,
        // so that the progress total covers the whole file.
        if (Hex_State.Data.Data_Length == 0 && Hex_State.Eof_Rec && Hex_State.File_Read_Done) {
            break;
        }
    }
    file.reset();
    plat::Sleep_Ms(100);
    // GO needs an address to jump to, and that comes only from a start record in the file.
    if (!Hex_State.Start_Set) {
        m_csError_Info = "FAIL, Hex file does not have run address!";
        return false;
    }
    return Send_Dmss_Cmd_Go(Hex_State.Start_Seg, Hex_State.Start_Off);
}

namespace {

// Takes the next write-32 packet off the front of the decoded data.
bool Next_Write32(CDL_QCMM* engine, HEX_DATA_STATE* state, uint32_t block_size) {
    // With block_size 1024 and 2500 bytes waiting, the first two packets take 1024 each and leave
    // 452, which go out as a short packet once the end record is known.
    const uint32_t take = std::min(block_size, state->Data.Data_Length);
    if (!engine->Make_Write32_Pkt(state->Load_Address, state->Data.ucp_Buff,
                                  static_cast<uint16_t>(take))) {
        return false;
    }
    // The bytes leave the state as soon as the packet is built, so a retry must resend Tx_Pkt_Buff
    // and not call this again. The address moves by the same amount to keep data and address in
    // step.
    PKT_BUFF_DEL_DATA(&state->Data, take);
    state->Load_Address += take;
    return true;
}

// A short rest is due only after the end record; before that, later chunks may still fill the
// block.
bool Packet_Due(const HEX_DATA_STATE& state, uint32_t block_size) {
    return state.Data.Data_Length >= block_size || (state.Data.Data_Length > 0 && state.Eof_Rec);
}

}  // namespace

// Sends the packets that are due one after another and checks the acknowledgements together at the
// end, where V2 waits after each packet.
bool CDL_QCMM::Send_Hex_Pkt_Data_V1(HEX_DATA_STATE* state, uint32_t block_size) {
    static const char* const kName = " [Send_Hex_Pkt_Data_V1]";
    if (state->Data.Data_Length == 0) {
        m_csError_Info = std::string("FAIL, Hex buff is empty!") + kName;
        return false;
    }
    Clear_Com_Rx_Buffer();
    // One budget for the whole call, not for each packet: two failed writes are retried, and the
    // third ends the download.
    int retry_budget = 2;
    int packets = 0;
    while (Packet_Due(*state, block_size)) {
        if (!Next_Write32(this, state, block_size)) {
            m_csError_Info += kName;
            return false;
        }
        for (;;) {
            if (m_iStop_Flag > 0) {
                m_csError_Info = std::string("Operation has been stopped!") + kName;
                return false;
            }
            if (WRITE_MULTI_BYTE(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
                if (Block_512_Mode == 1) {
                    plat::Sleep_Ms(50);
                }
                const uint8_t* data = nullptr;
                uint32_t count = 0;
                READ_BYTE(&data, &count);
                ++packets;
                break;
            }
            plat::Sleep_Ms(500);
            if (retry_budget-- <= 0) {
                m_csError_Info =
                    plat::Format("FAIL, Read hex rsp timeout, %s", Get_Com_Err_Text().c_str()) +
                    kName;
                return false;
            }
        }
    }
    if (packets == 0) {
        return true;  // less than a block is held until more data or the end record comes
    }
    RSP_PKT acks = kAck_Rsp;
    // One acknowledgement is wanted for each packet written, so five packets need five matches.
    acks.Rsp_Match_Quan = packets;
    if (!READ_PKT_RSP_V2(3, acks)) {
        m_csError_Info += kName;
        return false;
    }
    return true;
}

// Sends one packet at a time and goes on only when it is acknowledged, with up to three attempts
// for each.
bool CDL_QCMM::Send_Hex_Pkt_Data_V2(HEX_DATA_STATE* state, uint32_t block_size) {
    static const char* const kName = " [Send_Hex_Pkt_Data_V2]";
    if (state->Data.Data_Length == 0) {
        m_csError_Info = std::string("FAIL, Hex buff is empty!") + kName;
        return false;
    }
    while (Packet_Due(*state, block_size)) {
        if (!Next_Write32(this, state, block_size)) {
            m_csError_Info += kName;
            return false;
        }
        bool acked = false;
        for (int attempt = 0; attempt < 3 && !acked; ++attempt) {
            if (m_iStop_Flag > 0) {
                m_csError_Info = std::string("Operation has been stopped!") + kName;
                return false;
            }
            // Cleared before each attempt, so that an acknowledgement already received is not
            // taken as the answer to this write.
            Clear_Com_Rx_Buffer();
            if (!WRITE_MULTI_BYTE(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
                plat::Sleep_Ms(500);
                continue;
            }
            if (Block_512_Mode == 1) {
                plat::Sleep_Ms(50);
            }
            acked = READ_PKT_RSP_V2(2, kAck_Rsp);
        }
        // Failed writes and missing acknowledgements use up the same three attempts and end in the
        // same text.
        if (!acked) {
            m_csError_Info =
                plat::Format("FAIL, Read hex rsp timeout, %s", Get_Com_Err_Text().c_str()) + kName;
            return false;
        }
    }
    return true;
}

// Starts the loaded programmer. The packet is built once and sent in up to two rounds through
// Sync_Com, with two reads for each write that succeeds; a failed write uses up its round.
bool CDL_QCMM::Send_Dmss_Cmd_Go(uint16_t segment, uint16_t offset) {
    Make_Go_Pkt(segment, offset);
    for (int round = 0; round < 2; ++round) {
        Clear_Com_Rx_Buffer();
        if (!Sync_Com.Write_Byte_Sync(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
            continue;
        }
        for (int read = 0; read < 2; ++read) {
            Sync_Com.Read_Byte_Sync_V2(2, 2);
            const PKT_BUFF& rx = Sync_Com.m_Pkt_Buff;
            // The first two bytes of an acknowledgement are enough here; the rest of the frame is
            // not compared.
            if (Holds(rx.ucp_Buff, rx.Data_Length, kDmss_Ack_Start, sizeof(kDmss_Ack_Start))) {
                return true;
            }
        }
    }
    return false;
}
