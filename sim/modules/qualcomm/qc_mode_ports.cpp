/*
 * Plays the USB side of a module's mode switches by taking ports away and bringing others up. Each
 * Hook returns a function that a module calls on a switch: true means the switch has been carried
 * out here, false leaves it to the module. The hooks sleep, so they hold up the thread that calls
 * them. Qc_Fastboot_Device also shares files with the fastboot program, and its Watch thread turns
 * a reboot marker into the return of the DM port.
 */
#include "sim/modules/qualcomm/qc_mode_ports.h"

#include <chrono>
#include <fstream>
#include <vector>

#include "platform/clock.h"

namespace sim {

plat::Device_Entry Qc_Edl_Ports::QDLoader_Identity(int com) {
    plat::Device_Entry e;
    e.com_port = com;
    e.vid = 0x6D3B;
    e.pid = 0x0600;
    e.interface_no = 0x0c;
    e.usb_path = "3-" + std::to_string(com);  // one USB device per module
    e.description = "Simulated QDLoader 9008";
    return e;
}

Qc_Edl_Ports::Qc_Edl_Ports(Pty_Port& dm, int qdloader_com, std::filesystem::path table,
                           int64_t absent_ms)
    : m_Dm(dm),
      m_QDLoader(std::make_unique<Pty_Port>(QDLoader_Identity(qdloader_com), std::move(table))),
      m_Absent_Ms(absent_ms) {}

std::function<bool(Qc_Mode, Qc_Mode)> Qc_Edl_Ports::Hook() {
    return [this](Qc_Mode from, Qc_Mode to) {
        if (from != Qc_Mode::Firmware || to != Qc_Mode::Sahara) {
            return false;
        }
        // The module's own mode is not changed here: Sahara is spoken on the other port.
        ++m_Switches;
        plat::Sleep_Ms(300);  // the echo reaches the tool before the port goes
        m_Dm.Vanish();
        plat::Sleep_Ms(m_Absent_Ms);
        m_QDLoader->Appear();
        return true;
    };
}

Qc_Fastboot_Device::Qc_Fastboot_Device(Pty_Port& dm, std::filesystem::path dir, std::string serial,
                                       int64_t absent_ms)
    : m_Dm(dm), m_Dir(std::move(dir)), m_Serial(std::move(serial)), m_Absent_Ms(absent_ms) {
    std::filesystem::create_directories(m_Dir);
    // Starts with an empty list, so that a serial left from an earlier run is not shown.
    std::ofstream(m_Dir / QC_FB_DEVICES_FILE, std::ios::trunc);
    m_Watcher = std::thread([this] { Watch(); });
}

Qc_Fastboot_Device::~Qc_Fastboot_Device() {
    m_Stop = true;
    m_Watcher.join();
}

std::function<bool(Qc_Mode, Qc_Mode)> Qc_Fastboot_Device::Hook() {
    return [this](Qc_Mode from, Qc_Mode to) {
        // The exchange stands last so that other switches do not use up the flag.
        if (from != Qc_Mode::Streaming || to != Qc_Mode::Firmware || !m_Armed.exchange(false)) {
            return false;
        }
        plat::Sleep_Ms(300);
        Enter_Fastboot();
        return true;
    };
}

void Qc_Fastboot_Device::List(bool on) {
    std::lock_guard<std::mutex> guard(m_File_Lock);
    const auto file = m_Dir / QC_FB_DEVICES_FILE;
    std::vector<std::string> serials;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            // Other devices' lines are kept and the own one is dropped, so listing twice leaves
            // one entry.
            if (!line.empty() && line != m_Serial) {
                serials.push_back(line);
            }
        }
    }
    if (on) {
        serials.push_back(m_Serial);
    }
    // Written aside and renamed, so that a reader does not meet a half-written list.
    const auto tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const std::string& s : serials) {
            out << s << "\n";
        }
    }
    std::filesystem::rename(tmp, file);
}

void Qc_Fastboot_Device::Enter_Fastboot() {
    m_Armed = false;
    m_Dm.Vanish();
    // Set before the serial is listed: Watch ignores the marker while this is false.
    m_In_Fastboot = true;
    List(true);
}

void Qc_Fastboot_Device::Watch() {
    const auto marker = m_Dir / QC_FB_REBOOT_FILE;
    while (!m_Stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ec;
        if (!m_In_Fastboot || !std::filesystem::exists(marker, ec)) {
            continue;
        }
        // Removed before the restart, so one marker counts as one reboot.
        std::filesystem::remove(marker, ec);
        List(false);
        m_In_Fastboot = false;
        ++m_Reboots;
        plat::Sleep_Ms(m_Absent_Ms);
        if (m_Module != nullptr) {
            // The mode is set before the port returns, so the tool's first command meets the
            // firmware.
            m_Module->Set_Mode(Qc_Mode::Firmware);
        }
        m_Dm.Appear();
    }
}

}  // namespace sim
