// Stand-in for the QMSL library: a module's NV store and factory-test state behind the QLIB_
// functions the engine calls. What it does is read from a scenario file named by
// NALVIO_QMSL_SCENARIO, read afresh at every QLIB_ConnectServer; one directive a line:
//
//   store <path>              the module's NV items (read by LoadNVsFromMobile, written by
//                             WriteNVsToMobile); no store: the module has no items
//   log <path>                append one line per call ("QLIB_DIAG_CONTROL_F 3")
//   fail <function>           that function returns 0 (ConnectServer returns no handle)
//   result <function> <code>  that function succeeds with this result code
//   ftm_code <n>              the FTM command code the module reports (default 75)
//   ftm_never                 the module never reports FTM mode
//   online_never              the module never reports the online mode 5
//
// .qcn files and the store share one text format of this library's own:
//   "QCN-STANDIN 1", then "<item> <hex data>" lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "engines/qualcomm/qc_qmsl_api.h"

namespace {

// Read_Items compares the first line with this text exactly, so a head line with even a trailing
// space or carriage return makes the file unreadable.
constexpr const char* kQcn_Head = "QCN-STANDIN 1";

// The defaults describe a module where every call succeeds: nothing fails, result codes read as 0
// and both mode changes take effect. That is what a test gets when the environment variable is
// unset or names an unreadable file.
struct Scenario {
    std::string store;
    std::string log;
    std::set<std::string> fail;
    std::map<std::string, uint32_t> result;
    uint32_t ftm_code = 75;
    bool ftm_never = false;
    bool online_never = false;
};

using Nv_Items = std::map<int, std::string>;  // item -> hex data

// The handle the engine holds is the address of one of these. QLIB_ConnectServer creates it,
// g_Connections keeps it, and one of the two disconnect functions deletes it. The scenario is a
// copy, so editing the scenario file does not change a connection that is already open.
struct Connection {
    unsigned int port = 0;
    Scenario scenario;
    bool ftm = false;
    // Both load functions need this: without it they report code 3 (from the mobile) or 5 (from a
    // .qcn file).
    bool definition = false;
    Nv_Items loaded;  // the items in the library, between a load and a write
};

// Guards the set and the contents of every connection. The exported functions that use a handle
// hold it for the whole call, so calls on different connections run one after another. The helpers
// below take no lock themselves: the mutex is not recursive, and their callers already hold it.
std::mutex g_Lock;
std::set<Connection*> g_Connections;

// Unknown words and blank lines are skipped. A repeated store, log or ftm_code replaces the
// earlier one, while fail lines add up. Paths are read as one word, so they cannot contain spaces.
Scenario Read_Scenario() {
    Scenario s;
    const char* path = std::getenv("NALVIO_QMSL_SCENARIO");
    if (path == nullptr) {
        return s;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "store") {
            words >> s.store;
        } else if (word == "log") {
            words >> s.log;
        } else if (word == "fail") {
            words >> word;
            s.fail.insert(word);
        } else if (word == "result") {
            // A result line without a number keeps this 0, which the NV functions treat as no
            // scripted code.
            uint32_t code = 0;
            words >> word >> code;
            s.result[word] = code;
        } else if (word == "ftm_code") {
            words >> s.ftm_code;
        } else if (word == "ftm_never") {
            s.ftm_never = true;
        } else if (word == "online_never") {
            s.online_never = true;
        }
    }
    return s;
}

// The file is opened and closed for each line, so a line can be read by a test as soon as the call
// has returned. Append mode lets several connections share one log.
void Log(const Scenario& s, const std::string& text) {
    if (s.log.empty()) {
        return;
    }
    std::ofstream(s.log, std::ios::app) << text << "\n";
}

// The pointer is only looked up in the set, not followed, so a null or already disconnected handle
// gives nullptr instead of a read of freed memory. Call it with g_Lock held.
Connection* Find(QMSL_HANDLE handle) {
    auto* c = static_cast<Connection*>(handle);
    return g_Connections.count(c) != 0 ? c : nullptr;
}

// The call's outcome: false when the scenario fails it; *result_code its scripted code.
bool Allowed(Connection* c, const char* name, uint32_t* result_code = nullptr) {
    // There are two levels of failure. A fail line makes the function return 0; a result line
    // leaves the return at 1 and puts the code in *result_code. With "result QLIB_NV_WriteNVsToQCN
    // 9" the call returns 1, reports 9 and writes no file.
    if (result_code != nullptr) {
        auto it = c->scenario.result.find(name);
        *result_code = it == c->scenario.result.end() ? 0 : it->second;
    }
    return c->scenario.fail.count(name) == 0;
}

