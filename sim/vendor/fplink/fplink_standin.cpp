// Stand-in for the vendor flashing library. What it does is read from a scenario file named by
// NALVIO_FPLINK_SCENARIO (read afresh at every CreateTargetConnection and LodData load), one
// key=value a line:
//   fail=<function>          that function fails (CreateTargetConnection gives no connection,
//                            LodData_load false, an int function 1); the key may repeat
//   result=<function>:<n>    that int function returns n
//   probe_failures=<n>       the first n probeDevice calls of each chip fail
//   progress=<p>,<p>,...     the percentages program reports through its callback
// Function names are those after "FPLINK_" (CreateTargetConnection, ChipInfo_probeDevice, ...).
// Every call is appended as one line to the file named by NALVIO_FPLINK_LOG, e.g.
// "CreateTargetConnection COM5", "FlashProgram_program /x/fw.lod", "FlashProgram_erase 0x1 0x2".
// A LodData load succeeds for a readable file that holds an "@" line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engines/rda/fplink_api.h"

namespace {

// One script as read from the scenario file. A default-built one scripts nothing: no function
// fails, every int result is 0, no probe fails and program reports no percentages.
struct Scenario {
    std::set<std::string> fail;
    std::map<std::string, int> result;
    int probe_failures = 0;
    std::vector<int> progress;
};

// Guards g_Scenario, which the connection and LodData calls replace whole while other threads may
// be reading it. It isn't recursive, so no function here may call another that locks while it
// holds the guard.
std::mutex g_Lock;
Scenario g_Scenario;

// Builds the new scenario in a local and swaps it in under the lock at the end, so file reading
// never holds up other calls and no reader sees a half-filled one. With the variable unset or
// empty, or the file unreadable, the defaults are swapped in, which also drops whatever an earlier
// file scripted.
void Read_Scenario() {
    Scenario s;
    const char* file = std::getenv("NALVIO_FPLINK_SCENARIO");
    if (file != nullptr && *file != '\0') {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            // Strips the CR of a file with Windows line ends; otherwise "fail=RamRun_run\r" would
            // store a name that no lookup matches.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (key == "fail") {
                s.fail.insert(value);
            } else if (key == "result") {
                // Splits at the first colon: "FlashProgram_verify:7" stores 7 under
                // "FlashProgram_verify". A value without a colon is skipped, and a later line for
                // the same function replaces the earlier one.
                const size_t colon = value.find(':');
                if (colon != std::string::npos) {
                    s.result[value.substr(0, colon)] = std::atoi(value.c_str() + colon + 1);
                }
            } else if (key == "probe_failures") {
                s.probe_failures = std::atoi(value.c_str());
            } else if (key == "progress") {
                std::stringstream list(value);
                std::string item;
                // "progress=10,50,100" gives three steps. A second progress line adds to the list
                // instead of replacing it, and an item that isn't a number becomes 0.
                while (std::getline(list, item, ',')) {
                    s.progress.push_back(std::atoi(item.c_str()));
                }
            }
        }
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Scenario = s;
}

void Log(const std::string& line) {
    const char* file = std::getenv("NALVIO_FPLINK_LOG");
    if (file == nullptr || *file == '\0') {
        return;
    }
    // Opened and closed for each line, so the log can be moved or renamed between calls. O_APPEND
    // puts each write at the current end of the file, even when several processes log to it.
    // Without a usable file the call goes unlogged but otherwise works as usual.
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

// For the functions that don't return an int and so can't go through Int_Result.
bool Fails(const char* function) {
    std::lock_guard<std::mutex> guard(g_Lock);
    return g_Scenario.fail.count(function) != 0;
}

// A fail line wins over a result line for the same function, and a function with neither returns
// 0, the value for success.
int Int_Result(const char* function) {
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_Scenario.fail.count(function) != 0) {
        return 1;
    }
    auto it = g_Scenario.result.find(function);
    return it == g_Scenario.result.end() ? 0 : it->second;
}

struct Connection {
    std::string port;
};
// Counts its own probes, so a newly made chip goes through the scripted probe failures again from
// the start.
struct Chip {
    int probes = 0;
};
struct Lod {
    std::string path;
    bool loaded = false;
};
// Empty, for handles that need no state: each new still gives a distinct, non-null pointer to hand
// out and delete.
struct Object {};

// Lets the log calls accept a null handle, which appears as "(none)".
std::string Path_Of(FPLINK_HANDLE lod) {
    return lod == nullptr ? std::string("(none)") : static_cast<Lod*>(lod)->path;
}

}  // namespace

