/*
 * Plays a relay board's side of a 4-byte serial protocol on a thread of its own. The loop in Run
 * reads bytes, cuts them into frames and hands each to Handle, which records the command, switches
 * the channel and queues the reply with its due time; Send_Due then writes what has come due. One
 * mutex guards the settings, the record, the power states and the queue, so other threads may use
 * them while the loop runs.
 */
#include "sim/modules/plc_relay.h"

#include <algorithm>
#include <iterator>

#include "platform/clock.h"

namespace sim {
namespace {

plat::Device_Entry Relay_Identity(int com_port) {
    plat::Device_Entry entry;
    entry.com_port = com_port;
    entry.description = "PLC Relay Board";
    return entry;
}

}  // namespace

Plc_Relay::Plc_Relay(int com_port, std::filesystem::path table_file)
    : m_Port(Relay_Identity(com_port), std::move(table_file)) {}

Plc_Relay::~Plc_Relay() {
    Stop();
}

bool Plc_Relay::Start() {
    if (m_Thread.joinable()) {
        return true;
    }
    if (!m_Port.Appear()) {
        return false;
    }
    // An earlier Stop leaves the flag set, and the new thread would end at once.
    m_Stop = false;
    m_Thread = std::thread(&Plc_Relay::Run, this);
    return true;
}

void Plc_Relay::Stop() {
    if (m_Thread.joinable()) {
        // The flag goes up before the wake, so that the loop sees it when Read returns instead of
        // starting another wait. The join comes before Vanish, so the loop is done with the port
        // by then.
        m_Stop = true;
        m_Port.Wake();
        m_Thread.join();
    }
    m_Port.Vanish();
}

void Plc_Relay::Set_Answer(Answer how, int64_t delay_ms) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Answer = how;
    m_Delay_Ms = delay_ms;
}

void Plc_Relay::Set_Answer_Limit(int count) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Answers_Left = count;
}

void Plc_Relay::Set_Noise(std::vector<uint8_t> noise) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Noise = std::move(noise);
}

std::vector<Plc_Relay::Command> Plc_Relay::Commands() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Commands;
}

void Plc_Relay::Clear_Commands() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Commands.clear();
}

bool Plc_Relay::Power_On(int channel) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return channel >= 0 && channel < 256 && m_Power[channel];
}

void Plc_Relay::Run() {
    std::vector<uint8_t> pending;
    while (!m_Stop) {
        // The longest single wait. The queue is sorted, so its front alone can shorten it: a reply
        // due in 50 ms makes the wait 50, an overdue one makes it 0 and skips the read.
        int64_t wait_ms = 200;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (!m_Outgoing.empty()) {
                uint64_t now = plat::Tick_Ms();
                uint64_t due = m_Outgoing.front().due_ms;
                wait_ms = due <= now ? 0 : std::min<int64_t>(wait_ms, due - now);
            }
        }
        uint8_t chunk[64];
        int n = wait_ms > 0 ? m_Port.Read(chunk, sizeof(chunk), wait_ms) : 0;
        // The pause keeps a port that fails at once from turning this into a busy loop.
        if (n < 0) {
            plat::Sleep_Ms(20);
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        // A frame starts at 0xFF; anything else in front of one is line noise.
        while (pending.size() >= 4) {
            // Dropping a single byte finds a frame that begins inside a rejected one: FF FF 01 1A
            // 00 loses its first byte, then matches as channel 1 on.
            if (pending[0] != 0xFF || pending[3] != 0x00 ||
                (pending[2] != 0x1A && pending[2] != 0x1C)) {
                pending.erase(pending.begin());
                continue;
            }
            uint8_t channel = pending[1];
            uint8_t command = pending[2];
            pending.erase(pending.begin(), pending.begin() + 4);
            Handle(channel, command);
        }
        Send_Due();
    }
}

void Plc_Relay::Handle(uint8_t channel, uint8_t command) {
    std::lock_guard<std::mutex> guard(m_Lock);
    const uint64_t now = plat::Tick_Ms();
    m_Commands.push_back({now, channel, command});
    // Switched before the answer mode is looked at, so a silent relay still obeys. A uint8_t
    // channel cannot leave the 256 entries.
    m_Power[channel] = command == 0x1A;
    if (m_Answer == Answer::Silent || m_Answers_Left == 0) {
        return;
    }
    // A limit of -1 is not counted down and so lasts; a split reply uses up one answer, not two.
    if (m_Answers_Left > 0) {
        --m_Answers_Left;
    }
    // Channel 255 wraps to 0.
    const uint8_t path =
        m_Answer == Answer::Other_Path ? static_cast<uint8_t>(channel + 1) : channel;
    const uint8_t frame[4] = {0xFF, path, static_cast<uint8_t>(command + 1), 0x00};
    const uint64_t delay = static_cast<uint64_t>(m_Delay_Ms > 0 ? m_Delay_Ms : 0);
    std::vector<uint8_t> reply = m_Noise;
    auto queue = [this](uint64_t due, std::vector<uint8_t> bytes) {
        // upper_bound puts a new entry behind those with the same due time, so the second half of
        // a split reply with delay 0 still follows the first.
        auto at = std::upper_bound(m_Outgoing.begin(), m_Outgoing.end(), due,
                                   [](uint64_t d, const Outgoing& o) { return d < o.due_ms; });
        m_Outgoing.insert(at, Outgoing{due, std::move(bytes)});
    };
    if (m_Answer == Answer::Split) {
        reply.insert(reply.end(), frame, frame + 2);
        queue(now, std::move(reply));
        queue(now + delay, std::vector<uint8_t>(frame + 2, frame + 4));
        return;
    }
    reply.insert(reply.end(), frame, frame + 4);
    queue(m_Answer == Answer::Late ? now + delay : now, std::move(reply));
}

void Plc_Relay::Send_Due() {
    std::vector<Outgoing> due;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        const uint64_t now = plat::Tick_Ms();
        auto end = m_Outgoing.begin();
        while (end != m_Outgoing.end() && end->due_ms <= now) {
            ++end;
        }
        // Taken out under the lock but written after it is released, so a slow Write does not hold
        // up the setters.
        due.assign(std::make_move_iterator(m_Outgoing.begin()), std::make_move_iterator(end));
        m_Outgoing.erase(m_Outgoing.begin(), end);
    }
    for (const Outgoing& o : due) {
        m_Port.Write(o.bytes.data(), o.bytes.size());
    }
}

}  // namespace sim