bool Read_Items(const std::string& path, Nv_Items* items) {
    std::ifstream in(path);
    std::string line;
    // The head is checked before the clear below, so a refused file leaves *items as it was.
    // QLIB_NV_LoadNVsFromQCN depends on this to keep the earlier items.
    if (!in || !std::getline(in, line) || line != kQcn_Head) {
        return false;
    }
    items->clear();
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int item = 0;
        std::string hex;
        // A line that does not start with a number is skipped. If an item appears twice the last
        // line wins, and the hex text is kept without being checked.
        if (words >> item) {
            words >> hex;
            (*items)[item] = hex;
        }
    }
    return true;
}

// Replaces the whole file. The map is ordered by item number, so equal items always give equal
// text. With no items only the head is written, which Read_Items accepts as an empty set.
bool Write_Items(const std::string& path, const Nv_Items& items) {
    std::ofstream out(path, std::ios::trunc);
    out << kQcn_Head << "\n";
    for (const auto& [item, hex] : items) {
        out << item << " " << hex << "\n";
    }
    return static_cast<bool>(out);
}

bool File_Exists(const char* path) {
    std::ifstream in(path);
    return static_cast<bool>(in);
}

}  // namespace

// Keeps the functions in the library's symbol table even when the build hides symbols by default.
#define QMSL_EXPORT __attribute__((visibility("default")))

extern "C" {

QMSL_EXPORT void QLIB_SetLibraryMode(unsigned char) {}

QMSL_EXPORT void QLIB_SetTargetType(unsigned char) {}

QMSL_EXPORT QMSL_HANDLE QLIB_ConnectServer(unsigned int com_port) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Scenario s = Read_Scenario();
    Log(s, "QLIB_ConnectServer " + std::to_string(com_port));
    // The call is logged before this check, so a scripted refusal still shows in the log, but no
    // connection is created.
    if (s.fail.count("QLIB_ConnectServer") != 0) {
        return nullptr;
    }
    auto* c = new Connection;
    c->port = com_port;
    c->scenario = std::move(s);
    g_Connections.insert(c);
    return c;
}

// Unlike most calls on a handle, this one leaves no line in the log.
QMSL_EXPORT unsigned char QLIB_FlushRxBuffer(QMSL_HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    return c != nullptr && Allowed(c, "QLIB_FlushRxBuffer") ? 1 : 0;
}

QMSL_EXPORT unsigned char QLIB_IsPhoneConnected(QMSL_HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    // An unknown handle has no scenario and therefore no log path, so such a call returns 0
    // without a trace in the log.
    if (c == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_IsPhoneConnected");
    return Allowed(c, "QLIB_IsPhoneConnected") ? 1 : 0;
}

QMSL_EXPORT void QLIB_SetLogFlags(QMSL_HANDLE, uint32_t) {}

QMSL_EXPORT unsigned char QLIB_FTM_GET_COMMAND_CODE(QMSL_HANDLE handle, uint32_t* code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || code == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_FTM_GET_COMMAND_CODE");
    if (!Allowed(c, "QLIB_FTM_GET_COMMAND_CODE")) {
        return 0;
    }
    *code = c->scenario.ftm_code;
    return 1;
}

// The code goes to the log only. QLIB_FTM_GET_COMMAND_CODE keeps answering with the scenario's
// ftm_code.
QMSL_EXPORT unsigned char QLIB_FTM_SET_COMMAND_CODE(QMSL_HANDLE handle, uint16_t code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_FTM_SET_COMMAND_CODE " + std::to_string(code));
    return Allowed(c, "QLIB_FTM_SET_COMMAND_CODE") ? 1 : 0;
}

QMSL_EXPORT unsigned char QLIB_DIAG_CONTROL_F(QMSL_HANDLE handle, int mode) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_DIAG_CONTROL_F " + std::to_string(mode));
    if (!Allowed(c, "QLIB_DIAG_CONTROL_F")) {
        return 0;
    }
    // Mode 3 enters FTM and mode 4 leaves it; other modes are accepted without effect. With
    // ftm_never or online_never the call still returns 1, so the caller learns that the mode did
    // not change only by asking QLIB_IsFTM_Mode or QLIB_GetPhoneOperatingMode.
    if (mode == 3 && !c->scenario.ftm_never) {
        c->ftm = true;
    } else if (mode == 4 && !c->scenario.online_never) {
        c->ftm = false;
    }
    return 1;
}

QMSL_EXPORT unsigned char QLIB_IsFTM_Mode(QMSL_HANDLE handle, unsigned char* is_ftm) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || is_ftm == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_IsFTM_Mode");
    if (!Allowed(c, "QLIB_IsFTM_Mode")) {
        return 0;
    }
    *is_ftm = c->ftm ? 1 : 0;
    return 1;
}

