// A simulated Qualcomm module on a Pty_Port, playing what the tool meets on the module's
// serial port:
//
//   Firmware     running firmware answering DIAG: the probe (0x0C) with a bad-command reply
//                (or, for the 9x15 family, a status reply holding 0C E1 00 E1), the NOP with a
//                bad-command reply, the download switch 3A (echoed, then the port re-enumerates
//                as the DMSS boot loader), the emergency-download switch 4B 65 01 00 (echoed,
//                then the port comes back as a Sahara loader), and "AT+YDL=<baud>" on a UART
//                (OK, then the loader answers on the same port).
//   Dmss_Loader  the DMSS boot loader: NOP, parameter request (maximum write size), write-32
//                (stored by address), GO (then the port re-enumerates as the streaming
//                programmer), and the probe answered with a text naming PBL, OSBL or 9x15.
//   Streaming    the streaming programmer: Hello (flash name, block size, base address),
//                security mode, download flag, partition table (status 0, or 1 until it is sent
//                with override), open multi image by type or by name, stream writes from
//                address 0 (stored per opened image, echoed address), close, reset (then the
//                port re-enumerates as running firmware).
//   Sahara       a Sahara boot loader: HELLO to whatever arrives first, READ_DATA in the chunk
//                sizes of the configuration, END_IMAGE_TX after the last byte, DONE_RESP to
//                DONE (then the port re-enumerates as the streaming programmer).
//
// Everything received is kept (Record()) so that a test can compare what was written with its
// source files. Faults make single replies misbehave: a bad CRC, a reply split in two with a
// pause, silence, a wrong command code, the port vanishing instead of the reply, a Sahara
// request past the end of the image.
//
// The module has one thread of its own, started by the constructor and joined by the
// destructor; the test's thread reads records and adds faults under the module's lock. Times
// are program milliseconds (plat::Set_Time_Scale applies).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_sim_frame.h"

namespace sim {

enum class Qc_Mode { Off, Firmware, Dmss_Loader, Streaming, Sahara };

// What running firmware answers to the probe.
enum class Qc_Firmware { Diag_6695, Diag_9x15 };
// Which boot loader answers the probe in download mode.
enum class Qc_Loader { Pbl, Osbl, Mdm9x15 };

enum class Qc_Fault_Kind {
    Bad_Crc,  // the reply's CRC does not match
    Split,    // the reply in two halves with pause_ms between them
    // No reply. A command that would switch the mode is not taken (nor is it for Wrong_Cmd
    // and Vanish); a stream write is stored all the same (its reply was lost); a Sahara data
    // chunk is dropped and asked for again.
    Silent,
    Wrong_Cmd,  // another command code (Sahara READ_DATA: END_IMAGE_TX with an error status)
    Vanish,     // the port goes instead of the reply, back after pause_ms (-1: never)
    Past_End,   // Sahara: the READ_DATA asks for a range that ends past the image
};

// The Sahara packets of the module, for faults (command) and records.
constexpr int QC_SAHARA_HELLO = 1;
constexpr int QC_SAHARA_READ_DATA = 3;
constexpr int QC_SAHARA_END_IMAGE_TX = 4;
constexpr int QC_SAHARA_DONE_RESP = 6;
// The "command" of an AT line, for faults on its reply.
constexpr int QC_SIM_AT_LINE = 0x100;

struct Qc_Fault {
    Qc_Fault_Kind kind = Qc_Fault_Kind::Silent;
    // HDLC modes: the request code whose reply is spoiled (-1 any). Sahara: the module's
    // packet that is spoiled (QC_SAHARA_*, -1 any).
    int command = -1;
    int skip = 0;   // matching replies that go out untouched first
    int times = 1;  // replies spoiled; -1 every one
    int64_t pause_ms = 0;
};

struct Qc_Module_Config {
    Qc_Firmware firmware = Qc_Firmware::Diag_6695;
    Qc_Loader loader = Qc_Loader::Pbl;
    uint16_t dmss_max_write = 0x1000;  // parameter reply, bytes 3 and 4
    uint32_t stream_block = 1024;      // Hello reply: maximum block size
    uint32_t flash_base = 0;           // Hello reply: flash base address
    std::string flash_name = "SIM_NAND_FLASH";
    uint8_t partition_status = 0;    // status for a table the module accepts
    bool partition_differs = false;  // status 1 to every table sent without override
    uint32_t sahara_image_id = 13;   // 7 asks for the normal programmer
    uint64_t sahara_image_size = 0;  // size of the image the loader asks for
    // Lengths asked for in turn; the last one repeats. The last request is cut to the image.
    std::vector<uint32_t> sahara_chunks = {0x1000};
    // When not empty: exactly these (offset, length) requests, then END_IMAGE_TX.
    std::vector<std::pair<uint32_t, uint32_t>> sahara_requests;
    bool sahara_end_first = false;  // answers with END_IMAGE_TX instead of HELLO
    bool usb = true;                // mode switches re-enumerate the port
    int64_t switch_delay_ms = 300;  // before the port goes: the reply reaches the tool first
    int64_t absent_ms = 1000;       // how long the port stays away on a re-enumeration
    bool keep_data = true;          // false: written images keep only size and digest
    // Runs on the module's thread when a command switches the mode (from, to), before the
    // module re-enumerates; true when it has played the switch itself (another port appears,
    // say) and the module is to do nothing more.
    std::function<bool(Qc_Mode from, Qc_Mode to)> switch_hook;
};

struct Qc_Image_Record {
    int type = -1;     // open multi image type (0x0E for the named forms)
    std::string name;  // the name of the named forms, as sent
    std::vector<uint8_t> data;
    uint64_t size = 0;
    Qc_Sim_Digest digest;  // of the bytes from address 0 in order
    size_t writes = 0;
    size_t resent = 0;     // writes that repeated the last address
    bool in_order = true;  // every write continued where the last one ended (or repeated it)
    bool closed = false;
};

struct Qc_Module_Record {
    std::vector<uint8_t> commands;  // HDLC request codes in arrival order
    std::vector<std::string> at_lines;
    int bad_frames = 0;  // frames with a wrong CRC, ignored
    // DMSS loader
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ram_writes;  // write-32 in order
    bool go = false;
    uint16_t go_segment = 0;
    uint16_t go_offset = 0;
    // Streaming programmer
    int hellos = 0;
    std::vector<uint8_t> security_modes;
    std::vector<uint8_t> dload_flags;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> partition_tables;  // override, table
    std::vector<Qc_Image_Record> images;
    int resets = 0;
    // Sahara loader
    std::vector<std::pair<uint32_t, uint32_t>> sahara_served;  // (offset, length) received
    std::vector<uint8_t> sahara_image;                         // the bytes at their offsets
    bool sahara_done = false;
};

class Qc_Module {
  public:
    // The port must outlive the module; the module makes it appear when it is absent.
    Qc_Module(Pty_Port& port, Qc_Module_Config config, Qc_Mode mode);
    ~Qc_Module();
    Qc_Module(const Qc_Module&) = delete;
    Qc_Module& operator=(const Qc_Module&) = delete;

