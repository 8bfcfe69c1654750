// The streaming-download protocol spoken to a programmer running in the module's RAM: Hello,
// security mode, download flag, partition table, open / stream writes / close per image, reset.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_file_ptr.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Assembles the value byte by byte, lowest byte first, so p needs no alignment and the host's byte
// order does not matter: 00 10 00 00 gives 0x1000. Four bytes must be readable at p.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A size of 0 reads as 100.0%, which also avoids dividing by zero. With 512 of 2048 bytes done the
// tail of the text is "( 512 / 2048 ) ...... 25.0%".
std::string Download_Status(const std::string& name, uint64_t done, uint64_t size) {
    return plat::Format("Download %s ( %d / %d ) ...... %.1f%%", name.c_str(),
                        static_cast<int>(done), static_cast<int>(size),
                        size > 0 ? 100.0 * static_cast<double>(done) / size : 100.0);
}

// True when the bytes are found anywhere in what was received, so stray bytes ahead of a reply do
// not hide it.
bool Holds(const PKT_BUFF& rx, std::initializer_list<uint8_t> bytes) {
    return Find_Bytes(rx.ucp_Buff, rx.Data_Length, bytes.begin(),
                      static_cast<uint32_t>(bytes.size())) != nullptr;
}

// The families that name their partitions themselves ("0:SBL") and open them by name.
bool Opens_By_Partition_Name(int chip) {
    // One test serves three places: how an image is opened, how the cefs image is opened, and
    // whether a partition override is announced. They have to agree on the chip family.
    return Is_Streaming_Nand_Chip(chip);
}

// Same value that Get_Open_Multi_Image_Type gives to names containing "EFS".
constexpr uint8_t kHex_Family_Cefs_Type = 0x09;

}  // namespace

void CDL_QCMM::Send_Done_Progress() {
    // 64-bit: a download of more than 4 MiB would overflow DL_Done_Bytes * 1000 in 32 bits.
    const uint64_t done = DL_Done_Bytes;
    const uint64_t total = DL_Total_Bytes;
    // Position in thousandths, rounded down: 1 MiB of 4 MiB gives 250. A total of 0 gives 0 rather
    // than a division by zero.
    const uint64_t thousandths = total > 0 ? done * 1000 / total : 0;
    if (m_hWnd_Owner != nullptr) {
        m_hWnd_Owner->Send_Message(WM_DL_PROGRESS_POS, static_cast<plat::WPARAM>(thousandths),
                                   m_iClass_Idx);
    }
}

// On true, block_size holds the largest write the programmer announced, and DL_Mbn_File cuts the
// images by it. On false it must not be used, since it may be unset or may be the value that was
// just refused.
bool CDL_QCMM::Send_Stream_Cmd_Hello(int wait_s, int form, uint32_t* block_size) {
    if (form == 3) {
        Make_Hello_Pkt(3, 3, 0x09);
    } else {
        Make_Hello_Pkt(2, 2, 0x01);
    }
    // The order matters: Get_Streaming_Info parses Rx_Pkt_Buff, which the exchange on its left has
    // just filled. The 52 is the least number of raw bytes wanted ahead of the closing flag.
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x02, 52, 1, &Rx_Pkt_Buff, wait_s) ||
        !Get_Streaming_Info(block_size)) {
        m_csError_Info += " [Send_Stream_Cmd_Hello]";
        return false;
    }
    return true;
}

