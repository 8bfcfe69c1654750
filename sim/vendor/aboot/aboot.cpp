// Stand-in for the aboot engine library. It answers the texts it is driven with by event texts
// written as the engine writes them ("key" : value, one field a line), called back from its own
// thread. Scripted by the file NALVIO_ABOOT_SCENARIO (key=value lines, read on every call):
//   device=COM12       the port text of the module's ONLINE status (none when empty)
//   offline=1          an OFFLINE status instead of the ONLINE one
//   result=SUCCEEDED   the end of a download: SUCCEEDED, FAILED or none (no end)
//   decoy=1            the end carries the other outcome's word in its message
//   late_ms=N          N ms after a stop, one more FAILED status (a callback after the stop)
//   pace_ms=5          real milliseconds between two events
// Every call is appended to the file NALVIO_ABOOT_LOG: "<function> <text>" (the text with its
// line ends as \r and \n).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/vendor/standin_script.h"

namespace {

using Callback = void (*)(const char*, void*);
constexpr const char* kScenario = "NALVIO_ABOOT_SCENARIO";
constexpr const char* kLog = "NALVIO_ABOOT_LOG";

struct Item {
    std::chrono::steady_clock::time_point due;
    std::string text;
};

class Engine {
  public:
    ~Engine() { Stop(); }

    void Start() {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Thread.joinable()) {
            return;
        }
        m_Stop = false;
        m_Thread = std::thread(&Engine::Run, this);
    }
    void Register(Callback cb, void* context) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Cb = cb;
        m_Context = context;
    }
    // Events are delivered in the order posted, each delay_ms after the one before it.
    void Post(int delay_ms, const std::string& text) {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto base = m_Queue.empty() ? std::chrono::steady_clock::now() : m_Queue.back().due;
        m_Queue.push_back({base + std::chrono::milliseconds(delay_ms), text});
        m_Wake.notify_all();
    }
    // Delivers what is still queued, then ends the thread.
    void Stop() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Stop = true;
            m_Wake.notify_all();
            thread = std::move(m_Thread);
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            if (m_Queue.empty()) {
                if (m_Stop) {
                    return;
                }
                m_Wake.wait(lock);
                continue;
            }
            const auto due = m_Queue.front().due;
            if (std::chrono::steady_clock::now() < due) {
                m_Wake.wait_until(lock, due);
                continue;
            }
            const std::string text = m_Queue.front().text;
            m_Queue.pop_front();
            Callback cb = m_Cb;
            void* context = m_Context;
            lock.unlock();
            if (cb != nullptr) {
                cb(text.c_str(), context);
            }
            lock.lock();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Item> m_Queue;
    std::thread m_Thread;
    bool m_Stop = false;
    Callback m_Cb = nullptr;
    void* m_Context = nullptr;
};

Engine& The_Engine() {
    static Engine engine;
    return engine;
}

std::string Shown(const char* text) {
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\r') {
            out += "\\r";
        } else if (*p == '\n') {
            out += "\\n";
        } else {
            out += *p;
        }
    }
    return out;
}

void Log(const char* function, const char* text = nullptr) {
    std::string line = function;
    if (text != nullptr) {
        line += " " + Shown(text);
    }
    standin_lib::Log_Line(kLog, line);
}

// The JSON text of one event, one field a line, "key" : value.
std::string Event_Text(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string text = "{\r\n";
    for (size_t i = 0; i < fields.size(); ++i) {
        text += "\"" + fields[i].first + "\" : " + fields[i].second;
        text += i + 1 < fields.size() ? ",\r\n" : "\r\n";
    }
    return text + "}";
}

std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The string value of "path" in a JSON text the program sent.
std::string Path_Of(const char* text) {
    const std::string s = text == nullptr ? "" : text;
    size_t at = s.find("\"path\"");
    if (at == std::string::npos) {
        return {};
    }
    at = s.find('"', s.find(':', at) + 1);
    std::string value;
    for (size_t i = at + 1; at != std::string::npos && i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
        }
        value += s[i];
    }
    return value;
}

