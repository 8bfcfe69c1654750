// A simulated LOD module on a Pty_Port: the boot ROM that answers the LOD host protocol and,
// once the ramrun program has been loaded and started, the flash programmer in its RAM.
//
//   Boot ROM     word reads (0x02) and register reads (0x04) answered with a data reply; word,
//                block and register writes (0x82, 0x83, 0x84) taken silently. Writing host
//                register 5 with 0xFD enters host mode (event 0xFF000001). The words at
//                0x01A24000 (chip id in the upper half) and 0x01A24004 (probe word) and the
//                external-RAM pointer at 0x81C00278 come from the configuration.
//   Ramrun       the word 0xFF at 0x81C000A0 followed by host register 5 := 0xFF starts what
//                was written into RAM: events 0xFF000004 and 0x57, then the programmer
//                publishes its command interface (pointer at 0x81C0027C, base at +0xA4) and
//                sends 0xF0 (ready).
//   Programmer   two command slots (base + 4, base + 24) and three RAM buffers; a command word
//                written into a slot queues the slot's record; commands run in the order they
//                were placed, each followed by the event 0xF0 + slot: erase sector (0x10000
//                bytes of flash to 0xFF), program (RAM buffer into flash), check (every entry's
//                FCS against the flash; any mismatch and the event is withheld), end.
//
// Raw 0x11 and 0x13 from the host are flow control and dropped before decoding. Each reply and
// each event leaves in one burst. Faults: a wrong chip id or probe word, silence after a count
// of replies, the port vanishing after a count of replies, a withheld check event.
//
// The constructor makes the port appear (when it is absent). The module runs two threads (the line
// and the programmer), started by the constructor and joined by the destructor. Times are program
// milliseconds (plat::Set_Time_Scale applies).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sim/modules/lod/mapped_bytes.h"
#include "sim/modules/pty_port.h"

namespace sim {

struct Lod_Module_Config {
    uint32_t chip_word = 0x88090000;       // at 0x01A24000
    uint32_t probe_word = 0x09120711;      // at 0x01A24004
    uint32_t host_ctrl_word = 0x00001234;  // at 0x01A000A0 before the host changes it
    uint32_t ebc_pointer = 0;              // at 0x81C00278
    uint32_t ram_buff_bytes = 0x8000;      // size of each of the programmer's RAM buffers
    int silent_after_replies = -1;         // replies before the module says nothing more (-1 never)
    int vanish_after_replies = -1;         // replies before the port vanishes (-1 never)
    bool withhold_check_event = false;     // the check command never reports its completion
    int command_ms = 0;                    // program time the programmer spends on each command
    std::map<uint32_t, uint32_t> words;    // further words of memory at start (address, value)
};

struct Lod_Command {
    int slot = 0;
    uint32_t command = 0;
    uint32_t flash = 0;
    uint32_t ram = 0;
    uint32_t size = 0;
};

struct Lod_Module_Record {
    int frames = 0;                // valid frames received
    int bad_frames = 0;            // frames refused for their check or shape
    int flow_bytes = 0;            // raw 0x11 / 0x13 dropped
    int replies = 0;               // data replies sent
    std::vector<uint32_t> events;  // events sent, in order
    bool host_mode = false;
    bool ramrun_started = false;
    uint32_t ramrun_words = 0;          // words of block writes before the ramrun start
    std::vector<Lod_Command> commands;  // commands executed, in order
    int checks_failed = 0;
    bool ended = false;
};

class Lod_Module {
  public:
    static constexpr uint32_t kFlash_Size = 0x1000000;  // 24-bit flash offsets

    Lod_Module(Pty_Port& port, Lod_Module_Config config = {});
    ~Lod_Module();
    Lod_Module(const Lod_Module&) = delete;
    Lod_Module& operator=(const Lod_Module&) = delete;

    Lod_Module_Record Record() const;
    // A copy of the flash from offset, length bytes (0xFF where nothing was written).
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) const;
    uint32_t Word(uint32_t address) const;
    // The module's own FCS of a piece of bytes.
    static uint32_t Fcs(const uint8_t* data, size_t length);

  private:
    void Line_Loop();
    void Programmer_Loop();
    void Take_Bytes(const uint8_t* data, int n);
    void Handle_Frame(const std::vector<uint8_t>& decoded);
    void Write_Word(uint32_t address, uint32_t value);
    void Reply(uint8_t id, const std::vector<uint8_t>& data);
    void Send_Event(uint32_t event);
    void Send_Frame(uint8_t id, const std::vector<uint8_t>& data);
    void Start_Ramrun();
    void Execute(const Lod_Command& command);

    Pty_Port& m_Port;
    Lod_Module_Config m_Config;
    mutable std::mutex m_Lock;  // memory, flash, record, queue
    std::condition_variable m_Queue_Cv;
    std::mutex m_Write_Lock;  // one burst at a time
    std::unordered_map<uint32_t, uint32_t> m_Memory;
    Mapped_Bytes m_Flash;
    uint8_t m_Regs[8] = {};
    bool m_Ramrun_Armed = false;
    uint32_t m_Fpc_Base = 0;
    std::deque<Lod_Command> m_Queue;
    Lod_Module_Record m_Record;
    bool m_Silent = false;

    // The decoder's state.
    enum class Rx { Idle, Body };
    Rx m_Rx = Rx::Idle;
    bool m_Escape = false;
    std::vector<uint8_t> m_Frame;  // decoded bytes after the start byte

    std::atomic<bool> m_Stop{false};
    std::thread m_Line;
    std::thread m_Programmer;
};

}  // namespace sim
