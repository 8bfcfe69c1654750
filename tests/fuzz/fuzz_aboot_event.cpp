// An event text of the aboot engine, as its callback hands it over, read field by field.
#include <string>
#include <string_view>

#include "engines/asr/aboot_texts.h"
#include "tests/fuzz/support/fuzz_support.h"

// Takes the whole input as one event text, parses it once and checks that the fields agree with
// each other and with the text. Optional fields are checked only when the parser set them.
FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Aboot_Event event = Parse_Aboot_Event(text);
    if (event.status) {
        for (char c : *event.status) {
            fuzz::Check(!(c >= 'a' && c <= 'z'), "a status value that is not upper-cased");
        }
    }
    if (event.path) {
        // Finds the first COM, so a path such as COM3 passes, xCOM3 fails, and one with no COM at
        // all passes.
        const size_t com = event.path->find("COM");
        fuzz::Check(com == 0 || com == std::string::npos, "a path text that starts before COM");
    }
    fuzz::Check(event.has_event || event.event == 0, "an event number without the key");
    fuzz::Check(text.find("progress") != std::string_view::npos || !event.progress,
                "a progress without its key");
    return 0;
}
