// What the tool steps read out of a tool's output: the percentage lines and the accumulated text
// with its carried tail, over any chunks. Input: chunks separated by 0xFF, each preceded by one
// byte whose low bit chooses appending (1) or putting in place (0).
#include <cmath>
#include <string>

#include "engines/qualcomm/qc_tool_output.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kPhrases[] = {"error:", "all finished successfully",
                                    "percent files transferred 100.00", "fail", "ok"};

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Fh_Output_Text text;
    while (!in.Empty()) {
        const bool append = (in.Byte() & 1) != 0;
        const std::string chunk = in.Until(0xFF);
        for (const Fh_Percent_Line& line : Fh_Percent_Lines(chunk)) {
            fuzz::Check(std::isfinite(line.percent), "a percentage that is no number");
            fuzz::Check(line.shown.find_first_of("{}\r\n") == std::string::npos,
                        "a shown percentage line with braces or breaks");
            fuzz::Check(chunk.find("{percent files transferred") != std::string::npos,
                        "a percentage without its phrase");
        }
        fuzz::Check(std::isfinite(Fh_Leading_Number(chunk)), "a leading number that is no number");
        const std::string blank = Fh_Blank_Breaks(chunk);
        fuzz::Check(
            blank.size() == chunk.size() && blank.find_first_of("\r\n") == std::string::npos,
            "line breaks left or the text changed its length");
        if (append) {
            text.Append(chunk);
        } else {
            text.Put_In_Place(chunk);
        }
        for (const char* phrase : kPhrases) {
            if (text.Has_New(phrase)) {
                fuzz::Check(text.Has(phrase), "a new phrase that the text does not hold");
            }
        }
        // Whatever the chunk holds itself is always new.
        std::string lower;
        for (char c : chunk) {
            lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        for (const char* phrase : kPhrases) {
            if (lower.find(phrase) != std::string::npos) {
                fuzz::Check(text.Has_New(phrase), "a phrase of the new chunk not found");
            }
        }
    }
    return 0;
}