std::string g_Device;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void aboot_engine_init() {
    Log("aboot_engine_init");
    The_Engine().Start();
}

__attribute__((visibility("default"))) void aboot_engine_register_cb(Callback cb, void* context) {
    Log("aboot_engine_register_cb");
    The_Engine().Register(cb, context);
}

__attribute__((visibility("default"))) void aboot_download_init(const char* text) {
    Log("aboot_download_init", text);
    const auto s = standin_lib::Read_Scenario(kScenario);
    const int pace = standin_lib::Int_Value(s, "pace_ms", 5);
    const std::string path = Path_Of(text);
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        The_Engine().Post(
            pace, Event_Text({{"event", "0"}, {"message", Quoted("package not found: " + path)}}));
        return;
    }
    The_Engine().Post(pace, Event_Text({{"event", "1"}, {"message", Quoted("download init")}}));
}

__attribute__((visibility("default"))) void aboot_download_start(const char* text) {
    Log("aboot_download_start", text);
    const auto s = standin_lib::Read_Scenario(kScenario);
    const int pace = standin_lib::Int_Value(s, "pace_ms", 5);
    The_Engine().Post(pace, Event_Text({{"event", "2"}}));
    g_Device = standin_lib::Value(s, "device", "COM12");
    if (standin_lib::Int_Value(s, "offline", 0) == 1) {
        The_Engine().Post(pace, Event_Text({{"status", "\"OFFLINE\""}, {"path", Quoted("")}}));
    } else if (!g_Device.empty()) {
        The_Engine().Post(pace, Event_Text({{"status", "\"ONLINE\""},
                                            {"path", Quoted("USB\\1-2\\" + g_Device)},
                                            {"event", "5"}}));
    }
}

__attribute__((visibility("default"))) void aboot_download_enable_device(const char* text) {
    Log("aboot_download_enable_device", text);
    const auto s = standin_lib::Read_Scenario(kScenario);
    const int pace = standin_lib::Int_Value(s, "pace_ms", 5);
    const std::string device = Path_Of(text);
    const bool decoy = standin_lib::Int_Value(s, "decoy", 0) == 1;
    std::string result = standin_lib::Value(s, "result", "SUCCEEDED");
    if (device.empty() || device != g_Device) {
        result = "FAILED";  // no such device
    }
    for (int v = 20; v <= 100; v += 40) {
        The_Engine().Post(pace, Event_Text({{"progress", std::to_string(v)},
                                            {"status", "\"RUNNING\""},
                                            {"path", Quoted(device)}}));
    }
    // The engine reports that all is finished, then the outcome: the outcome is its last word.
    if (result != "none") {
        The_Engine().Post(pace, Event_Text({{"event", "0"}, {"message", Quoted("all finished")}}));
    }
    if (result == "SUCCEEDED") {
        The_Engine().Post(pace, Event_Text({{"status", "\"SUCCEEDED\""},
                                            {"message", Quoted(decoy ? "retry after failed erase"
                                                                     : "image written")}}));
    } else if (result == "FAILED") {
        The_Engine().Post(
            pace, Event_Text({{"status", "\"FAILED\""},
                              {"message",
                               Quoted(decoy ? "erase SUCCEEDED, write broke" : "write broke")}}));
    }
}

__attribute__((visibility("default"))) void aboot_download_stop() {
    Log("aboot_download_stop");
    const auto s = standin_lib::Read_Scenario(kScenario);
    const int pace = standin_lib::Int_Value(s, "pace_ms", 5);
    The_Engine().Post(pace, Event_Text({{"event", "3"}}));
    const int late = standin_lib::Int_Value(s, "late_ms", 0);
    if (late > 0) {
        The_Engine().Post(
            late, Event_Text({{"status", "\"FAILED\""}, {"message", Quoted("late report")}}));
    }
}

__attribute__((visibility("default"))) void aboot_engine_deinit() {
    Log("aboot_engine_deinit");
}

__attribute__((visibility("default"))) void aboot_engine_release() {
    Log("aboot_engine_release");
    The_Engine().Stop();
}

}  // extern "C"
