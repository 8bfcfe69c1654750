/*
 * Simulates the module's side of the LOD protocol with two threads. The line thread decodes
 * frames, answers reads and stores writes in a sparse word memory; the programmer thread takes
 * queued flash commands and carries them out on m_Flash. Both share memory, queue, record and
 * silence flag under m_Lock, which is not recursive: Word, Reply, Send_Event and Send_Frame take
 * it themselves and must be called without it. Commands are queued only after the ramrun start has
 * published the command interface.
 */
#include "sim/modules/lod/lod_module.h"

#include <algorithm>

#include "platform/clock.h"

namespace sim {

namespace {

constexpr uint8_t kStart = 0xAD;
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kEsc = 0x5C;

constexpr uint32_t kChip_Addr = 0x01A24000;
constexpr uint32_t kProbe_Addr = 0x01A24004;
constexpr uint32_t kHost_Ctrl_Addr = 0x01A000A0;
constexpr uint32_t kEbc_Addr = 0x81C00278;
constexpr uint32_t kRamrun_Go_Addr = 0x81C000A0;
// The host reaches the interface in two steps: this word holds kFpc_Table, and the word at
// kFpc_Table + 0xA4 holds kFpc_Base.
constexpr uint32_t kFpc_Pointer_Addr = 0x81C0027C;
constexpr uint32_t kFpc_Table = 0x81C10000;
constexpr uint32_t kFpc_Base = 0x81C20000;
constexpr uint32_t kRam_Buffers = 0x82000000;

// Keeps the flow-control values off the line: 0x11 leaves as 5C EE, 0x13 as 5C EC and 0x5C itself
// as 5C A3.
void Put_Escaped(std::vector<uint8_t>& out, uint8_t b) {
    if (b == 0x11 || b == 0x13 || b == kEsc) {
        out.push_back(kEsc);
        out.push_back(static_cast<uint8_t>(b ^ 0xFF));
    } else {
        out.push_back(b);
    }
}

uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more moved up by 24 would not fit
    // a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The polynomial 0xBBA1B5 with its 24 bits in reverse order, for the bit-at-a-time form.
constexpr uint32_t Reflected_Poly() {
    // Bit 0 moves to bit 23, bit 1 to bit 22 and so on, which turns 0xBBA1B5 into 0xAD85DD.
    uint32_t r = 0;
    for (int i = 0; i < 24; ++i) {
        if ((0xBBA1B5u >> i) & 1) {
            r |= 1u << (23 - i);
        }
    }
    return r;
}

}  // namespace

// Works from the lowest bit up, starting from all ones and inverting at the end, so no bytes at
// all give 0. The final exchange turns 0x123456 into 0x563412; the check command compares this
// form with the third word of a table entry.
uint32_t Lod_Module::Fcs(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ Reflected_Poly() : crc >> 1;
        }
    }
    crc ^= 0xFFFFFF;
    // The programmer keeps the value with its outer bytes exchanged.
    return (crc & 0xFF) << 16 | (crc & 0xFF00) | (crc >> 16);
}

Lod_Module::Lod_Module(Pty_Port& port, Lod_Module_Config config)
    : m_Port(port), m_Config(config), m_Flash(kFlash_Size, 0xFF) {
    m_Memory[kChip_Addr] = config.chip_word;
    m_Memory[kProbe_Addr] = config.probe_word;
    m_Memory[kHost_Ctrl_Addr] = config.host_ctrl_word;
    m_Memory[kEbc_Addr] = config.ebc_pointer;
    // Applied after the named words, so an entry for the same address overrides them.
    for (const auto& [address, value] : config.words) {
        m_Memory[address] = value;
    }
    // Reply tests the limit only after sending, so a limit of 0 has to take effect here.
    m_Silent = config.silent_after_replies == 0;
    m_Port.Appear();
    // The threads start last because they use the memory and flash set up above.
    m_Line = std::thread(&Lod_Module::Line_Loop, this);
    m_Programmer = std::thread(&Lod_Module::Programmer_Loop, this);
}

Lod_Module::~Lod_Module() {
    // Set without m_Lock, so the programmer may miss the notification; its wait of at most 50 ms
    // then finds the flag.
    m_Stop = true;
    m_Port.Wake();
    m_Queue_Cv.notify_all();
    m_Line.join();
    m_Programmer.join();
}

Lod_Module_Record Lod_Module::Record() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Record;
}

