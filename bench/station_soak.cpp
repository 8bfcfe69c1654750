// A factory day in minutes: the station window (offscreen) with ten channels, each on its own
// simulated module on a pseudo-terminal, runs round after round of ten downloads until 1,000
// have run with the Qualcomm HEX package, then 200 each with a LOD package and an NB-IoT
// updater package against their simulated modules and stand-in tools. Every round brings ten
// new modules, as a line does. After every round the process's own figures are read from /proc
// (resident memory, open descriptors, threads, child processes and zombies among them) with the
// round's time, and the station's PASS/FAIL counters and the statistics it shows.
//
// Usage: bench_station_soak [rounds] [time scale]
//   rounds      Qualcomm rounds of ten downloads (default 100); the LOD and NB-IoT parts run a
//               fifth of that each (at least 2)
//   time scale  program time against real time (default 0.1)
//
// Exit status 1 when a check fails: a failed download, an image that differs from its file, a
// statistic that differs from the counted downloads, a zombie; with at least 10 rounds a part
// also checks its growth: descriptors, threads and child processes as after its first round,
// resident memory at most 1 MiB more per 1,000 downloads, the last tenth's round time at most
// 5 % above the first tenth's.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/station_bench_setup.h"
#include "engines/hisilicon/dl_hisi.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/long_run_heap.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "sim/modules/hisilicon/nbiot_module.h"
#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "sim/tools/standin_install.h"
#include "station/dlg_fw_multi.h"
#include "station/station_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 10;
constexpr int kFirst_Com = 41;
constexpr size_t kQc_Image_Bytes = 20000;

// The modules of one part: ten ports for the whole part, ten new modules every round.
class Rig {
  public:
    virtual ~Rig() = default;
    virtual const char* Name() const = 0;
    virtual const char* Port_Description() const = 0;
    // Writes the package and what it needs into dir; the file Load FW Files is given.
    virtual fs::path Package(const fs::path& dir) = 0;
    virtual int Platform_Code() const = 0;
    // Ten new modules on the ports (the last round's are gone first).
    virtual bool Fresh_Modules() = 0;
    // After the round: channel n's module holds what the package gives it.
    virtual bool Image_Ok(int n, std::string* why) const = 0;
    virtual void Clear_Modules() = 0;

    void Make_Ports() {
        for (int n = 1; n <= kChannels; ++n) {
            plat::Device_Entry id;
            id.com_port = kFirst_Com + n - 1;
            id.description = Port_Description();
            ports.push_back(std::make_unique<sim::Pty_Port>(id));
            ports.back()->Appear();
        }
    }
    void Clear() {
        Clear_Modules();
        ports.clear();
    }

  protected:
    std::vector<std::unique_ptr<sim::Pty_Port>> ports;
};

class Qc_Rig : public Rig {
  public:
    const char* Name() const override { return "Qualcomm HEX"; }
    const char* Port_Description() const override { return "Simulated DM port"; }
    int Platform_Code() const override { return 2; }
    fs::path Package(const fs::path& dir) override {
        sim::Qc_Hex_Package_Options options;
        options.image_size = kQc_Image_Bytes;
        if (!sim::Write_Qc_Hex_Package(dir / "qc_pkg", options, &m_Package)) {
            return {};
        }
        for (const char* name : kImages) {
            const std::vector<uint8_t>& bytes = m_Package.images.at(name);
            sim::Qc_Sim_Digest digest;
            digest.Update(bytes.data(), bytes.size());
            m_Digests.push_back(digest.Value());
        }
        return m_Package.chosen_file;
    }
    bool Fresh_Modules() override {
        m_Modules.clear();
        sim::Qc_Module_Config config;
        config.keep_data = false;  // size and digest of each image
        for (auto& port : ports) {
            m_Modules.push_back(
                std::make_unique<sim::Qc_Module>(*port, config, sim::Qc_Mode::Firmware));
        }
        for (auto& module : m_Modules) {
            if (!module->Wait_Mode(sim::Qc_Mode::Firmware, 10000)) {
                return false;
            }
        }
        return true;
    }
    bool Image_Ok(int n, std::string* why) const override {
        sim::Qc_Module_Record record = m_Modules[static_cast<size_t>(n - 1)]->Record();
        std::erase_if(record.images,
                      [](const sim::Qc_Image_Record& r) { return r.size == 0 && !r.closed; });
        if (record.images.size() != std::size(kImages)) {
            *why = plat::Format("%zu images written", record.images.size());
            return false;
        }
        for (size_t i = 0; i < std::size(kImages); ++i) {
            const sim::Qc_Image_Record& image = record.images[i];
            if (image.size != m_Package.images.at(kImages[i]).size() ||
                image.digest.Value() != m_Digests[i]) {
                *why = plat::Format("image %s differs from its file", kImages[i]);
                return false;
            }
        }
        return true;
    }
    void Clear_Modules() override { m_Modules.clear(); }

