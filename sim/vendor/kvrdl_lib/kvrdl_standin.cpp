// Stand-in for the NB-IoT download library. Each object (one per channel) keeps what it was
// given; a download needs the callbacks, the agent and the configuration of the same object,
// checks that both files exist, reports texts and progress and succeeds. The scenario file
// named by NALVIO_KVRDL_SCENARIO (read afresh at every call) scripts it; one directive a line:
//
//   log <path>               append one line per call ("KVR_DL_LOAD_COM_CONFIG 1 5 115200")
//   fail <code> <text>       the download fails with that code and text
//   fail_object <n> <code> <text>  the download of object n fails with that code and text
//   step_ms <ms>             real milliseconds between progress reports (default 0)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "engines/kvr/kvr_api.h"

using namespace kvr;

namespace {

// What one reading of the scenario file scripts. Each exported call reads its own copy and passes
// it on, so this needs no lock.
struct Scenario {
    std::string log;
    bool fail = false;
    int fail_code = 0;
    std::string fail_text;
    std::map<int, std::pair<int, std::string>> fail_object;
    int step_ms = 0;
};

// Unset variable, unreadable file and empty file all give the defaults: no log, no failure, no
// delay. Lines whose first word isn't a known directive are passed over.
Scenario Read_Scenario() {
    Scenario s;
    const char* path = std::getenv("NALVIO_KVRDL_SCENARIO");
    if (path == nullptr) {
        return s;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "log") {
            // Reads up to the next blank, so the log path can't contain spaces.
            words >> s.log;
        } else if (word == "fail") {
            s.fail = true;
            words >> s.fail_code;
            std::getline(words, s.fail_text);
            // After the code is read the rest still starts with its separating blank: "fail 4010
            // Sync timeout" leaves " Sync timeout", which becomes "Sync timeout". With no text
            // after the code, find_first_not_of gives npos and erase leaves an empty string.
            s.fail_text.erase(0, s.fail_text.find_first_not_of(' '));
        } else if (word == "fail_object") {
            int object = 0;
            int code = 0;
            std::string text;
            words >> object >> code;
            std::getline(words, text);
            text.erase(0, text.find_first_not_of(' '));
            // Keyed by object number, so several channels can each have a failure of their own; a
            // second line for the same object replaces the first.
            s.fail_object[object] = {code, text};
        } else if (word == "step_ms") {
            words >> s.step_ms;
        }
    }
    return s;
}

void Log(const Scenario& s, const std::string& text) {
    if (!s.log.empty()) {
        std::ofstream(s.log, std::ios::app) << text << "\n";
    }
}

// What the load calls have gathered for one channel, plus the error of a failed download for
// KVR_DL_GET_ERROR_ALL to fetch. has_arg records that the callbacks were handed over, which can't
// be told from arg, as its callbacks may be null.
struct Object {
    Prog_Arg arg;
    bool has_arg = false;
    Progress_Target progress;
    std::string da;
    std::string cfg;
    int port = 0;
    int baud = 0;
    int error_code = 0;
    std::string error_text;
};

std::mutex g_Lock;
// Objects come into being on first use through operator[], so the load calls may come in any order
// and need no separate create call.
std::map<int, Object> g_Objects;

}  // namespace

