// The burner's output as it comes off the pipe, through the work text, the percentage reader
// and the phrase tests, checked against a plain model of each.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engines/hisilicon/hisi_hiburn_reader.h"
#include "tests/fuzz/support/fuzz_support.h"

// Each input is taken as one chunk and turned into the work text by HiBurn_Work_Text.
// HiBurn_Percent, HiBurn_Failed and HiBurn_Passed then read that same text, and their answers are
// compared with Model_Percent and with plain substring searches. A difference in either direction
// fails a check, and no state is carried from one input to the next.
FUZZ_INIT_SILENT_MESSAGE_BOXES()

namespace {

// The model: skip every "[ " with the three characters after it, then the number between the
// first "[" and the first "%]".
bool Model_Percent(std::string work, int* percent) {
    // Everything up to the skipped characters goes too, so each pass shortens the text and the
    // loop ends. "[ 45%][7%]" becomes "][7%]", which reads as 7.
    for (size_t pos = work.find("[ "); pos != std::string::npos; pos = work.find("[ ")) {
        work = pos + 5 < work.size() ? work.substr(pos + 5) : std::string();
    }
    const size_t open = work.find('[');
    const size_t close = work.find("%]");
    if (open == std::string::npos || close == std::string::npos) {
        return false;
    }
    // A "%]" that comes before the "[" leaves the number empty; that still counts as shown, with
    // the value 0.
    std::string number = close > open ? work.substr(open + 1, close - open - 1) : "";
    size_t i = number.find_first_not_of(" \t");
    number = i == std::string::npos ? "" : number.substr(i);
    bool negative = false;
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.erase(0, 1);
    }
    long long value = 0;
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        // The cap at each digit keeps a long run from overflowing, and stays above 100 so the
        // final limit still works: "250" gives 100, "12.5" gives 12.
        value = std::min<long long>(value * 10 + (c - '0'), 100000);
    }
    *percent = negative ? 0 : static_cast<int>(std::min<long long>(value, 100));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);
    const std::string work = HiBurn_Work_Text(chunk);
    fuzz::Check(work.size() == chunk.size(), "the work text changed length");
    fuzz::Check(work.find_first_of("\r\n") == std::string::npos, "a line end in the work text");
    for (char c : work) {
        fuzz::Check(!(c >= 'A' && c <= 'Z'), "an upper-case letter in the work text");
    }

    // -1 lies outside 0..100, so a write made without a percentage shown is noticed below.
    int percent = -1;
    int model = -1;
    const bool shown = HiBurn_Percent(work, &percent);
    fuzz::Check(shown == Model_Percent(work, &model), "percentage shown unlike the model");
    if (shown) {
        fuzz::Check(percent >= 0 && percent <= 100, "percentage out of 0..100");
        fuzz::Check(percent == model, "percentage unlike the model");
    } else {
        fuzz::Check(percent == -1, "a percentage written when none is shown");
    }

    bool failed = false;
    for (std::string_view phrase : {"failed:1", "not scanned", "failed to be written", "oserror",
                                    "image file download fail"}) {
        failed = failed || work.find(phrase) != std::string::npos;
    }
    fuzz::Check(HiBurn_Failed(work) == failed, "failure phrases unlike the model");
    fuzz::Check(HiBurn_Passed(work) == (work.find("image file download pass") != std::string::npos),
                "pass phrase unlike the model");
    return 0;
}
