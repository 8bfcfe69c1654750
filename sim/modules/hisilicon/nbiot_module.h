// The AT side of a simulated NB-IoT module on a pseudo-terminal: its IMEI ("AT+CGSN=1"), its
// identification with the firmware revision ("ATI", a "REVISION:" line), the two ID-writing
// commands ("AT+YUSETID=1,<imei>", "AT+NTSETID=1,<imei>"), the download-mode command
// ("AT+YDOWNLOAD=1") and, while its first-stage boot loader runs, a banner holding "SSB" that it
// writes on its port over and over.
//
// Every answer can be changed: a module that answers ERROR, one that never answers, one whose
// revision line is written in another case.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/modules/at_module.h"
#include "sim/modules/pty_port.h"

namespace sim {

struct NbIot_Module_Config {
    std::string imei = "861234567890123";
    std::string revision_line = "REVISION:V150R100C10B300SP5";
    bool accept_yusetid = true;  // "AT+YUSETID=1,<imei>" answers OK (else ERROR)
    bool accept_ntsetid = true;  // "AT+NTSETID=1,<imei>" answers OK (else ERROR)
    bool silent = false;         // answers nothing at all
    bool error_all = false;      // answers ERROR to everything
};

class NbIot_Module {
  public:
    // The port must outlive the module; it is made to appear when absent.
    NbIot_Module(Pty_Port& port, NbIot_Module_Config config = {});
    ~NbIot_Module();
    NbIot_Module(const NbIot_Module&) = delete;
    NbIot_Module& operator=(const NbIot_Module&) = delete;

    // The IMEI the module holds now (written by the ID commands).
    std::string Imei() const;
    // How often "AT+YDOWNLOAD=1" came.
    int Download_Requests() const { return m_Download_Requests.load(); }
    // The ID-writing command lines received, oldest first.
    std::vector<std::string> Id_Writes() const;
    // Every command line received.
    std::vector<std::string> Commands() const { return m_At.Commands(); }

    // Writes banner (bytes as given, zero bytes allowed) every period_ms until stopped; the
    // first time after delay_ms.
    void Start_Banner(const std::string& banner, int64_t period_ms, int64_t delay_ms = 0);
    void Stop_Banner();

  private:
    std::optional<At_Reply> Answer(const std::string& line);

    Pty_Port& m_Port;
    NbIot_Module_Config m_Config;
    mutable std::mutex m_Lock;
    std::string m_Imei;
    std::vector<std::string> m_Id_Writes;
    std::atomic<int> m_Download_Requests{0};
    At_Module m_At;

    std::mutex m_Banner_Lock;
    std::condition_variable m_Banner_Cv;
    bool m_Banner_Stop = false;
    std::thread m_Banner;
};

}  // namespace sim
