/*
 * Supplies the list of devices from one of three sources: the file named by the environment, else
 * a provider set in-process, else a scan through libudev. The file form is read and written here
 * as tab-separated key=value lines. Changes to the file read the whole table, alter it in memory
 * and replace the file while holding its lock; plain reads take no lock and rely on the file being
 * replaced whole.
 */
#include "platform/device_table.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/device_table_udev.h"
#include "platform/file_lock.h"
#include "platform/record_file.h"

namespace plat {
namespace {

// Guards g_Provider, which may be set on one thread while another reads the table.
std::mutex g_Provider_Lock;
Device_Table_Provider g_Provider;

// Fields may come in any order, and those left out keep the defaults of Device_Entry. A line is
// kept if it has a positive COM number, a USB id or an instance id; otherwise nothing identifies
// the entry and it is skipped.
bool Parse_Line(const std::string& line, Device_Entry& e) {
    bool have_com = false;
    for (const auto& [key, value] : Record_Fields(line)) {
        if (key == "com") {
            e.com_port = Field_Int(value);
            have_com = e.com_port > 0;
        } else if (key == "path") {
            e.device_path = value;
        } else if (key == "vid") {
            e.vid = static_cast<uint16_t>(Field_Int(value, 16));
        } else if (key == "pid") {
            e.pid = static_cast<uint16_t>(Field_Int(value, 16));
        } else if (key == "mi") {
            // Empty means no interface number (-1), as Write_Unlocked writes it, so that interface
            // 0 remains distinct.
            e.interface_no = value.empty() ? -1 : Field_Int(value);
        } else if (key == "serial") {
            e.serial = value;
        } else if (key == "instance") {
            e.instance_id = value;
        } else if (key == "friendly") {
            e.friendly_name = value;
        } else if (key == "desc") {
            e.description = value;
        } else if (key == "service") {
            e.service = value;
        } else if (key == "location") {
            e.location = value;
        } else if (key == "hubport") {
            e.hub_port = Field_Int(value);
        } else if (key == "usbpath") {
            e.usb_path = value;
        } else if (key == "present") {
            e.present = value != "0";
        }
    }
    // A USB interface without a serial port (a download interface) has no COM number.
    return have_com || e.Is_Usb() || !e.instance_id.empty();
}

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// The caller must already hold the file's lock. The keys written here must match those Parse_Line
// knows, or a field would be lost on the next add or remove, which rewrites every entry.
bool Write_Unlocked(const std::filesystem::path& file, const std::vector<Device_Entry>& entries) {
    std::ostringstream out;
    out << "# com\tpath\tvid\tpid\tmi\tserial\tinstance\tfriendly\tdesc\tservice\tlocation"
           "\thubport\tusbpath\tpresent\n";
    for (const Device_Entry& e : entries) {
        out << "com=" << e.com_port << "\tpath=" << Field_Text(e.device_path)
            << "\tvid=" << Hex4(e.vid) << "\tpid=" << Hex4(e.pid)
            << "\tmi=" << (e.interface_no < 0 ? std::string() : std::to_string(e.interface_no))
            << "\tserial=" << Field_Text(e.serial) << "\tinstance=" << Field_Text(e.instance_id)
            << "\tfriendly=" << Field_Text(e.friendly_name)
            << "\tdesc=" << Field_Text(e.description) << "\tservice=" << Field_Text(e.service)
            << "\tlocation=" << Field_Text(e.location) << "\thubport=" << e.hub_port
            << "\tusbpath=" << Field_Text(e.usb_path) << "\tpresent=" << (e.present ? 1 : 0)
            << "\n";
    }
    return Write_File_Atomically(file, out.str());
}

}  // namespace

// An empty variable counts as unset; the empty path tells Read_Device_Table to use another source.
std::filesystem::path Device_Table_File() {
    const char* env = std::getenv("NALVIO_DEVICE_TABLE");
    if (env == nullptr || *env == '\0') {
        return {};
    }
    return env;
}

std::vector<Device_Entry> Read_Device_Table_File(const std::filesystem::path& file) {
    std::vector<Device_Entry> out;
    for (const std::string& line : Read_Record_Lines(file)) {
        Device_Entry e;
        if (Parse_Line(line, e)) {
            out.push_back(e);
        }
    }
    return out;
}

bool Write_Device_Table_File(const std::filesystem::path& file,
                             const std::vector<Device_Entry>& entries) {
    Lock_File_Guard guard(file);
    return guard.Ok() && Write_Unlocked(file, entries);
}

// The lock is taken before the read, so an entry that another writer adds in between is not
// overwritten.
bool Device_Table_File_Add(const std::filesystem::path& file, const Device_Entry& entry) {
    Lock_File_Guard guard(file);
    if (!guard.Ok()) {
        return false;
    }
    std::vector<Device_Entry> entries = Read_Device_Table_File(file);
    bool replaced = false;
    for (Device_Entry& e : entries) {
        // A positive COM number alone identifies an entry. Interfaces without a port all share
        // number 0, so for them the instance id must match too; otherwise adding one download
        // interface would replace another.
        if (e.com_port == entry.com_port &&
            (entry.com_port > 0 || e.instance_id == entry.instance_id)) {
            e = entry;
            replaced = true;
        }
    }
    if (!replaced) {
        entries.push_back(entry);
    }
    return Write_Unlocked(file, entries);
}

bool Device_Table_File_Remove(const std::filesystem::path& file, int com_port) {
    Lock_File_Guard guard(file);
    if (!guard.Ok()) {
        return false;
    }
    // A number that is not in the table is no error: the same entries are written back and the
    // result is that of the write.
    std::vector<Device_Entry> entries = Read_Device_Table_File(file);
    std::vector<Device_Entry> kept;
    for (const Device_Entry& e : entries) {
        if (e.com_port != com_port) {
            kept.push_back(e);
        }
    }
    return Write_Unlocked(file, kept);
}

void Set_Device_Table_Provider(Device_Table_Provider provider) {
    std::lock_guard<std::mutex> guard(g_Provider_Lock);
    g_Provider = std::move(provider);
}

std::vector<Device_Entry> Read_Device_Table() {
    std::filesystem::path file = Device_Table_File();
    if (!file.empty()) {
        return Read_Device_Table_File(file);
    }
    // The provider is copied under the lock and called after its release, so a slow provider
    // blocks nobody and one that calls Set_Device_Table_Provider does not deadlock.
    Device_Table_Provider provider;
    {
        std::lock_guard<std::mutex> guard(g_Provider_Lock);
        provider = g_Provider;
    }
    return provider ? provider() : Read_Udev_Device_Table();
}

// Returns the first present entry with the number. The test for a positive number keeps 0 from
// matching an interface that has no port, and remembered but unplugged devices are passed over.
std::optional<Device_Entry> Find_Device(int com_port) {
    for (const Device_Entry& e : Read_Device_Table()) {
        if (com_port > 0 && e.com_port == com_port && e.present) {
            return e;
        }
    }
    return std::nullopt;
}

}  // namespace plat
