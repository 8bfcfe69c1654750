// A streaming download of one large image into the simulated module over a pseudo-terminal at
// time scale 1, against a bare loop doing the same stop-and-wait exchange of unframed blocks of
// the same size on the same pseudo-terminal, in the same run; and the peak resident memory.
//
// Usage: bench_qc_stream_download [MiB] [block] [rounds]   (64, 1024 and 5 by default)
//
// The two runs alternate, rounds times each, and the best of each counts: other load on the
// machine only ever slows a run down.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "platform/serial_port.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCom = 51;

// CPU time of the calling thread: unlike the wall clock, other load on the machine hardly
// changes it, so it shows the per-block cost of the sending side even on a busy machine.
double Thread_Cpu_Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system CPU time of the calling thread and of the whole process: the peer thread's
// share of a run is the process's less the sender's (nothing else runs meanwhile).
struct Cpu_Split {
    double sender_user = 0;
    double sender_system = 0;
    double peer_user = 0;
    double peer_system = 0;
};

double Seconds_Of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

class Cpu_Meter {
  public:
    Cpu_Meter() { Take(&m_Thread, &m_Process); }
    Cpu_Split Split() const {
        rusage thread{};
        rusage process{};
        Take(&thread, &process);
        Cpu_Split split;
        split.sender_user = Seconds_Of(thread.ru_utime) - Seconds_Of(m_Thread.ru_utime);
        split.sender_system = Seconds_Of(thread.ru_stime) - Seconds_Of(m_Thread.ru_stime);
        split.peer_user =
            Seconds_Of(process.ru_utime) - Seconds_Of(m_Process.ru_utime) - split.sender_user;
        split.peer_system =
            Seconds_Of(process.ru_stime) - Seconds_Of(m_Process.ru_stime) - split.sender_system;
        return split;
    }

  private:
    static void Take(rusage* thread, rusage* process) {
        getrusage(RUSAGE_THREAD, thread);
        getrusage(RUSAGE_SELF, process);
    }
    rusage m_Thread{};
    rusage m_Process{};
};

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long Peak_Rss_Kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The owner window of a real run handles every message; here it only counts them.
class Counting_Target : public plat::Msg_Target {
  public:
    plat::LRESULT Send_Message(uint32_t, plat::WPARAM, plat::LPARAM) override {
        ++count;
        return 0;
    }
    bool Post_Message(uint32_t, plat::WPARAM, plat::LPARAM) override { return true; }
    uint64_t count = 0;
};

// Writes the image without holding it, and returns the module's digest of its bytes.
uint64_t Write_Image(const std::filesystem::path& path, uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(2024);
    std::vector<uint64_t> chunk(1 << 17);  // 1 MiB
    sim::Qc_Sim_Digest digest;
    for (uint64_t done = 0; done < size;) {
        for (auto& w : chunk) {
            w = rng();
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, chunk.size() * 8));
        const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
        digest.Update(bytes, n);
        done += n;
    }
    return digest.Value();
}

// The engine as both engine runs take it: channel 1 on the benchmark's port, the whole image
// as the download's total.
void Set_Up_Engine(CDL_QCMM& qc, Counting_Target& owner, const FW_FILE_ITEM& image) {
    qc.m_hWnd_Owner = &owner;
    qc.m_iClass_Idx = 1;
    qc.m_iCom_Port = kCom;
    qc.m_iBaud_Rate = 921600;
    qc.Load_Com_Params();
    qc.DL_Total_Bytes = static_cast<uint64_t>(image.Size);
}

// The engine's road: DL_Mbn_File of the whole image after an open.
double Engine_Run(sim::Pty_Port& pty, const FW_FILE_ITEM& image, uint32_t block, uint64_t digest,
                  bool* ok, double* cpu, Cpu_Split* split) {
    sim::Qc_Module_Config config;
    config.keep_data = false;
    config.stream_block = block;
    sim::Qc_Module module(pty, config, sim::Qc_Mode::Streaming);
    Counting_Target owner;
    CDL_QCMM qc;
    Set_Up_Engine(qc, owner, image);
    *ok = false;
    if (!qc.COM_PORT_OPEN() || !qc.Send_Stream_Cmd_Open_Multi_Image(0x05)) {
        std::fprintf(stderr, "engine: %s\n", qc.m_csError_Info.c_str());
        return 0;
    }
    const auto start = Clock::now();
    const double cpu_start = Thread_Cpu_Seconds();
    const Cpu_Meter meter;
    const bool sent = qc.DL_Mbn_File(block, image);
    *cpu = Thread_Cpu_Seconds() - cpu_start;
    *split = meter.Split();
    const double seconds = Seconds_Since(start);
    qc.COM_PORT_CLOSE();
    const sim::Qc_Module_Record record = module.Record();
    *ok = sent && record.images.size() == 1 && record.images[0].in_order &&
          record.images[0].size == static_cast<uint64_t>(image.Size) &&
          record.images[0].digest.Value() == digest;
    if (!*ok) {
        std::fprintf(
            stderr, "engine: %s (written %llu bytes)\n", qc.m_csError_Info.c_str(),
            record.images.empty() ? 0ull : static_cast<unsigned long long>(record.images[0].size));
    }
    return seconds;
}