  private:
    // What reaches a module: the package's images in slot order, then the EFS image.
    static constexpr const char* kImages[] = {"DBL", "FSBL", "OSBL", "AMSS", "efs"};
    sim::Qc_Hex_Package m_Package;
    std::vector<uint64_t> m_Digests;
    std::vector<std::unique_ptr<sim::Qc_Module>> m_Modules;
};

class Lod_Rig : public Rig {
  public:
    const char* Name() const override { return "LOD"; }
    const char* Port_Description() const override { return "Simulated LOD port"; }
    int Platform_Code() const override { return 3; }
    fs::path Package(const fs::path& dir) override {
        std::ofstream(dir / "Params_Main.ini") << "[FLSH_SPI32M]\nramrun=rr_8809\n";
        sim::Lod_File_Spec ramrun;
        ramrun.blocks = {{0x81C00000, sim::Lod_Words(600, 5), ""}};
        m_Firmware.header = {"#$MODE=FLSH_SPI32M", "#$XCV_MODEL=XCV_8809", "#$FS_ROOT_BASE=0x0",
                             "#$FS_ROOT_SIZE=0x0", "#$BOOT_SECTOR=0x0"};
        m_Firmware.blocks = {{0x08000000, sim::Lod_Words(3000, 7), ""}};
        if (!sim::Write_Lod_File(dir / "ramrun/rr_8809.lod", ramrun) ||
            !sim::Write_Lod_File(dir / "lod/fw_8809.lod", m_Firmware)) {
            return {};
        }
        return dir / "lod/fw_8809.lod";
    }
    bool Fresh_Modules() override {
        m_Modules.clear();
        for (auto& port : ports) {
            if (!port->Appear()) {
                return false;
            }
            m_Modules.push_back(std::make_unique<sim::Lod_Module>(*port));
        }
        return true;
    }
    bool Image_Ok(int n, std::string* why) const override {
        const sim::Lod_Module& module = *m_Modules[static_cast<size_t>(n - 1)];
        for (const sim::Lod_Block& block : m_Firmware.blocks) {
            const std::vector<uint8_t> want = sim::Lod_Block_Bytes(block);
            if (module.Flash(block.address & 0xFFFFFF, static_cast<uint32_t>(want.size())) !=
                want) {
                *why = plat::Format("flash at 0x%08X differs from the file", block.address);
                return false;
            }
        }
        return true;
    }
    void Clear_Modules() override { m_Modules.clear(); }

  private:
    sim::Lod_File_Spec m_Firmware;
    std::vector<std::unique_ptr<sim::Lod_Module>> m_Modules;
};

// The NB-IoT updater package: each channel runs its own copy of the stand-in updater. The
// stand-in carries no image to the module (what the real updater writes is its own traffic), so
// a download is judged by the updater's verdict alone.
class Hisi_Rig : public Rig {
  public:
    const char* Name() const override { return "NB-IoT updater"; }
    const char* Port_Description() const override { return "Simulated AT port"; }
    int Platform_Code() const override { return 6; }
    fs::path Package(const fs::path& dir) override {
        for (int n = 1; n <= kChannels; ++n) {
            standin::Install(dir / "NB-IoT" / std::to_string(n) / "UEUpdaterCLI",
                             CDL_HiSi::Updater_Name(n));
        }
        fs::create_directories(dir / "nb_pkg");
        std::ofstream(dir / "nb_pkg" / "NB_FW_B300.fwpkg") << "FWPKG";
        return dir / "nb_pkg" / "NB_FW_B300.fwpkg";
    }
    bool Fresh_Modules() override {
        m_Modules.clear();
        for (auto& port : ports) {
            m_Modules.push_back(std::make_unique<sim::NbIot_Module>(*port));
        }
        return true;
    }
    bool Image_Ok(int, std::string*) const override { return true; }
    void Clear_Modules() override { m_Modules.clear(); }

  private:
    std::vector<std::unique_ptr<sim::NbIot_Module>> m_Modules;
};

struct Round_Figures {
    double seconds = 0;
    bench::Proc_Figures proc;
};

