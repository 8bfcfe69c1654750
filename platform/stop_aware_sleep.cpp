#include "platform/stop_aware_sleep.h"

#include <algorithm>

#include "platform/clock.h"

namespace plat {

bool Sleep_Ms_Unless(int64_t ms, const std::function<bool()>& stopped) {
    // Slept up to an end point rather than slice by slice, so the slices add no time of their own.
    const uint64_t end = Tick_Ms() + static_cast<uint64_t>(std::max<int64_t>(ms, 0));
    for (;;) {
        if (stopped()) {
            return false;
        }
        const uint64_t now = Tick_Ms();
        if (now >= end) {
            return true;
        }
        Sleep_Ms(std::min<int64_t>(static_cast<int64_t>(end - now), kStop_Slice_Ms));
    }
}

}  // namespace plat
