// What the benchmark programs share: wall-clock seconds of a measured stretch, and an owner
// window that only counts the messages an engine sends it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "tests/support/own_children.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Counting_Target : public plat::Msg_Target {
  public:
    plat::LRESULT Send_Message(uint32_t, plat::WPARAM, plat::LPARAM) override {
        ++count;
        return 0;
    }
    bool Post_Message(uint32_t, plat::WPARAM, plat::LPARAM) override { return true; }
    uint64_t count = 0;
};

// The process's own figures from /proc: what a long run must not pile up.
struct Proc_Figures {
    long rss_kib = 0;       // resident memory
    long rss_anon_kib = 0;  // of it: anonymous pages (heaps, stacks), not mapped files
    long heap_kib = 0;      // of the heap: what the program holds, as the allocator counts it
    int fds = 0;            // open descriptors
    int threads = 0;
    int children = 0;  // child processes still there (zombies excepted)
    int zombies = 0;   // children ended and not reaped
};

// Resident memory, descriptors and threads as /proc shows them now.
inline void Read_Proc_Counts(Proc_Figures* f) {
    f->fds = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status) != nullptr) {
            std::sscanf(line, "VmRSS: %ld", &f->rss_kib);
            std::sscanf(line, "RssAnon: %ld", &f->rss_anon_kib);
            std::sscanf(line, "Threads: %d", &f->threads);
        }
        std::fclose(status);
    }
    const struct mallinfo2 heap = mallinfo2();
    f->heap_kib = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++f->fds;
    }
    --f->fds;  // the listing's own descriptor
}

// A child is counted as a zombie when it is still one a moment later (the reaper's turn between
// a child's end and its reaping is not one); children still running are given up to
// settle_ms to end, so that a tool that is finishing does not count as one left, and threads
// that are ending (a channel's thread after its end message) as long to be gone: the counts are
// taken once two readings 50 ms apart agree.
inline Proc_Figures Read_Proc_Figures(int settle_ms = 2000) {
    Proc_Figures f;
    std::vector<test_support::Own_Child> left =
        test_support::Wait_Children_Gone(std::chrono::milliseconds(settle_ms));
    std::vector<pid_t> seen_dead;
    for (const test_support::Own_Child& child : left) {
        if (child.state == 'Z') {
            seen_dead.push_back(child.pid);
        } else {
            ++f.children;
        }
    }
    if (!seen_dead.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (const test_support::Own_Child& child : test_support::Own_Children()) {
            for (pid_t pid : seen_dead) {
                f.zombies += child.pid == pid && child.state == 'Z' ? 1 : 0;
            }
        }
    }
    Read_Proc_Counts(&f);
    for (int waited = 0; waited < settle_ms; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Proc_Figures again = f;
        Read_Proc_Counts(&again);
        const bool same = again.threads == f.threads && again.fds == f.fds;
        f = again;
        if (same) {
            break;
        }
    }
    return f;
}

// Where a station benchmark runs: a fresh work folder (made the current folder), a private
// runtime folder for the named locks, the given tool folder, an empty simulated device table and
// the time scale; both folders go when it does.
struct Station_Bench_Folders {
    Station_Bench_Folders(const char* name, double scale, const std::filesystem::path& tool_dir)
        : dir(std::filesystem::temp_directory_path() / plat::Format("%s_%d", name, getpid())),
          runtime(plat::Format("/tmp/%s_run_%d", name, getpid())) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::filesystem::current_path(dir);
        plat::Set_Tool_Dir(tool_dir);
        setenv("NALVIO_DEVICE_TABLE", (dir / "devices.txt").c_str(), 1);
        plat::Write_Device_Table_File(dir / "devices.txt", {});
        plat::Set_Time_Scale(scale);
    }
    ~Station_Bench_Folders() {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(dir, ec);
        std::filesystem::remove_all(runtime, ec);
    }
    Station_Bench_Folders(const Station_Bench_Folders&) = delete;
    Station_Bench_Folders& operator=(const Station_Bench_Folders&) = delete;

    const std::filesystem::path dir;
    const std::filesystem::path runtime;
};

}  // namespace bench
