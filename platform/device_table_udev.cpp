/*
 * Builds the device table from what libudev reports. Scan_Udev_Interfaces collects USB serial
 * ports and then the USB interfaces that have none; Build_Udev_Device_Table gets COM numbers for
 * the ports from the arbiter, adds names from the names file and appends known devices that are
 * not plugged in. The scan must number the ttys of each interface before the arbiter sees them,
 * because that index is part of a port's identity. Building works only on the scan result and the
 * two files, so it can run without libudev devices.
 */
#include "platform/device_table_udev.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "platform/device_names.h"
#include "platform/text.h"

namespace plat {
namespace {

// One deleter serves all three handle types by overload. Each handle holds its own reference,
// dropped when the Udev_Ptr goes out of scope.
struct Udev_Deleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using Udev_Ptr = std::unique_ptr<T, Udev_Deleter>;

// libudev returns null for a missing value, and constructing a std::string from null is undefined.
std::string Text_Or_Empty(const char* text) {
    return text != nullptr ? text : "";
}

std::string Sysattr(udev_device* dev, const char* name) {
    return dev != nullptr ? Text_Or_Empty(udev_device_get_sysattr_value(dev, name)) : "";
}

// The default is returned for empty text and for text that does not start with a hex number. Sysfs
// gives vendor, product and interface numbers as hex without a prefix, so "0a" becomes 10.
int Hex_Or(const std::string& text, int def) {
    if (text.empty()) {
        return def;
    }
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 16);
    return end == text.c_str() ? def : static_cast<int>(v);
}

// Keeps USB serial ports only; the tty subsystem also lists consoles, pseudo terminals and
// built-in ports such as ttyS0.
bool Is_Usb_Tty(const std::string& sysname) {
    return sysname.rfind("ttyUSB", 0) == 0 || sysname.rfind("ttyACM", 0) == 0;
}

// FNV-1a: a short stable text for the instance part of an id.
uint32_t Hash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// usbdev must not be null. intf may be: the interface number is then -1 and the driver and
// interface name stay empty. port_index and device_path are left for the scan to fill.
Usb_Interface_Found Interface_Of(udev_device* intf, udev_device* usbdev) {
    Usb_Interface_Found f;
    f.id.vid = static_cast<uint16_t>(Hex_Or(Sysattr(usbdev, "idVendor"), 0));
    f.id.pid = static_cast<uint16_t>(Hex_Or(Sysattr(usbdev, "idProduct"), 0));
    f.id.interface_no = Hex_Or(Sysattr(intf, "bInterfaceNumber"), -1);
    f.id.serial = Sysattr(usbdev, "serial");
    f.id.usb_path = Text_Or_Empty(udev_device_get_sysname(usbdev));
    f.driver = intf != nullptr ? Text_Or_Empty(udev_device_get_driver(intf)) : "";
    f.product = Sysattr(usbdev, "product");
    f.interface_name = intf != nullptr ? Text_Or_Empty(udev_device_get_sysname(intf)) : "";
    return f;
}

// The kernel's own interface name is preferred. Without it, as for a device known only from the
// arbiter file, the name is put together assuming configuration 1: path 1-2.3 and interface 2 give
// "USB 1-2.3:1.2".
std::string Location_Of(const Usb_Identity& id, const std::string& interface_name) {
    if (!interface_name.empty()) {
        return "USB " + interface_name;
    }
    if (id.usb_path.empty()) {
        return "";
    }
    if (id.interface_no < 0) {
        return "USB " + id.usb_path;
    }
    return Format("USB %s:1.%d", id.usb_path.c_str(), id.interface_no);
}

Device_Entry Entry_Of(const Usb_Identity& id, int com_port, const Port_Names& names,
                      const std::string& driver, const std::string& product,
                      const std::string& interface_name) {
    Device_Entry e;
    e.com_port = com_port;
    e.vid = id.vid;
    e.pid = id.pid;
    e.interface_no = id.interface_no;
    e.serial = id.serial;
    e.usb_path = id.usb_path;
    e.hub_port = Usb_Hub_Port(id.usb_path);
    e.instance_id = Usb_Instance_Id(id);
    e.location = Location_Of(id, interface_name);
    // The names file goes first, then the product text of the device, then a fixed text, so the
    // name is not empty.
    std::string base = names.found ? names.name : (product.empty() ? "USB Serial Port" : product);
    // The COM suffix is added only for a real number; interfaces without a port come in with 0.
    e.friendly_name = com_port > 0 ? Format("%s (COM%d)", base.c_str(), com_port) : base;
    e.description = names.found && !names.description.empty() ? names.description : base;
    e.service = !names.service.empty() ? names.service : driver;
    return e;
}

}  // namespace