// Parses the Hello reply by fixed offsets: 32 bytes of magic from 1, block size at 35, base
// address at 39, name length at 43 and the name from 44. Multi-byte numbers are little-endian.
bool CDL_QCMM::Get_Streaming_Info(uint32_t* block_size) {
    Send_Status_Text("Get streaming info......");
    const uint8_t* reply = Rx_Pkt_Buff.ucp_Buff;
    const uint32_t length = Rx_Pkt_Buff.Data_Length;
    // Fields up to the name length byte at offset 43 must lie inside the reply.
    if (reply == nullptr || length < 44) {
        m_csError_Info =
            plat::Format("FAIL, Hello rsp length %d is too short!", static_cast<int>(length));
        QC_ERROR_CODE = QC_ERR_STREAM_HELLO;
        return false;
    }
    *block_size = Le32(reply + 35);

    // The field has a fixed width and may lack a terminator. find then returns npos, and the min
    // keeps all 32 characters.
    std::string magic(reinterpret_cast<const char*>(reply + 1), 32);
    magic.resize(std::min(magic.find('\0'), magic.size()));
    // Takes the smallest of the claimed length, 127 and the bytes really present. A reply of 50
    // bytes claiming a name of 20 yields 6. The length check above keeps length - 44 from wrapping
    // below zero.
    const uint32_t name_length = std::min<uint32_t>({reply[43], 127, length - 44});
    std::string name(reinterpret_cast<const char*>(reply + 44), name_length);
    name.resize(std::min(name.find('\0'), name.size()));
    Send_Status_Text(plat::Ansi_To_Utf8(magic) + " " + plat::Ansi_To_Utf8(name));

    // DL_Mbn_File starts the load address of an image at 0, so a reply with another base is
    // refused.
    const uint32_t base = Le32(reply + 39);
    if (base != 0) {
        m_csError_Info = plat::Format("FAIL, Base address 0x%08X is wrong!", base);
        QC_ERROR_CODE = QC_ERR_STREAM_HELLO;
        return false;
    }
    if (*block_size == 0) {
        // Stream writes of 0 bytes would never reach the end of an image.
        m_csError_Info = "FAIL, Max block size 0 is wrong!";
        QC_ERROR_CODE = QC_ERR_STREAM_HELLO;
        return false;
    }
    return true;
}

// Ends the image opened before it. Send_Cmd_Wait_Rsp repeats the request until wait_s has passed,
// so the module may see more than one close. It also clears the error text first, so the tag below
// follows nothing but what this exchange reported.
bool CDL_QCMM::Send_Stream_Cmd_Close(int wait_s) {
    Make_Close_Pkt();
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x16, 3, 1, &Rx_Pkt_Buff, wait_s)) {
        m_csError_Info += " [Send_Stream_Cmd_Close]";
        return false;
    }
    return true;
}

bool CDL_QCMM::Send_Stream_Cmd_Security_Mode(uint8_t mode) {
    Make_Security_Mode_Pkt(mode);
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x18, 3, 1, &Rx_Pkt_Buff, 4)) {
        m_csError_Info += " [Send_Stream_Cmd_Security_Mode]";
        return false;
    }
    return true;
}

// Only a packet that cannot be built fails this step. The query afterwards gives the module about
// a second to answer; neither the answer nor its absence changes the result, though a timeout
// leaves its text in m_csError_Info.
bool CDL_QCMM::Send_Write_DLoad_Flag(uint8_t flag) {
    if (!Make_DLoad_Flag_Pkt(flag)) {
        m_csError_Info += " [Send_Write_DLoad_Flag]";
        QC_ERROR_CODE = QC_ERR_DLOAD_FLAG;
        return false;
    }
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    Query_Byte(Tx_Pkt_Buff.Data_Length, Tx_Pkt_Buff.ucp_Buff, &reply, &count, 1);
    return true;
}

