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
//   device=USB 1-2      the device text; several (USB 1-1;USB 1-2) download side by side,
//                       each with its own result (result=pass;error, the last one repeating)
//   pass_value=100      the percent of the pass record (state 8)
//   pace_ms=2           real milliseconds between two records
// Every call is appended to NALVIO_WTPTP_LOG: "<function>".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

std::vector<std::string> Split_List(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(';', from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

// Each device walks its download; several devices (device=A;B;...) walk side by side, record by
// record, each with its own result (result=pass;error;..., the last one repeating).
void Run(standin_lib::Instance_Params* params, std::map<std::string, std::string> s) {
    const int pace = standin_lib::Int_Value(s, "pace_ms", 2);
    const std::vector<std::string> devices = Split_List(standin_lib::Value(s, "device", "USB 1-2"));
    const std::vector<std::string> results = Split_List(standin_lib::Value(s, "result", "pass"));
    auto report = [&](size_t k, int state, int value, int sub_kind = 0,
                      const std::string& message = "") {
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
        Put(record.wszDevice, std::size(record.wszDevice), devices[k]);
        params->pfnStatus(params->pUser, 1, &record);
        return true;
    };
    // The records of one device in order; an empty state ends its walk.
    struct Step {
        int state, value, sub_kind;
        std::string message;
    };
    std::vector<std::vector<Step>> walks;
    for (size_t k = 0; k < devices.size(); ++k) {
        const std::string& result = results[std::min(k, results.size() - 1)];
        std::vector<Step> walk = {{1, 0, 0, ""},
                                  {2, 0, 0, ""},
                                  {3, 0, 0, ""},
                                  {4, 0, standin_lib::Int_Value(s, "notice", 2), ""}};
        if (result != "none") {
            for (int v = 0; v <= 100; v += 50) {
                walk.push_back({5, v, 0, ""});
            }
            if (result == "abort") {
                walk.push_back({6, 100, 0, ""});
            } else if (result == "error") {
                walk.push_back({standin_lib::Int_Value(s, "error_state", 9),
                                standin_lib::Int_Value(s, "error_code", 0x3002), 0,
                                standin_lib::Value(s, "message", "Flash write failed")});
            } else {
                walk.push_back({11, 100, 0, ""});
                walk.push_back({8, standin_lib::Int_Value(s, "pass_value", 100), 0, ""});
            }
        }
        walks.push_back(std::move(walk));
    }
    for (size_t i = 0;; ++i) {
        bool any = false;
        for (size_t k = 0; k < walks.size(); ++k) {
            if (i < walks[k].size()) {
                any = true;
                const Step& step = walks[k][i];
                if (!report(k, step.state, step.value, step.sub_kind, step.message)) {
                    return;
                }
            }
        }
        if (!any) {
            return;
        }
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