struct Part_Result {
    std::string name;
    int rounds = 0;
    int downloads = 0;
    int failed = 0;
    int images_wrong = 0;
    int statistics_wrong = 0;
    int zombies = 0;
    std::vector<Round_Figures> figures;
    bool growth_judged = false;
    bool growth_ok = true;
};

class Soak {
  public:
    Soak(CDlg_FW_Multi& station, const fs::path& dir) : m_Station(station), m_Dir(dir) {}

    fs::path next_file;  // the file chooser's answer

    Part_Result Run_Part(Rig& rig, int rounds) {
        Part_Result result;
        result.name = rig.Name();
        // What the last part freed (the LOD modules' flash above all) goes back to the system
        // first, so that each part's figures start from what the program holds.
        malloc_trim(0);
        rig.Make_Ports();
        next_file = rig.Package(m_Dir);
        if (next_file.empty()) {
            std::fprintf(stderr, "%s: no package\n", rig.Name());
            result.failed = 1;
            return result;
        }
        m_Station.OnBnClickedLoadFwFiles();
        if (!m_Station.m_bINIT_FW || m_Station.Station_Platform_Code != rig.Platform_Code()) {
            std::fprintf(stderr, "%s: package not prepared (platform %d): %s\n", rig.Name(),
                         m_Station.Station_Platform_Code, Status(1).c_str());
            result.failed = 1;
            return result;
        }
        for (int round = 0; round < rounds; ++round) {
            if (!rig.Fresh_Modules()) {
                std::fprintf(stderr, "%s: modules did not start\n", rig.Name());
                ++result.failed;
                break;
            }
            Round_Figures figures;
            figures.seconds = Run_Round(rig, round, &result);
            if (figures.seconds < 0) {
                break;
            }
            // Qt's raster painting of the window runs on Qt's own thread pool, whose threads
            // (one descriptor each) come and go with the painting: joined before each reading.
            QThreadPool::globalInstance()->waitForDone();
            figures.proc = bench::Read_Proc_Figures();
            result.zombies += figures.proc.zombies;
            std::printf(
                "%s round %d: %.3f s, RSS %ld KiB (anonymous %ld, heap in use %ld), %d fds, %d "
                "threads, %d children, %d zombies\n",
                rig.Name(), round + 1, figures.seconds, figures.proc.rss_kib,
                figures.proc.rss_anon_kib, figures.proc.heap_kib, figures.proc.fds,
                figures.proc.threads, figures.proc.children, figures.proc.zombies);
            std::fflush(stdout);
            result.figures.push_back(figures);
            ++result.rounds;
        }
        rig.Clear();
        return result;
    }

  private:
    // One round of ten downloads: the ten Starts, then the window pumped until every channel has
    // finished. The round's wall time, or a negative value when the channels did not finish.
    double Run_Round(Rig& rig, int round, Part_Result* result) {
        // The station's Start All starts only channels 1 to 4 for these three platforms (one a
        // second for Qualcomm and LOD): ten channels are started by their own Starts.
        const auto begin = bench::Clock::now();
        for (int n = 1; n <= kChannels; ++n) {
            m_Station.OnBnClickedStart(n);
        }
        const auto limit = begin + std::chrono::seconds(300);
        for (;;) {
            bool done = true;
            for (int n = 1; n <= kChannels; ++n) {
                done =
                    done && m_Station.m_irDL_OBJ_State[n - 1] == 7 && !m_Station.Channel_Running(n);
            }
            if (done) {
                break;
            }
            if (bench::Clock::now() > limit) {
                std::fprintf(stderr, "%s round %d: channels did not finish\n", rig.Name(), round);
                result->failed += kChannels;
                return -1;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            usleep(200);
        }
        const double seconds = bench::Seconds_Since(begin);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int n = 1; n <= kChannels; ++n) {
            ++result->downloads;
            const std::string status = Status(n);
            const bool pass = status == "PASS";
            ++(pass ? m_Pass : m_Fail)[n - 1];
            if (!pass) {
                ++result->failed;
                std::fprintf(stderr, "%s round %d channel %d: %s\n", rig.Name(), round, n,
                             status.c_str());
            }
            std::string why;
            if (pass && !rig.Image_Ok(n, &why)) {
                ++result->images_wrong;
                std::fprintf(stderr, "%s round %d channel %d: %s\n", rig.Name(), round, n,
                             why.c_str());
            }
            if (!Statistics_Ok(n, &why)) {
                ++result->statistics_wrong;
                std::fprintf(stderr, "%s round %d channel %d: statistics: %s\n", rig.Name(), round,
                             n, why.c_str());
            }
        }
        return seconds;
    }

