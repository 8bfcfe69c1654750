/*
 * Looks up or ends tracked child processes by file name, holding g_CS_Process for the whole call
 * to the platform layer.
 */
#include "common/process_helpers.h"

#include <mutex>

#include "common/globals.h"
#include "platform/process.h"

bool Kill_Process_By_Name(std::string_view exe_name) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_Process);
    return plat::Kill_Tracked_By_Name(exe_name);
}

bool Find_Process_By_Name(std::string_view exe_name) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_Process);
    return plat::Find_Tracked_By_Name(exe_name);
}
