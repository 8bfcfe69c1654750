/*
 * Builds log lines from a broken-down local time, with fixed placeholder numbers when the clock or
 * its conversion fails.
 */
#include "common/log_line.h"

#include "platform/text.h"

std::string Format_Log_Line(const std::tm* local, const std::string& text) {
    if (local == nullptr) {
        return plat::Format("%d-%d-%d_%d:%d:%d <--> %s", 0, 0, 0, -1, -1, -1, text.c_str());
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-3.
    return plat::Format("%d-%d-%d_%d:%d:%d <--> %s", local->tm_year + 1900, local->tm_mon + 1,
                        local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec, text.c_str());
}

std::string Format_Log_Line(const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    bool known = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
    return Format_Log_Line(known ? &local : nullptr, text);
}