    // The counters, the figures shown and the saved statistics of channel n against the
    // downloads counted here.
    bool Statistics_Ok(int n, std::string* why) const {
        const int pass = m_Pass[n - 1];
        const int fail = m_Fail[n - 1];
        const int fpy = pass + fail > 0 ? pass * 100 / (pass + fail) : 0;
        const Station_Channel_Row& ch = m_Station.Wnd().ch[n - 1];
        const std::string key = std::to_string(n);
        const std::string shown = ch.pass->text().toStdString() + "/" +
                                  ch.fail->text().toStdString() + "/" +
                                  ch.fpy->text().toStdString();
        const std::string want =
            std::to_string(pass) + "/" + std::to_string(fail) + "/" + std::to_string(fpy) + "%";
        const std::string saved =
            plat::Get_Profile_String(m_Dir / "Multi_Config.ini", "Multi", "PASS_" + key) + "/" +
            plat::Get_Profile_String(m_Dir / "Multi_Config.ini", "Multi", "FAIL_" + key) + "/" +
            plat::Get_Profile_String(m_Dir / "Tongji.ini", "Statistics_" + key, "pass");
        const std::string saved_want =
            std::to_string(pass) + "/" + std::to_string(fail) + "/" + std::to_string(pass);
        const bool ok = m_Station.m_iPASS_Num[n - 1] == pass &&
                        m_Station.m_iFAIL_Num[n - 1] == fail && shown == want &&
                        saved == saved_want;
        if (!ok) {
            *why = plat::Format("counters %d/%d, shown %s, saved %s; counted %s, %s",
                                m_Station.m_iPASS_Num[n - 1], m_Station.m_iFAIL_Num[n - 1],
                                shown.c_str(), saved.c_str(), want.c_str(), saved_want.c_str());
        }
        return ok;
    }

    std::string Status(int n) const {
        return m_Station.Wnd().ch[n - 1].status->text().toStdString();
    }

    CDlg_FW_Multi& m_Station;
    fs::path m_Dir;
    int m_Pass[kChannels] = {};
    int m_Fail[kChannels] = {};
};

// The rounds of one tenth (the first, the middle or the last) of a part.
struct Tenth {
    double seconds = 0;  // mean round time
    bench::Proc_Figures last;
    int zombies = 0;
};

Tenth Tenth_Of(const std::vector<Round_Figures>& figures, size_t first, size_t count) {
    Tenth t;
    for (size_t i = first; i < first + count; ++i) {
        t.seconds += figures[i].seconds / static_cast<double>(count);
        t.zombies += figures[i].proc.zombies;
    }
    t.last = figures[first + count - 1].proc;
    return t;
}