// Sends the table until a status byte arrives or 10 s have passed. Status 0 is success, 1 on a
// first try leads to a second send with the override flag set, and other values end the step
// without a retry.
bool CDL_QCMM::Send_Stream_Cmd_Partition_Table(const PKT_BUFF& table, uint8_t override_flag) {
    static const char* const kName = " [Send_Stream_Cmd_Partition_Table]";
    if (!Make_Partition_Table_Pkt(override_flag, table.ucp_Buff, table.Data_Length)) {
        m_csError_Info += kName;
        return false;
    }
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        Clear_Com_Rx_Buffer();
        int status = -1;
        if (Sync_Com.Write_Byte_Sync(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
            // The reply may arrive late or in pieces, so up to three reads are made before the
            // table is sent again.
            for (int read = 0; read < 3 && status < 0; ++read) {
                Sync_Com.Read_Byte_Sync_V2(6, 3);
                const PKT_BUFF& rx = Sync_Com.m_Pkt_Buff;
                const uint8_t* hit = Find_Bytes(rx.ucp_Buff, rx.Data_Length,
                                                reinterpret_cast<const uint8_t*>("\x7E\x1A"), 2);
                // The two marker bytes may have come without the status behind them. The status
                // then stays -1 and the next read looks again; 7E 1A 01 gives status 1.
                if (hit != nullptr && hit + 2 < rx.ucp_Buff + rx.Data_Length) {
                    status = hit[2];
                }
            }
        }
        if (status == 0) {
            return true;
        }
        // The flag must still be 0 here. In the nested call it is 1, so a second status 1 falls
        // through to the error below and the recursion is at most one level deep. That call starts
        // its own 10 s.
        if (status == 1 && override_flag == 0) {
            // With a cefs image to load on a chip that opens by name, the override goes ahead
            // without a message box.
            const bool efs_road =
                Opens_By_Partition_Name(QC_CHIP_TYPE) && OP_FLAG_CEFS != 0 && Cefs.Enabled;
            if (!efs_road) {
                plat::Message_Box("Partition table differs, override is accepted");
            }
            return Send_Stream_Cmd_Partition_Table(table, 1);
        }
        if (status >= 0) {
            m_csError_Info =
                plat::Format("FAIL, Partition status(0x%02X) is wrong!", status) + kName;
            return false;
        }
        if (plat::Wall_Seconds() - start >= 10) {
            m_csError_Info = std::string("FAIL, Send partition table timeout") + kName;
            return false;
        }
        plat::Sleep_Ms(500);
    }
}

bool CDL_QCMM::DL_Partition_Table_File(const FW_FILE_ITEM& table_file) {
    File_Ptr file(std::fopen(table_file.Path.c_str(), "rb"));
    Send_Log_File_Line(table_file.Path.string());
    if (!file) {
        m_csError_Info = "FAIL, Open partition table file failed!";
        Send_Log_File_Line(m_csError_Info);
        return false;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(table_file.Path, ec);
    // Keeps size + 8 inside 32 bits, and the length positive where it is printed as an int.
    if (ec || size > 0x7FFFFFF0u) {
        m_csError_Info = "FAIL, Read pt file failed!";
        return false;
    }
    PKT_BUFF table;
    PKT_BUFF_CALLOC(static_cast<uint32_t>(size) + 8, &table);
    // Releases the buffer on every way out below, including the early error returns.
    struct Free_Table {
        PKT_BUFF* buff;
        ~Free_Table() { PKT_BUFF_FREE(buff); }
    } free_table{&table};
    const size_t n = std::fread(table.ucp_Buff, 1, size, file.get());
    // A short read without a stream error means the file changed after its size was taken. A
    // partial table must not be sent.
    if (std::ferror(file.get()) != 0 || n != size) {
        m_csError_Info = "FAIL, Read pt file failed!";
        return false;
    }
    table.Data_Length = static_cast<uint32_t>(n);
    Send_Status_Text(Download_Status(table_file.Name, n, size));
    // Counted before the module has accepted the table, which is why DL_Partition_Table_Fallback
    // takes bytes back after a failed attempt.
    DL_Done_Bytes += n;
    Send_Done_Progress();
    if (!Send_Stream_Cmd_Partition_Table(table, 0)) {
        return false;
    }
    file.reset();
    Send_Status_Text("Download partition table file finished");
    Send_Log_File_Line("Download partition table file finished");
    return true;
}

// Tries Partition_2 first when it is enabled, then Partition. The failure of the first attempt is
// not sent as status text from here; that of the last one is.
bool CDL_QCMM::DL_Partition_Table_Fallback() {
    if (Partition_2.Enabled) {
        if (DL_Partition_Table_File(Partition_2)) {
            return true;
        }
        // A negative Size counts as 0, and no more is taken back than was counted, or the unsigned
        // counter would wrap. With Size 4096 and 1000 bytes counted, 1000 is taken and 0 remains.
        const uint64_t back = std::min<uint64_t>(
            static_cast<uint64_t>(std::max<int64_t>(Partition_2.Size, 0)), DL_Done_Bytes);
        DL_Done_Bytes -= back;
    }
    if (DL_Partition_Table_File(Partition)) {
        return true;
    }
    Send_Status_Text(m_csError_Info);
    return false;
}

bool CDL_QCMM::Send_Stream_Cmd_Open_Multi_Image(uint8_t image_type) {
    Make_Open_Multi_Image_Pkt(image_type);
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x1C, 4, 1, &Rx_Pkt_Buff, 4)) {
        m_csError_Info += " [Send_Stream_Cmd_Open_Multi_Image]";
        return false;
    }
    return true;
}

