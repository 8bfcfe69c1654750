// A simulated PLC relay board on a pseudo-terminal: it takes the 4-byte commands
// 0xFF, channel, 0x1A (on) / 0x1C (off), 0x00 and answers 0xFF, channel, 0x1B / 0x1D, 0x00, or,
// as told, answers late, splits the answer over two writes, answers for another channel, puts
// noise in front, or stays silent. It records every command it took. A late reply does not hold
// up the commands behind it: each is answered its delay after it came.
//
// Times are program milliseconds (plat::Set_Time_Scale / NALVIO_TIME_SCALE apply).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_table.h"
#include "sim/modules/pty_port.h"

namespace sim {

class Plc_Relay {
  public:
    enum class Answer {
        At_Once,     // the reply right after the command
        Late,        // the reply delay_ms after the command
        Split,       // two bytes, delay_ms, the other two
        Other_Path,  // a reply for channel + 1
        Silent,      // nothing
    };

    struct Command {
        uint64_t tick_ms;  // plat::Tick_Ms when the command was complete
        uint8_t channel;
        uint8_t command;  // 0x1A or 0x1C
    };

    // The relay's port is "COM com_port" in table_file (NALVIO_DEVICE_TABLE by default).
    explicit Plc_Relay(int com_port, std::filesystem::path table_file = plat::Device_Table_File());
    ~Plc_Relay();  // Stop()
    Plc_Relay(const Plc_Relay&) = delete;
    Plc_Relay& operator=(const Plc_Relay&) = delete;

    // The port appears and the relay starts answering; false when the port cannot be made.
    bool Start();
    void Stop();

    void Set_Answer(Answer how, int64_t delay_ms = 500);
    // Answers at most count more commands, then stays silent (-1: no limit).
    void Set_Answer_Limit(int count);
    // Bytes written in front of every reply.
    void Set_Noise(std::vector<uint8_t> noise);

    std::vector<Command> Commands() const;
    void Clear_Commands();
    // The supply state of a channel as the relay has switched it (off until switched on).
    bool Power_On(int channel) const;

    Pty_Port& Port() { return m_Port; }

  private:
    struct Outgoing {
        uint64_t due_ms;
        std::vector<uint8_t> bytes;
    };

    void Run();
    void Handle(uint8_t channel, uint8_t command);
    void Send_Due();

    Pty_Port m_Port;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};

    mutable std::mutex m_Lock;
    Answer m_Answer = Answer::At_Once;
    int64_t m_Delay_Ms = 500;
    int m_Answers_Left = -1;
    std::vector<uint8_t> m_Noise;
    std::vector<Command> m_Commands;
    bool m_Power[256] = {};
    std::vector<Outgoing> m_Outgoing;  // replies not yet due, in the order they are due
};

}  // namespace sim
