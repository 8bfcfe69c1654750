/*
 * Simulates a Qualcomm module on one port: AT lines and DIAG frames in firmware, the DMSS loader,
 * the streaming programmer and Sahara. Run, on the module's thread, reads bytes and passes them by
 * mode to Process_Hdlc or Process_Sahara, whose handlers note what came in m_Record and reply
 * through Send. Take_Fault picks a fault for a reply, and Send or Send_Frame spoils it
 * accordingly. Switch_To moves to the next mode, with the port away in between when it
 * re-enumerates. The test's view of record, mode, faults and configuration is guarded by m_Lock,
 * while the Sahara progress belongs to the thread alone.
 */
#include "sim/modules/qualcomm/qc_module.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"

namespace sim {
namespace {

// Both texts are 32 characters long. Hello copies or compares exactly 32, so the terminating NUL
// is never part of the exchange.
constexpr char kTarget_Magic[] = "QCOM fast download protocol targ";
constexpr char kHost_Magic[] = "QCOM fast download protocol host";

// A line longer than this without an end is not an AT command.
constexpr size_t kMax_At_Line = 1024;  // an NV write of 128 bytes is near 300
// Unframed noise is dropped once this much has piled up without a flag.
constexpr size_t kMax_Unframed = 1 << 20;

// Low byte first, as Sahara packets and streaming addresses have it: 0x400 becomes 00 04 00 00.
// The DMSS loader's fields are high byte first and need the Be readers.
void Put_Le32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint32_t Get_Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Get_Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

uint16_t Get_Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

std::vector<uint8_t> Sahara_Packet(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        Put_Le32(&out, w);
    }
    return out;
}

// The text has neither a length nor a NUL; its end is the end of the frame.
std::vector<uint8_t> Text_Content(uint8_t code, const std::string& text) {
    std::vector<uint8_t> content(1 + text.size());
    content[0] = code;
    std::copy(text.begin(), text.end(), content.begin() + 1);
    return content;
}

// True also when rx is still shorter than the prefix but agrees so far, so a caller must check the
// size before it consumes anything. A single 02 matches the HELLO_RESP head, 02 01 does not, and
// an empty buffer never matches.
bool Starts_With(const std::vector<uint8_t>& rx, const std::vector<uint8_t>& prefix) {
    size_t n = std::min(rx.size(), prefix.size());
    return n > 0 && std::memcmp(rx.data(), prefix.data(), n) == 0;
}

// A request that would switch the module's mode is not taken when its reply is kept back or
// replaced: the module has not understood it.
bool Taken(const std::optional<Qc_Fault>& fault) {
    // Split and Bad_Crc count as taken: the module has acted on the request although the reply
    // arrives in pieces or damaged.
    return !(fault &&
             (fault->kind == Qc_Fault_Kind::Silent || fault->kind == Qc_Fault_Kind::Wrong_Cmd ||
              fault->kind == Qc_Fault_Kind::Vanish));
}

// Little-endian packet heads: command 2 with length 0x30, and command 5 with length 8.
const std::vector<uint8_t> kHello_Resp_Head = {0x02, 0, 0, 0, 0x30, 0, 0, 0};
const std::vector<uint8_t> kDone = {0x05, 0, 0, 0, 0x08, 0, 0, 0};

// Results of Process_At. Not_At and Incomplete leave the buffer as it is; Handled means that bytes
// were consumed and the caller may look for another line.
constexpr int kNot_At = 0;
constexpr int kAt_Handled = 1;
constexpr int kAt_Incomplete = 2;

}  // namespace

Qc_Module::Qc_Module(Pty_Port& port, Qc_Module_Config config, Qc_Mode mode)
    : m_Port(port), m_Config(std::move(config)), m_Mode(mode) {
    // The port is opened before the thread starts, so the first Read does not take it for a
    // vanished one.
    m_Port.Appear();
    m_Thread = std::thread([this] { Run(); });
}

Qc_Module::~Qc_Module() {
    {
        // Set under the lock that Pause holds while it tests the flag. Otherwise the notice could
        // fall between its test and its wait, and the pause would run to its end. Wake is needed
        // as well, because the thread may be in Read instead.
        std::lock_guard<std::mutex> guard(m_Stop_Lock);
        m_Stop = true;
    }
    m_Stop_Cv.notify_all();
    m_Port.Wake();
    m_Thread.join();
}

void Qc_Module::Add_Fault(const Qc_Fault& fault) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Faults.push_back(fault);
}

void Qc_Module::Set_At_Responder(At_Responder responder) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_At_Responder = std::move(responder);
}