std::vector<uint8_t> Lod_Module::Flash(uint32_t offset, uint32_t length) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<uint8_t> out;
    // Stops at the end of the flash, so the result can be shorter than length.
    for (uint32_t i = 0; i < length && offset + i < kFlash_Size; ++i) {
        out.push_back(m_Flash[offset + i]);
    }
    return out;
}

uint32_t Lod_Module::Word(uint32_t address) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    // An address never written reads as 0, and looking it up adds no entry.
    auto it = m_Memory.find(address);
    return it == m_Memory.end() ? 0 : it->second;
}

void Lod_Module::Line_Loop() {
    std::vector<uint8_t> buffer(16384);
    while (!m_Stop) {
        const int n = m_Port.Read(buffer.data(), buffer.size(), 50);
        if (n > 0) {
            Take_Bytes(buffer.data(), n);
        } else if (n < 0) {
            plat::Sleep_Ms(10);
        }
    }
}

// Decodes byte by byte, keeping its state in members so that a frame may be spread over several
// reads. A read of 0x01A24000 with one data byte arrives as AD 00 07 FF 02 00 40 A2 01 04 1A:
// length 7, seven body bytes, then their XOR.
void Lod_Module::Take_Bytes(const uint8_t* data, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t b = data[i];
        // Tested ahead of the decoder state, so a flow-control byte inside a frame, even right
        // after an escape, does not disturb it.
        if (b == 0x11 || b == 0x13) {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Record.flow_bytes;
            continue;
        }
        if (m_Rx == Rx::Idle) {
            if (b == kStart) {
                m_Rx = Rx::Body;
                m_Escape = false;
                m_Frame.clear();
            }
            continue;
        }
        if (m_Escape) {
            m_Escape = false;
            // Only the three values that Put_Escaped can produce are legal here; another one
            // abandons the frame and the search for a start byte begins again.
            if (b != 0xA3 && b != 0xEC && b != 0xEE) {
                std::lock_guard<std::mutex> guard(m_Lock);
                ++m_Record.bad_frames;
                m_Rx = Rx::Idle;
                continue;
            }
            b = static_cast<uint8_t>(b ^ 0xFF);
        } else if (b == kEsc) {
            m_Escape = true;
            continue;
        }
        m_Frame.push_back(b);
        if (m_Frame.size() < 2) {
            continue;
        }
        const size_t length = static_cast<size_t>(m_Frame[0]) << 8 | m_Frame[1];
        // Two length bytes, the body and the check byte: a length of 7 needs 10 decoded bytes.
        if (m_Frame.size() < length + 3) {
            continue;
        }
        m_Rx = Rx::Idle;
        std::vector<uint8_t> body(m_Frame.begin() + 2, m_Frame.begin() + 2 + length);
        uint8_t check = 0;
        for (uint8_t v : body) {
            check ^= v;
        }
        // Seven is marker, command, four address bytes and one more, so Handle_Frame can read the
        // address without testing the size. The length test must stay first, as body[0] does not
        // exist in an empty body.
        if (length < 7 || body[0] != kMarker || check != m_Frame[2 + length]) {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Record.bad_frames;
            continue;
        }
        Handle_Frame(body);
    }
}

