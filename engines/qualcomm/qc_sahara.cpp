// Sahara: raw little-endian records (no HDLC framing) that load the streaming programmer into a
// module whose boot loader asks for it piece by piece.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_file_ptr.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Loads a programmer image by sending a packet and searching the reply for known byte runs.
// Ping_DLoad_Port_V2 only tells what state the port is in. Detect_And_DL_SA and DL_FW_SAHARA_ALL
// obtain the module's first image request, the latter after waiting for its hello, and pass that
// range to DL_SA_Image, which serves the file as asked and ends with the done exchange.
// Query_SA_Read_Data is their shared send-and-wait step, and DL_Emerg_Norm_TYPE carries the choice
// of image back to the flow.
constexpr uint8_t kHello[] = {0x01, 0x00, 0x00, 0x00, 0x30};
constexpr uint8_t kRead_Data[] = {0x03, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00};
constexpr uint8_t kEnd_Image_Tx[] = {0x04, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
constexpr uint8_t kDone_Resp[] = {0x06, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};
constexpr uint8_t kDone[] = {0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};

// These two match the first word of kRead_Data and kEnd_Image_Tx, and are what Query_SA_Read_Data
// stores in its command output.
constexpr uint32_t kSahara_Cmd_Read_Data = 3;
constexpr uint32_t kSahara_Cmd_End_Image_Tx = 4;
constexpr uint32_t kNormal_Image_Id = 7;

// One known ping answer: bytes may sit anywhere in the reply, and a hit shows status_line and
// hands status to the caller.
struct Ping_Pattern {
    std::vector<uint8_t> bytes;
    const char* status_line;
    int status;
};

// Searched in this order; the first hit decides.
const Ping_Pattern kPing_Patterns[] = {
    {{0x13, 0x02, 0x00, 0x00}, "Ping dload port Normal 1", 1},
    {{0x13, 0x06, 0x88, 0xD5, 0x7E}, "Ping dload port Normal 2", 1},
    {{0x7E, 0x02, 0x6A, 0xD3, 0x7E}, "Ping dload port Streaming", 2},
    {{0x01, 0x00, 0x00, 0x00, 0x30}, "Ping dload port SA", 3},
    {{0x04, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}, "Ping dload port error", 4},
};

// N is deduced from the array, so the searched length cannot drift from the pattern's real size.
template <size_t N>
const uint8_t* Find(const uint8_t* data, uint32_t count, const uint8_t (&pattern)[N]) {
    return Find_Bytes(data, count, pattern, N);
}

// Each byte is widened before its shift; otherwise a top byte of 0x80 or more would be shifted
// into the sign bit of an int. Bytes 00 10 00 00 give 0x1000.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// HELLO_RESP: command 2, length 0x30, version 2, lowest version 1, status 0, mode 0, six
// reserved words.
std::vector<uint8_t> Hello_Resp() {
    // The six words below fill the first 24 bytes, low byte first, so 0x30 lands in packet[4] with
    // zeros in 5 to 7. The other 24 bytes keep this zero fill and form the reserved words.
    std::vector<uint8_t> packet(0x30, 0);
    const uint32_t words[] = {2, 0x30, 2, 1, 0, 0};
    for (size_t i = 0; i < 6; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            packet[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
    }
    return packet;
}

}  // namespace

// Returns false only when no bytes arrive within the limit, and then leaves *status untouched. A
// reply that matches no pattern still returns true with status 0, so callers must check the status
// as well as the result.
bool CDL_QCMM::Ping_DLoad_Port_V2(int* status) {
    Send_Status_Text("Ping dload port......");
    Make_Nop_Pkt();
    const int64_t start = plat::Wall_Seconds();
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    // A successful query with zero bytes counts as no answer and is repeated.
    while (!Query_Byte(Tx_Pkt_Buff.Data_Length, Tx_Pkt_Buff.ucp_Buff, &reply, &count, 2) ||
           count == 0) {
        if (plat::Wall_Seconds() - start >= 20) {
            m_csError_Info = "FAIL, Ping_DLoad_Port timeout";
            return false;
        }
    }
    for (const Ping_Pattern& pattern : kPing_Patterns) {
        if (Find_Bytes(reply, count, pattern.bytes.data(),
                       static_cast<uint32_t>(pattern.bytes.size())) != nullptr) {
            Send_Status_Text(pattern.status_line);
            *status = pattern.status;
            return true;
        }
    }
    Send_Status_Text("Ping dload port ND");
    *status = 0;
    return true;
}

bool CDL_QCMM::DL_FW_SAHARA_ALL() {
    Send_Status_Text("DL SA ......");
    // Stays -1 until the module is heard, becomes 0 on its hello, and ends as 1 or 2 once the
    // image is known. A timeout therefore leaves -1.
    DL_Emerg_Norm_TYPE = -1;
    Make_Nop_Pkt();
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        const uint8_t* reply = nullptr;
        uint32_t count = 0;
        if (Query_Byte(Tx_Pkt_Buff.Data_Length, Tx_Pkt_Buff.ucp_Buff, &reply, &count, 2)) {
            // The hello is looked for first, so a reply that holds both patterns starts a fresh
            // transfer.
            if (Find(reply, count, kHello) != nullptr) {
                Send_Status_Text("SA download start auto");
                Send_Log_File_Line("SA download start auto");
                DL_Emerg_Norm_TYPE = 0;
                break;
            }
            if (Find(reply, count, kEnd_Image_Tx) != nullptr) {
                Send_Status_Text("SA download start emerg");
                Send_Log_File_Line("SA download start emerg");
                DL_Emerg_Norm_TYPE = 1;
                break;
            }
        }
        if (plat::Wall_Seconds() - start >= 8) {
            m_csError_Info = "FAIL, Detect SA download timeout!";
            return false;
        }
    }
    if (DL_Emerg_Norm_TYPE == 1) {
        return true;  // the module is in the middle of a transfer: the flow restarts it
    }
    const std::vector<uint8_t> hello_resp = Hello_Resp();
    uint32_t command = 0, image_id = 0, offset = 0, length = 0;
    // Answers the hello; the module's next packet should name the image it wants and the first
    // range of it.
    if (!Query_SA_Read_Data(hello_resp.data(), static_cast<uint32_t>(hello_resp.size()), 4,
                            &command, &image_id, &offset, &length)) {
        return false;
    }
    // No image data has been sent yet, so an end of transfer here cannot mean success. The outputs
    // other than command are also unset in this case.
    if (command == kSahara_Cmd_End_Image_Tx) {
        m_csError_Info = "FAIL, Detect SA download rsp id wrong!";
        return false;
    }
    const char* mode_text = image_id == kNormal_Image_Id ? "DL SA NORM" : "DL SA EMERG";
    // Image id 7 gives type 2, which DL_SA_Image serves from Nprg; other ids give type 1 and
    // Enprg.
    DL_Emerg_Norm_TYPE = image_id == kNormal_Image_Id ? 2 : 1;
    Send_Status_Text(mode_text);
    Send_Log_File_Line(mode_text);
    return DL_SA_Image(DL_Emerg_Norm_TYPE, offset, length);
}

