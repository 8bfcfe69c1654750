// Stand-in for the boot-ROM library: it "loads" a download agent and the images named by a
// scatter file, and "downloads" them by calling every callback of the two argument records in
// the order a download runs (agent, report, format when asked, pre-format, boot loader, images,
// connectivity agent and image, parameters, post-process), recording what it wrote. What it does is
// read from the scenario file named by NALVIO_BROM_SCENARIO, read afresh at every call; one
// directive a line:
//
//   log <path>                    append one line per call ("DA_Load 1 /x/MTK_AllInOne_DA.bin")
//   record <path>                 the download's record: "port 3", "baud 1", "usb 0",
//                                 "format 0", "write <region> <file>" per image written; a
//                                 "{port}" in the path is the download's COM port, so that
//                                 downloads on several ports at once keep a record each
//   fail <function> <code>        that function returns the code
//   fail_port <port> <code>       a download on that COM port returns the code
//   rom_version <n>               version word of the ROM setting (default 2)
//   rom_count <n>                 the count the library reports (default: the image count)
//   rom_status <index> <hex>      the status word of one image (default 512 when its file
//                                 exists, 0 for a region without a file, 0x10000003 when the
//                                 file is missing)
//   bootloader                    the scatter holds a boot loader (boot-loader info bit 0)
//   flash_id <w0> <w1> <w2> <w3>  the first id set of the agent's report (default C8 60 16 0)
//   flash_id_2 <w0> <w1> <w2> <w3>
//   decode_fail                   decoding the report fails
//   report_reject_result <code>   what the download returns after a callback refused (5069)
//   result <code>                 what a download that ran through returns (default 0)
//   step_ms <ms>                  real milliseconds between progress callbacks (default 0)
//   wait_stop                     before the images the download waits (at most 20 s) until
//                                 the stop word is 9876
//   stop_result <code>            what a stopped download returns (default 1033)
//
// Scatter files: every line holding "file:" names an image (relative to the scatter's folder;
// "NONE" names none); a "partition_name:" line before it names its region.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/mediatek/mtk_brom_api.h"

namespace fs = std::filesystem;
using namespace mtk;

namespace {

// The settings one call works with, holding the values that apply when the scenario file is absent
// or silent on a directive. Functions take a fresh copy through Read_Scenario, so a test can
// change the file between two calls and needs no reset.
struct Scenario {
    std::string log;
    std::string record;
    std::map<std::string, int> fail;
    std::map<int, int> fail_port;
    uint32_t rom_version = 2;
    // Any negative value means "not scripted", so a scripted count of 0 is still reported as 0.
    int rom_count = -1;
    std::map<int, uint32_t> rom_status;
    bool bootloader = false;
    uint16_t flash_id[4] = {0xC8, 0x60, 0x16, 0x00};
    uint16_t flash_id_2[4] = {0, 0, 0, 0};
    bool decode_fail = false;
    int report_reject_result = 5069;
    int result = 0;
    int step_ms = 0;
    bool wait_stop = false;
    int stop_result = 1033;
};

// Reads one directive a line and ignores lines whose first word it does not know. With no
// environment variable or no readable file the defaults come back. A repeated directive overwrites
// the earlier one, except that fail, fail_port and rom_status gather one entry for each function,
// port or index.
Scenario Read_Scenario() {
    Scenario s;
    const char* path = std::getenv("NALVIO_BROM_SCENARIO");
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
            // Extraction stops at white space, so a log or record path containing a blank would be
            // cut there.
            words >> s.log;
        } else if (word == "record") {
            words >> s.record;
        } else if (word == "fail") {
            // The code stays 1 when the line ends after the function name, so "fail DA_Load" alone
            // makes DA_Load return 1.
            int code = 1;
            words >> word >> code;
            s.fail[word] = code;
        } else if (word == "fail_port") {
            int port = 0;
            int code = 1;
            words >> port >> code;
            s.fail_port[port] = code;
        } else if (word == "rom_version") {
            words >> s.rom_version;
        } else if (word == "rom_count") {
            words >> s.rom_count;
        } else if (word == "rom_status") {
            int index = 0;
            std::string hex;
            words >> index >> hex;
            // Base 0 lets the prefix choose the number system: "0x200" and "512" both give 512.
            // Hex digits without 0x are not read as hex here, unlike the flash_id words.
            s.rom_status[index] = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 0));
        } else if (word == "bootloader") {
            s.bootloader = true;
        } else if (word == "flash_id" || word == "flash_id_2") {
            uint16_t* id = word == "flash_id" ? s.flash_id : s.flash_id_2;
            // All four words are replaced. A word left out is parsed from an empty string and
            // gives 0, so "flash_id C8" yields C8 0 0 0 and does not keep the default 60 and 16.
            for (int i = 0; i < 4; ++i) {
                std::string hex;
                words >> hex;
                id[i] = static_cast<uint16_t>(std::strtoul(hex.c_str(), nullptr, 16));
            }
        } else if (word == "decode_fail") {
            s.decode_fail = true;
        } else if (word == "report_reject_result") {
            words >> s.report_reject_result;
        } else if (word == "result") {
            words >> s.result;
        } else if (word == "step_ms") {
            words >> s.step_ms;
        } else if (word == "wait_stop") {
            s.wait_stop = true;
        } else if (word == "stop_result") {
            words >> s.stop_result;
        }
    }
    return s;
}