// The engine's road against a peer that does next to nothing: it counts the flags of what
// arrives and answers every second flag (the end of a frame: no flag is left inside a frame
// once escaped) with the same 9-byte acknowledgement. The engine's own cost per block shows
// against the bare loop, the simulated module's against the engine run.
double Engine_Trivial_Run(sim::Pty_Port& pty, const FW_FILE_ITEM& image, uint32_t block, bool* ok,
                          double* cpu) {
    *ok = false;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        std::vector<uint8_t> buffer(64 * 1024);
        const uint8_t reply[9] = {0x7E, 0x08, 0, 0, 0, 0, 0, 0, 0x7E};
        uint64_t flags = 0;
        while (!done) {
            const int n = pty.Read(buffer.data(), buffer.size(), 200);
            if (n < 0) {
                return;
            }
            for (const uint8_t* p = buffer.data(); p < buffer.data() + n; ++p) {
                p = static_cast<const uint8_t*>(std::memchr(p, 0x7E, buffer.data() + n - p));
                if (p == nullptr) {
                    break;
                }
                if (++flags % 2 == 0) {
                    pty.Write(reply, sizeof reply);
                }
            }
        }
    });
    Counting_Target owner;
    CDL_QCMM qc;
    Set_Up_Engine(qc, owner, image);
    double seconds = 0;
    if (qc.COM_PORT_OPEN()) {
        const auto start = Clock::now();
        const double cpu_start = Thread_Cpu_Seconds();
        *ok = qc.DL_Mbn_File(block, image);
        *cpu = Thread_Cpu_Seconds() - cpu_start;
        seconds = Seconds_Since(start);
        qc.COM_PORT_CLOSE();
    }
    done = true;
    peer.join();
    if (!*ok) {
        std::fprintf(stderr, "engine, trivial peer: %s\n", qc.m_csError_Info.c_str());
    }
    return seconds;
}

