// Stand-in for the BLF download library. InitializeBL starts a thread that walks the states of a
// download and reports each one with a status record through the callback of the instance record;
// TerminateBL ends it. The BLF file must have been read into the record first. Scripted by
// NALVIO_WTPTP_SCENARIO (key=value lines):
//   init_result=1       0: InitializeBL refuses
//   terminate_result=1  what TerminateBL returns
//   result=pass         pass (state 8), error (error_state with error_code and message), abort
//                       (state 6 and nothing more), none (stops after the connection)
//   error_state=9  error_code=0x3002  message=Flash write failed
//   notice=2            the iSub_Kind of the connection record (2 shows the device)
//   device=USB 1-2      the device text
//   pace_ms=2           real milliseconds between two records
// Every call is appended to NALVIO_WTPTP_LOG: "<function>".
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sim/vendor/asr_instance.h"
#include "sim/vendor/standin_script.h"

namespace {

constexpr const char* kScenario = "NALVIO_WTPTP_SCENARIO";
constexpr const char* kLog = "NALVIO_WTPTP_LOG";

std::mutex g_Lock;
std::thread g_Thread;
std::atomic<bool> g_Stop{false};

void Put(char16_t* target, size_t room, const std::string& text) {
    size_t n = 0;
    for (; n < text.size() && n + 1 < room; ++n) {
        target[n] = static_cast<unsigned char>(text[n]);
    }
    target[n] = 0;
}

void Run(standin_lib::Instance_Params* params, std::map<std::string, std::string> s) {
    const int pace = standin_lib::Int_Value(s, "pace_ms", 2);
    const std::string result = standin_lib::Value(s, "result", "pass");
    auto report = [&](int state, int value, int sub_kind = 0, const std::string& message = "") {
        if (g_Stop) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pace));
        standin_lib::Status_Record record;
        std::memset(&record, 0, sizeof(record));
        record.iState = state;
        record.iValue = value;
        record.iSub_Kind = sub_kind;
        Put(record.wszMessage, std::size(record.wszMessage), message);
        Put(record.wszDevice, std::size(record.wszDevice),
            standin_lib::Value(s, "device", "USB 1-2"));
        params->pfnStatus(params->pUser, 1, &record);
        return true;
    };
    if (!report(1, 0) || !report(2, 0) || !report(3, 0) ||
        !report(4, 0, standin_lib::Int_Value(s, "notice", 2))) {
        return;
    }
    if (result == "none") {
        return;
    }
    for (int v = 0; v <= 100; v += 50) {
        if (!report(5, v)) {
            return;
        }
    }
    if (result == "abort") {
        report(6, 100);
        return;
    }
    if (result == "error") {
        report(standin_lib::Int_Value(s, "error_state", 9),
               standin_lib::Int_Value(s, "error_code", 0x3002), 0,
               standin_lib::Value(s, "message", "Flash write failed"));
        return;
    }
    if (report(11, 100)) {
        report(8, 100);
    }
}

void Join() {
    g_Stop = true;
    if (g_Thread.joinable()) {
        g_Thread.join();
    }
}

struct At_Unload {
    ~At_Unload() {
        std::lock_guard<std::mutex> guard(g_Lock);
        Join();
    }
} g_At_Unload;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int InitializeBL(standin_lib::Instance_Params* params) {
    standin_lib::Log_Line(kLog, "InitializeBL");
    const auto s = standin_lib::Read_Scenario(kScenario);
    if (params == nullptr || params->pfnStatus == nullptr || params->blf_read == 0 ||
        standin_lib::Int_Value(s, "init_result", 1) == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    Join();
    g_Stop = false;
    g_Thread = std::thread(Run, params, s);
    return 1;
}

__attribute__((visibility("default"))) int TerminateBL() {
    standin_lib::Log_Line(kLog, "TerminateBL");
    {
        std::lock_guard<std::mutex> guard(g_Lock);
        Join();
    }
    return standin_lib::Int_Value(standin_lib::Read_Scenario(kScenario), "terminate_result", 1);
}

}  // extern "C"
