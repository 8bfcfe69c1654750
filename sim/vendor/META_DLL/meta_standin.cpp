// Stand-in for the META-mode library: a module's file system in memory, filled at every connect
// from the scenario file named by NALVIO_META_SCENARIO (read afresh at every call); one
// directive a line:
//
//   log <path>              append one line per call ("META_FAT_Delete_r Z:\NVRAM_X")
//   file <full path>        a file of the module ("Z:\NVRAM_CAL", "C:\UFS\user.db")
//   dump <path>             the module's files, one a line, written after every delete and
//                           at the disconnect; a "{port}" in the path is the COM port of the
//                           connect
//   fail <function> <code>  that function returns the code
//   ok39                    the file-system functions report success as 39
//   no_boot_meta            the connect does not call the boot-meta callback
//   hold <gate> <log line>  the call that logs exactly that line waits, once it has logged it,
//                           until the file <gate> exists (at most 10 s): a slow module, so that
//                           a test can ask for a stop while the engine is inside that call
//
// Every handle is a module of its own (the file system is filled at its connect), so that ten
// channels clean ten modules at once. Listings give full paths; a folder without files cannot
// be listed (result 7).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engines/mediatek/mtk_meta_api.h"

using namespace mtk;

namespace {

struct Scenario {
    std::string log;
    std::string dump;
    std::vector<std::string> files;
    std::map<std::string, int> fail;
    bool ok39 = false;
    bool no_boot_meta = false;
    std::vector<std::pair<std::string, std::string>> holds;  // gate file, log line
};

Scenario Read_Scenario() {
    Scenario s;
    const char* path = std::getenv("NALVIO_META_SCENARIO");
    if (path == nullptr) {
        return s;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "log") {
            words >> s.log;
        } else if (word == "dump") {
            words >> s.dump;
        } else if (word == "file") {
            std::string rest;
            std::getline(words, rest);
            rest.erase(0, rest.find_first_not_of(' '));
            s.files.push_back(rest);
        } else if (word == "fail") {
            int code = 1;
            words >> word >> code;
            s.fail[word] = code;
        } else if (word == "ok39") {
            s.ok39 = true;
        } else if (word == "no_boot_meta") {
            s.no_boot_meta = true;
        } else if (word == "hold") {
            std::string gate;
            std::string rest;
            words >> gate;
            std::getline(words, rest);
            rest.erase(0, rest.find_first_not_of(' '));
            s.holds.emplace_back(gate, rest);
        }
    }
    return s;
}