// Takes the number after the last dot or dash: "1-2.3" gives 3, "1-4" gives 4. A path without
// either, such as "usb1", gives 0.
int Usb_Hub_Port(const std::string& usb_path) {
    size_t cut = usb_path.find_last_of(".-");
    if (cut == std::string::npos || cut + 1 >= usb_path.size()) {
        return 0;
    }
    return std::atoi(usb_path.c_str() + cut + 1);
}

// The result depends only on the identity, so the same device gets the same id in every run.
std::string Usb_Instance_Id(const Usb_Identity& id) {
    std::string hardware = Usb_Hardware_Id(id.vid, id.pid, id.interface_no);
    std::string instance;
    // A whole device with a serial number uses the serial itself as its instance part; interfaces
    // and devices without a serial get a generated one.
    if (id.interface_no < 0 && !id.serial.empty()) {
        instance = id.serial;
    } else {
        // The "@" marks a key made from the path, so that a serial which happens to read like a
        // path does not give the same key.
        std::string key = Format("%04X:%04X:", id.vid, id.pid) +
                          (id.serial.empty() ? "@" + id.usb_path : id.serial);
        // For interface 2 with port index 0 the instance part is "6&", eight hash digits, then
        // "&0&0002". Without interface number and serial, a device at 1-2.3 gets "5&", the hash
        // and "&0&0003".
        int part = id.interface_no >= 0 ? id.interface_no : Usb_Hub_Port(id.usb_path);
        instance =
            Format("%d&%08x&%d&%04X", id.interface_no >= 0 ? 6 : 5, Hash(key), id.port_index, part);
    }
    return "USB\\" + hardware + "\\" + instance;
}

// An id already in the entry is returned as it is, and a non-USB entry without one yields an empty
// string.
std::string Device_Instance_Id(const Device_Entry& entry) {
    if (!entry.instance_id.empty() || !entry.Is_Usb()) {
        return entry.instance_id;
    }
    Usb_Identity id;
    id.vid = entry.vid;
    id.pid = entry.pid;
    id.interface_no = entry.interface_no;
    id.serial = entry.serial;
    id.usb_path = entry.usb_path;
    // With neither serial nor path, two devices of the same model would get the same id, so the
    // COM number stands in for the path.
    if (id.serial.empty() && id.usb_path.empty()) {
        id.usb_path = Format("COM%d", entry.com_port);
    }
    return Usb_Instance_Id(id);
}

std::vector<Usb_Interface_Found> Scan_Udev_Interfaces() {
    std::vector<Usb_Interface_Found> ttys;
    std::vector<Usb_Interface_Found> others;
    // Declared before the other handles so that it is released last.
    Udev_Ptr<udev> u(udev_new());
    if (!u) {
        return {};
    }
    // Sysfs paths of interfaces already reported through their tty; the second pass skips them so
    // that no interface is listed twice.
    std::set<std::string> interfaces_with_tty;

    Udev_Ptr<udev_enumerate> en(udev_enumerate_new(u.get()));
    if (en) {
        udev_enumerate_add_match_subsystem(en.get(), "tty");
        udev_enumerate_scan_devices(en.get());
        udev_list_entry* item = nullptr;
        udev_list_entry_foreach(item, udev_enumerate_get_list_entry(en.get())) {
            Udev_Ptr<udev_device> dev(
                udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(item)));
            if (!dev || !Is_Usb_Tty(Text_Or_Empty(udev_device_get_sysname(dev.get())))) {
                continue;
            }
            // Parents belong to dev and are released with it.
            udev_device* intf =
                udev_device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_interface");
            udev_device* usbdev =
                udev_device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_device");
            const char* node = udev_device_get_devnode(dev.get());
            // Without a USB device there is no identity to key a COM number on, and without a node
            // there is nothing to open.
            if (usbdev == nullptr || node == nullptr) {
                continue;
            }
            Usb_Interface_Found f = Interface_Of(intf, usbdev);
            f.device_path = node;
            if (intf != nullptr) {
                interfaces_with_tty.insert(Text_Or_Empty(udev_device_get_syspath(intf)));
            }
            ttys.push_back(f);
        }
    }

    // Second pass: interfaces with no serial port. Their device_path stays empty, which is how
    // Build_Udev_Device_Table tells them apart.
    Udev_Ptr<udev_enumerate> en_intf(udev_enumerate_new(u.get()));
    if (en_intf) {
        udev_enumerate_add_match_subsystem(en_intf.get(), "usb");
        udev_enumerate_add_match_property(en_intf.get(), "DEVTYPE", "usb_interface");
        udev_enumerate_scan_devices(en_intf.get());
        udev_list_entry* item = nullptr;
        udev_list_entry_foreach(item, udev_enumerate_get_list_entry(en_intf.get())) {
            std::string syspath = Text_Or_Empty(udev_list_entry_get_name(item));
            if (interfaces_with_tty.count(syspath) != 0) {
                continue;
            }
            Udev_Ptr<udev_device> intf(udev_device_new_from_syspath(u.get(), syspath.c_str()));
            if (!intf) {
                continue;
            }
            udev_device* usbdev =
                udev_device_get_parent_with_subsystem_devtype(intf.get(), "usb", "usb_device");
            if (usbdev != nullptr) {
                others.push_back(Interface_Of(intf.get(), usbdev));
            }
        }
    }

    std::sort(ttys.begin(), ttys.end(),
              [](const auto& a, const auto& b) { return a.device_path < b.device_path; });
    // Adapters with several ttys on one interface: number them in device order.
    std::map<std::string, int> per_interface;
    for (Usb_Interface_Found& f : ttys) {
        std::string key = f.id.usb_path + "/" + f.interface_name;
        // The map starts each count at 0, so two ttys on one interface get 0 and 1. Without this
        // they would have equal identities and share one COM number.
        f.id.port_index = per_interface[key]++;
    }
    // Sorting makes the result independent of the order in which udev lists the devices.
    std::sort(others.begin(), others.end(),
              [](const auto& a, const auto& b) { return a.interface_name < b.interface_name; });
    ttys.insert(ttys.end(), others.begin(), others.end());
    return ttys;
}