// Names must match exactly and in upper case, except that "EFS" may stand anywhere, so "CEFS"
// gives 0x09. An unknown name leaves image_type untouched.
bool CDL_QCMM::Get_Open_Multi_Image_Type(const std::string& name, uint8_t* image_type) {
    if (name == "DBL") {
        *image_type = 0x0F;
    } else if (name == "FSBL") {
        *image_type = 0x11;
    } else if (name == "OSBL") {
        *image_type = 0x10;
    } else if (name == "AMSS") {
        *image_type = 0x05;
    } else if (name.find("EFS") != std::string::npos) {
        *image_type = 0x09;
    } else {
        m_csError_Info =
            plat::Format("FAIL, Get %s.mbn open multi image type failed!", name.c_str());
        return false;
    }
    return true;
}

bool CDL_QCMM::Send_Stream_Cmd_Open_Multi_Image_Cus_V1(const std::string& name) {
    Make_Open_Multi_Image_Cus_V1_Pkt(name);
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x1C, 4, 1, &Rx_Pkt_Buff, 4)) {
        m_csError_Info += " [Send_Stream_Cmd_Open_Multi_Image_Cus_V1]";
        return false;
    }
    return true;
}

// Same reply code as the other open commands, but with 8 s to answer instead of 4, and a failure
// is also shown in a message box.
bool CDL_QCMM::Send_Stream_Cmd_Open_Multi_Image_Cus_V2(const std::string& name) {
    Make_Open_Multi_Image_Cus_V2_Pkt(name);
    if (!Send_Cmd_Wait_Rsp(Tx_Pkt_Buff, 0x1C, 4, 1, &Rx_Pkt_Buff, 8)) {
        plat::Message_Box(plat::Format("%s:Send_Stream_Cmd_Open_Multi_Image_Cus_V2", name.c_str()));
        m_csError_Info +=
            plat::Format("[Send_Stream_Cmd_Open_Multi_Image_Cus_V2]-%s", name.c_str());
        return false;
    }
    return true;
}

