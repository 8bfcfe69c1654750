/*
 * Gives USB serial interfaces COM numbers that stay the same from run to run, using a text file of
 * tab-separated key=value records. A call first looks every identity up without a lock; only when
 * one is unknown does it take the file lock, read the file again, assign free numbers and replace
 * the file. Identities are matched by Same_Device, and the first matching record in file order
 * wins.
 */
#include "platform/com_arbiter.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "platform/file_lock.h"
#include "platform/record_file.h"
#include "platform/vendor_library.h"

namespace plat {
namespace {

// Unknown keys are ignored and missing ones keep the defaults of Arbiter_Record. A line without a
// positive com number is rejected, and the next rewrite of the file then drops it.
bool Parse_Record(const std::string& line, Arbiter_Record& r) {
    for (const auto& [key, value] : Record_Fields(line)) {
        if (key == "com") {
            r.com_port = Field_Int(value);
        } else if (key == "vid") {
            r.id.vid = static_cast<uint16_t>(Field_Int(value, 16));
        } else if (key == "pid") {
            r.id.pid = static_cast<uint16_t>(Field_Int(value, 16));
        } else if (key == "mi") {
            // An empty field stands for no interface number, which keeps it apart from interface
            // 0; Write_Records writes negative numbers as empty to match.
            r.id.interface_no = value.empty() ? -1 : Field_Int(value);
        } else if (key == "port") {
            r.id.port_index = Field_Int(value);
        } else if (key == "serial") {
            r.id.serial = value;
        } else if (key == "usbpath") {
            r.id.usb_path = value;
        }
    }
    return r.com_port > 0;
}

bool Write_Records(const std::filesystem::path& file, const std::vector<Arbiter_Record>& records) {
    std::ostringstream out;
    out << "# COM number of each USB serial interface seen on this machine; edit com= to pin\n"
           "# a number. A device with a serial number is known by it, one without by its USB\n"
           "# path. Fields: com vid pid mi port serial usbpath\n";
    for (const Arbiter_Record& r : records) {
        char ids[32];
        std::snprintf(ids, sizeof ids, "vid=%04X\tpid=%04X", r.id.vid, r.id.pid);
        out << "com=" << r.com_port << "\t" << ids << "\tmi="
            << (r.id.interface_no < 0 ? std::string() : std::to_string(r.id.interface_no))
            << "\tport=" << r.id.port_index << "\tserial=" << Field_Text(r.id.serial)
            << "\tusbpath=" << Field_Text(r.id.usb_path) << "\n";
    }
    return Write_File_Atomically(file, out.str());
}

// Returns 0 when no record matches, which is free to mean "unknown" because Parse_Record accepts
// positive numbers only.
int Find(const std::vector<Arbiter_Record>& records, const Usb_Identity& id) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].id.Same_Device(id)) {
            return records[i].com_port;
        }
    }
    return 0;
}

}  // namespace

bool Usb_Identity::Same_Device(const Usb_Identity& other) const {
    if (vid != other.vid || pid != other.pid || interface_no != other.interface_no ||
        port_index != other.port_index || serial != other.serial) {
        return false;
    }
    // The serials are equal at this point. If they are not empty the USB path is ignored, so
    // moving the device to another socket keeps its number; if both are empty the path decides.
    return !serial.empty() || usb_path == other.usb_path;
}

std::filesystem::path Com_Arbiter_File() {
    return Tool_Dir() / "Com_Arbiter.txt";
}

std::vector<Arbiter_Record> Read_Com_Arbiter(const std::filesystem::path& file) {
    std::vector<Arbiter_Record> out;
    for (const std::string& line : Read_Record_Lines(file)) {
        Arbiter_Record r;
        if (Parse_Record(line, r)) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<int> Arbitrate_Com_Ports(const std::filesystem::path& file,
                                     const std::vector<Usb_Identity>& ids) {
    std::vector<int> result(ids.size(), 0);
    // Most calls find every identity known: read without the lock (the file is replaced whole).
    std::vector<Arbiter_Record> records = Read_Com_Arbiter(file);
    bool all_known = true;
    for (size_t i = 0; i < ids.size(); ++i) {
        result[i] = Find(records, ids[i]);
        all_known = all_known && result[i] > 0;
    }
    if (all_known) {
        return result;
    }
    // Held until return, so that reading, choosing numbers and writing form one step. Without the
    // lock the known numbers are still returned and new identities stay 0.
    Lock_File_Guard guard(file);
    if (!guard.Ok()) {
        return result;
    }
    records = Read_Com_Arbiter(file);  // another process may have added some meanwhile
    std::set<int> used;
    for (const Arbiter_Record& r : records) {
        used.insert(r.com_port);
    }
    bool added = false;
    int next = 1;
    // Each new record joins the list at once, so an identity given twice finds the first one's
    // record and gets the same number.
    for (size_t i = 0; i < ids.size(); ++i) {
        result[i] = Find(records, ids[i]);
        if (result[i] > 0) {
            continue;
        }
        // Gaps are filled from below: with 1, 2 and 5 in use, two new devices get 3 and 4. Numbers
        // of unplugged devices count as used, since their records stay in the file.
        while (used.count(next) != 0) {
            ++next;
        }
        Arbiter_Record r;
        r.com_port = next;
        r.id = ids[i];
        records.push_back(r);
        used.insert(next);
        result[i] = next;
        added = true;
    }
    if (added && !Write_Records(file, records)) {
        // A number that is not kept could change on the next call: hand out none for it.
        std::vector<Arbiter_Record> kept = Read_Com_Arbiter(file);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (Find(kept, ids[i]) == 0) {
                result[i] = 0;
            }
        }
    }
    return result;
}

}  // namespace plat
