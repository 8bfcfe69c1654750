// What the benchmark programs share: wall-clock seconds of a measured stretch, and an owner
// window that only counts the messages an engine sends it.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/messages.h"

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

}  // namespace bench
