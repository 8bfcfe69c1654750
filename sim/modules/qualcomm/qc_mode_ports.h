// What a simulated Qualcomm module's USB side does when the tool's emergency-download and
// fastboot roads switch its mode, for Qc_Module_Config::switch_hook:
//
//   Qc_Edl_Ports        the DIAG emergency-download switch (echoed by the module): the DM port
//                       vanishes and, after the module's absent time, a QDLoader port appears
//                       (VID_6D3B&PID_0600&MI_0c, "Simulated QDLoader 9008 (COMn)").
//   Qc_Fastboot_Device  a streaming reset sends the module into fastboot: the DM port vanishes
//                       and the fastboot stand-in in `dir` lists the module; the stand-in's
//                       reboot brings the DM port back with the firmware running (a later
//                       streaming reset restarts the firmware as usual). The state
//                       files it shares with the stand-in are described in docs/standins.md.
//
// Times are program milliseconds.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_module.h"

namespace sim {

// The stand-in's state files, in the folder of fastboot.exe.
constexpr const char* QC_FB_DEVICES_FILE = "fastboot_devices.txt";  // one serial a line
constexpr const char* QC_FB_REBOOT_FILE = "fastboot_reboot";        // made by "reboot"
constexpr const char* QC_FB_ARGS_FILE = "fastboot_args.txt";        // every run's arguments
constexpr const char* QC_FB_FLASHED_DIR = "fastboot_flashed";       // <partition> copies
constexpr const char* QC_FB_FAIL_FILE = "fastboot_fail.txt";        // partitions that fail

class Qc_Edl_Ports {
  public:
    Qc_Edl_Ports(Pty_Port& dm, int qdloader_com, std::filesystem::path table,
                 int64_t absent_ms = 1000);
    std::function<bool(Qc_Mode, Qc_Mode)> Hook();
    Pty_Port& QDLoader() { return *m_QDLoader; }
    int Switches() const { return m_Switches; }
    static plat::Device_Entry QDLoader_Identity(int com);

  private:
    Pty_Port& m_Dm;
    std::unique_ptr<Pty_Port> m_QDLoader;
    int64_t m_Absent_Ms;
    std::atomic<int> m_Switches{0};
};

class Qc_Fastboot_Device {
  public:
    Qc_Fastboot_Device(Pty_Port& dm, std::filesystem::path dir,
                       std::string serial = "mdm9615_sim01", int64_t absent_ms = 1000);
    ~Qc_Fastboot_Device();
    Qc_Fastboot_Device(const Qc_Fastboot_Device&) = delete;
    Qc_Fastboot_Device& operator=(const Qc_Fastboot_Device&) = delete;

    void Set_Module(Qc_Module* module) { m_Module = module; }
    std::function<bool(Qc_Mode, Qc_Mode)> Hook();
    // The module is in fastboot now: its DM port gone, the stand-in listing it.
    void Enter_Fastboot();
    bool In_Fastboot() const { return m_In_Fastboot; }
    int Reboots() const { return m_Reboots; }

  private:
    void Watch();
    void List(bool on);

    Pty_Port& m_Dm;
    std::filesystem::path m_Dir;
    std::string m_Serial;
    int64_t m_Absent_Ms;
    Qc_Module* m_Module = nullptr;
    std::mutex m_File_Lock;
    std::atomic<bool> m_Armed{true};  // only the first streaming reset goes to fastboot
    std::atomic<bool> m_In_Fastboot{false};
    std::atomic<int> m_Reboots{0};
    std::atomic<bool> m_Stop{false};
    std::thread m_Watcher;
};

}  // namespace sim