extern "C" {

// Forgets the setup and errors of all channels at once, so it belongs before the first load call
// and not between the downloads of single channels.
void KVR_DL_INIT_FIRST() {
    Log(Read_Scenario(), "KVR_DL_INIT_FIRST");
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects.clear();
}

// The struct is copied, so the caller's own may go away after the call, but whatever its user
// value refers to must last until the download is over. arg must not be null.
void KVR_DL_LOAD_ARG_QTI(int object, const Prog_Arg* arg) {
    Log(Read_Scenario(), "KVR_DL_LOAD_ARG_QTI " + std::to_string(object));
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects[object].arg = *arg;
    g_Objects[object].has_arg = true;
}

void KVR_DL_LOAD_CTR_PROGRESS(int object, const Progress_Target* target) {
    Log(Read_Scenario(), "KVR_DL_LOAD_CTR_PROGRESS " + std::to_string(object));
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects[object].progress = *target;
}

// Keeps its own copy of the path. Whether the file exists is checked only when the download
// starts.
void KVR_DL_LOAD_DA_FILE_PATH(int object, const char* path) {
    Log(Read_Scenario(), "KVR_DL_LOAD_DA_FILE_PATH " + std::to_string(object) + " " + path);
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects[object].da = path;
}

void KVR_DL_LOAD_CFG_FILE_PATH(int object, const char* path) {
    Log(Read_Scenario(), "KVR_DL_LOAD_CFG_FILE_PATH " + std::to_string(object) + " " + path);
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects[object].cfg = path;
}

void KVR_DL_LOAD_COM_CONFIG(int object, int com_port, int baud_rate) {
    Log(Read_Scenario(), "KVR_DL_LOAD_COM_CONFIG " + std::to_string(object) + " " +
                             std::to_string(com_port) + " " + std::to_string(baud_rate));
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Objects[object].port = com_port;
    g_Objects[object].baud = baud_rate;
}

// Runs the whole download in the calling thread and returns when it is over. The option and the
// three flags go into the log and have no effect on the outcome.
bool KVR_DL_DO_KVR_FW_DOWNLOAD(int object, int option, bool reset_after_dl, bool second,
                               bool clear_user_data) {
    const Scenario s = Read_Scenario();
    Log(s, "KVR_DL_DO_KVR_FW_DOWNLOAD " + std::to_string(object) + " " + std::to_string(option) +
               " " + std::to_string(reset_after_dl) + " " + std::to_string(second) + " " +
               std::to_string(clear_user_data));
    Object o;
    {
        std::lock_guard<std::mutex> guard(g_Lock);
        // Takes a snapshot, so the lock isn't held during callbacks and sleeps: channels can
        // download at the same time, and a callback may call this library. Load calls made during
        // the download take effect with the next one.
        o = g_Objects[object];
    }
    // Stores the error in the shared map, not in the snapshot, because KVR_DL_GET_ERROR_ALL reads
    // it from there. Returning false lets each failure be a single return statement.
    auto fail = [object](int code, const std::string& text) {
        std::lock_guard<std::mutex> guard(g_Lock);
        g_Objects[object].error_code = code;
        g_Objects[object].error_text = text;
        return false;
    };
    if (!o.has_arg || o.da.empty() || o.cfg.empty()) {
        return fail(3001, "ERROR: object " + std::to_string(object) + " is not set up");
    }
    // The overload with an error code makes is_regular_file return false on a file system error
    // instead of throwing out of an extern "C" function.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(o.da, ec)) {
        return fail(3002, "ERROR: DA file not found: " + o.da);
    }
    if (!std::filesystem::is_regular_file(o.cfg, ec)) {
        return fail(3003, "ERROR: config file not found: " + o.cfg);
    }
    auto log_text = [&o](const std::string& text) {
        if (o.arg.on_log != nullptr) {
            o.arg.on_log(text.c_str(), o.arg.user);
        }
    };
    auto status_text = [&o](const std::string& text) {
        if (o.arg.on_status != nullptr) {
            o.arg.on_status(text.c_str(), o.arg.user);
        }
    };
    log_text("Connecting to COM" + std::to_string(o.port) + "...");
    status_text("baud " + std::to_string(o.baud));
    // Reports 0, 20, 40, 60, 80 and 100, with a sleep after each, so step_ms 50 makes a download
    // last about 300 ms.
    for (int p = 0; p <= 100; p += 20) {
        if (o.progress.set_pos != nullptr) {
            o.progress.set_pos(p, o.progress.context);
        }
        if (s.step_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s.step_ms));
        }
    }
    // Scripted failures come after the progress loop, so a failing download has already reported
    // 100. The plain fail applies to every object and is tested before fail_object.
    if (s.fail) {
        log_text("Download failed");
        return fail(s.fail_code, s.fail_text);
    }
    if (auto it = s.fail_object.find(object); it != s.fail_object.end()) {
        log_text("Download failed");
        return fail(it->second.first, it->second.second);
    }
    log_text("Download complete");
    return true;
}

// An object that never failed gives code 0 and an empty text. kind is only logged. Both pointers
// must be valid, as they are written without a check.
void KVR_DL_GET_ERROR_ALL(int object, int kind, int* error_code, char* error_text,
                          int error_text_size) {
    Log(Read_Scenario(),
        "KVR_DL_GET_ERROR_ALL " + std::to_string(object) + " " + std::to_string(kind));
    std::lock_guard<std::mutex> guard(g_Lock);
    const Object& o = g_Objects[object];
    *error_code = o.error_code;
    // Cuts the text to fit and terminates it: with a size of 8, "Sync timeout" arrives as "Sync
    // ti". Going through "%s" keeps a percent sign in a scripted text from being taken as a
    // format.
    std::snprintf(error_text, error_text_size, "%s", o.error_text.c_str());
}
}
