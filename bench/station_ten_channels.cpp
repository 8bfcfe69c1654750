// Ten simulated Qualcomm modules downloading the same package at once through the station,
// against one module alone, in one run: the wall time of each from the Start to the last
// finished channel, and their ratio. Target: ten at once take at most 1.3 times one.
// During the ten-channel run a 10 ms timer on the GUI thread measures how late it fires: the
// longest stall of the window's thread, and the 99th percentile. Target: at most 50 ms.
//
// Usage: bench_station_ten_channels [image bytes] [time scale]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/station_bench_setup.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/long_run_heap.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "station/dlg_fw_multi.h"
#include "station/station_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFirst_Com = 41;

struct Rig {
    std::vector<std::unique_ptr<sim::Pty_Port>> ports;
    std::vector<std::unique_ptr<sim::Qc_Module>> modules;
};

bool Start_Modules(Rig& rig, int count) {
    for (int n = 1; n <= count; ++n) {
        plat::Device_Entry id;
        id.com_port = kFirst_Com + n - 1;
        id.description = "Simulated DM port";
        rig.ports.push_back(std::make_unique<sim::Pty_Port>(id));
        sim::Qc_Module_Config config;
        config.keep_data = false;
        rig.modules.push_back(
            std::make_unique<sim::Qc_Module>(*rig.ports.back(), config, sim::Qc_Mode::Firmware));
        if (!rig.modules.back()->Wait_Mode(sim::Qc_Mode::Firmware, 10000)) {
            return false;
        }
    }
    return true;
}

// How late a 10 ms timer on the GUI thread fires: each lateness in microseconds.
class Gui_Stall_Probe {
  public:
    static constexpr int kPeriod_Ms = 10;
    Gui_Stall_Probe() {
        m_Timer.setTimerType(Qt::PreciseTimer);
        m_Timer.setInterval(kPeriod_Ms);
        QObject::connect(&m_Timer, &QTimer::timeout, [this]() {
            const qint64 now = m_Clock.nsecsElapsed() / 1000;
            m_Late_Us.push_back(std::max<qint64>(0, now - m_Last_Us - kPeriod_Ms * 1000));
            m_Last_Us = now;
        });
    }
    void Start() {
        m_Late_Us.clear();
        m_Clock.start();
        m_Last_Us = 0;
        m_Timer.start();
    }
    void Stop() {
        // The interval running when the run ended counts too.
        const qint64 now = m_Clock.nsecsElapsed() / 1000;
        m_Late_Us.push_back(std::max<qint64>(0, now - m_Last_Us - kPeriod_Ms * 1000));
        m_Timer.stop();
    }
    double Worst_Ms() const {
        return m_Late_Us.empty() ? 0 : *std::max_element(m_Late_Us.begin(), m_Late_Us.end()) / 1e3;
    }
    double Percentile_Ms(double p) const {
        if (m_Late_Us.empty()) {
            return 0;
        }
        std::vector<qint64> sorted = m_Late_Us;
        std::sort(sorted.begin(), sorted.end());
        const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
        return sorted[at] / 1e3;
    }
    size_t Count() const { return m_Late_Us.size(); }

  private:
    QTimer m_Timer;
    QElapsedTimer m_Clock;
    qint64 m_Last_Us = 0;
    std::vector<qint64> m_Late_Us;
};

// Starts channels 1..count and pumps the window until every one has finished; the wall time in
// seconds, or a negative value when a channel did not pass.
double Run(CDlg_FW_Multi& station, int count, Gui_Stall_Probe* probe = nullptr) {
    if (probe != nullptr) {
        probe->Start();
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int n = 1; n <= count; ++n) {
        station.OnBnClickedStart(n);
    }
    for (;;) {
        bool done = true;
        for (int n = 1; n <= count; ++n) {
            done = done && station.m_irDL_OBJ_State[n - 1] == 7 && !station.Channel_Running(n);
        }
        if (done) {
            break;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(200);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (probe != nullptr) {
        probe->Stop();
    }
    for (int n = 1; n <= count; ++n) {
        const std::string status = station.Wnd().ch[n - 1].status->text().toStdString();
        if (status != "PASS") {
            std::fprintf(stderr, "channel %d: %s\n", n, status.c_str());
            return -1;
        }
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    plat::Limit_Malloc_Arenas();  // as the tool runs
    const size_t image_size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const double scale = argc > 2 ? std::atof(argv[2]) : 0.2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const bench::Station_Bench_Folders folders("bench_station", scale, NALVIO_TOOL_DIR);
    const fs::path& dir = folders.dir;
    plat::Recording_Message_Box boxes(plat::ID_OK);

    bench::Write_Station_Ini(dir, "Station_LAN_Port=0\n", kFirst_Com, 10);
    sim::Qc_Hex_Package package;
    sim::Qc_Hex_Package_Options options;
    options.image_size = image_size;
    if (!sim::Write_Qc_Hex_Package(dir / "pkg", options, &package)) {
        std::fprintf(stderr, "no package\n");
        return 1;
    }
    Rig rig;
    if (!Start_Modules(rig, 10)) {
        std::fprintf(stderr, "modules did not start\n");
        return 1;
    }

    double one = -1;
    double ten = -1;
    Gui_Stall_Probe probe;
    {
        auto station = std::make_unique<CDlg_FW_Multi>();
        bench::Keep_Station_In(*station, dir);
        station->m_Prompts.access_code = [](QWidget*, Access_Code_Kind) { return true; };
        station->m_Prompts.choose_file = [&](QWidget*, bool, const QString&, const QString&,
                                             const QString&) { return package.chosen_file; };
        station->m_Prompts.work_number = [](QWidget*, const fs::path&, std::string*, std::string*) {
            return false;
        };
        station->Open_Window();
        station->OnBnClickedLoadFwFiles();
        if (!station->m_bINIT_FW) {
            std::fprintf(stderr, "package not prepared\n");
            return 1;
        }
        one = Run(*station, 1);
        ten = Run(*station, 10, &probe);
    }
    rig.modules.clear();
    rig.ports.clear();
    if (one <= 0 || ten <= 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("image bytes %zu (x4 images + EFS), time scale %.2f\n", image_size, scale);
    std::printf("one module:       %.2f s\n", one);
    std::printf("ten modules:      %.2f s\n", ten);
    std::printf("ratio ten / one:  %.2f (target at most 1.30)\n", ten / one);
    std::printf(
        "GUI thread stall during the ten: worst %.1f ms, 99th percentile %.1f ms "
        "(%zu ticks of %d ms; target at most 50 ms at worst)\n",
        probe.Worst_Ms(), probe.Percentile_Ms(0.99), probe.Count(), Gui_Stall_Probe::kPeriod_Ms);
    return 0;
}
