// The serial port of a simulated module: a pseudo-terminal pair whose slave end is the port the
// tool opens ("COM n" through the device table) and whose master end the simulator reads and
// writes.
//
// Life of a port: Appear() opens a new pair with raw termios and registers the slave path in the
// device-table file under the identity given at construction; Vanish() removes the entry and
// closes the master, so that the tool's open descriptor is hung up (reads fail at once, as a
// USB port pulled out of the machine). Appear() after Vanish() is the port coming back after a
// USB re-enumeration, normally with another /dev/pts path.
//
// Threads: one simulator thread may Read and Write while another thread (the test) calls
// Vanish, Appear or Wake; Vanish waits until a Read or Write in progress has returned, so no
// descriptor is closed under a thread that still uses it.
//
// Times are program milliseconds (plat::Set_Time_Scale / NALVIO_TIME_SCALE apply).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/device_table.h"

namespace sim {

class Pty_Port {
  public:
    // identity.com_port is required; the VID/PID/interface/description fields are optional and
    // written as given (a friendly name left empty becomes "<description> (COM<n>)" when there
    // is a description). device_path is filled in by Appear(). table_file defaults to
    // NALVIO_DEVICE_TABLE; with an empty table file the port is made but not registered.
    explicit Pty_Port(plat::Device_Entry identity,
                      std::filesystem::path table_file = plat::Device_Table_File());
    ~Pty_Port();  // Vanish()
    Pty_Port(const Pty_Port&) = delete;
    Pty_Port& operator=(const Pty_Port&) = delete;

    // Opens a new pseudo-terminal and registers it. True when the port is present afterwards
    // (already present: true, nothing changes).
    bool Appear();
    // Removes the table entry and closes the pair; nothing when absent.
    void Vanish();

    bool Present() const;
    int Com_Port() const { return m_Identity.com_port; }
    std::string Slave_Path() const;  // empty while absent
    plat::Device_Entry Entry() const;

    // Master side. Read returns what is queued at once (up to size), else waits up to
    // timeout_ms for the first byte; 0 on time-out or after Wake(), -1 while the port is absent
    // or vanishing.
    int Read(uint8_t* buffer, size_t size, int64_t timeout_ms);
    // Collects exactly size bytes unless timeout_ms passes first; returns the count collected,
    // -1 when the port vanished meanwhile.
    int Read_Exact(uint8_t* buffer, size_t size, int64_t timeout_ms);
    // Writes all bytes, or as many as fit within timeout_ms; -1 while absent.
    int Write(const uint8_t* data, size_t size, int64_t timeout_ms = 1000);
    int Write(std::string_view text, int64_t timeout_ms = 1000);
    // Drops what the tool has written and the simulator not yet read.
    void Discard_Input();

    // Makes one waiting (or the next) Read or Write return at once; a simulator thread that is
    // being stopped sets its stop flag first, then calls Wake.
    void Wake();

  private:
    // Registers a Read or Write in progress; false when the port is absent or vanishing.
    bool Enter(int& master, int& wake);
    void Leave();
    // After a wake: true when it came from Vanish (and passes it on to the other waiter).
    bool Woken_Closing();

    plat::Device_Entry m_Identity;
    std::filesystem::path m_Table;

    mutable std::mutex m_Lock;
    std::condition_variable m_Idle;
    int m_Master = -1;
    int m_Slave = -1;  // held open so the master never sees a hang-up between the tool's opens
    int m_Wake = -1;   // eventfd that ends a poll early
    int m_Busy = 0;    // Reads and Writes in progress
    bool m_Closing = false;
    std::string m_Slave_Path;
};

using PtyPort = Pty_Port;

}  // namespace sim