void Qc_Module::Clear_Faults() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Faults.clear();
}

// Leaves the port and the receive buffer alone. Run sees the new mode after its next read and
// drops what it had collected for the old one.
void Qc_Module::Set_Mode(Qc_Mode mode) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Mode = mode;
    }
    m_Changed.notify_all();
}

Qc_Mode Qc_Module::Mode() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Mode;
}

// Waits for the mode and the port together, since Switch_To sets the mode while the port is still
// away. The state is looked at once even with a timeout of zero or less.
bool Qc_Module::Wait_Mode(Qc_Mode mode, int64_t timeout_ms) const {
    const uint64_t end = plat::Tick_Ms() + static_cast<uint64_t>(std::max<int64_t>(timeout_ms, 0));
    for (;;) {
        if (Mode() == mode && m_Port.Present()) {
            return true;
        }
        if (plat::Tick_Ms() >= end) {
            return false;
        }
        plat::Sleep_Ms(10);
    }
}

Qc_Module_Record Qc_Module::Record() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    // The pending block is added to the copy's digest and not to m_Record's, which takes it in
    // later in Handle_Streaming; adding it here too would count it twice.
    Qc_Module_Record record = m_Record;
    if (m_Undigested.data != nullptr) {
        record.images[m_Undigested.image].digest.Update(m_Undigested.data, m_Undigested.length);
    }
    return record;
}

// Lays the recorded writes out from the lowest address; gaps are filled with zeros. Four bytes at
// 0x1000 and two at 0x1006 give an image of 8 bytes whose bytes 4 and 5 are zero. Without writes
// the image is empty and the address 0.
std::vector<uint8_t> Qc_Module::Ram_Image(uint32_t* first_address) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<uint8_t> image;
    uint32_t first = m_Record.ram_writes.empty() ? 0 : m_Record.ram_writes.front().first;
    for (const auto& write : m_Record.ram_writes) {
        first = std::min(first, write.first);
    }
    // Memory: a write to an address already written replaces what was there.
    for (const auto& write : m_Record.ram_writes) {
        const size_t at = write.first - first;
        if (image.size() < at + write.second.size()) {
            image.resize(at + write.second.size());
        }
        std::copy(write.second.begin(), write.second.end(), image.begin() + at);
    }
    if (first_address != nullptr) {
        *first_address = first;
    }
    return image;
}

// A wait in program time that the destructor can end. False means the module is stopping, and
// callers then give up the rest of their step. Zero or less does not wait but still reports the
// stop.
bool Qc_Module::Pause(int64_t ms) {
    std::unique_lock<std::mutex> lock(m_Stop_Lock);
    if (ms > 0) {
        m_Stop_Cv.wait_for(lock, std::chrono::milliseconds(plat::Real_Ms(ms)),
                           [this] { return m_Stop.load(); });
    }
    return !m_Stop;
}

// Command -1 matches every reply. A fault with skip 2 and times 1 lets two matching replies pass
// (skip 2, 1, 0), spoils the third and is then removed. One whose times is not positive stays
// until Clear_Faults.
std::optional<Qc_Fault> Qc_Module::Take_Fault(int command) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Every matching fault counts the reply towards its skip; the first one whose skip has
    // run out spoils it.
    auto chosen = m_Faults.end();
    for (auto it = m_Faults.begin(); it != m_Faults.end(); ++it) {
        if (it->command != -1 && it->command != command) {
            continue;
        }
        if (it->skip > 0) {
            --it->skip;
        } else if (chosen == m_Faults.end()) {
            chosen = it;
        }
    }
    if (chosen == m_Faults.end()) {
        return std::nullopt;
    }
    // Copied first, because the erase below ends the iterator's life.
    Qc_Fault fault = *chosen;
    if (chosen->times > 0 && --chosen->times == 0) {
        m_Faults.erase(chosen);
    }
    return fault;
}

// Carries out the faults that concern the transport: Silent, Vanish and Split. Other kinds have no
// effect here, so a caller has to apply them to the bytes beforehand, as Send_Frame does.
void Qc_Module::Send(const std::vector<uint8_t>& bytes, const std::optional<Qc_Fault>& fault) {
    if (fault && fault->kind == Qc_Fault_Kind::Silent) {
        return;
    }
    if (fault && fault->kind == Qc_Fault_Kind::Vanish) {
        m_Port.Vanish();
        // The reply is lost with the port. A negative pause leaves the port absent.
        if (fault->pause_ms >= 0 && Pause(fault->pause_ms)) {
            m_Port.Appear();
        }
        return;
    }
    const int64_t limit = 1000 + static_cast<int64_t>(bytes.size());
    // A reply of 9 bytes goes out as 4 and 5. A single byte cannot be split and is sent whole.
    if (fault && fault->kind == Qc_Fault_Kind::Split && bytes.size() > 1) {
        const size_t half = bytes.size() / 2;
        m_Port.Write(bytes.data(), half, limit);
        if (Pause(fault->pause_ms)) {
            m_Port.Write(bytes.data() + half, bytes.size() - half, limit);
        }
        return;
    }
    m_Port.Write(bytes.data(), bytes.size(), limit);
}