// Sends the hello response at once, without waiting for a hello. In the download flows a false
// result is not final: they go on to ping the port and try DL_FW_SAHARA_ALL.
bool CDL_QCMM::Detect_And_DL_SA() {
    Send_Status_Text("Detect and DL SA ......");
    Send_Log_File_Line("Detect and DL SA ......");
    DL_Emerg_Norm_TYPE = -1;
    const std::vector<uint8_t> hello_resp = Hello_Resp();
    uint32_t command = 0, image_id = 0, offset = 0, length = 0;
    const int64_t start = plat::Wall_Seconds();
    while (!Query_SA_Read_Data(hello_resp.data(), static_cast<uint32_t>(hello_resp.size()), 2,
                               &command, &image_id, &offset, &length)) {
        // Checked only between rounds that have their own 2-second limit. If the first round gives
        // up at 2 seconds, a second one runs and the wait can reach about 4.
        if (plat::Wall_Seconds() - start >= 3) {
            m_csError_Info = "FAIL, Detect and DL SA timeout!";
            return false;
        }
    }
    if (command == kSahara_Cmd_End_Image_Tx) {
        m_csError_Info = "FAIL, Detect and DL SA download rsp id wrong!";
        Send_Log_File_Line(m_csError_Info);
        return false;
    }
    DL_Emerg_Norm_TYPE = image_id == kNormal_Image_Id ? 2 : 1;
    Send_Status_Text(image_id == kNormal_Image_Id ? "DL SA NORM" : "DL SA EMERG");
    return DL_SA_Image(DL_Emerg_Norm_TYPE, offset, length);
}

// Hands the same packet to Query_Byte on every round until a complete read request or an end of
// transfer comes back, or limit_s passes. The image id, offset and length are written only for a
// read request, so callers must look at command before using them.
bool CDL_QCMM::Query_SA_Read_Data(const uint8_t* packet, uint32_t packet_length, int limit_s,
                                  uint32_t* command, uint32_t* image_id, uint32_t* offset,
                                  uint32_t* length) {
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        const uint8_t* reply = nullptr;
        uint32_t count = 0;
        if (Query_Byte(packet_length, packet, &reply, &count, 2)) {
            // The last word read starts at byte 16 and is 4 long, which makes 20 bytes the
            // minimum. A shorter piece is not used and the exchange is repeated.
            const uint8_t* read_data = Find(reply, count, kRead_Data);
            // The request's words must all have arrived before they are read.
            if (read_data != nullptr && reply + count - read_data >= 20) {
                *command = kSahara_Cmd_Read_Data;
                *image_id = Le32(read_data + 8);
                *offset = Le32(read_data + 12);
                *length = Le32(read_data + 16);
                return true;
            }
            if (Find(reply, count, kEnd_Image_Tx) != nullptr) {
                *command = kSahara_Cmd_End_Image_Tx;
                return true;
            }
        }
        if (plat::Wall_Seconds() - start >= limit_s) {
            m_csError_Info = "FAIL, Query sa read data rsp timeout!";
            return false;
        }
    }
}

