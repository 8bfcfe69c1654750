#include "platform/clock.h"
#include "platform/stop_aware_sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Scale_Guard {
    double saved = plat::Time_Scale();
    ~Scale_Guard() { plat::Set_Time_Scale(saved); }
};

TEST(Clock, ScaleSpeedsUpSleepsAndTicksTogether) {
    Scale_Guard guard;
    plat::Set_Time_Scale(0.01);
    auto real_start = std::chrono::steady_clock::now();
    uint64_t tick_start = plat::Tick_Ms();
    plat::Sleep_Ms(2000);
    auto real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - real_start)
                       .count();
    uint64_t program_ms = plat::Tick_Ms() - tick_start;
    EXPECT_LT(real_ms, 1000);  // 20 ms of real time, with generous room for a loaded machine
    EXPECT_GE(program_ms, 2000u);
}

TEST(Clock, ChangingTheScaleNeverRunsTimeBackwards) {
    Scale_Guard guard;
    plat::Set_Time_Scale(0.001);
    plat::Sleep_Ms(5000);
    uint64_t before = plat::Tick_Ms();
    int64_t seconds_before = plat::Wall_Seconds();
    plat::Set_Time_Scale(1.0);
    EXPECT_GE(plat::Tick_Ms(), before);
    EXPECT_GE(plat::Wall_Seconds(), seconds_before);
}

TEST(Clock, RealMsIsScaledAndNeverZeroForAPositiveWait) {
    Scale_Guard guard;
    plat::Set_Time_Scale(0.02);
    EXPECT_EQ(plat::Real_Ms(25000), 500);
    EXPECT_EQ(plat::Real_Ms(1), 1);
    EXPECT_EQ(plat::Real_Ms(0), 0);
}

TEST(Clock, AStopAwareSleepLastsItsTimeUnlessAStopComes) {
    Scale_Guard guard;
    plat::Set_Time_Scale(0.02);
    uint64_t start = plat::Tick_Ms();
    int looks = 0;
    EXPECT_TRUE(plat::Sleep_Ms_Unless(3000, [&] { return ++looks < 0; }));
    EXPECT_GE(plat::Tick_Ms() - start, 3000u);
    EXPECT_GE(looks, 10);  // looked at again and again, not once at the start

    // A stop that comes during the sleep ends it within a slice of program time.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        plat::Sleep_Ms(500);
        stop = true;
    });
    start = plat::Tick_Ms();
    EXPECT_FALSE(plat::Sleep_Ms_Unless(15000, [&] { return stop.load(); }));
    const uint64_t slept = plat::Tick_Ms() - start;
    stopper.join();
    EXPECT_GE(slept, 500u);
    EXPECT_LT(slept, 5000u);  // far below 15 s, with room for a loaded machine
    EXPECT_FALSE(plat::Sleep_Ms_Unless(1000, [] { return true; }));
}

}  // namespace