void Qc_Module::Send_Frame(std::vector<uint8_t> content, bool leading_flag,
                           const std::optional<Qc_Fault>& fault) {
    bool bad_crc = false;
    // The command byte is changed before framing, so the frame is built over the wrong command:
    // 0x02 becomes 0x42.
    if (fault && fault->kind == Qc_Fault_Kind::Wrong_Cmd && !content.empty()) {
        content[0] = static_cast<uint8_t>(content[0] ^ 0x40);
    }
    if (fault && fault->kind == Qc_Fault_Kind::Bad_Crc) {
        bad_crc = true;
    }
    Send(Qc_Sim_Frame(content, leading_flag, bad_crc), fault);
}

void Qc_Module::Switch_To(Qc_Mode mode, bool reenumerate) {
    bool usb = false;
    int64_t delay = 0;
    int64_t absent = 0;
    std::function<bool(Qc_Mode, Qc_Mode)> hook;
    {
        // Copied out because the hook and the pauses take long, and because Mode and Set_Mode take
        // the same lock, which is not recursive.
        std::lock_guard<std::mutex> guard(m_Lock);
        usb = m_Config.usb;
        delay = m_Config.switch_delay_ms;
        absent = m_Config.absent_ms;
        hook = m_Config.switch_hook;
    }
    // The hook did the whole switch, including any change of mode; only the Sahara progress is
    // left to reset.
    if (hook && hook(Mode(), mode)) {
        Sahara_Reset();
        return;
    }
    if (reenumerate && usb) {
        // Gives the tool time to read the reply before the port goes. If the module is stopping,
        // the mode stays as it was.
        if (!Pause(delay)) {
            return;
        }
        // The order matters: the mode changes while the port is away, so the old port never
        // answers in the new mode and the new port never in the old one.
        m_Port.Vanish();
        Set_Mode(mode);
        if (Pause(absent)) {
            m_Port.Appear();
        }
    } else {
        Set_Mode(mode);
    }
    Sahara_Reset();
}

void Qc_Module::Run() {
    std::vector<uint8_t> rx;
    std::vector<uint8_t> buffer(64 * 1024);
    Qc_Mode last_mode = Mode();
    while (!m_Stop) {
        int n = m_Port.Read(buffer.data(), buffer.size(), 200);
        // The Sahara exchange starts again from its hello when the port is back. The pause keeps
        // the loop from spinning while it is away.
        if (n < 0) {
            // Absent or vanishing: whatever was half received belonged to the old port.
            rx.clear();
            Sahara_Reset();
            Pause(10);
            continue;
        }
        const Qc_Mode mode = Mode();
        // Cleared before the new bytes are added: those just read already count for the new mode.
        if (mode != last_mode) {
            rx.clear();
            last_mode = mode;
        }
        // In mode Off the bytes are read and thrown away, without any reply.
        if (n == 0 || mode == Qc_Mode::Off) {
            continue;
        }
        rx.insert(rx.end(), buffer.begin(), buffer.begin() + n);
        if (mode == Qc_Mode::Sahara) {
            Process_Sahara(&rx);
        } else {
            Process_Hdlc(&rx);
        }
    }
}