// Opens, appends and closes within one statement, so the line is in the file before the caller
// goes on and a test can read it straight after the call.
void Log(const Scenario& s, const std::string& text) {
    if (!s.log.empty()) {
        std::ofstream(s.log, std::ios::app) << text << "\n";
    }
}

// The scripted failure of a function, else 0.
int Failure(const Scenario& s, const char* name) {
    // A code of 0 in a fail line equals having no such line, because callers treat 0 as "go on".
    auto it = s.fail.find(name);
    return it == s.fail.end() ? 0 : it->second;
}

struct Image {
    std::string region;
    std::string file;  // as the scatter names it
    fs::path path;     // beside the scatter
};

// What one DL handle stands for. DL_CreateROMEntries fills images and roms side by side, so the
// same index means the same scatter entry in both.
struct DL_Object {
    std::string scatter;
    std::vector<Image> images;
    std::vector<Rom_Info_Ex> roms;
};

// Guards the handle counter and both maps. It is not recursive, and Brom_Download lets go of it
// before the callbacks run, so a callback may call back into the library.
std::mutex g_Lock;
// Agents and DL objects draw from one counter, so their numbers never coincide: an agent created
// first gets 1 and the next DL object 2. Passing one kind of handle where the other is expected
// therefore finds nothing and returns 2.
int g_Next_Handle = 1;
std::map<int, std::string> g_DA;  // handle -> loaded agent ("" before a load)
std::map<int, DL_Object> g_DL;

// Turns a scatter file into its images, in file order; that order gives the index used by
// rom_status and the enable calls. When the file cannot be opened, ok is false and the list is
// empty, whereas a readable scatter naming no image gives an empty list with ok true.
std::vector<Image> Read_Scatter(const std::string& path, bool* ok) {
    std::vector<Image> images;
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::string line;
    std::string region;
    while (std::getline(in, line)) {
        // The stream is binary, so a scatter with CRLF line ends leaves a \r on each line; without
        // this trimming it would end up in the file name and the image would not be found.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // Takes what follows the key, less leading blanks: "  file: boot.bin" gives "boot.bin".
        // The key must occur in the line, which both callers test first.
        auto value_of = [&line](const char* key) {
            std::string v = line.substr(line.find(key) + std::strlen(key));
            v.erase(0, v.find_first_not_of(' '));
            return v;
        };
        if (line.find("partition_name:") != std::string::npos) {
            region = value_of("partition_name:");
        } else if (line.find("file:") != std::string::npos) {
            Image image;
            image.file = value_of("file:");
            // Without a preceding name the region is the file name less folder and extension, so
            // "img/boot.bin" becomes "boot".
            image.region = region.empty() ? fs::path(image.file).stem().string() : region;
            // An absolute file name replaces the scatter's folder in this join, as std::filesystem
            // defines it.
            image.path = fs::path(path).parent_path() / image.file;
            images.push_back(image);
            // A name serves one file line only; without this, a following image with no name of
            // its own would inherit it.
            region.clear();
        }
    }
    return images;
}

