// The engine as the exchange targets drive it: a channel engine whose synchronous port is open
// on the in-memory module, an owner window that reads every text it is sent, and a device table
// that lists the engine's port (so port waits end at once).
#pragma once

#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "platform/messages.h"
#include "tests/fuzz/exchange/in_memory_module.h"

namespace fuzz {

// Touches every text that arrives, so that a dangling text shows up under the sanitizer; with
// NALVIO_FUZZ_TRACE set it also prints them.
class Reading_Owner : public plat::Msg_Target {
  public:
    plat::LRESULT Send_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    bool Post_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    size_t bytes_seen = 0;
};

// Once per process: silent message boxes and the device table.
void Init_Exchange_Target();

struct Engine {
    Engine();  // resets the module; the engine's port is COM 7, open, Comm_Type 0
    ~Engine();
    Reading_Owner owner;
    CDL_QCMM qc;
};

// A file in the scratch folder with the given bytes; its path.
std::filesystem::path Scratch_File(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace fuzz

// The libFuzzer start-up hook of an exchange target, written once at file scope.
#define FUZZ_INIT_EXCHANGE_TARGET()                      \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { \
        fuzz::Init_Exchange_Target();                    \
        return 0;                                        \
    }
