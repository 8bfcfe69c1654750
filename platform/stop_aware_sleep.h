// A long sleep that a stop request can cut short: the same program time as one Sleep_Ms when no
// stop comes, in slices that look at the request in between, so that closing the tool never waits
// out a settling pause of many seconds.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// The longest slice: a stop is seen within this much program time.
inline constexpr int64_t kStop_Slice_Ms = 100;

// Sleeps ms of program time unless stopped() turns true first (looked at before every slice);
// true when the whole time was slept.
bool Sleep_Ms_Unless(int64_t ms, const std::function<bool()>& stopped);

}  // namespace plat