// Cuts text that does not fit and still ends it with a zero byte, so callers pass the full size of
// the array.
void Copy_Text(char* out, size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

void Sleep_Step(const Scenario& s) {
    if (s.step_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(s.step_ms));
    }
}

// A null stop pointer means the download cannot be stopped. Values other than the stop word count
// as "keep running".
bool Stopped(const std::atomic<int>* stop) {
    return stop != nullptr && stop->load() == 9876;
}

}  // namespace

extern "C" {

void Brom_Debug_Log_On() {
    Log(Read_Scenario(), "Brom_Debug_Log_On");
}
void Brom_Debug_Log_Off() {
    Log(Read_Scenario(), "Brom_Debug_Log_Off");
}

// The pattern most functions here follow: log first, so a call scripted to fail still shows in the
// log, then return the scripted code before any state or output is touched.
int DA_Create(int* handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DA_Create");
    if (int f = Failure(s, "DA_Create")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    *handle = g_Next_Handle++;
    g_DA[*handle] = "";
    return 0;
}

// The caller's variable keeps its number, so destroying the same handle twice returns 2 the second
// time. A scripted failure leaves the agent in place.
int DA_Destroy(int* handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DA_Destroy " + std::to_string(*handle));
    if (int f = Failure(s, "DA_Destroy")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    return g_DA.erase(*handle) == 1 ? 0 : 2;
}

int DA_Load(int handle, const char* path, int) {
    const Scenario s = Read_Scenario();
    Log(s, "DA_Load " + std::to_string(handle) + " " + path);
    if (int f = Failure(s, "DA_Load")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_DA.count(handle) == 0) {
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    // On Linux a directory can be opened as an input stream, so the stream test alone would accept
    // a folder as an agent. A failed load keeps the agent loaded before.
    if (!in || fs::is_directory(path)) {
        return 3;
    }
    g_DA[handle] = path;
    return 0;
}

int DA_Unload(int handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DA_Unload " + std::to_string(handle));
    if (int f = Failure(s, "DA_Unload")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    if (g_DA.count(handle) == 0) {
        return 2;
    }
    // The handle stays valid but counts as not loaded: Brom_Download returns 5005 for it until the
    // next DA_Load.
    g_DA[handle].clear();
    return 0;
}

int DL_Create(int* handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_Create");
    std::lock_guard<std::mutex> guard(g_Lock);
    *handle = g_Next_Handle++;
    g_DL[*handle] = {};
    return 0;
}

int DL_Destroy(int* handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_Destroy " + std::to_string(*handle));
    if (int f = Failure(s, "DL_Destroy")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    return g_DL.erase(*handle) == 1 ? 0 : 2;
}

int DL_Rom_UnloadAll(int handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_Rom_UnloadAll " + std::to_string(handle));
    if (int f = Failure(s, "DL_Rom_UnloadAll")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    it->second.roms.clear();
    return 0;
}

// Checks that the scatter can be read and stores its path in the setting. DL_CreateROMEntries
// later reads the scatter again from that stored path, so this call has to come first.
int GetROMSetting(const char* path, Rom_Setting* setting, int) {
    const Scenario s = Read_Scenario();
    Log(s, std::string("GetROMSetting ") + path);
    if (int f = Failure(s, "GetROMSetting")) {
        return f;
    }
    bool ok = false;
    const std::vector<Image> images = Read_Scatter(path, &ok);
    if (!ok) {
        return 8001;
    }
    setting->version = s.rom_version;
    Copy_Text(setting->scatter_path, sizeof setting->scatter_path, path);
    setting->region_count = static_cast<uint32_t>(images.size());
    return 0;
}

// The scatter is not opened here: the path is only logged, so a missing file succeeds, while
// GetROMSetting answers it with 8001.
int Fill_Flashtool_Scatter(const char* path, Flashtool_Scatter_Part* part, int) {
    Log(Read_Scenario(), std::string("Fill_Flashtool_Scatter ") + path);
    Copy_Text(part->platform, sizeof part->platform, "CHIP_A");
    part->storage_type = 0;
    std::fill(std::begin(part->keep), std::end(part->keep), 0xA5A5A5A5u);
    return 0;
}

int DL_CreateROMEntries(int handle, const Rom_Setting* setting) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_CreateROMEntries " + std::to_string(handle));
    if (int f = Failure(s, "DL_CreateROMEntries")) {
        return f;
    }
    bool ok = false;
    // Parsed before the lock is taken, so other threads do not wait on the file. An unreadable
    // scatter and an unknown handle both return 2 and leave existing entries as they were.
    std::vector<Image> images = Read_Scatter(setting->scatter_path, &ok);
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end() || !ok) {
        return 2;
    }
    it->second.scatter = setting->scatter_path;
    it->second.images = images;
    // Fresh records replace those of an earlier call, so enable flags set before are lost. Paths,
    // sizes and status words are filled in later by Auto_Load.
    it->second.roms.assign(images.size(), Rom_Info_Ex{});
    for (size_t i = 0; i < images.size(); ++i) {
        Rom_Info_Ex& rom = it->second.roms[i];
        rom.index = static_cast<uint32_t>(i);
        Copy_Text(rom.name, sizeof rom.name, images[i].region);
    }
    return 0;
}

// Gives each image its status, the word that later decides whether Brom_Download writes it. With
// files "boot.bin" (present), "NONE" and "gone.bin" (absent) the words are 512, 0 and 0x10000003.
// A missing file does not fail the call: it still returns 0, and the caller has to look at the
// status words.
static int Auto_Load(int handle, const Scenario& s) {
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    DL_Object& dl = it->second;
    for (size_t i = 0; i < dl.images.size(); ++i) {
        Rom_Info_Ex& rom = dl.roms[i];
        const Image& image = dl.images[i];
        // The error_code overloads report trouble through ec and do not throw, which matters
        // because these functions are called through a C interface.
        std::error_code ec;
        if (image.file == "NONE" || image.file.empty()) {
            rom.status = 0;
        } else if (fs::is_regular_file(image.path, ec)) {
            rom.status = 512;
            Copy_Text(rom.file_path, sizeof rom.file_path, image.path.string());
            rom.file_size = fs::file_size(image.path, ec);
        } else {
            rom.status = 0x10000003;
        }
        // Applied last, so the script beats the real state of the file. Only the status changes: a
        // present file scripted to 0 keeps its path and size but is not written.
        auto scripted = s.rom_status.find(static_cast<int>(i));
        if (scripted != s.rom_status.end()) {
            rom.status = scripted->second;
        }
    }
    return 0;
}

int DL_AutoLoadROMFiles(int handle) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_AutoLoadROMFiles " + std::to_string(handle));
    if (int f = Failure(s, "DL_AutoLoadROMFiles")) {
        return f;
    }
    return Auto_Load(handle, s);
}

// Differs from DL_AutoLoadROMFiles only in its log line and the name it fails under. The path is
// logged, and the images are those DL_CreateROMEntries stored.
int DL_AutoLoadByScatRegionName(int handle, const char* path, int, int) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_AutoLoadByScatRegionName " + std::to_string(handle) + " " + path);
    if (int f = Failure(s, "DL_AutoLoadByScatRegionName")) {
        return f;
    }
    return Auto_Load(handle, s);
}

int DL_SetPacketLength(int handle, int length) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_SetPacketLength " + std::to_string(handle) + " " + std::to_string(length));
    return Failure(s, "DL_SetPacketLength");
}

int DL_BL_GetInfo(int handle, Boot_Loader_Info* info) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_BL_GetInfo " + std::to_string(handle));
    info->flags = s.bootloader ? 1 : 0;
    return 0;
}

int DL_BL_SetEnableAttr(int handle, int enable) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_BL_SetEnableAttr " + std::to_string(handle) + " " + std::to_string(enable));
    return Failure(s, "DL_BL_SetEnableAttr");
}

