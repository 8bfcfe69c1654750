// The clock of the fuzz targets: program time starts at zero for each input and moves only when
// the program sleeps, waits on the port, or reads the time (a little per reading, so that a loop
// that polls without sleeping still reaches its limit). Defining every function of
// platform/clock.h here keeps the linker from taking platform/clock.cpp.
#include <atomic>

#include "platform/clock.h"
#include "tests/fuzz/exchange/in_memory_module.h"

namespace fuzz::virtual_clock {
namespace {

constexpr int64_t kNs_Per_Reading = 1000000;  // 1 ms
std::atomic<int64_t> g_Now_Ns{0};

}  // namespace

int64_t Read_Ns();

void Reset() {
    g_Now_Ns = 0;
}

void Advance_Ns(int64_t ns) {
    g_Now_Ns += ns > 0 ? ns : 0;
}

// Each reading moves the clock on a little.
int64_t Read_Ns() {
    return g_Now_Ns.fetch_add(kNs_Per_Reading) + kNs_Per_Reading;
}

}  // namespace fuzz::virtual_clock

namespace plat {

double Time_Scale() {
    return 1.0;
}

void Set_Time_Scale(double) {}

void Sleep_Ms(int64_t ms) {
    fuzz::virtual_clock::Advance_Ns(ms > 0 ? ms * 1000000 : 1000);
}

uint64_t Tick_Ms() {
    return static_cast<uint64_t>(fuzz::virtual_clock::Read_Ns() / 1000000);
}

int64_t Wall_Seconds() {
    return fuzz::virtual_clock::Read_Ns() / 1000000000;
}

int Real_Ms(int64_t program_ms) {
    return program_ms <= 0 ? 0
                           : static_cast<int>(program_ms > 2147483647 ? 2147483647 : program_ms);
}

}  // namespace plat