    void Add_Fault(const Qc_Fault& fault);
    void Clear_Faults();
    // Answers the running firmware's AT lines in place of the plain OK (the NV commands, say):
    // nullopt leaves the line to the module, an empty text sends nothing.
    using At_Responder = std::function<std::optional<std::string>(const std::string& line)>;
    void Set_At_Responder(At_Responder responder);
    void Set_Mode(Qc_Mode mode);  // at once, without re-enumeration
    Qc_Mode Mode() const;
    // Waits (program time) until the module is in the mode with its port present.
    bool Wait_Mode(Qc_Mode mode, int64_t timeout_ms) const;

    Qc_Module_Record Record() const;
    // The memory the write-32 packets filled, from the lowest address written (returned).
    std::vector<uint8_t> Ram_Image(uint32_t* first_address = nullptr) const;

  private:
    enum class Sahara_State { Wait_Hello, Data, Wait_Done };

    void Run();
    bool Pause(int64_t ms);
    std::optional<Qc_Fault> Take_Fault(int command);
    void Send(const std::vector<uint8_t>& bytes, const std::optional<Qc_Fault>& fault);
    void Send_Frame(std::vector<uint8_t> content, bool leading_flag,
                    const std::optional<Qc_Fault>& fault);
    void Switch_To(Qc_Mode mode, bool reenumerate);

    void Process_Hdlc(std::vector<uint8_t>* rx);
    int Process_At(std::vector<uint8_t>* rx);  // not AT, handled, or waiting for the line end
    void Handle_Frame(const std::vector<uint8_t>& content);
    void Handle_Firmware(const std::vector<uint8_t>& content, const std::optional<Qc_Fault>& f);
    void Handle_Loader(const std::vector<uint8_t>& content, const std::optional<Qc_Fault>& f);
    void Handle_Streaming(const std::vector<uint8_t>& content, const std::optional<Qc_Fault>& f);

    void Process_Sahara(std::vector<uint8_t>* rx);
    void Sahara_Reset();
    bool Sahara_Next_Request(uint32_t* offset, uint32_t* length);
    bool Sahara_Send_Request();  // false when the fault kept it back

    Pty_Port& m_Port;
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    Qc_Module_Config m_Config;
    Qc_Mode m_Mode;
    std::vector<Qc_Fault> m_Faults;
    Qc_Module_Record m_Record;
    // The last block written in order and not yet in its image's digest: its bytes are those of
    // m_Content, which stays as it is until the module thread has digested them.
    struct Undigested {
        size_t image = 0;  // in m_Record.images
        const uint8_t* data = nullptr;
        size_t length = 0;
    } m_Undigested;
    At_Responder m_At_Responder;

    // Module thread only.
    Sahara_State m_Sahara = Sahara_State::Wait_Hello;
    size_t m_Sahara_Index = 0;  // requests made so far
    uint64_t m_Sahara_Offset = 0;
    uint32_t m_Req_Offset = 0;
    uint32_t m_Req_Length = 0;
    bool m_Req_First = true;
    std::vector<uint8_t> m_Content;  // the frame being handled

    std::atomic<bool> m_Stop{false};
    std::mutex m_Stop_Lock;
    std::condition_variable m_Stop_Cv;
    std::thread m_Thread;
};

}  // namespace sim