// The name chooses both the log text and the fail rule, so "fail DL_GetCount 7" leaves
// DL_GetCount_Ex working.
static int Get_Count(int handle, uint16_t* count, const char* name) {
    const Scenario s = Read_Scenario();
    Log(s, std::string(name) + " " + std::to_string(handle));
    if (int f = Failure(s, name)) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    *count = static_cast<uint16_t>(s.rom_count >= 0 ? s.rom_count : it->second.roms.size());
    return 0;
}

int DL_GetCount(int handle, uint16_t* count) {
    return Get_Count(handle, count, "DL_GetCount");
}
int DL_GetCount_Ex(int handle, uint16_t* count) {
    return Get_Count(handle, count, "DL_GetCount_Ex");
}

int DL_Rom_GetList(int handle, Rom_Entry* entries, int max_entries) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_Rom_GetList " + std::to_string(handle));
    if (int f = Failure(s, "DL_Rom_GetList")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    // Copies at most max_entries records and does not say how many. Entries past the last image
    // keep what the caller had in them, and a max_entries of 0 or less copies nothing.
    for (size_t i = 0; i < it->second.roms.size() && static_cast<int>(i) < max_entries; ++i) {
        const Rom_Info_Ex& rom = it->second.roms[i];
        entries[i].index = rom.index;
        entries[i].enable = rom.enable;
        // The byte counts come from the source arrays, so those of Rom_Entry must be at least as
        // large.
        std::memcpy(entries[i].name, rom.name, sizeof rom.name);
        std::memcpy(entries[i].file_path, rom.file_path, sizeof rom.file_path);
    }
    return 0;
}

