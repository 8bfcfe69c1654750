// The flasher's output in pieces of any size, as the FlashToolCLI steps read it: the verdict
// phrases across the pieces, the "[Error Info]" lines, the burn's percent lines.
#include <string>
#include <vector>

#include "engines/eflash/eflash_output.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    EFlash_Output_Reader reader("Burn Failed", "Burn OK");
    std::string seen;
    std::vector<std::string> lines;
    while (!input.Empty()) {
        const std::string chunk = input.Short_Text(64);
        seen += chunk;
        const EFlash_Output_Reader::Verdict verdict = reader.Take(chunk, &lines);
        for (const std::string& line : lines) {
            fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a line end in a line");
            (void)EFlash_Percent_Of(line, "bl.bin");
        }
        if (verdict == EFlash_Output_Reader::Verdict::Passed) {
            fuzz::Check(seen.find("Burn OK") != std::string::npos, "a pass without its phrase");
            return 0;
        }
        if (verdict == EFlash_Output_Reader::Verdict::Failed) {
            fuzz::Check(seen.find("Burn Failed") != std::string::npos,
                        "a failure without its phrase");
            return 0;
        }
        if (verdict == EFlash_Output_Reader::Verdict::Error_Info) {
            const std::string& detail = reader.Error_Detail();
            fuzz::Check(!detail.empty(), "an empty error detail");
            fuzz::Check(detail.find_first_of("[]") == std::string::npos, "a bracket in the detail");
            fuzz::Check(seen.find("[Error Info]") != std::string::npos,
                        "an error without its label");
            return 0;
        }
        // No verdict yet: no phrase may be in what came so far.
        fuzz::Check(seen.find("Burn OK") == std::string::npos, "a pass phrase not seen");
    }
    (void)reader.Finish(&lines);
    return 0;
}
