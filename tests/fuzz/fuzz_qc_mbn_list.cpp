// A module's reply to the carrier configuration list, and hex text for the file sender.
#include <string>
#include <string_view>
#include <vector>

#include "engines/qualcomm/qc_mbn_list.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string names[16];
    int count = -1;
    int missing = 0;
    Parse_Mbn_Cfg_List(text, names, &count, [&] { ++missing; });
    fuzz::Check(count >= 0 && count <= 16, "count out of range");
    fuzz::Check(missing <= count, "more warnings than entries");
    for (int i = 0; i < 16; ++i) {
        fuzz::Check(names[i].find('"') == std::string::npos, "a quote in a name");
        // A lone CR or LF may stay in a name (the phase refuses to send such a name back).
        fuzz::Check(names[i].find(',') == std::string::npos, "a comma in a name");
        fuzz::Check(i < count || names[i].empty(), "an entry past the count");
    }

    std::vector<uint8_t> bytes;
    int n = -1;
    const int result = Hex_Text_To_Bytes(text, &bytes, &n);
    size_t digits = 0;
    for (char c : text) {
        digits += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    if (digits % 2 != 0) {
        fuzz::Check(result == -3 && n == 0, "odd digits converted");
    } else {
        fuzz::Check(result == 0, "even digits refused");
        fuzz::Check(static_cast<size_t>(n) * 2 == digits, "wrong byte count");
        fuzz::Check(bytes.size() == static_cast<size_t>(n) + 1 && bytes.back() == 0,
                    "no 0 after the last byte");
    }
    return 0;
}