// The bare loop: the same blocks from the same file, unframed, each answered by 9 bytes.
double Bare_Run(sim::Pty_Port& pty, const FW_FILE_ITEM& image, uint32_t block, bool* ok,
                double* cpu, Cpu_Split* split) {
    *ok = false;
    plat::Serial_Port port;
    if (!port.Open(kCom) || !port.Configure(plat::Serial_Settings{})) {
        std::fprintf(stderr, "bare: cannot open COM%d\n", kCom);
        return 0;
    }
    const uint64_t size = static_cast<uint64_t>(image.Size);
    std::thread peer([&] {
        std::vector<uint8_t> buffer(block);
        const uint8_t reply[9] = {0x7E, 0x08, 0, 0, 0, 0, 0, 0, 0x7E};
        for (uint64_t done = 0; done < size;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(block, size - done));
            if (pty.Read_Exact(buffer.data(), want, 5000) != static_cast<int>(want)) {
                return;
            }
            done += want;
            pty.Write(reply, sizeof reply);
        }
    });
    std::FILE* file = std::fopen(image.Path.c_str(), "rb");
    std::vector<uint8_t> data(block);
    uint8_t reply[64];
    uint64_t done = 0;
    const auto start = Clock::now();
    const double cpu_start = Thread_Cpu_Seconds();
    const Cpu_Meter meter;
    while (file != nullptr) {
        const size_t n = std::fread(data.data(), 1, block, file);
        if (n == 0) {
            break;
        }
        if (port.Write(data.data(), n, 5000) != static_cast<int>(n)) {
            break;
        }
        int got = 0;
        while (got < 9) {
            const int r = port.Read(reply + got, sizeof reply - got, 5000);
            if (r <= 0) {
                break;
            }
            got += r;
        }
        if (got < 9) {
            break;
        }
        done += n;
    }
    *cpu = Thread_Cpu_Seconds() - cpu_start;
    *split = meter.Split();
    const double seconds = Seconds_Since(start);
    if (file != nullptr) {
        std::fclose(file);
    }
    peer.join();
    port.Close();
    *ok = done == size;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const uint32_t block =
        argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1024;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qc_stream_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path table = dir / "devices.txt";
    setenv("NALVIO_DEVICE_TABLE", table.c_str(), 1);

    FW_FILE_ITEM image;
    image.Name = "AMSS";
    image.Path = dir / "amss.mbn";
    image.Size = static_cast<int64_t>(mib << 20);
    image.Enabled = true;
    const uint64_t digest = Write_Image(image.Path, static_cast<uint64_t>(image.Size));
    const long rss_before = Peak_Rss_Kib();

    plat::Device_Entry identity;
    identity.com_port = kCom;
    sim::Pty_Port pty(identity, table);
    pty.Appear();

    // Alternate the two so that neither gets a warmer machine; keep the best of each.
    double best_engine = 0;
    double best_bare = 0;
    double best_engine_cpu = 0;
    double best_bare_cpu = 0;
    double best_trivial = 0;
    double best_trivial_cpu = 0;
    Cpu_Split engine_split;
    Cpu_Split bare_split;
    bool all_ok = true;
    for (int round = 0; round < rounds; ++round) {
        bool ok = false;
        double cpu = 0;
        Cpu_Split split;
        const double bare = Bare_Run(pty, image, block, &ok, &cpu, &split);
        all_ok = all_ok && ok;
        if (ok && (best_bare == 0 || bare < best_bare)) {
            best_bare = bare;
            bare_split = split;
        }
        if (ok && (best_bare_cpu == 0 || cpu < best_bare_cpu)) {
            best_bare_cpu = cpu;
        }
        const double engine = Engine_Run(pty, image, block, digest, &ok, &cpu, &split);
        all_ok = all_ok && ok;
        if (ok && (best_engine == 0 || engine < best_engine)) {
            best_engine = engine;
            engine_split = split;
        }
        if (ok && (best_engine_cpu == 0 || cpu < best_engine_cpu)) {
            best_engine_cpu = cpu;
        }
        pty.Appear();  // the module's destructor leaves the port as it was
        const double trivial = Engine_Trivial_Run(pty, image, block, &ok, &cpu);
        all_ok = all_ok && ok;
        if (ok && (best_trivial == 0 || trivial < best_trivial)) {
            best_trivial = trivial;
        }
        if (ok && (best_trivial_cpu == 0 || cpu < best_trivial_cpu)) {
            best_trivial_cpu = cpu;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!all_ok || best_engine == 0 || best_bare == 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double mb = static_cast<double>(image.Size) / 1e6;
    std::printf("image              %llu MiB in blocks of %u bytes, written bytes verified\n",
                static_cast<unsigned long long>(mib), block);
    std::printf("engine download    %8.2f MB/s  (%.2f s)\n", mb / best_engine, best_engine);
    std::printf("bare stop-and-wait %8.2f MB/s  (%.2f s)\n", mb / best_bare, best_bare);
    std::printf("engine / bare      %8.2f       (target >= 0.92)\n", best_bare / best_engine);
    std::printf(
        "engine, trivial peer %6.2f MB/s  (%.2f s): engine's own share %.2f, module's %.2f\n",
        mb / best_trivial, best_trivial, best_bare / best_trivial, best_trivial / best_engine);
    const double blocks = std::ceil(static_cast<double>(image.Size) / block);
    std::printf(
        "sender CPU/block   %8.2f us engine, %.2f us bare loop, %.2f us engine against "
        "the trivial peer (best round)\n",
        best_engine_cpu / blocks * 1e6, best_bare_cpu / blocks * 1e6,
        best_trivial_cpu / blocks * 1e6);
    auto us = [&](double seconds) { return seconds / blocks * 1e6; };
    std::printf("CPU/block user+sys sender %.2f+%.2f us, peer %.2f+%.2f us engine run (fastest)\n",
                us(engine_split.sender_user), us(engine_split.sender_system),
                us(engine_split.peer_user), us(engine_split.peer_system));
    std::printf("                   sender %.2f+%.2f us, peer %.2f+%.2f us bare run (fastest)\n",
                us(bare_split.sender_user), us(bare_split.sender_system), us(bare_split.peer_user),
                us(bare_split.peer_system));
    std::printf("peak resident      %8.1f MiB   (%.1f MiB before the downloads)\n",
                static_cast<double>(Peak_Rss_Kib()) / 1024.0,
                static_cast<double>(rss_before) / 1024.0);
    return 0;
}