// Takes one AT line from the front of rx. A lone 'A' is reported as Not_At, but Process_Hdlc finds
// no flag in it and keeps it, so the next read can complete the "AT".
int Qc_Module::Process_At(std::vector<uint8_t>* rx) {
    if (rx->size() < 2 || !((*rx)[0] == 'A' || (*rx)[0] == 'a') ||
        !((*rx)[1] == 'T' || (*rx)[1] == 't')) {
        return kNot_At;
    }
    auto end =
        std::find_if(rx->begin(), rx->end(), [](uint8_t c) { return c == '\r' || c == '\n'; });
    if (end == rx->end()) {
        if (rx->size() > kMax_At_Line) {
            rx->clear();
            return kAt_Handled;
        }
        return kAt_Incomplete;
    }
    std::string line(rx->begin(), end);
    // All line ends in a row are removed, so that the LF of a CR LF is not left at the front,
    // where it would hide the next command.
    while (end != rx->end() && (*end == '\r' || *end == '\n')) {
        ++end;
    }
    rx->erase(rx->begin(), end);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Record.at_lines.push_back(line);
    }
    At_Responder responder;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Called on a copy without the lock, so the responder may itself use the module's locked
        // methods.
        responder = m_At_Responder;
    }
    if (responder) {
        // No value means the line is not the responder's and gets the plain OK below. An empty
        // text means it was handled in silence; the reply still counts towards the faults.
        if (std::optional<std::string> reply = responder(line)) {
            std::optional<Qc_Fault> fault = Take_Fault(QC_SIM_AT_LINE);
            if (!reply->empty()) {
                Send(std::vector<uint8_t>(reply->begin(), reply->end()), fault);
            }
            return kAt_Handled;
        }
    }
    std::optional<Qc_Fault> fault = Take_Fault(QC_SIM_AT_LINE);
    static const std::string kOk = "\r\nOK\r\n";
    Send(std::vector<uint8_t>(kOk.begin(), kOk.end()), fault);
    // The prefix has 7 characters, so at least one more must follow it. OK has gone out by now,
    // still in firmware mode.
    if (Taken(fault) && line.size() > 7 && plat::Iequals(line.substr(0, 7), "AT+YDL=")) {
        Switch_To(Qc_Mode::Dmss_Loader, false);  // a UART: the same port answers as the loader
    }
    return kAt_Handled;
}

void Qc_Module::Process_Hdlc(std::vector<uint8_t>* rx) {
    // Runs through all queued lines, and ends as soon as a line has switched the module out of
    // firmware mode.
    while (Mode() == Qc_Mode::Firmware) {
        const int at = Process_At(rx);
        if (at == kAt_Incomplete) {
            return;
        }
        if (at == kNot_At) {
            break;
        }
    }
    const Qc_Mode mode = Mode();
    if (mode != Qc_Mode::Firmware && mode != Qc_Mode::Dmss_Loader && mode != Qc_Mode::Streaming) {
        rx->clear();
        return;
    }
    // Kept from frame to frame: a block's content needs no allocation of its own.
    std::vector<uint8_t>& content = m_Content;
    // Frames are walked with an index and removed together below, which saves moving the buffer
    // for each. In 7E aa bb 7E the first flag closes an empty span, which is skipped; the second
    // closes bytes 1 and 2, which are unframed. Bytes after the last flag stay for the next read.
    size_t start = 0;
    for (;;) {
        const uint8_t* base = rx->data();
        const void* flag = std::memchr(base + start, 0x7E, rx->size() - start);
        if (flag == nullptr) {
            break;
        }
        const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(flag) - base);
        if (end > start) {
            if (Qc_Sim_Unframe(base + start, end - start, &content)) {
                Handle_Frame(content);
                if (Mode() != mode) {
                    rx->clear();  // what followed was meant for the old mode
                    return;
                }
            } else {
                std::lock_guard<std::mutex> guard(m_Lock);
                ++m_Record.bad_frames;
            }
        }
        start = end + 1;
    }
    rx->erase(rx->begin(), rx->begin() + static_cast<std::ptrdiff_t>(start));
    if (rx->size() > kMax_Unframed) {
        rx->clear();
    }
}

void Qc_Module::Handle_Frame(const std::vector<uint8_t>& content) {
    const uint8_t command = content[0];
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Record.commands.push_back(command);
    }
    // The fault is taken once for the frame and handed down; a handler that took one itself would
    // count the reply twice.
    std::optional<Qc_Fault> fault = Take_Fault(command);
    switch (Mode()) {
        case Qc_Mode::Firmware:
            Handle_Firmware(content, fault);
            break;
        case Qc_Mode::Dmss_Loader:
            Handle_Loader(content, fault);
            break;
        case Qc_Mode::Streaming:
            Handle_Streaming(content, fault);
            break;
        default:
            break;
    }
}