// Reads the file a block at a time and has Send_Mbn_Pkt_Data_V3 deliver each block before reading
// the next; the two share Mbn_Pkt_State. The caller must have opened the image on the module and
// closes it afterwards. With blocks of 1024, a file of 2500 bytes goes out as 1024, 1024 and 452,
// and a further read of 0 bytes ends the loop.
bool CDL_QCMM::DL_Mbn_File(uint32_t block_size, const FW_FILE_ITEM& image) {
    if (block_size == 0) {
        m_csError_Info = "FAIL, Mbn block size is 0!";
        return false;
    }
    // Drops what the previous image left behind. Without the reset of Load_Address the second
    // image would continue at the end address of the first.
    PKT_BUFF_FREE(&Mbn_Pkt_State.Data);
    Mbn_Pkt_State.Load_Address = 0;
    Mbn_Pkt_State.File_End = false;

    File_Ptr file(std::fopen(image.Path.c_str(), "rb"));
    if (!file) {
        m_csError_Info = plat::Format("FAIL, Open %s.mbn file failed!", image.Name.c_str());
        return false;
    }
    std::error_code ec;
    // If the size cannot be read, file_size returns the largest value. The end is then never
    // recognised, and the loop finishes with the read error instead of reporting success.
    const uint64_t size = std::filesystem::file_size(image.Path, ec);

    PKT_BUFF& data = Mbn_Pkt_State.Data;
    PKT_BUFF_CALLOC(block_size + 8, &data);
    // Room for every byte of the block escaped, so no block is ever refused.
    PKT_BUFF_FREE(&Tx_Pkt_Buff);
    PKT_BUFF_CALLOC(Hdlc_Worst_Frame_Size(block_size + 5) + 1, &Tx_Pkt_Buff);
    struct Free_Data {
        PKT_BUFF* buff;
        ~Free_Data() { PKT_BUFF_FREE(buff); }
    } free_data{&data};

    uint64_t read_so_far = 0;
    for (;;) {
        // Tested once per block, so a stop takes effect after the block in hand has been
        // acknowledged or has timed out.
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        const size_t n = std::fread(data.ucp_Buff, 1, block_size, file.get());
        if (std::ferror(file.get()) != 0) {
            m_csError_Info = "FAIL, Read mbn file failed!";
            return false;
        }
        data.Data_Length = static_cast<uint32_t>(n);
        read_so_far += n;
        // Counted when read, before the module acknowledges it, so the progress shown can lead by
        // one block.
        DL_Done_Bytes += n;
        Send_Status_Text(Download_Status(image.Name, read_so_far, size));
        Send_Done_Progress();
        // An empty file gets here with 0 >= 0 and finishes without sending a block. The >= also
        // covers a file that grew after its size was taken.
        if (read_so_far >= size) {
            Mbn_Pkt_State.File_End = true;
        }
        if (n > 0) {
            if (!Send_Mbn_Pkt_Data_V3()) {
                return false;
            }
            continue;
        }
        if (Mbn_Pkt_State.File_End) {
            break;
        }
        // Nothing read before the file's size was reached: the file shrank under us.
        m_csError_Info = "FAIL, Read mbn file failed!";
        return false;
    }
    return true;
}

// Builds the write frame once and sends that same frame until the acknowledgement 7E 08 is seen or
// 15 s have passed. The time is tested after a full round, so at least one attempt is made.
bool CDL_QCMM::Send_Mbn_Pkt_Data_V3() {
    static const char* const kName = " [Send_Mbn_Pkt_Data_V3]";
    MBN_PKT_STATE& packet = Mbn_Pkt_State;
    if (!Make_Stream_Write_Pkt(packet.Load_Address, packet.Data.ucp_Buff,
                               packet.Data.Data_Length)) {
        m_csError_Info += kName;
        return false;
    }
    // Safe to advance before the send, because the address is already in the built frame and
    // retries reuse it. Blocks of 1024 bytes go to 0, 0x400, 0x800 and so on.
    packet.Load_Address += packet.Data.Data_Length;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        // Acknowledgements are matched by their first two bytes alone, so an old one left in the
        // buffer would pass for the answer to this block.
        Clear_Com_Rx_Buffer();
        if (Sync_Com.Write_Byte_Sync(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
            for (int read = 0; read < 3; ++read) {
                Sync_Com.Read_Byte_Sync_V2(9, 3);
                if (Holds(Sync_Com.m_Pkt_Buff, {0x7E, 0x08})) {
                    return true;
                }
            }
        }
        if (plat::Wall_Seconds() - start >= 15) {
            m_csError_Info = std::string("FAIL, Send_Mbn_Pkt_Data_V3 timeout") + kName;
            return false;
        }
        plat::Sleep_Ms(500);
    }
}

