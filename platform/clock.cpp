#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;

double Scale_From_Env() {
    const char* text = std::getenv("NALVIO_TIME_SCALE");
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || !(value > 0.0) || !std::isfinite(value)) {
        return 1.0;
    }
    return value;
}

// Program time is a piecewise-linear function of real time: each change of scale starts a new
// piece, so program time never jumps backwards when a test changes the scale.
struct Clock_State {
    std::atomic<double> scale{Scale_From_Env()};
    std::atomic<int64_t> base_real_ns{0};     // real time at the start of the current piece
    std::atomic<int64_t> base_program_ns{0};  // program time at the start of the current piece
    Steady::time_point origin = Steady::now();
};

Clock_State& State() {
    static Clock_State state;
    return state;
}

int64_t Real_Ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - State().origin)
        .count();
}

int64_t Program_Ns() {
    Clock_State& s = State();
    int64_t real = Real_Ns();
    return s.base_program_ns.load() +
           static_cast<int64_t>(static_cast<double>(real - s.base_real_ns.load()) / s.scale.load());
}

}  // namespace

double Time_Scale() {
    return State().scale.load();
}

void Set_Time_Scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return;
    }
    Clock_State& s = State();
    int64_t program = Program_Ns();
    s.base_real_ns = Real_Ns();
    s.base_program_ns = program;
    s.scale = scale;
}

void Sleep_Ms(int64_t ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    auto real = std::chrono::duration<double, std::milli>(static_cast<double>(ms) * Time_Scale());
    std::this_thread::sleep_for(real);
}

uint64_t Tick_Ms() {
    return static_cast<uint64_t>(Program_Ns() / 1000000);
}

int64_t Wall_Seconds() {
    return Program_Ns() / 1000000000;
}

int Real_Ms(int64_t program_ms) {
    if (program_ms <= 0) {
        return 0;
    }
    double real = std::ceil(static_cast<double>(program_ms) * Time_Scale());
    if (real > 2147483647.0) {
        return 2147483647;
    }
    return real < 1.0 ? 1 : static_cast<int>(real);
}

}  // namespace plat