// Derived from the same flag as QLIB_IsFTM_Mode: 1 in FTM, otherwise 5. A new connection starts at
// 5, so online_never shows only after a mode 3 has taken effect; a following mode 4 then leaves
// the answer at 1.
QMSL_EXPORT unsigned char QLIB_GetPhoneOperatingMode(QMSL_HANDLE handle, uint32_t* mode) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || mode == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_GetPhoneOperatingMode");
    if (!Allowed(c, "QLIB_GetPhoneOperatingMode")) {
        return 0;
    }
    *mode = c->ftm ? 1 : 5;
    return 1;
}

QMSL_EXPORT unsigned char QLIB_NV_ClearNVValues(QMSL_HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_NV_ClearNVValues");
    // The items are dropped before the scripted outcome is looked up, so they are gone even when
    // the call returns 0. The definition stays loaded.
    c->loaded.clear();
    return Allowed(c, "QLIB_NV_ClearNVValues") ? 1 : 0;
}

QMSL_EXPORT unsigned char QLIB_NV_LoadNVDefinitionFile(QMSL_HANDLE handle, const char* path,
                                                       uint32_t*, uint32_t* result_code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || path == nullptr || result_code == nullptr) {
        return 0;
    }
    Log(c->scenario, std::string("QLIB_NV_LoadNVDefinitionFile ") + path);
    if (!Allowed(c, "QLIB_NV_LoadNVDefinitionFile", result_code)) {
        return 0;
    }
    // The definition file only has to open for reading; its content is not looked at. A scripted
    // code takes precedence over the 2 for a missing file.
    if (*result_code == 0 && !File_Exists(path)) {
        *result_code = 2;
    }
    // A nonzero code also withdraws a definition loaded earlier, whereas a scripted fail returns
    // before this line and leaves it in place.
    c->definition = *result_code == 0;
    return 1;
}

QMSL_EXPORT unsigned char QLIB_NV_LoadNVsFromMobile(QMSL_HANDLE handle, uint32_t* items,
                                                    uint32_t* result_code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || result_code == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_NV_LoadNVsFromMobile");
    if (!Allowed(c, "QLIB_NV_LoadNVsFromMobile", result_code)) {
        return 0;
    }
    if (*result_code == 0) {
        // Cleared first, so code 3 leaves no items behind. A scripted code skips this block and
        // keeps what was loaded before. Without a store the load succeeds with 0 items.
        c->loaded.clear();
        if (!c->definition ||
            (!c->scenario.store.empty() && !Read_Items(c->scenario.store, &c->loaded))) {
            *result_code = 3;
        }
    }
    // The count is optional and is filled in for nonzero codes too; after code 3 it is 0.
    if (items != nullptr) {
        *items = static_cast<uint32_t>(c->loaded.size());
    }
    return 1;
}

QMSL_EXPORT unsigned char QLIB_NV_WriteNVsToQCN(QMSL_HANDLE handle, const char* path,
                                                uint32_t* result_code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || path == nullptr || result_code == nullptr) {
        return 0;
    }
    Log(c->scenario, std::string("QLIB_NV_WriteNVsToQCN ") + path);
    if (!Allowed(c, "QLIB_NV_WriteNVsToQCN", result_code)) {
        return 0;
    }
    // Writes whatever is loaded at this point and needs no definition. With nothing loaded the
    // result is a file with only the head line.
    if (*result_code == 0 && !Write_Items(path, c->loaded)) {
        *result_code = 4;
    }
    return 1;
}

QMSL_EXPORT unsigned char QLIB_NV_LoadNVsFromQCN(QMSL_HANDLE handle, const char* path,
                                                 uint32_t* items, uint32_t* result_code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || path == nullptr || result_code == nullptr) {
        return 0;
    }
    Log(c->scenario, std::string("QLIB_NV_LoadNVsFromQCN ") + path);
    if (!Allowed(c, "QLIB_NV_LoadNVsFromQCN", result_code)) {
        return 0;
    }
    // Without a definition the file is not opened at all. On code 5 the earlier items stay loaded,
    // unlike in QLIB_NV_LoadNVsFromMobile, and the count below then reports those.
    if (*result_code == 0 && (!c->definition || !Read_Items(path, &c->loaded))) {
        *result_code = 5;
    }
    if (items != nullptr) {
        *items = static_cast<uint32_t>(c->loaded.size());
    }
    return 1;
}