void Lod_Module::Handle_Frame(const std::vector<uint8_t>& d) {
    const uint8_t command = d[1];
    const uint32_t address = Le32(&d[2]);
    const size_t data_length = d.size() - 6;
    const uint8_t* data = d.data() + 6;
    // These carry the decision out of the locked block below, because sending an event takes
    // m_Lock again.
    bool host_mode = false;
    bool ramrun = false;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        ++m_Record.frames;
    }
    switch (command) {
        case 0x02: {
            const uint32_t value = Word(address);
            Reply(0x03, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
            break;
        }
        case 0x04: {
            uint8_t value = 0;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // Register numbers wrap at eight, though only address 5 itself triggers the mode
                // changes in the write case.
                value = m_Regs[address & 7];
            }
            Reply(0x03, {value});
            break;
        }
        case 0x82:
        case 0x83: {
            // Bytes beyond the last whole word are ignored.
            const uint32_t words = static_cast<uint32_t>(data_length / 4);
            std::lock_guard<std::mutex> guard(m_Lock);
            for (uint32_t i = 0; i < words; ++i) {
                Write_Word(address + 4 * i, Le32(data + 4 * i));
            }
            if (command == 0x83 && !m_Record.ramrun_started) {
                m_Record.ramrun_words += words;
            }
            // Stays 0 until Start_Ramrun publishes the interface, so earlier writes are plain
            // memory.
            if (m_Fpc_Base != 0 && words >= 1) {
                for (int slot = 0; slot < 2; ++slot) {
                    // A slot record is five words, 20 bytes, which puts the slots at 0x81C20004
                    // and 0x81C20018.
                    const uint32_t slot_addr = m_Fpc_Base + 4 + 20 * static_cast<uint32_t>(slot);
                    const uint32_t first = Le32(data);
                    // The command word alone, or a whole record that already carries its
                    // command (the end), hands the slot to the programmer.
                    if (address == slot_addr && first != 0 && (words == 1 || words == 5)) {
                        Lod_Command cmd;
                        cmd.slot = slot;
                        cmd.command = first;
                        // The fields are copied now, after the words above were stored, so
                        // rewriting the slot later does not alter a queued command. When only the
                        // command word is written, the other fields must already be in memory.
                        cmd.flash = m_Memory[slot_addr + 4];
                        cmd.ram = m_Memory[slot_addr + 8];
                        cmd.size = m_Memory[slot_addr + 12];
                        m_Queue.push_back(cmd);
                        m_Queue_Cv.notify_all();
                    }
                }
            }
            break;
        }
        case 0x84: {
            if (data_length < 1) {
                break;
            }
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Regs[address & 7] = data[0];
            if (address == 5 && data[0] == 0xFD) {
                host_mode = true;
                m_Record.host_mode = true;
            } else if (address == 5 && data[0] == 0xFF && m_Ramrun_Armed) {
                ramrun = true;
            }
            break;
        }
        default: {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Record.bad_frames;
            break;
        }
    }
    if (host_mode) {
        Send_Event(0xFF000001);
    }
    if (ramrun) {
        Start_Ramrun();
    }
}

// The caller holds m_Lock. Arming alone starts nothing; it lets the next 0xFF written to register
// 5 do so.
void Lod_Module::Write_Word(uint32_t address, uint32_t value) {
    m_Memory[address] = value;
    if (address == kRamrun_Go_Addr && value == 0xFF) {
        m_Ramrun_Armed = true;
    }
}

// Runs on the line thread, so no further frame is handled until the last event is out.
void Lod_Module::Start_Ramrun() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Ramrun_Armed = false;
        m_Record.ramrun_started = true;
    }
    Send_Event(0xFF000004);
    Send_Event(0x00000057);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Memory[kFpc_Pointer_Addr] = kFpc_Table;
        m_Memory[kFpc_Table + 0xA4] = kFpc_Base;
        m_Memory[kFpc_Base] = 0x46504321;
        // Rounds up to a multiple of 0x1000: 0x8000 stays, 0x8001 becomes 0x9000. The minimum of
        // 0x1000 below keeps the three buffers apart when the size is 0.
        const uint32_t stride = (m_Config.ram_buff_bytes + 0xFFF) & ~0xFFFu;
        for (uint32_t i = 0; i < 3; ++i) {
            // The two slots end at base + 44; three buffer addresses follow, then the buffer size
            // at base + 56.
            m_Memory[kFpc_Base + 44 + 4 * i] = kRam_Buffers + i * std::max(stride, 0x1000u);
        }
        m_Memory[kFpc_Base + 56] = m_Config.ram_buff_bytes;
        m_Fpc_Base = kFpc_Base;
    }
    // Sent after the memory is filled, since a host may read the pointer as soon as it sees this.
    // The completion event of slot 0 has the same value.
    Send_Event(0x000000F0);
}

void Lod_Module::Programmer_Loop() {
    while (!m_Stop) {
        Lod_Command command;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // m_Lock is released while waiting and again before the command runs, so the line
            // thread goes on answering during command_ms.
            m_Queue_Cv.wait_for(lock, std::chrono::milliseconds(50),
                                [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Queue.empty()) {
                continue;
            }
            command = m_Queue.front();
            m_Queue.pop_front();
        }
        // Sleeping in steps of 10 lets a stop be noticed early; a command_ms of 25 therefore lasts
        // 30.
        for (int slept = 0; slept < m_Config.command_ms && !m_Stop; slept += 10) {
            plat::Sleep_Ms(10);
        }
        if (m_Stop) {
            break;
        }
        Execute(command);
    }
}