void Report(Part_Result& part) {
    const std::vector<Round_Figures>& f = part.figures;
    std::printf(
        "\n== %s: %d rounds, %d downloads, %d failed, %d images wrong, %d statistics "
        "wrong, %d zombies\n",
        part.name.c_str(), part.rounds, part.downloads, part.failed, part.images_wrong,
        part.statistics_wrong, part.zombies);
    if (f.empty()) {
        return;
    }
    const size_t tenth = std::max<size_t>(1, f.size() / 10);
    const size_t middle = f.size() / 2 - std::min(f.size() / 2, tenth / 2);
    const Tenth rows[] = {Tenth_Of(f, 0, tenth), Tenth_Of(f, middle, tenth),
                          Tenth_Of(f, f.size() - tenth, tenth)};
    const char* names[] = {"first", "middle", "last"};
    std::printf("%-8s %9s %10s %10s %5s %8s %9s %8s\n", "tenth", "round s", "RSS KiB", "anon KiB",
                "fds", "threads", "children", "zombies");
    for (int i = 0; i < 3; ++i) {
        std::printf("%-8s %9.3f %10ld %10ld %5d %8d %9d %8d\n", names[i], rows[i].seconds,
                    rows[i].last.rss_kib, rows[i].last.rss_anon_kib, rows[i].last.fds,
                    rows[i].last.threads, rows[i].last.children, rows[i].zombies);
    }
    const bench::Proc_Figures& first = f.front().proc;
    const bench::Proc_Figures& last = f.back().proc;
    const double later_downloads = static_cast<double>(f.size() - 1) * kChannels;
    const double per_1000 = later_downloads > 0 ? 1000.0 / later_downloads : 0;
    const double rss_growth = static_cast<double>(last.rss_kib - first.rss_kib) * per_1000;
    const double time_ratio = rows[2].seconds / rows[0].seconds;
    std::printf(
        "growth per 1,000 downloads after the first round: RSS %+.0f KiB (target at "
        "most 1024), fds %+.1f, threads %+.1f, children %+.1f (targets 0)\n",
        rss_growth, (last.fds - first.fds) * per_1000, (last.threads - first.threads) * per_1000,
        (last.children - first.children) * per_1000);
    // For the record: whether what grows settles (not judged).
    const bench::Proc_Figures& half = f[f.size() / 2].proc;
    const double half_downloads = static_cast<double>(f.size() - 1 - f.size() / 2) * kChannels;
    if (half_downloads > 0) {
        std::printf(
            "over the second half, per 1,000 downloads: RSS %+.0f KiB, anonymous %+.0f "
            "KiB\n",
            static_cast<double>(last.rss_kib - half.rss_kib) * 1000.0 / half_downloads,
            static_cast<double>(last.rss_anon_kib - half.rss_anon_kib) * 1000.0 / half_downloads);
    }
    std::printf("round time, last tenth / first tenth: %.3f (target at most 1.05)\n", time_ratio);
    part.growth_judged = f.size() >= 10;
    if (part.growth_judged) {
        part.growth_ok = last.fds == first.fds && last.threads == first.threads &&
                         last.children == first.children && rss_growth <= 1024.0 &&
                         time_ratio <= 1.05;
        std::printf("growth targets: %s\n", part.growth_ok ? "met" : "NOT MET");
    } else {
        std::printf("growth targets: not judged (fewer than 10 rounds)\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    plat::Limit_Malloc_Arenas();  // as the tool runs
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const double scale = argc > 2 ? std::atof(argv[2]) : 0.1;
    const int other_rounds = std::max(2, rounds / 5);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept for the whole process, as the station tests keep theirs: what Qt holds stays
    // reachable until the end (the sanitizer build runs the short form).
    new QApplication(argc, argv);

    const bench::Station_Bench_Folders folders("bench_soak", scale, NALVIO_TOOL_DIR);
    const fs::path& dir = folders.dir;
    plat::Recording_Message_Box boxes(plat::ID_OK);
    {
        std::string main_keys = "Conn_Sql_Server=0\nStation_LAN_Port=0\n";
        for (int n = 1; n <= kChannels; ++n) {
            main_keys += plat::Format("TS_FIX_Idx_%d=%d\n", n, n);
        }
        bench::Write_Station_Ini(dir, main_keys, kFirst_Com, kChannels);
    }

    std::vector<Part_Result> parts;
    {
        auto station = std::make_unique<CDlg_FW_Multi>();
        bench::Keep_Station_In(*station, dir);
        for (int n = 0; n < kChannels; ++n) {
            station->m_csCh_Log_Path[n] =
                dir / "log" / plat::Format("Debug_Log_File_%d.log", n + 1);
        }
        Soak soak(*station, dir);
        station->m_Prompts.access_code = [](QWidget*, Access_Code_Kind) { return true; };
        station->m_Prompts.choose_file = [&](QWidget*, bool, const QString&, const QString&,
                                             const QString&) { return soak.next_file; };
        station->m_Prompts.work_number = [](QWidget*, const fs::path&, std::string*, std::string*) {
            return false;
        };
        station->m_Prompts.confirm_flash_ids = [](QWidget*) { return true; };
        station->Open_Window();

        Qc_Rig qc;
        Lod_Rig lod;
        Hisi_Rig hisi;
        parts.push_back(soak.Run_Part(qc, rounds));
        parts.push_back(soak.Run_Part(lod, other_rounds));
        parts.push_back(soak.Run_Part(hisi, other_rounds));
    }

    std::printf(
        "station soak: %d + %d + %d rounds of %d channels, time scale %.3f, Qualcomm "
        "images %zu bytes\n",
        rounds, other_rounds, other_rounds, kChannels, scale, kQc_Image_Bytes);
    bool ok = true;
    for (Part_Result& part : parts) {
        Report(part);
        ok = ok && part.rounds > 0 && part.failed == 0 && part.images_wrong == 0 &&
             part.statistics_wrong == 0 && part.zombies == 0 && part.growth_ok;
    }
    std::printf("\nchecks: %s\n", ok ? "all held" : "FAILED");
    return ok ? 0 : 1;
}