// Expects the first request to have been received already and takes its range as arguments. The
// file is chosen once from dl_type; image ids in later requests are not compared with it.
bool CDL_QCMM::DL_SA_Image(int dl_type, uint32_t first_offset, uint32_t first_length) {
    if (dl_type != 1 && dl_type != 2) {
        m_csError_Info = plat::Format("FAIL, SA download type %d is wrong!", dl_type);
        return false;
    }
    const FW_FILE_ITEM& entry = dl_type == 1 ? Enprg : Nprg;
    Send_Log_File_Line(entry.Path.string());
    File_Ptr file(std::fopen(entry.Path.c_str(), "rb"));
    if (!file) {
        m_csError_Info = plat::Format("FAIL, Open %s.mbn file failed!", entry.Name.c_str());
        return false;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(entry.Path, ec);
    DL_Total_Bytes += size;

    uint64_t position = 0;
    uint32_t command = kSahara_Cmd_Read_Data;
    uint32_t image_id = 0;
    uint32_t offset = first_offset;
    uint32_t length = first_length;
    std::vector<uint8_t> data;
    while (command != kSahara_Cmd_End_Image_Tx) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        // The module's request is outside input: nothing is allocated or read for a range
        // that is not inside the image.
        if (static_cast<uint64_t>(offset) + length > size) {
            m_csError_Info =
                plat::Format("FAIL, Read data beyond the image! ( 0x%X / 0x%X / 0x%llX )", offset,
                             length, static_cast<unsigned long long>(size));
            return false;
        }
        // The file is read strictly forward, so a range starting before the bytes already consumed
        // cannot be served.
        if (offset < position) {
            m_csError_Info = "FAIL, Read mbn file offset failed!";
            return false;
        }
        // Reads and drops the gap up to the requested offset. From position 0, a request at 0x1000
        // for 0x2000 bytes drops one 4096-byte piece, reads 8192 and leaves position at 0x3000.
        // Dropped bytes count as done, so the progress keeps pace with the file position.
        while (position < offset) {
            uint8_t skip[4096];
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(sizeof(skip), offset - position));
            const size_t n = std::fread(skip, 1, want, file.get());
            if (std::ferror(file.get()) != 0) {
                m_csError_Info = "FAIL, Read mbn file offset failed!";
                return false;
            }
            if (n < want) {
                m_csError_Info = "FAIL, Read mbn file offset byte wrong!";
                return false;
            }
            position += n;
            DL_Done_Bytes += n;
        }
        data.resize(length);
        // A zero-length request skips the read, as the empty vector may have no storage to point
        // at, and passes the length check below.
        const size_t n = length > 0 ? std::fread(data.data(), 1, length, file.get()) : 0;
        if (std::ferror(file.get()) != 0) {
            m_csError_Info = "FAIL, Read mbn file data failed!";
            return false;
        }
        if (n < length) {
            m_csError_Info = "FAIL, Read mbn file data byte wrong!";
            return false;
        }
        position += length;
        DL_Done_Bytes += length;
        Send_Status_Text(
            plat::Format("Download %s ( %d / %d ) ...... %.1f%%", entry.Name.c_str(),
                         static_cast<int>(position), static_cast<int>(size),
                         size > 0 ? 100.0 * static_cast<double>(position) / size : 100.0));
        Send_Done_Progress();
        // Sends this piece and receives the next request in one exchange. The outputs drive the
        // next pass, and an end of transfer stops the loop.
        if (!Query_SA_Read_Data(data.data(), length, 4, &command, &image_id, &offset, &length)) {
            return false;
        }
    }
    file.reset();

    // The image counts as loaded only once the module answers the done packet, which is repeated
    // until the reply holds kDone_Resp or 4 seconds pass.
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        const uint8_t* reply = nullptr;
        uint32_t count = 0;
        if (Query_Byte(sizeof(kDone), kDone, &reply, &count, 2) &&
            Find(reply, count, kDone_Resp) != nullptr) {
            break;
        }
        if (plat::Wall_Seconds() - start >= 4) {
            m_csError_Info = "FAIL, SA download re-start timeout!";
            return false;
        }
    }
    Send_Status_Text("SA download re-start");
    Send_Log_File_Line("SA download re-start");
    return true;
}
