#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