std::vector<Device_Entry> Build_Udev_Device_Table(const std::vector<Usb_Interface_Found>& found,
                                                  const std::filesystem::path& arbiter_file,
                                                  const std::filesystem::path& names_file) {
    // ttys, tty_ids and later com run in parallel: index i is the same port in all three. The
    // pointers refer into found, which is not changed here.
    std::vector<const Usb_Interface_Found*> ttys;
    std::vector<Usb_Identity> tty_ids;
    for (const Usb_Interface_Found& f : found) {
        if (!f.device_path.empty()) {
            ttys.push_back(&f);
            tty_ids.push_back(f.id);
        }
    }
    // Only interfaces with a tty are passed on, so that the others do not use up COM numbers. This
    // call may add records to the arbiter file, which is read again further down.
    std::vector<int> com = Arbitrate_Com_Ports(arbiter_file, tty_ids);

    std::vector<Device_Entry> present;
    for (size_t i = 0; i < ttys.size(); ++i) {
        if (com[i] <= 0) {
            continue;  // no number could be kept for it: it cannot be opened as "COM n"
        }
        const Usb_Interface_Found& f = *ttys[i];
        Port_Names names = Look_Up_Port_Names(names_file, f.id.vid, f.id.pid, f.id.interface_no);
        Device_Entry e = Entry_Of(f.id, com[i], names, f.driver, f.product, f.interface_name);
        e.device_path = f.device_path;
        present.push_back(e);
    }
    std::sort(present.begin(), present.end(),
              [](const auto& a, const auto& b) { return a.com_port < b.com_port; });

    // Interfaces without a tty appear only when the names file names them.
    for (const Usb_Interface_Found& f : found) {
        if (!f.device_path.empty()) {
            continue;
        }
        Port_Names names = Look_Up_Port_Names(names_file, f.id.vid, f.id.pid, f.id.interface_no);
        if (names.found) {
            // COM number 0 marks an entry without a port; these follow the sorted ports.
            present.push_back(Entry_Of(f.id, 0, names, f.driver, f.product, f.interface_name));
        }
    }

    // What the arbiter remembers and is not plugged in.
    for (const Arbiter_Record& r : Read_Com_Arbiter(arbiter_file)) {
        // Compared by COM number, so a number that a plugged-in port holds is not listed a second
        // time as absent.
        bool here = std::any_of(present.begin(), present.end(),
                                [&](const Device_Entry& e) { return e.com_port == r.com_port; });
        if (here) {
            continue;
        }
        Port_Names names = Look_Up_Port_Names(names_file, r.id.vid, r.id.pid, r.id.interface_no);
        // Driver, product and interface name are unknown for an absent device, so its name comes
        // from the names file or the fixed text and its location from the stored USB path.
        Device_Entry e = Entry_Of(r.id, r.com_port, names, "", "", "");
        e.present = false;
        present.push_back(e);
    }
    return present;
}

std::vector<Device_Entry> Read_Udev_Device_Table() {
    return Build_Udev_Device_Table(Scan_Udev_Interfaces(), Com_Arbiter_File(), Device_Names_File());
}

}  // namespace plat
