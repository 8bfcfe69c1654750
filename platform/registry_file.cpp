/*
 * Keeps named string values in one text file and parses the whole file again on each read or
 * write, with no cache in between. The path comes from the override if set, else from the
 * environment variable, else from the tool folder. A read scans the parsed list without taking the
 * file lock. A write holds that lock from parsing to replacing the file, so that two writers do
 * not undo each other's changes.
 */
#include "platform/registry_file.h"

#include <cstdlib>
#include <mutex>

#include "platform/file_lock.h"
#include "platform/record_file.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace plat {
namespace {

// Guards only the override path inside this process; the value file has its own lock, taken in
// Reg_Write_String.
std::mutex& File_Lock() {
    static std::mutex lock;
    return lock;
}

std::filesystem::path& Override() {
    static std::filesystem::path file;
    return file;
}

struct Reg_Value {
    std::string key, name, value;
};

std::vector<Reg_Value> Read_Values(const std::filesystem::path& file) {
    std::vector<Reg_Value> values;
    for (const std::string& line : Read_Record_Lines(file)) {
        Reg_Value v;
        for (const auto& [field, text] : Record_Fields(line)) {
            if (field == "key") {
                v.key = text;
            } else if (field == "name") {
                v.name = text;
            } else if (field == "value") {
                v.value = text;
            }
        }
        // A record without a key is skipped, so the next write also drops it from the file.
        if (!v.key.empty()) {
            values.push_back(std::move(v));
        }
    }
    return values;
}

bool Has_Break(const std::string& text) {
    return text.find_first_of("\t\r\n") != std::string::npos;
}

}  // namespace

std::filesystem::path Registry_File() {
    std::lock_guard<std::mutex> guard(File_Lock());
    if (!Override().empty()) {
        return Override();
    }
    const char* env = std::getenv("NALVIO_REGISTRY_FILE");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    return Tool_Dir() / "Registry.txt";
}

void Set_Registry_File(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> guard(File_Lock());
    Override() = file;
}

bool Reg_Read_String(const std::string& key, const std::string& name, std::string* value) {
    // The first match wins, and *value is left as it was when nothing matches.
    for (const Reg_Value& v : Read_Values(Registry_File())) {
        if (Iequals(v.key, key) && Iequals(v.name, name)) {
            *value = v.value;
            return true;
        }
    }
    return false;
}

bool Reg_Write_String(const std::string& key, const std::string& name, const std::string& value) {
    // An empty key is refused because Read_Values would skip the record; a tab or line break would
    // split it.
    if (key.empty() || Has_Break(key) || Has_Break(name) || Has_Break(value)) {
        return false;
    }
    // The path is fetched once, so locking, reading and replacing concern the same file even if
    // Set_Registry_File runs meanwhile.
    const std::filesystem::path file = Registry_File();
    Lock_File_Guard guard(file);
    if (!guard.Ok()) {
        return false;
    }
    std::vector<Reg_Value> values = Read_Values(file);
    bool replaced = false;
    // The loop does not stop at a match, so duplicate records all get the new value.
    for (Reg_Value& v : values) {
        if (Iequals(v.key, key) && Iequals(v.name, name)) {
            v.value = value;
            replaced = true;
        }
    }
    if (!replaced) {
        values.push_back({key, name, value});
    }
    // The text is rebuilt from the parsed values alone: other comment lines and unknown fields are
    // not carried over.
    std::string text = "# Registry values of the tool\n";
    for (const Reg_Value& v : values) {
        text += "key=" + v.key + "\tname=" + v.name + "\tvalue=" + v.value + "\n";
    }
    return Write_File_Atomically(file, text);
}

}  // namespace plat
