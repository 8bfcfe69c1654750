/*
 * Turns raw burner output into a lower-cased work text and reads a percentage and a verdict from
 * it. The other functions expect that work text, since their phrases are in lower case and are
 * compared exactly. No state is kept, so a caller must join split chunks itself.
 */
#include "engines/hisilicon/hisi_hiburn_reader.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

std::string HiBurn_Work_Text(std::string_view chunk) {
    std::string work(chunk);
    std::replace(work.begin(), work.end(), '\r', ' ');
    std::replace(work.begin(), work.end(), '\n', ' ');
    return plat::To_Lower(work);
}

bool HiBurn_Percent(std::string_view work, int* percent) {
    // Steps over counters padded with a blank: "[ 1/3] [45%]" is cut to "] [45%]", which then
    // gives 45.
    for (size_t pos = work.find("[ "); pos != std::string_view::npos; pos = work.find("[ ")) {
        work = pos + 5 < work.size() ? work.substr(pos + 5) : std::string_view();
    }
    const size_t open = work.find('[');
    const size_t close = work.find("%]");
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return false;
    }
    // "%]" before the first "[" leaves nothing between them, which reads as 0.
    std::string_view number = close > open ? work.substr(open + 1, close - open - 1) : "";
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) {
        number.remove_prefix(1);
    }
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    int value = 0;
    for (char c : number) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        // The cap keeps long digit runs from overflowing: "1234" stops at 1000 and ends as 100,
        // and one more digit gives at most 10009 before it is capped again.
        value = std::min(value * 10 + (c - '0'), 1000);
    }
    *percent = negative ? 0 : std::min(value, 100);
    return true;
}

bool HiBurn_Failed(std::string_view work) {
    for (std::string_view phrase : {"failed:1", "not scanned", "failed to be written", "oserror",
                                    "image file download fail"}) {
        if (work.find(phrase) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool HiBurn_Passed(std::string_view work) {
    return work.find("image file download pass") != std::string_view::npos;
}
