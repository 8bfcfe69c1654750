// The JSON texts the aboot engine is driven with, and its event texts read field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// {"path": <path>} for aboot_download_init, the configuration for aboot_download_start and
// {"path": <device>} for aboot_download_enable_device, as narrow texts in the ANSI code page.
// Empty when the text would not fit the engine's 1,000-byte buffer with its terminator.
std::string Aboot_Init_Text(const std::string& path);
std::string Aboot_Config_Text();
std::string Aboot_Enable_Text(const std::string& device);

// Room of the engine's text buffer, terminator included.
constexpr size_t ABOOT_TEXT_MAX = 1000;

struct Aboot_Event {
    std::optional<long long> progress;   // "progress"
    std::optional<std::string> status;   // "status", upper-cased
    std::optional<std::string> path;     // "path": from its "COM" on (the whole value without one)
    bool has_event = false;              // "event" key present
    long long event = 0;                 // its number (0 when it carries none)
    bool event_empty = false;            // the key ends the text (nothing after it)
    std::optional<std::string> message;  // "message"
};

// Reads the fields of one event text (UTF-8). A text that is a JSON object is read as one; any
// other text is read key by key ("key" : value up to the next ',' or '}'), so that a field's own
// value is all that counts: a word inside another field never changes it.
Aboot_Event Parse_Aboot_Event(std::string_view text);