// Loads the enabled slots in slot order: open, data, close. The chip type picks the open command,
// and the first failure ends the run with the later slots untouched.
bool CDL_QCMM::DL_Mbn_All_File(uint32_t block_size) {
    for (int slot = 0; slot < QC_IMAGE_SLOT_CNT; ++slot) {
        const FW_FILE_ITEM& image = Image_Slot[slot];
        if (!image.Enabled) {
            continue;
        }
        if (QC_CHIP_TYPE == CHIP_6695 || QC_CHIP_TYPE == CHIP_6270) {
            uint8_t type = 0;
            if (!Get_Open_Multi_Image_Type(image.Name, &type) ||
                !Send_Stream_Cmd_Open_Multi_Image(type)) {
                return false;
            }
        } else if (QC_CHIP_TYPE == CHIP_9X15) {
            if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V1(image.Name)) {
                return false;
            }
        } else if (Opens_By_Partition_Name(QC_CHIP_TYPE)) {
            if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V2(image.Name)) {
                return false;
            }
            // Gives the module time between an open by name and the first write; the other open
            // commands go straight on to the data.
            plat::Sleep_Ms(500);
        } else {
            m_csError_Info =
                plat::Format("FAIL, Chip type %d has no streaming images!", QC_CHIP_TYPE);
            return false;
        }
        if (!DL_Mbn_File(block_size, image)) {
            return false;
        }
        plat::Sleep_Ms(50);
        if (!Send_Stream_Cmd_Close(2)) {
            return false;
        }
    }
    return true;
}

// Same open, data, close sequence as for an image slot, for the one cefs file. Hex chips open it
// by type number, the others by its name.
bool CDL_QCMM::DL_Cefs_File(uint32_t block_size) {
    if (Is_Hex_Chip(QC_CHIP_TYPE)) {
        if (!Send_Stream_Cmd_Open_Multi_Image(kHex_Family_Cefs_Type)) {
            return false;
        }
    } else if (Opens_By_Partition_Name(QC_CHIP_TYPE)) {
        if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V2(Cefs.Name)) {
            return false;
        }
    } else {
        m_csError_Info = plat::Format("FAIL, Chip type %d has no cefs image!", QC_CHIP_TYPE);
        return false;
    }
    // The && sends the close only after all blocks were acknowledged.
    return DL_Mbn_File(block_size, Cefs) && Send_Stream_Cmd_Close(2);
}

// Writes the request once and accepts either of two proofs: the acknowledgement 7E 0C, or the
// module's port being listed afterwards.
bool CDL_QCMM::Send_Stream_Cmd_Reset() {
    Make_Reset_Pkt();
    bool acked = false;
    if (Sync_Com.Write_Byte_Sync(Tx_Pkt_Buff.ucp_Buff, Tx_Pkt_Buff.Data_Length)) {
        for (int read = 0; read < 2 && !acked; ++read) {
            Sync_Com.Read_Byte_Sync_V2(5, 15);
            acked = Holds(Sync_Com.m_Pkt_Buff, {0x7E, 0x0C});
        }
    }
    if (acked) {
        std::string text = "Stream Reset Module";
        // Up to 30 waits of 400 ms give the module about 12 s to restart, with one more dot shown
        // for each.
        for (int i = 0; i < 30; ++i) {
            text += " .";
            Send_Status_Text(text);
            // The reset was taken: a stop only shortens the wait, the next port wait ends on it.
            if (!Settle_Ms(400)) {
                break;
            }
        }
        return true;
    }
    // The module may have rebooted before its acknowledgement got out: its port coming back
    // is as good an answer.
    if (Confirm_Dynamic_Com_Port(m_iCom_Port, 40)) {
        return true;
    }
    // Appended, because the port wait has just set the text that says why it failed.
    m_csError_Info += " [Send_Stream_Cmd_Reset]";
    return false;
}