void Log(const Scenario& s, const std::string& text) {
    if (!s.log.empty()) {
        std::ofstream(s.log, std::ios::app) << text << "\n";
    }
    for (const auto& [gate, line] : s.holds) {
        if (line != text) {
            continue;
        }
        // Real time on purpose: the gate is the test's answer, not a module's delay.
        for (int waited = 0; waited < 10000 && !std::ifstream(gate); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

int Failure(const Scenario& s, const char* name) {
    auto it = s.fail.find(name);
    return it == s.fail.end() ? 0 : it->second;
}

int Ok(const Scenario& s) {
    return s.ok39 ? kMeta_Result_Ok_Too : 0;
}

struct Finder {
    std::vector<std::string> names;
    size_t next = 0;
};

std::mutex g_Lock;
int g_Next_Handle = 1;
std::set<int> g_Handles;
std::set<int> g_Connected;
struct Module {
    int port = 0;
    std::set<std::string> files;
};
std::map<int, Module> g_Modules;  // by handle, from its connect
std::map<int, Finder> g_Finders;

void Dump(const Scenario& s, const Module& module) {
    if (s.dump.empty()) {
        return;
    }
    std::string path = s.dump;
    const size_t at = path.find("{port}");
    if (at != std::string::npos) {
        path.replace(at, 6, std::to_string(module.port));
    }
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& file : module.files) {
        out << file << "\n";
    }
}

int Connect(int handle, const char* name, int port, const std::atomic<int>* stop,
            Boot_Meta_Callback cb, void* context) {
    const Scenario s = Read_Scenario();
    Log(s, name);
    if (int f = Failure(s, name)) {
        return f;
    }
    if (stop != nullptr && stop->load() == 9876) {
        return 4;
    }
    if (cb != nullptr && !s.no_boot_meta) {
        cb(0, 0, context);
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_Handles.count(handle) == 0) {
        return 2;
    }
    g_Connected.insert(handle);
    Module& module = g_Modules[handle];
    module.port = port;
    module.files.clear();
    module.files.insert(s.files.begin(), s.files.end());
    Dump(s, module);
    return 0;
}

}  // namespace

extern "C" {

void META_Debug_Log_On() {
    Log(Read_Scenario(), "META_Debug_Log_On");
}
void META_Debug_Log_Off() {
    Log(Read_Scenario(), "META_Debug_Log_Off");
}

int META_GetAvailableHandle(int* handle) {
    const Scenario s = Read_Scenario();
    Log(s, "META_GetAvailableHandle");
    if (int f = Failure(s, "META_GetAvailableHandle")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    *handle = g_Next_Handle++;
    g_Handles.insert(*handle);
    return 0;
}

int META_Init_r(int handle, void*) {
    const Scenario s = Read_Scenario();
    Log(s, "META_Init_r " + std::to_string(handle));
    if (int f = Failure(s, "META_Init_r")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    return g_Handles.count(handle) == 1 ? 0 : 2;
}

int META_Release_Handle(int* handle) {
    Log(Read_Scenario(), "META_Release_Handle " + std::to_string(*handle));
    std::lock_guard<std::mutex> guard(g_Lock);
    g_Handles.erase(*handle);
    g_Connected.erase(*handle);
    g_Modules.erase(*handle);
    return 0;
}

int META_ConnectWithTarget_r(int handle, const Meta_Uart_Connect* connect,
                             const std::atomic<int>* stop, Meta_Connect_Result* result) {
    const int rtn = Connect(handle, "META_ConnectWithTarget_r", connect->com_port, stop,
                            connect->on_boot_meta, connect->boot_meta_context);
    std::snprintf(result->chip_name, sizeof result->chip_name, "CHIP_A COM%d", connect->com_port);
    return rtn;
}

int META_ConnectWithTargetByUSB(int handle, const Meta_Usb_Connect* connect,
                                const std::atomic<int>* stop, Meta_Connect_Result* result) {
    const int rtn = Connect(handle, "META_ConnectWithTargetByUSB", connect->com_port, stop,
                            connect->on_boot_meta, connect->boot_meta_context);
    std::snprintf(result->chip_name, sizeof result->chip_name, "CHIP_A COM%d", connect->com_port);
    return rtn;
}

int META_DisconnectInMetaMode_r(int handle) {
    const Scenario s = Read_Scenario();
    Log(s, "META_DisconnectInMetaMode_r");
    if (int f = Failure(s, "META_DisconnectInMetaMode_r")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    Dump(s, g_Modules[handle]);
    return g_Connected.erase(handle) == 1 ? 0 : 3;
}

int META_FAT_Find_Start_r(int handle, const char* folder, const char* pattern, int,
                          int* find_handle, int* status) {
    const Scenario s = Read_Scenario();
    Log(s, std::string("META_FAT_Find_Start_r ") + folder + " " + pattern);
    if (int f = Failure(s, "META_FAT_Find_Start_r")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_Connected.count(handle) == 0) {
        return 3;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '\\') {
        prefix += '\\';
    }
    Finder finder;
    for (const std::string& file : g_Modules[handle].files) {
        if (file.compare(0, prefix.size(), prefix) == 0 &&
            file.find('\\', prefix.size()) == std::string::npos) {
            finder.names.push_back(file);
        }
    }
    if (finder.names.empty()) {
        return 7;
    }
    *find_handle = g_Next_Handle++;
    g_Finders[*find_handle] = finder;
    *status = 0;
    return Ok(s);
}

int META_FAT_Find_GetFileInfo(int find_handle, char* name, int name_size, int* info) {
    const Scenario s = Read_Scenario();
    if (int f = Failure(s, "META_FAT_Find_GetFileInfo")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_Finders.find(find_handle);
    if (it == g_Finders.end() || it->second.next >= it->second.names.size()) {
        return 8;
    }
    std::snprintf(name, name_size, "%s", it->second.names[it->second.next].c_str());
    *info = 0;
    return Ok(s);
}

int META_FAT_Find_Next(int find_handle) {
    const Scenario s = Read_Scenario();
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_Finders.find(find_handle);
    if (it == g_Finders.end()) {
        return 8;
    }
    ++it->second.next;
    return it->second.next < it->second.names.size() ? Ok(s) : 9;
}

int META_FAT_Find_Close(int* find_handle) {
    const Scenario s = Read_Scenario();
    if (int f = Failure(s, "META_FAT_Find_Close")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    return g_Finders.erase(*find_handle) == 1 ? Ok(s) : 8;
}

int META_FAT_Delete_r(int handle, const char* path, int* status) {
    const Scenario s = Read_Scenario();
    Log(s, std::string("META_FAT_Delete_r ") + path);
    if (int f = Failure(s, "META_FAT_Delete_r")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_Connected.count(handle) == 0) {
        return 3;
    }
    Module& module = g_Modules[handle];
    if (module.files.erase(path) != 1) {
        return 10;
    }
    *status = 0;
    Dump(s, module);
    return Ok(s);
}

const char* META_Result_Text(int result) {
    thread_local char text[64];
    std::snprintf(text, sizeof text, "META_STANDIN_ERROR_%d", result);
    return text;
}
}
