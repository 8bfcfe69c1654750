/*
 * Builds the JSON texts sent to the engine and reads its event texts back. Building goes from an
 * ordered JSON object through an indented dump to Fit, which converts the text and refuses one
 * that is too long. Reading tries a real JSON parse first and falls back to Raw_Field for each
 * key. Both ways fill the same Aboot_Event, and an absent key leaves its field at the default.
 */
#include "engines/asr/aboot_texts.h"

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace {

using nlohmann::ordered_json;

// The size is measured after the conversion, since the ANSI bytes are what must fit. The
// comparison is strict to leave room for the terminator: 999 bytes pass, 1,000 give an empty
// string.
std::string Fit(const std::string& utf8) {
    const std::string ansi = plat::Utf8_To_Ansi(utf8);
    return ansi.size() < ABOOT_TEXT_MAX ? ansi : std::string();
}

// A string comes back without its quotes; other values come back in their JSON spelling, so the
// number 5 gives "5" and true gives "true".
std::string Json_Value_Text(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

// Skips blanks and quotes, takes one sign, then reads digits up to the first other character:
// "-12%" gives -12. Without digits the result is 0.
long long Leading_Number(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '"')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Digits are added only while the value is below 10^12, so it never grows past 13 digits
        // and cannot overflow. Later digits are skipped: 12345678901234 gives 1234567890123.
        if (value < 1000000000000LL) {
            value = value * 10 + (text[at] - '0');
        }
    }
    return negative ? -value : value;
}

// The raw value of "key" in a text that is no JSON: after the colon, up to the next ',' or '}'
// outside quotes, blanks and the quotes themselves dropped.
std::optional<std::string> Raw_Field(std::string_view text, std::string_view key) {
    // With the quotes included in the search, the key event does not match inside a longer key
    // such as "event_id".
    const std::string quoted = "\"" + std::string(key) + "\"";
    size_t at = text.find(quoted);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    at += quoted.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at >= text.size() || text[at] != ':') {
        return std::nullopt;
    }
    ++at;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    std::string value;
    if (at < text.size() && text[at] == '"') {
        // Inside quotes a comma or brace belongs to the value. A backslash is dropped and the
        // character after it taken as it stands, so an escaped quote does not end the value. If
        // the closing quote is missing, the rest of the text is the value.
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) {
                ++at;
            }
            value.push_back(text[at]);
        }
        return value;
    }
    for (; at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != '\r' &&
           text[at] != '\n';
         ++at) {
        value.push_back(text[at]);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    return value;
}

// A number field as an integer: whole numbers as they are, others cut toward zero and held to
// a range that every conversion can take.
long long Json_Int(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Only NaN is unequal to itself. It has to be caught here because both range tests below
        // are false for it, and converting it to an integer is undefined.
        if (!(d == d)) {
            return 0;
        }
        return d >= 1e15    ? 1000000000000000LL
               : d <= -1e15 ? -1000000000000000LL
                            : static_cast<long long>(d);
    }
    return Leading_Number(Json_Value_Text(value));
}

// \\.\COM12 gives COM12. The search is case-sensitive, so a path with "com12" stays whole.
std::string From_Com(const std::string& path) {
    const size_t com = path.find("COM");
    return com == std::string::npos ? path : path.substr(com);
}

}  // namespace

// path must be valid UTF-8, because dump throws on other bytes. Backslashes in it are escaped by
// dump, not by the caller.
std::string Aboot_Init_Text(const std::string& path) {
    ordered_json j;
    j["path"] = path;
    return Fit(j.dump(1) + "\r\n");
}

std::string Aboot_Config_Text() {
    // ordered_json writes the keys in the order they are set here; the plain json type would sort
    // them by name.
    ordered_json j;
    j["baudRate"] = 115200;
    j["usbOnly"] = true;
    j["usbAutoEnable"] = true;
    j["enableOnce"] = true;
    j["reboot"] = false;
    j["productionMode"] = false;
    j["dumpEnable"] = false;
    return Fit(j.dump(1) + "\r\n");
}

std::string Aboot_Enable_Text(const std::string& device) {
    ordered_json j;
    j["path"] = device;
    return Fit(j.dump(1));
}

Aboot_Event Parse_Aboot_Event(std::string_view text) {
    Aboot_Event event;
    // The last argument turns exceptions off. Malformed text gives a discarded value, for which
    // is_object is false, so control falls through to the key-by-key reading.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        if (auto it = j.find("progress"); it != j.end()) {
            event.progress = Json_Int(*it);
        }
        if (auto it = j.find("status"); it != j.end()) {
            event.status = plat::To_Upper(Json_Value_Text(*it));
        }
        if (auto it = j.find("path"); it != j.end()) {
            event.path = From_Com(Json_Value_Text(*it));
        }
        if (auto it = j.find("event"); it != j.end()) {
            event.has_event = true;
            event.event = Json_Int(*it);
            // Json_Int gives 0 for null and for an empty string too, so this flag is what tells
            // them from a real event 0.
            event.event_empty =
                it->is_null() || (it->is_string() && it->get<std::string>().empty());
        }
        if (auto it = j.find("message"); it != j.end()) {
            event.message = Json_Value_Text(*it);
        }
        return event;
    }
    if (auto v = Raw_Field(text, "progress")) {
        event.progress = Leading_Number(*v);
    }
    if (auto v = Raw_Field(text, "status")) {
        event.status = plat::To_Upper(*v);
    }
    if (auto v = Raw_Field(text, "path")) {
        event.path = From_Com(*v);
    }
    if (auto v = Raw_Field(text, "event")) {
        event.has_event = true;
        event.event = Leading_Number(*v);
        event.event_empty = v->empty();
    }
    if (auto v = Raw_Field(text, "message")) {
        event.message = *v;
    }
    return event;
}