QMSL_EXPORT unsigned char QLIB_NV_WriteNVsToMobile(QMSL_HANDLE handle, uint32_t* result_code) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    if (c == nullptr || result_code == nullptr) {
        return 0;
    }
    Log(c->scenario, "QLIB_NV_WriteNVsToMobile");
    if (!Allowed(c, "QLIB_NV_WriteNVsToMobile", result_code)) {
        return 0;
    }
    // Without a store the write reports success and changes nothing.
    if (*result_code == 0 && !c->scenario.store.empty()) {
        // The module keeps what it had and takes the loaded items over it.
        Nv_Items store;
        // A store that cannot be read gives no items here, so the write below creates it from the
        // loaded items alone.
        Read_Items(c->scenario.store, &store);
        // For example, a store with 10=AA and 20=BB and loaded items 20=CC and 30=DD ends as
        // 10=AA, 20=CC, 30=DD.
        for (const auto& [item, hex] : c->loaded) {
            store[item] = hex;
        }
        if (!Write_Items(c->scenario.store, store)) {
            *result_code = 6;
        }
    }
    return 1;
}

QMSL_EXPORT void QLIB_DisconnectServer(QMSL_HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_Lock);
    Connection* c = Find(handle);
    // A second disconnect of the same handle ends here, so the connection is not deleted twice.
    if (c == nullptr) {
        return;
    }
    Log(c->scenario, "QLIB_DisconnectServer");
    g_Connections.erase(c);
    delete c;
}

QMSL_EXPORT void QLIB_DisconnectAllServers() {
    std::lock_guard<std::mutex> guard(g_Lock);
    // There is no handle to take a scenario from, so the file is read now just to find the log
    // path. A fail line for this function has no effect.
    Log(Read_Scenario(), "QLIB_DisconnectAllServers");
    // The set holds dangling pointers until the clear below; the lock keeps Find from matching one
    // of them meanwhile.
    for (Connection* c : g_Connections) {
        delete c;
    }
    g_Connections.clear();
}
}

// The definitions above must keep the types the engine calls them by.
static_assert(std::is_same_v<decltype(QLIB_ConnectServer), QLIB_ConnectServer_Fn>);
// Names with C linkage carry no parameter types, so a changed signature would still link or be
// found by name; these checks turn it into a compile error. A newly exported function needs its
// own line here.
static_assert(std::is_same_v<decltype(QLIB_FTM_GET_COMMAND_CODE), QLIB_FTM_GET_COMMAND_CODE_Fn>);
static_assert(std::is_same_v<decltype(QLIB_FTM_SET_COMMAND_CODE), QLIB_FTM_SET_COMMAND_CODE_Fn>);
static_assert(std::is_same_v<decltype(QLIB_DIAG_CONTROL_F), QLIB_DIAG_CONTROL_F_Fn>);
static_assert(std::is_same_v<decltype(QLIB_IsFTM_Mode), QLIB_IsFTM_Mode_Fn>);
static_assert(std::is_same_v<decltype(QLIB_GetPhoneOperatingMode), QLIB_GetPhoneOperatingMode_Fn>);
static_assert(
    std::is_same_v<decltype(QLIB_NV_LoadNVDefinitionFile), QLIB_NV_LoadNVDefinitionFile_Fn>);
static_assert(std::is_same_v<decltype(QLIB_NV_LoadNVsFromMobile), QLIB_NV_LoadNVsFromMobile_Fn>);
static_assert(std::is_same_v<decltype(QLIB_NV_WriteNVsToQCN), QLIB_NV_WriteNVsToQCN_Fn>);
static_assert(std::is_same_v<decltype(QLIB_NV_LoadNVsFromQCN), QLIB_NV_LoadNVsFromQCN_Fn>);
static_assert(std::is_same_v<decltype(QLIB_NV_WriteNVsToMobile), QLIB_NV_WriteNVsToMobile_Fn>);
static_assert(std::is_same_v<decltype(QLIB_DisconnectServer), QLIB_DisconnectServer_Fn>);
static_assert(std::is_same_v<decltype(QLIB_DisconnectAllServers), QLIB_DisconnectAllServers_Fn>);
static_assert(std::is_same_v<decltype(QLIB_SetLibraryMode), QLIB_SetLibraryMode_Fn>);
static_assert(std::is_same_v<decltype(QLIB_SetTargetType), QLIB_SetTargetType_Fn>);
static_assert(std::is_same_v<decltype(QLIB_FlushRxBuffer), QLIB_FlushRxBuffer_Fn>);
static_assert(std::is_same_v<decltype(QLIB_IsPhoneConnected), QLIB_IsPhoneConnected_Fn>);
static_assert(std::is_same_v<decltype(QLIB_SetLogFlags), QLIB_SetLogFlags_Fn>);
static_assert(std::is_same_v<decltype(QLIB_NV_ClearNVValues), QLIB_NV_ClearNVValues_Fn>);