int DL_Rom_GetInfoAll_Ex(int handle, Rom_Info_Ex* entries, int max_entries) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_Rom_GetInfoAll_Ex " + std::to_string(handle));
    if (int f = Failure(s, "DL_Rom_GetInfoAll_Ex")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    for (size_t i = 0; i < it->second.roms.size() && static_cast<int>(i) < max_entries; ++i) {
        // Whole records are copied, so here the caller also gets the status word and file size
        // that DL_Rom_GetList leaves out.
        entries[i] = it->second.roms[i];
    }
    return 0;
}

static int Set_Enable(int handle, int index, int enable, const char* name) {
    const Scenario s = Read_Scenario();
    Log(s, std::string(name) + " " + std::to_string(index) + " " + std::to_string(enable));
    if (int f = Failure(s, name)) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end() || index < 0 || index >= static_cast<int>(it->second.roms.size())) {
        return 2;
    }
    // Only 1 enables; another value, such as 2 or -1, is stored as 0. Brom_Download skips images
    // whose flag is not 1.
    it->second.roms[index].enable = enable == 1 ? 1 : 0;
    return 0;
}

int DL_Rom_SetEnableAttr(int handle, int index, int enable) {
    return Set_Enable(handle, index, enable, "DL_Rom_SetEnableAttr");
}
int DL_Rom_SetEnableAttr_Ex(int handle, int index, int enable) {
    return Set_Enable(handle, index, enable, "DL_Rom_SetEnableAttr_Ex");
}

int DL_GetInfo_Ex(int handle, DL_Info* info) {
    const Scenario s = Read_Scenario();
    Log(s, "DL_GetInfo_Ex " + std::to_string(handle));
    if (int f = Failure(s, "DL_GetInfo_Ex")) {
        return f;
    }
    std::lock_guard<std::mutex> guard(g_Lock);
    auto it = g_DL.find(handle);
    if (it == g_DL.end()) {
        return 2;
    }
    info->version = s.rom_version;
    Copy_Text(info->platform, sizeof info->platform, "CHIP_A");
    // The real number of entries; the rom_count directive does not affect it.
    info->rom_count = static_cast<uint32_t>(it->second.roms.size());
    return 0;
}

const char* Brom_Result_Text(int result) {
    // One buffer for each thread: downloads on several threads do not overwrite each other's text,
    // but a second call on the same thread replaces the first result. 5069 gives
    // "S_STANDIN_ERROR_5069".
    thread_local char text[64];
    std::snprintf(text, sizeof text, "S_STANDIN_ERROR_%d", result);
    return text;
}

// Builds three texts from the report, each cut to its buffer. The flash name uses the first word
// of the second id set, as four hex digits: 0xC8 gives "FLASH_00C8". When decoding is scripted to
// fail, the buffers are left untouched.
int DA_Report_Text(const DA_Report* report, char* chip, int chip_size, char* flash, int flash_size,
                   char* detail, int detail_size) {
    const Scenario s = Read_Scenario();
    Log(s, "DA_Report_Text");
    if (s.decode_fail) {
        return 1;
    }
    std::snprintf(chip, chip_size, "%s", report->chip_name);
    std::snprintf(flash, flash_size, "FLASH_%04X", report->flash_id_2[0]);
    std::snprintf(detail, detail_size, "size 0x%X", report->flash_size);
    return 0;
}

