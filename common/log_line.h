// The one line format of every log of the tool: "%d-%d-%d_%d:%d:%d <--> %s" with the local year,
// month, day, hour, minute and second without leading zeros, then the text.
#pragma once

#include <ctime>
#include <string>

// The line for text at a given local time; a null time (the local time could not be had) gives
// 0 for year, month and day and -1 for hour, minute and second.
std::string Format_Log_Line(const std::tm* local, const std::string& text);

// The line for text stamped with the real local time now.
std::string Format_Log_Line(const std::string& text);
