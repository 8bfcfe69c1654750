// Serial ports over termios, offering what the Win32 calls gave: raw 8N1 with baud, parity,
// stop bits and flow control; reads with the Windows time-out rules; writes with a time limit
// that report short writes; purge; bytes queued; DTR/RTS and break; an exclusive open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace plat {

enum class Parity { None, Odd, Even, Mark, Space };
enum class Stop_Bits { One, One_Half, Two };
enum class Flow_Control { None, Xon_Xoff, Rts_Cts };

struct Serial_Settings {
    int baud = 115200;
    int data_bits = 8;
    Parity parity = Parity::None;
    Stop_Bits stop_bits = Stop_Bits::One;
    Flow_Control flow = Flow_Control::None;
    bool dtr = true;  // line raised at open
    bool rts = true;
};

// Purge flags with the Windows values: callers pass 5 (output), 10 (input) or 15 (both).
constexpr int PURGE_TXABORT = 0x1;
constexpr int PURGE_RXABORT = 0x2;
constexpr int PURGE_TXCLEAR = 0x4;
constexpr int PURGE_RXCLEAR = 0x8;

class Serial_Port {
  public:
    Serial_Port() = default;
    ~Serial_Port();
    Serial_Port(const Serial_Port&) = delete;
    Serial_Port& operator=(const Serial_Port&) = delete;

    // "COM n" through the device table; false when the port is unknown, busy or fails to open.
    bool Open(int com_port);
    bool Open_Path(const std::filesystem::path& device);
    void Close();
    bool Is_Open() const { return m_Fd >= 0; }

    // Applies the line settings; false when the device refuses them.
    bool Configure(const Serial_Settings& settings);

    // Read contract: return what is queued at once (up to size); when nothing is queued wait up
    // to timeout_ms (program time) for the first byte; never wait for the rest.
    // Returns bytes read (0 on time-out) or -1 on failure (a vanished port).
    int Read(uint8_t* buffer, size_t size, int64_t timeout_ms);
    // One read of what is queued now (up to size), never waiting: bytes read, 0 when nothing is
    // queued, -1 on failure. Unlike Bytes_Queued it does not take the line's settings lock for
    // writing, so it never waits on the driver while that is handing over received bytes.
    int Read_Now(uint8_t* buffer, size_t size);

    // Writes all bytes within timeout_ms (program time). Returns bytes written (short on
    // time-out) or -1 on failure.
    int Write(const uint8_t* data, size_t size, int64_t timeout_ms);

    bool Purge(int flags);
    int Bytes_Queued();  // -1 on failure
    // Modem lines and break: ENOTTY (pseudo-terminals) counts as success.
    bool Set_Dtr(bool on);
    bool Set_Rts(bool on);
    bool Set_Break(bool on);

    int Fd() const { return m_Fd; }
    int Last_Error() const { return m_Errno; }  // errno of the last failure
    const std::filesystem::path& Device() const { return m_Device; }

  private:
    int m_Fd = -1;
    int m_Lock_Fd = -1;
    int m_Errno = 0;
    std::filesystem::path m_Device;
    std::filesystem::path m_Lock_File;
};

}  // namespace plat