int Brom_Download(const Com_Setting* com, Flashtool_Arg* flashtool, Flashtool_Result* ft_result,
                  Download_Arg* download, Download_Result* dl_result,
                  const std::atomic<int>* stop) {
    // Read once for the whole download, so editing the scenario while it runs has no effect on it.
    const Scenario s = Read_Scenario();
    Log(s, "Brom_Download " + std::to_string(com->com_port));
    std::vector<std::string> record;
    record.push_back("port " + std::to_string(com->com_port));
    record.push_back("baud " + std::to_string(com->baud_code));
    record.push_back("usb " + std::to_string(flashtool->usb));
    record.push_back("format " + std::to_string(download->format_before));
    record.push_back("erase " + std::to_string(download->erase_mode));
    // Truncates the file, so it holds the latest download only. The 6 is the length of "{port}":
    // "rec_{port}.txt" on port 7 becomes "rec_7.txt", and only the first mark is replaced.
    auto write_record = [&s, &record, com]() {
        if (s.record.empty()) {
            return;
        }
        std::string path = s.record;
        const size_t at = path.find("{port}");
        if (at != std::string::npos) {
            path.replace(at, 6, std::to_string(com->com_port));
        }
        std::ofstream out(path, std::ios::trunc);
        for (const std::string& line : record) {
            out << line << "\n";
        }
    };
    // Every return of this function passes through here, which is why a download that fails early
    // also leaves a record ending in its result.
    auto finish = [&](int code) {
        record.push_back("result " + std::to_string(code));
        write_record();
        return code;
    };
    if (int f = Failure(s, "Brom_Download")) {
        return finish(f);
    }
    // Being listed is what counts, not the code: "fail_port 3 0" ends the download on port 3 at
    // once with 0, before any callback.
    if (auto it = s.fail_port.find(com->com_port); it != s.fail_port.end()) {
        return finish(it->second);
    }
    std::vector<Image> images;
    std::vector<Rom_Info_Ex> roms;
    {
        std::lock_guard<std::mutex> guard(g_Lock);
        auto da = g_DA.find(flashtool->da_handle);
        if (da == g_DA.end() || da->second.empty()) {
            return finish(5005);
        }
        auto dl = g_DL.find(download->dl_handle);
        if (dl == g_DL.end()) {
            return finish(5006);
        }
        // Copies are taken so that the rest runs without the lock. Downloads on several ports can
        // overlap, and later changes to the DL object do not reach one already running.
        images = dl->second.images;
        roms = dl->second.roms;
    }
    // The callbacks: a refusal, or the stop word, ends the download.
    bool refused = false;
    // Remembers a refusal, since a false result further down can also mean a stop, and ended has
    // to tell the two apart.
    auto call = [&refused](int rtn) {
        if (rtn != 0) {
            refused = true;
        }
        return !refused;
    };
    // Calls back at 0, 25, 50, 75 and 100. The stop word is checked before each step and once more
    // after the last, so a stop set during the final callback is still seen. A null callback keeps
    // the steps and their pauses.
    auto progress = [&](Sized_Progress_Callback cb, void* ctx) {
        for (int p = 0; p <= 100 && !refused; p += 25) {
            if (Stopped(stop)) {
                return false;
            }
            if (cb != nullptr && !call(cb(static_cast<uint8_t>(p), p, 100, ctx))) {
                return false;
            }
            Sleep_Step(s);
        }
        return !refused && !Stopped(stop);
    };
    // The same for callbacks that take only a percentage, in three steps: 0, 50 and 100.
    auto small_progress = [&](Progress_Callback cb, void* ctx) {
        for (int p = 0; p <= 100 && !refused; p += 50) {
            if (Stopped(stop)) {
                return false;
            }
            if (cb != nullptr && !call(cb(static_cast<uint8_t>(p), ctx))) {
                return false;
            }
            Sleep_Step(s);
        }
        return !refused && !Stopped(stop);
    };
    auto init = [&](Init_Callback cb, void* ctx) {
        if (Stopped(stop)) {
            return false;
        }
        return cb == nullptr || call(cb(ctx));
    };
    // A refusal outranks a stop: if a callback sets the stop word and also returns nonzero, the
    // result is report_reject_result, by default 5069, and not 1033.
    auto ended = [&]() {
        if (refused) {
            return finish(s.report_reject_result);
        }
        return finish(s.stop_result);
    };

    // The || chains set the order of the phases: the first helper to return false skips the rest
    // and ends the download.
    if (!init(flashtool->on_da_init, flashtool->da_init_context) ||
        !progress(flashtool->on_da_progress, flashtool->da_progress_context)) {
        return ended();
    }
    DA_Report report;
    // The sizes are those of the report's arrays, which must not exceed the four words the
    // scenario holds.
    std::memcpy(report.flash_id, s.flash_id, sizeof report.flash_id);
    std::memcpy(report.flash_id_2, s.flash_id_2, sizeof report.flash_id_2);
    report.flash_size = 0x400000;
    std::snprintf(report.chip_name, sizeof report.chip_name, "CHIP_A");
    if (flashtool->on_da_report != nullptr &&
        !call(flashtool->on_da_report(&report, flashtool->da_report_context))) {
        return ended();
    }
    // Set only after the report was accepted, so a download refused there leaves the caller's
    // result without a chip name from this call.
    Copy_Text(ft_result->chip_name, sizeof ft_result->chip_name, "CHIP_A");
    if (s.wait_stop) {
        // At most 4000 sleeps of 5 ms. If the stop word does not come in that time, the download
        // goes on as usual and does not fail.
        for (int waited = 0; waited < 20000 && !Stopped(stop); waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (Stopped(stop)) {
            return ended();
        }
    }
    if (download->format_before == 1) {
        // This init callback also takes a range, so the init helper cannot call it and the stop
        // check is made here by hand.
        if (Stopped(stop) ||
            (download->on_format_init != nullptr &&
             !call(download->on_format_init(0, 0, 0x400000, download->format_init_context))) ||
            !small_progress(download->on_format_progress, download->format_progress_context)) {
            return ended();
        }
    }
    // These phases run whatever the scenario says about a boot loader. The image init callback
    // comes once for the whole set, not once for each image.
    if (!init(download->on_pre_format_init, download->pre_format_init_context) ||
        !small_progress(download->on_pre_format_progress, download->pre_format_progress_context) ||
        !init(download->on_boot_loader_init, download->boot_loader_init_context) ||
        !progress(download->on_boot_loader_progress, download->boot_loader_progress_context) ||
        !init(download->on_image_init, download->image_init_context)) {
        return ended();
    }
    // Bounded by both lists, because DL_Rom_UnloadAll empties roms but keeps images; after it,
    // nothing is written.
    for (size_t i = 0; i < images.size() && i < roms.size(); ++i) {
        if (roms[i].enable != 1 || roms[i].status != 512) {
            continue;
        }
        if (!progress(download->on_image_progress, download->image_progress_context)) {
            return ended();
        }
        // Recorded only once its progress has run through, so an image interrupted halfway does
        // not appear, while those finished before it stay in the record.
        record.push_back("write " + images[i].region + " " + images[i].file);
        // Adds to the caller's number and does not reset it, so the caller must start from 0 to
        // get the count of this download.
        ++dl_result->written_images;
    }
    // The closing phases also run when no image was enabled or loaded. A refusal or stop here
    // still ends the download, with the images already recorded as written.
    if (!init(download->on_conn_da_init, download->conn_da_init_context) ||
        !progress(download->on_conn_da_progress, download->conn_da_progress_context) ||
        !init(download->on_conn_image_init, download->conn_image_init_context) ||
        !progress(download->on_conn_image_progress, download->conn_image_progress_context) ||
        !init(download->on_update_params_init, download->update_params_init_context) ||
        !small_progress(download->on_update_params_progress,
                        download->update_params_progress_context) ||
        !init(download->on_post_process_init, download->post_process_init_context) ||
        !small_progress(download->on_post_process_progress,
                        download->post_process_progress_context)) {
        return ended();
    }
    // Reached only when no callback refused and no stop was seen, so a scripted error code here
    // looks like a failure after all the work was done.
    return finish(s.result);
}

}  // extern "C"