void Lod_Module::Execute(const Lod_Command& command) {
    bool answer = true;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Reads the map directly because Word would lock m_Lock a second time. Address 0x82000002
        // gives bits 16 to 23 of the word at 0x82000000.
        auto ram_byte = [this](uint32_t address) {
            auto it = m_Memory.find(address & ~3u);
            const uint32_t word = it == m_Memory.end() ? 0 : it->second;
            return static_cast<uint8_t>(word >> (8 * (address & 3)));
        };
        switch (command.command) {
            case 2:  // erase sector
                for (uint32_t i = 0; i < 0x10000 && command.flash + i < kFlash_Size; ++i) {
                    m_Flash[command.flash + i] = 0xFF;
                }
                break;
            case 1:  // program
                // Bytes replace what the flash held, whether or not the sector was erased first;
                // what would run past the end is left out.
                for (uint32_t i = 0; i < command.size && command.flash + i < kFlash_Size; ++i) {
                    m_Flash[command.flash + i] = ram_byte(command.ram + i);
                }
                break;
            case 5: {  // check the FCS table
                bool all_good = true;
                for (uint32_t e = 0; e < command.size; ++e) {
                    // An entry is three words: flash offset, length and expected FCS.
                    const uint32_t entry = command.ram + 12 * e;
                    auto word = [this](uint32_t a) {
                        auto it = m_Memory.find(a);
                        return it == m_Memory.end() ? 0u : it->second;
                    };
                    const uint32_t offset = word(entry);
                    const uint32_t length = word(entry + 4);
                    const uint32_t fcs = word(entry + 8);
                    // Testing the offset first keeps the subtraction from wrapping, and
                    // subtracting avoids the overflow that offset + length could have.
                    if (offset >= kFlash_Size || length > kFlash_Size - offset ||
                        Fcs(&m_Flash[offset], length) != fcs) {
                        all_good = false;
                    }
                }
                if (!all_good) {
                    ++m_Record.checks_failed;
                    answer = false;
                }
                if (m_Config.withhold_check_event) {
                    answer = false;
                }
                break;
            }
            case 4:
                m_Record.ended = true;
                break;
            default:
                break;
        }
        // Recorded before the event goes out, so whoever has seen the event finds the command in
        // Record. Unknown commands are recorded and answered as well.
        m_Record.commands.push_back(command);
    }
    if (answer) {
        Send_Event(0xF0 + static_cast<uint32_t>(command.slot));
    }
}

// Data replies count towards the two limits, events do not. With silent_after_replies at 3 the
// third reply still goes out, and after it both replies and events stop.
void Lod_Module::Reply(uint8_t id, const std::vector<uint8_t>& data) {
    Send_Frame(id, data);
    int replies = 0;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Silent) {
            return;
        }
        replies = ++m_Record.replies;
        if (m_Config.silent_after_replies >= 0 && replies >= m_Config.silent_after_replies) {
            m_Silent = true;
        }
    }
    // The equality makes this happen once, and after the reply has been written.
    if (m_Config.vanish_after_replies >= 0 && replies == m_Config.vanish_after_replies) {
        m_Port.Vanish();
    }
}

void Lod_Module::Send_Event(uint32_t event) {
    // Lowest byte first: 0xFF000001 leaves as AD 00 06 FF 00 01 00 00 FF 01.
    Send_Frame(0x00, {static_cast<uint8_t>(event), static_cast<uint8_t>(event >> 8),
                      static_cast<uint8_t>(event >> 16), static_cast<uint8_t>(event >> 24)});
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Silent) {
        m_Record.events.push_back(event);
    }
}

void Lod_Module::Send_Frame(uint8_t id, const std::vector<uint8_t>& data) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Silent) {
            return;
        }
    }
    // Counts the marker and the id but neither the check byte nor added escapes; the check is
    // likewise taken over the plain bytes.
    const size_t length = 2 + data.size();
    std::vector<uint8_t> raw;
    raw.push_back(kStart);
    Put_Escaped(raw, static_cast<uint8_t>(length >> 8));
    Put_Escaped(raw, static_cast<uint8_t>(length));
    uint8_t check = kMarker ^ id;
    Put_Escaped(raw, kMarker);
    Put_Escaped(raw, id);
    for (uint8_t b : data) {
        check ^= b;
        Put_Escaped(raw, b);
    }
    Put_Escaped(raw, check);
    // Both threads send, so this keeps their frames from mixing. It is separate from m_Lock so
    // that a slow write does not hold up access to the memory.
    std::lock_guard<std::mutex> guard(m_Write_Lock);
    m_Port.Write(raw.data(), raw.size(), 1000);
}

}  // namespace sim
