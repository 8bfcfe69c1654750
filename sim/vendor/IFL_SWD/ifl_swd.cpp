// Stand-in for the BLF helper library: it keeps the instance record, takes the erase choice and
// reads the BLF file into the record. Scripted by NALVIO_WTPTP_SCENARIO (key=value lines):
//   erase_result=1     what SetEraseFlashStatus returns
//   readblf_result=1   what ReadBLF returns for a file that exists (a missing one gives 0)
// Every call is appended to NALVIO_WTPTP_LOG: "<function> <argument>". The records alive are
// counted, so that tests can see a window give back what it took.
#include <atomic>
#include <cstring>
#include <string>

#include "sim/vendor/asr_instance.h"
#include "sim/vendor/standin_script.h"

namespace {

constexpr const char* kScenario = "NALVIO_WTPTP_SCENARIO";
constexpr const char* kLog = "NALVIO_WTPTP_LOG";
std::atomic<int> g_Live{0};

std::string To_Utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const char16_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) standin_lib::Instance_Params* MallocInstanceParams() {
    standin_lib::Log_Line(kLog, "MallocInstanceParams");
    auto* params = new standin_lib::Instance_Params;
    std::memset(params, 0, sizeof(*params));
    params->erase_option = -1;
    ++g_Live;
    return params;
}

__attribute__((visibility("default"))) void FreeInstanceParams(
    standin_lib::Instance_Params* params) {
    standin_lib::Log_Line(kLog, "FreeInstanceParams");
    if (params != nullptr) {
        --g_Live;
    }
    delete params;
}

__attribute__((visibility("default"))) bool SetEraseFlashStatus(
    standin_lib::Instance_Params* params, int option) {
    standin_lib::Log_Line(kLog, "SetEraseFlashStatus " + std::to_string(option));
    if (params == nullptr) {
        return false;
    }
    params->erase_option = option;
    return standin_lib::Int_Value(standin_lib::Read_Scenario(kScenario), "erase_result", 1) != 0;
}

__attribute__((visibility("default"))) int ReadBLF(standin_lib::Instance_Params* params,
                                                   const char16_t* path) {
    const std::string file = To_Utf8(path);
    standin_lib::Log_Line(kLog, "ReadBLF " + file);
    if (params == nullptr || access(file.c_str(), R_OK) != 0) {
        return 0;
    }
    if (standin_lib::Int_Value(standin_lib::Read_Scenario(kScenario), "readblf_result", 1) == 0) {
        return 0;
    }
    size_t n = 0;
    for (; path[n] != 0 && n + 1 < std::size(params->blf_path); ++n) {
        params->blf_path[n] = path[n];
    }
    params->blf_path[n] = 0;
    params->blf_read = 1;
    return 1;
}

__attribute__((visibility("default"))) int IFL_SWD_Standin_Live_Records() {
    return g_Live.load();
}

}  // extern "C"
