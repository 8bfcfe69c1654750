// A module's reply to an AT command, as it comes off the port, through both reply helpers.
#include <string>
#include <string_view>

#include "common/at_reply.h"
#include "tests/fuzz/support/fuzz_support.h"

// Gives the same reply to both helpers and checks each result against the reply itself. The
// outputs start as a marker text, so a helper that fails but still writes is noticed.
FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const bool has_ok = reply.find("OK") != std::string_view::npos;

    std::string value = "untouched";
    if (GET_AT_RSP_VALUE_STRING(reply, &value)) {
        fuzz::Check(has_ok, "a value without OK");
        fuzz::Check(!value.empty(), "an empty value line");
        fuzz::Check(value.find_first_of("\r\n") == std::string::npos, "a line end in the value");
        // The value is a whole line of the reply, followed by a line end.
        size_t at = reply.find(value);
        fuzz::Check(at != std::string_view::npos, "the value is not in the reply");
        bool whole_line = false;
        // The value may also occur inside another line, so each occurrence is tried. In AT+X, CR,
        // LF, X, CR, LF, OK the value X is found at 3, after a plus sign, and then at 6, where it
        // is a whole line.
        for (; at != std::string_view::npos; at = reply.find(value, at + 1)) {
            bool starts = at == 0 || reply[at - 1] == '\r' || reply[at - 1] == '\n';
            size_t end = at + value.size();
            bool ends = end < reply.size() && (reply[end] == '\r' || reply[end] == '\n');
            whole_line = whole_line || (starts && ends);
        }
        fuzz::Check(whole_line, "the value is not a whole line before another line");
    } else {
        fuzz::Check(value == "untouched", "a failed value read wrote its output");
    }

    std::string error;
    std::string mid = "untouched";
    if (GET_AT_RSP_MID_STRING(reply, &error, &mid)) {
        fuzz::Check(has_ok, "a middle text without OK");
        // This also proves that mid is no longer than the reply, which the substr after it needs,
        // as a start past the end throws.
        fuzz::Check(reply.substr(0, mid.size()) == mid, "the middle text is not the front");
        fuzz::Check(reply.substr(mid.size(), 2) == "OK", "the middle text does not end at OK");
        fuzz::Check(mid.find("OK") == std::string::npos, "the middle text passes an OK");
    } else {
        // This helper may fail only for want of an OK, while the value helper may also fail with
        // one present.
        fuzz::Check(!has_ok, "OK present but not found");
        fuzz::Check(error == "ERROR, GET_AT_RSP_MID_STRING, No end key!", "error text");
        fuzz::Check(mid == "untouched", "a failed middle read wrote its output");
    }
    return 0;
}