extern "C" {

// The scenario is read before the failure check, so an edit made just before connecting already
// decides this call. The caller owns the returned handle and gives it back to
// FPLINK_DeleteTargetConnection, which casts it to the same type.
FPLINK_HANDLE FPLINK_CreateTargetConnection(const char* port_name) {
    Read_Scenario();
    Log(std::string("CreateTargetConnection ") + (port_name != nullptr ? port_name : ""));
    if (Fails("CreateTargetConnection")) {
        return nullptr;
    }
    return new Connection{port_name != nullptr ? port_name : ""};
}

void FPLINK_DeleteTargetConnection(FPLINK_HANDLE connection) {
    Log("DeleteTargetConnection");
    delete static_cast<Connection*>(connection);
}

FPLINK_HANDLE FPLINK_ChipInfo_New(FPLINK_HANDLE) {
    return new Chip;
}

void FPLINK_ChipInfo_Delete(FPLINK_HANDLE chip) {
    delete static_cast<Chip*>(chip);
}

int FPLINK_ChipInfo_probeDevice(FPLINK_HANDLE chip) {
    Log("ChipInfo_probeDevice");
    Chip* c = static_cast<Chip*>(chip);
    int failures = 0;
    {
        // Copies the number out in its own scope, since Int_Result below takes the same lock.
        std::lock_guard<std::mutex> guard(g_Lock);
        failures = g_Scenario.probe_failures;
    }
    // With probe_failures=2 the counter is 0 and 1 on the first two calls, which return 1; the
    // third finds 2 < 2 false and gets the scripted result.
    if (c->probes++ < failures) {
        return 1;
    }
    return Int_Result("ChipInfo_probeDevice");
}

int FPLINK_ChipInfo_hostPrepareRamRun(FPLINK_HANDLE, bool first, bool second) {
    Log(std::string("ChipInfo_hostPrepareRamRun ") + (first ? "1" : "0") + " " +
        (second ? "1" : "0"));
    return Int_Result("ChipInfo_hostPrepareRamRun");
}

FPLINK_HANDLE FPLINK_FlashProgram_New(FPLINK_HANDLE, FPLINK_HANDLE) {
    return new Object;
}

void FPLINK_FlashProgram_Delete(FPLINK_HANDLE program) {
    delete static_cast<Object*>(program);
}

void FPLINK_FlashProgram_setWaitEventTimeout(FPLINK_HANDLE, unsigned ms) {
    Log("FlashProgram_setWaitEventTimeout " + std::to_string(ms));
}

int FPLINK_FlashProgram_checkStart(FPLINK_HANDLE) {
    Log("FlashProgram_checkStart");
    return Int_Result("FlashProgram_checkStart");
}

int FPLINK_FlashProgram_program(FPLINK_HANDLE, FPLINK_HANDLE lod, FPLINK_Progress_Fn* progress,
                                void* user) {
    Log("FlashProgram_program " + Path_Of(lod));
    std::vector<int> steps;
    {
        // Works on a copy so that the callback runs without the lock; a callback that calls back
        // into this library would otherwise deadlock.
        std::lock_guard<std::mutex> guard(g_Lock);
        steps = g_Scenario.progress;
    }
    for (int percent : steps) {
        if (progress != nullptr) {
            progress(percent, user);
        }
    }
    // The result is looked up after the percentages are reported, so a scripted failure still
    // shows its progress first. To stop at 40 percent, script progress=20,40 together with
    // fail=FlashProgram_program.
    return Int_Result("FlashProgram_program");
}

int FPLINK_FlashProgram_verify(FPLINK_HANDLE, FPLINK_HANDLE lod, bool first, bool second) {
    Log("FlashProgram_verify " + Path_Of(lod) + (first ? " 1" : " 0") + (second ? " 1" : " 0"));
    return Int_Result("FlashProgram_verify");
}

int FPLINK_FlashProgram_erase(FPLINK_HANDLE, unsigned base, unsigned size) {
    // The longest line is 40 characters, two eight-digit hex numbers included, so it fits with its
    // terminator.
    char text[64];
    std::snprintf(text, sizeof text, "FlashProgram_erase 0x%X 0x%X", base, size);
    Log(text);
    return Int_Result("FlashProgram_erase");
}

FPLINK_HANDLE FPLINK_LodData_New() {
    return new Lod;
}

void FPLINK_LodData_Delete(FPLINK_HANDLE lod) {
    delete static_cast<Lod*>(lod);
}

bool FPLINK_LodData_load(FPLINK_HANDLE lod, const char* path) {
    Read_Scenario();
    Lod* l = static_cast<Lod*>(lod);
    l->path = path != nullptr ? path : "";
    Log("LodData_load " + l->path);
    // Cleared before anything can fail, so a failed second load doesn't leave the object looking
    // loaded from the first.
    l->loaded = false;
    if (Fails("LodData_load")) {
        return false;
    }
    std::ifstream in(l->path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The "@" must be the first character of its line. An unreadable file yields no line at
        // all and so ends with loaded still false.
        if (!line.empty() && line[0] == '@') {
            l->loaded = true;
            break;
        }
    }
    return l->loaded;
}

// The header is the LodData object itself, so it lives only as long as that object and must not be
// deleted on its own. Null means that no load has succeeded.
FPLINK_HANDLE FPLINK_LodData_getHeader(FPLINK_HANDLE lod) {
    Lod* l = static_cast<Lod*>(lod);
    return l->loaded ? l : nullptr;
}

void FPLINK_LodData_mergeForFlash(FPLINK_HANDLE lod) {
    Log("LodData_mergeForFlash " + Path_Of(lod));
}

FPLINK_HANDLE FPLINK_FlashInfo_New() {
    return new Object;
}

void FPLINK_FlashInfo_Delete(FPLINK_HANDLE info) {
    delete static_cast<Object*>(info);
}

// Passes on a failed load: the null header from getHeader gives 1 here before the scenario is
// consulted.
int FPLINK_FlashInfo_loadFromLodHeader(FPLINK_HANDLE, FPLINK_HANDLE header) {
    return header == nullptr ? 1 : Int_Result("FlashInfo_loadFromLodHeader");
}

FPLINK_HANDLE FPLINK_RamRun_New() {
    return new Object;
}

void FPLINK_RamRun_Delete(FPLINK_HANDLE ramrun) {
    delete static_cast<Object*>(ramrun);
}

// Takes no notice of the scenario; a failing RAM run is scripted through RamRun_run instead.
bool FPLINK_RamRun_init(FPLINK_HANDLE, FPLINK_HANDLE, FPLINK_HANDLE lod, FPLINK_HANDLE) {
    Log("RamRun_init " + Path_Of(lod));
    return true;
}

int FPLINK_RamRun_run(FPLINK_HANDLE) {
    Log("RamRun_run");
    return Int_Result("RamRun_run");
}
}
