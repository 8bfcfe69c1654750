// DownloadTool's output in pieces of any size: the weighted progress and the verdict.
#include <cmath>
#include <string>
#include <vector>

#include "engines/intel/intel_output.h"
#include "platform/text.h"
#include "tests/fuzz/support/fuzz_support.h"

// Feeds the reader the input in short pieces until it gives a verdict or the input ends. Beside it
// the target keeps all the text so far, to confirm that a verdict rests on words that really came,
// and the last base, to confirm that progress never falls.
FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    Intel_Output_Reader reader(
        {"/f/psi.fls", "/f/slb.fls", "/f/a_fw.fls", "/f/mod_x.fls", "/f/x_msy.fls"});
    std::string seen;
    std::vector<double> progress;
    double base = reader.Base();
    while (!input.Empty()) {
        const std::string chunk = input.Short_Text(96);
        // Lower-cased and joined across pieces, so a phrase matches in any case and even when cut
        // between two pieces.
        seen += plat::To_Lower(chunk);
        progress.clear();
        bool booted = false;
        const Intel_Output_Reader::Verdict verdict = reader.Take(chunk, &progress, &booted);
        fuzz::Check(reader.Base() >= base, "the base went back");
        base = reader.Base();
        if (booted) {
            fuzz::Check(reader.Booted(), "booted without the state");
        }
        if (verdict == Intel_Output_Reader::Verdict::Pass) {
            // The base is a double, so the small margin allows for rounding.
            fuzz::Check(reader.Base() >= Intel_Output_Reader::kAll_Done - 1e-9,
                        "a pass before every image");
            fuzz::Check(seen.find("success!") != std::string::npos &&
                            seen.find("verify ok") != std::string::npos,
                        "a pass without its phrases");
            return 0;
        }
        if (verdict == Intel_Output_Reader::Verdict::Error) {
            fuzz::Check(seen.find("erro") != std::string::npos, "an error without its word");
            return 0;
        }
    }
    return 0;
}
