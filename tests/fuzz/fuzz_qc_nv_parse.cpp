// The parsers of the module's replies to the NV commands over AT, fed whatever the port may have
// received: the range reply, the loose and the pipelined parameter replies, the data text and the
// echoed batch reply. A parser never reads past what it was given, never asks to drop more than
// that, and never keeps more of a data text than its limit.
#include <string>
#include <vector>

#include "engines/qualcomm/qc_nv_at.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.data();
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const std::string text(bytes.begin(), bytes.end());

    int ends = -1, max_item = -7, max_len = -7;
    if (Parse_Nv_Range_Reply(p, n, &ends, &max_item, &max_len)) {
        fuzz::Check(text.find("+YNVR: (") != std::string::npos, "a range without its marker");
        fuzz::Check(ends >= 0, "a negative count of ends");
    }

    int numbers[4] = {0, 0, 0, 0};
    const int loose = Parse_Nv_Params_Loose(p, n, numbers);
    fuzz::Check(loose >= -1 && loose <= 4, "loose parameter count");
    fuzz::Check((loose == -1) == (text.find("+YNVR:") == std::string::npos),
                "loose parameters without their marker");

    std::string data_text = "untouched";
    if (Parse_Nv_Data_Text(p, n, &data_text)) {
        const size_t marker = text.find("+YNVR: \"");
        fuzz::Check(marker != std::string::npos, "a data text without its marker");
        fuzz::Check(data_text.find('"') == std::string::npos, "a data text holding a quote");
        fuzz::Check(text.compare(marker + 8, data_text.size(), data_text) == 0,
                    "a data text that is not the bytes after the marker");
    } else {
        fuzz::Check(data_text == "untouched", "a failed data parse wrote its text");
    }

    const Nv_Batch_Reply batch = Parse_Nv_Batch_Reply(p, n);
    fuzz::Check(batch.drop <= n, "a batch reply drops more than was received");
    fuzz::Check(batch.text.size() <= static_cast<size_t>(NV_BATCH_TEXT_MAX),
                "a batch text past its limit");
    if (batch.complete) {
        fuzz::Check(batch.drop > 0, "a whole batch reply that drops nothing");
        fuzz::Check(batch.count == -1 || static_cast<size_t>(batch.count) >= batch.text.size(),
                    "a batch count below its text");
    }

    const Nv_Params_Reply params = Parse_Nv_Params_Reply(p, n);
    fuzz::Check(params.drop <= n, "a parameter reply drops more than was received");
    fuzz::Check(params.found >= 0 && params.found <= 4, "parameter count");
    fuzz::Check(!params.complete || params.found == 4, "complete parameters without four");
    fuzz::Check(!(params.complete && params.short_line), "a reply both whole and short");
    return 0;
}