void Qc_Module::Handle_Firmware(const std::vector<uint8_t>& content,
                                const std::optional<Qc_Fault>& fault) {
    const uint8_t command = content[0];
    Qc_Firmware firmware;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        firmware = m_Config.firmware;
    }
    if (command == 0x3A) {
        // Download switch: echoed, then the module reboots into its boot loader.
        Send_Frame(content, false, fault);
        // When the echo was kept back or replaced the firmware stays, so the request can be sent
        // again.
        if (Taken(fault)) {
            Switch_To(Qc_Mode::Dmss_Loader, true);
        }
        return;
    }
    if (command == 0x4B && content.size() >= 4 && content[1] == 0x65 && content[2] == 0x01 &&
        content[3] == 0x00) {
        Send_Frame(content, false, fault);
        if (Taken(fault)) {
            Switch_To(Qc_Mode::Sahara, true);
        }
        return;
    }
    // Other firmware kinds fall through to the refusal below, which names the command: 13 0C.
    if (command == 0x0C && firmware == Qc_Firmware::Diag_9x15) {
        Send_Frame({0x0C, 0xE1, 0x00, 0xE1, 0x00, 0x00, 0x00, 0x00}, false, fault);
        return;
    }
    // Everything else is a command this firmware does not take.
    Send_Frame({0x13, command}, false, fault);
}

void Qc_Module::Handle_Loader(const std::vector<uint8_t>& content,
                              const std::optional<Qc_Fault>& fault) {
    static const std::vector<uint8_t> kAck = {0x02};
    const uint8_t command = content[0];
    switch (command) {
        case 0x06:  // NOP
            Send_Frame(kAck, true, fault);
            return;
        case 0x07: {  // parameter request
            uint16_t max_write;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                max_write = m_Config.dmss_max_write;
            }
            Send_Frame({0x08, 0x06, 0x02, static_cast<uint8_t>(max_write >> 8),
                        static_cast<uint8_t>(max_write), 0x00, 0x01, 0x00},
                       true, fault);
            return;
        }
        case 0x0F: {  // write 32-bit address
            // Command, 4 address bytes and 2 length bytes come before the data: 0F 00100000 0002
            // AA BB has 9 bytes, and 9 - 7 = 2 agrees. The size is tested first, as the
            // subtraction would wrap on a shorter frame.
            if (content.size() < 7 || Get_Be16(&content[5]) != content.size() - 7) {
                Send_Frame({0x03, 0x00, 0x02}, true, fault);  // NAK: bad length
                return;
            }
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // Repeated writes are all kept here in order of arrival; Ram_Image lays them over
                // one another.
                m_Record.ram_writes.emplace_back(
                    Get_Be32(&content[1]),
                    std::vector<uint8_t>(content.begin() + 7, content.end()));
            }
            Send_Frame(kAck, true, fault);
            return;
        }
        case 0x05: {  // GO
            if (content.size() < 5) {
                Send_Frame({0x03, 0x00, 0x02}, true, fault);
                return;
            }
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.go = true;
                m_Record.go_segment = Get_Be16(&content[1]);
                m_Record.go_offset = Get_Be16(&content[3]);
            }
            // The acknowledgement leaves before the port goes. If it is lost by a fault, the
            // loader stays and can take another GO.
            Send_Frame(kAck, true, fault);
            if (Taken(fault)) {
                Switch_To(Qc_Mode::Streaming, true);
            }
            return;
        }
        case 0x0C: {  // probe: the loader names itself
            Qc_Loader loader;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                loader = m_Config.loader;
            }
            const char* text = loader == Qc_Loader::Osbl      ? "QCOM OSBL DLOAD 1.0"
                               : loader == Qc_Loader::Mdm9x15 ? "MDM9x15 DLOAD 2.1"
                                                              : "QCOM PBL DLOAD 1.0";
            Send_Frame(Text_Content(0x0D, text), true, fault);
            return;
        }
        default:
            Send_Frame({0x03, 0x00, 0x01}, true, fault);  // NAK: invalid command
            return;
    }
}

