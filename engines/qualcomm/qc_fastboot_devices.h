// What a fastboot "devices" listing says: the devices in fastboot mode, each a line
// "<serial>\tfastboot". Anything else the tool or a shell prints (an error, a usage text, a
// "no permissions" line) is no device.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

// Devices listed; *module_found (optional) true when one of their serials holds "mdm" (without
// case), the mark of this maker's modules.
int Fb_Count_Devices(std::string_view listing, bool* module_found = nullptr);

// 1 while a channel runs its fastboot transfer; the other channels' polling reads it.
extern std::atomic<uint8_t> g_FB_Busy;