void Qc_Module::Handle_Streaming(const std::vector<uint8_t>& content,
                                 const std::optional<Qc_Fault>& fault) {
    const uint8_t command = content[0];
    switch (command) {
        case 0x01: {  // Hello
            // Command, 32 bytes of magic and 3 more make 36. A hello from something else gets no
            // reply at all.
            if (content.size() < 36 || std::memcmp(&content[1], kHost_Magic, 32) != 0) {
                return;  // not our host
            }
            std::vector<uint8_t> reply;
            reply.reserve(128);
            reply.push_back(0x02);
            reply.insert(reply.end(), kTarget_Magic, kTarget_Magic + 32);
            reply.push_back(content[33]);
            reply.push_back(content[34]);
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                ++m_Record.hellos;
                Put_Le32(&reply, m_Config.stream_block);
                Put_Le32(&reply, m_Config.flash_base);
                const std::string& name = m_Config.flash_name;
                reply.push_back(static_cast<uint8_t>(std::min<size_t>(name.size(), 255)));
                reply.insert(reply.end(), name.begin(), name.end());
            }
            Send_Frame(reply, true, fault);
            return;
        }
        case 0x07: {  // stream write
            if (content.size() < 5) {
                Send_Frame({0x0D, 0x01, 0, 0, 0}, true, fault);
                return;
            }
            const uint32_t address = Get_Le32(&content[1]);
            const uint8_t* data = content.data() + 5;
            const size_t length = content.size() - 5;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // A closed image takes no more data, so a write after a close starts a new record
                // too.
                if (m_Record.images.empty() || m_Record.images.back().closed) {
                    m_Record.images.emplace_back();  // writes without an open
                }
                Qc_Image_Record& image = m_Record.images.back();
                ++image.writes;
                // Addresses count from 0 within the image. With 2048 bytes received, a block of
                // 1024 at 2048 is appended and the size becomes 3072. The same block again ends at
                // 3072 and counts as resent; any other address marks the image as out of order and
                // adds nothing.
                if (address == image.size) {
                    image.size += length;
                    // Digested once the answer is out, so that the digest is not part of the
                    // exchange; Record() takes the block in until then.
                    m_Undigested = {m_Record.images.size() - 1, data, length};
                    if (m_Config.keep_data) {
                        image.data.insert(image.data.end(), data, data + length);
                    }
                } else if (address + length == image.size) {
                    ++image.resent;  // the same packet again after a lost reply
                } else {
                    image.in_order = false;
                }
            }
            Send_Frame({0x08, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                        static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)},
                       true, fault);
            std::lock_guard<std::mutex> guard(m_Lock);
            // The stored pointer leads into the frame's content, which the next frame overwrites,
            // so the block must be digested and the pointer cleared before returning. Resent and
            // misplaced blocks set no pointer.
            if (m_Undigested.data != nullptr) {
                m_Record.images[m_Undigested.image].digest.Update(m_Undigested.data,
                                                                  m_Undigested.length);
                m_Undigested = {};
            }
            return;
        }
        case 0x0B:  // reset
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Record.resets;
        }
            Send_Frame({0x0C}, true, fault);
            // The reset is counted even when its reply is lost, but the module then stays in the
            // programmer.
            if (Taken(fault)) {
                Switch_To(Qc_Mode::Firmware, true);
            }
            return;
        case 0x15:  // close
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (!m_Record.images.empty()) {
                m_Record.images.back().closed = true;
            }
        }
            Send_Frame({0x16}, true, fault);
            return;
        case 0x17:  // security mode
            if (content.size() >= 2) {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.security_modes.push_back(content[1]);
            }
            Send_Frame({0x18}, true, fault);
            return;
        case 0x19: {  // partition table
            if (content.size() < 2) {
                Send_Frame({0x1A, 0x03}, true, fault);
                return;
            }
            uint8_t status;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.partition_tables.emplace_back(
                    content[1], std::vector<uint8_t>(content.begin() + 2, content.end()));
                // With partition_differs set, a table whose second byte is 0 is answered with 1,
                // and one with another value there gets the configured status. Both are recorded.
                status =
                    (m_Config.partition_differs && content[1] == 0) ? 1 : m_Config.partition_status;
            }
            Send_Frame({0x1A, status}, true, fault);
            return;
        }
        case 0x1B: {  // open multi image
            if (content.size() < 2) {
                Send_Frame({0x0D, 0x02, 0, 0, 0}, true, fault);
                return;
            }
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                Qc_Image_Record image;
                image.type = content[1];
                // Only type 0x0E carries a name here; it ends at the first NUL or, without one, at
                // the end of the frame.
                if (content[1] == 0x0E) {
                    auto end = std::find(content.begin() + 2, content.end(), 0x00);
                    image.name.assign(content.begin() + 2, end);
                }
                // The same open again before any write (its reply was late) is the same image.
                const bool repeat = !m_Record.images.empty() && !m_Record.images.back().closed &&
                                    m_Record.images.back().writes == 0 &&
                                    m_Record.images.back().type == image.type &&
                                    m_Record.images.back().name == image.name;
                if (!repeat) {
                    m_Record.images.push_back(std::move(image));
                }
            }
            Send_Frame({0x1C, 0x00}, true, fault);
            return;
        }
        case 0x60:  // download flag
            if (content.size() >= 2) {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.dload_flags.push_back(content[1]);
            }
            Send_Frame({0x61}, true, fault);
            return;
        case 0x06:  // a DMSS NOP reaching the programmer is acknowledged
            Send_Frame({0x02}, true, fault);
            return;
        default:
            Send_Frame({0x0D, 0x09, 0, 0, 0}, true, fault);  // error: unknown command
            return;
    }
}

void Qc_Module::Sahara_Reset() {
    m_Sahara = Sahara_State::Wait_Hello;
    m_Sahara_Index = 0;
    m_Sahara_Offset = 0;
    m_Req_First = true;
}

// Works out the next request without moving on; Process_Sahara advances index and offset once the
// data is in. False means nothing is left to ask for. A configured request list is served as it
// stands, without regard to the image size.
bool Qc_Module::Sahara_Next_Request(uint32_t* offset, uint32_t* length) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Config.sahara_requests.empty()) {
        if (m_Sahara_Index >= m_Config.sahara_requests.size()) {
            return false;
        }
        *offset = m_Config.sahara_requests[m_Sahara_Index].first;
        *length = m_Config.sahara_requests[m_Sahara_Index].second;
        return true;
    }
    if (m_Sahara_Offset >= m_Config.sahara_image_size) {
        return false;
    }
    const std::vector<uint32_t>& chunks = m_Config.sahara_chunks;
    // The last chunk size repeats. Chunks of 0x34 and 0x1000 with an image of 0x1800 give 0x34 at
    // 0, 0x1000 at 0x34 and 0x7CC at 0x1034. The minimum of 1 below keeps a zero size from asking
    // for nothing for ever.
    uint32_t chunk = chunks.empty() ? 0x1000 : chunks[std::min(m_Sahara_Index, chunks.size() - 1)];
    chunk = std::max<uint32_t>(chunk, 1);
    *offset = static_cast<uint32_t>(m_Sahara_Offset);
    *length = static_cast<uint32_t>(
        std::min<uint64_t>(chunk, m_Config.sahara_image_size - m_Sahara_Offset));
    return true;
}

// Sends the next READ_DATA, or END_IMAGE_TX when all is served, and sets the state that waits for
// the answer. False means a Silent fault swallowed the packet, and the caller then takes its last
// step back.
bool Qc_Module::Sahara_Send_Request() {
    uint32_t image_id;
    uint64_t size;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        image_id = m_Config.sahara_image_id;
        size = m_Config.sahara_image_size;
    }
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!Sahara_Next_Request(&offset, &length)) {
        std::optional<Qc_Fault> fault = Take_Fault(QC_SAHARA_END_IMAGE_TX);
        Send(Sahara_Packet({QC_SAHARA_END_IMAGE_TX, 0x10, image_id, 0}), fault);
        if (fault && fault->kind == Qc_Fault_Kind::Silent) {
            return false;
        }
        m_Sahara = Sahara_State::Wait_Done;
        return true;
    }
    std::optional<Qc_Fault> fault = Take_Fault(QC_SAHARA_READ_DATA);
    // For an image of 0x2000 this asks for 0x1000 bytes at 0x1FF0. The fault is cleared because
    // the request itself goes out undamaged.
    if (fault && fault->kind == Qc_Fault_Kind::Past_End) {
        offset = static_cast<uint32_t>(size > 16 ? size - 16 : 0);
        length = 0x1000;
        fault.reset();
    }
    // Ends the transfer early with status 1 in place of the expected request.
    if (fault && fault->kind == Qc_Fault_Kind::Wrong_Cmd) {
        Send(Sahara_Packet({QC_SAHARA_END_IMAGE_TX, 0x10, image_id, 1}), std::nullopt);
        m_Sahara = Sahara_State::Wait_Done;
        return true;
    }
    Send(Sahara_Packet({QC_SAHARA_READ_DATA, 0x14, image_id, offset, length}), fault);
    if (fault && fault->kind == Qc_Fault_Kind::Silent) {
        if (m_Req_First) {
            m_Sahara = Sahara_State::Wait_Hello;  // as if the HELLO_RESP never came
        }
        return false;
    }
    // Stored only for a request that went out, so Process_Sahara measures the data by what the
    // tool was really asked for.
    m_Req_Offset = offset;
    m_Req_Length = length;
    m_Sahara = Sahara_State::Data;
    return true;
}

// Consumes what is complete for the present state and returns when more bytes are needed. The
// module does not speak first: in Wait_Hello, bytes that are no HELLO_RESP bring out its HELLO.
void Qc_Module::Process_Sahara(std::vector<uint8_t>* rx) {
    for (;;) {
        if (m_Sahara == Sahara_State::Wait_Hello) {
            if (Starts_With(*rx, kHello_Resp_Head)) {
                if (rx->size() < 0x30) {
                    return;  // the rest of the HELLO_RESP is on its way
                }
                rx->erase(rx->begin(), rx->begin() + 0x30);
                m_Req_First = true;
                Sahara_Send_Request();
                continue;
            }
            if (rx->empty()) {
                return;
            }
            rx->clear();
            bool end_first;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                end_first = m_Config.sahara_end_first;
            }
            if (end_first) {
                Send(Sahara_Packet({QC_SAHARA_END_IMAGE_TX, 0x10, 0, 0}),
                     Take_Fault(QC_SAHARA_END_IMAGE_TX));
            } else {
                // HELLO: version 2, compatible 1, command packet length 0x400, mode 0.
                Send(Sahara_Packet({QC_SAHARA_HELLO, 0x30, 2, 1, 0x400, 0, 0, 0, 0, 0, 0, 0}),
                     Take_Fault(QC_SAHARA_HELLO));
            }
            return;
        }
        if (m_Sahara == Sahara_State::Data) {
            // The tool repeats its HELLO_RESP when it missed the first request.
            if (m_Req_First && m_Req_Length != 0x30 && Starts_With(*rx, kHello_Resp_Head)) {
                if (rx->size() < 0x30) {
                    return;
                }
                rx->erase(rx->begin(), rx->begin() + 0x30);
                // Index and offset have not moved, so this asks for the same chunk again.
                Sahara_Send_Request();
                continue;
            }
            // The data comes raw, without a packet head; its length alone shows when the chunk is
            // complete.
            if (rx->size() < m_Req_Length) {
                return;
            }
            // Keep what is needed to ask for the same chunk again if the answer is lost.
            const size_t index = m_Sahara_Index;
            const uint64_t walk = m_Sahara_Offset;
            const uint32_t offset = m_Req_Offset;
            const uint32_t length = m_Req_Length;
            const bool first = m_Req_First;
            // Recorded before the next request goes out: the tool may act on that request (and
            // the test read the record) before this thread runs again. What the chunk
            // overwrites is kept, to take it back when the next request is kept back.
            const size_t end = static_cast<size_t>(offset) + length;
            size_t old_size = 0;
            std::vector<uint8_t> overwritten;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.sahara_served.emplace_back(offset, length);
                std::vector<uint8_t>& image = m_Record.sahara_image;
                old_size = image.size();
                if (offset < old_size) {
                    overwritten.assign(image.begin() + offset,
                                       image.begin() + std::min(old_size, end));
                }
                if (image.size() < end) {
                    image.resize(end);
                }
                std::copy(rx->begin(), rx->begin() + length, image.begin() + offset);
            }
            rx->clear();
            m_Req_First = false;
            ++m_Sahara_Index;
            // Counted from the request and not from the walk, so after a Past_End request the
            // offset lies beyond the image and the transfer ends.
            m_Sahara_Offset = static_cast<uint64_t>(offset) + length;
            if (!Sahara_Send_Request()) {
                // Silent: the chunk counts as never received; the tool sends it again.
                {
                    std::lock_guard<std::mutex> guard(m_Lock);
                    m_Record.sahara_served.pop_back();
                    std::vector<uint8_t>& image = m_Record.sahara_image;
                    // With 0x1000 bytes held, a chunk of 0x1000 at 0x800 had saved 0x800 old bytes
                    // and grown the image to 0x1800. The old bytes go back first, then the size
                    // returns to 0x1000.
                    std::copy(overwritten.begin(), overwritten.end(), image.begin() + offset);
                    image.resize(old_size);
                }
                m_Sahara_Index = index;
                m_Sahara_Offset = walk;
                m_Req_Offset = offset;
                m_Req_Length = length;
                // Restored too, so that a repeated HELLO_RESP is again recognised if this was the
                // first chunk.
                m_Req_First = first;
                m_Sahara = Sahara_State::Data;
            }
            return;
        }
        // Wait_Done
        if (Starts_With(*rx, kDone)) {
            if (rx->size() < kDone.size()) {
                return;
            }
            rx->clear();
            std::optional<Qc_Fault> fault = Take_Fault(QC_SAHARA_DONE_RESP);
            if (Taken(fault)) {
                // Before the answer: the tool may go on (and the test read it) at once.
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Record.sahara_done = true;
            }
            Send(Sahara_Packet({QC_SAHARA_DONE_RESP, 0x0C, 0}), fault);
            // The state stays Wait_Done, so a repeated DONE is answered again.
            if (!Taken(fault)) {
                return;
            }
            // The image just received now runs as the streaming programmer, on the port as it
            // comes back.
            Switch_To(Qc_Mode::Streaming, true);
            return;
        }
        rx->clear();
        return;
    }
}

}  // namespace sim
