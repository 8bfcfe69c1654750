/*
 * Picks download ports and AT ports out of the present USB devices by service and name. Both
 * searches take a fresh set from Get_Usb_Dev_Set, turn each entry into a USB_DEV_ITEM and skip
 * entries without a service. Nothing is kept between calls: the results go into the caller's
 * vectors, which are cleared first.
 */
#include "common/usb_device_detection.h"

#include <algorithm>

#include "common/globals.h"
#include "platform/device_table_udev.h"
#include "platform/text.h"

USB_DEV_SET CUSBDeviceDetection::Get_Usb_Dev_Set() {
    USB_DEV_SET set;
    std::string prefix = std::string(g_Usb_Enumerator) + "\\";
    for (const plat::Device_Entry& e : plat::Read_Device_Table()) {
        if (e.present && plat::Ifind(plat::Device_Instance_Id(e), prefix) == 0) {
            set.push_back(e);
        }
    }
    return set;
}

void CUSBDeviceDetection::Get_Dev_Info(const USB_DEV_SET& /*set*/, const plat::Device_Entry& dev,
                                       USB_DEV_ITEM& item) {
    // Each field gets only its own property: one that cannot be read stays empty.
    item.m_csName = !dev.friendly_name.empty() ? dev.friendly_name : dev.description;
    item.m_csService = dev.service;
    item.m_csInstance_Id = plat::Device_Instance_Id(dev);
}

std::string CUSBDeviceDetection::Get_WinUsb_Location(const USB_DEV_SET& /*set*/,
                                                     const plat::Device_Entry& dev) {
    if (!dev.usb_path.empty()) {
        return dev.usb_path;
    }
    // The fallback needs both parts. If either is missing the result is empty, and Find_DL_Ports
    // then leaves the device out.
    if (dev.location.empty() || dev.hub_port <= 0) {
        return "";
    }
    // The location A\B\C with hub port 3 becomes A#B#C&3.
    std::string hub = dev.location;
    std::replace(hub.begin(), hub.end(), '\\', '#');
    return plat::Format("%s&%d", hub.c_str(), dev.hub_port);
}

std::string CUSBDeviceDetection::Get_Location_Info(const USB_DEV_SET& /*set*/,
                                                   const plat::Device_Entry& dev) {
    return dev.location;
}

// Each accepted port adds one element to both vectors, so ids[i] and locations[i] belong to the
// same port. An edit must keep the pushes paired.
void CUSBDeviceDetection::Find_DL_Ports(std::vector<std::string>& ids,
                                        std::vector<std::string>& locations) {
    ids.clear();
    locations.clear();
    USB_DEV_SET set = Get_Usb_Dev_Set();
    for (const plat::Device_Entry& dev : set) {
        USB_DEV_ITEM item;
        Get_Dev_Info(set, dev, item);
        if (item.m_csService.empty()) {
            continue;
        }
        std::string service = plat::To_Upper(item.m_csService);
        std::string name = plat::To_Upper(item.m_csName);
        // The && binds tighter than the last ||, so the final name alone is enough whatever the
        // service, as long as the service is not empty.
        bool winusb =
            (service.find("WINUSB") != std::string::npos &&
             (name == "TERVANE USB DOWNLOAD PORT" || name.find("ADB") != std::string::npos)) ||
            name.find("HUAWEI MOBILE CONNECT - DOWNLOAD PORT") != std::string::npos;
        if (winusb) {
            std::string location = Get_WinUsb_Location(set, dev);
            if (location.empty()) {
                continue;
            }
            // Entries that resolve to the same location are reported once, with the instance id of
            // the first.
            if (std::find(locations.begin(), locations.end(), location) == locations.end()) {
                locations.push_back(location);
                ids.push_back(item.m_csInstance_Id);
            }
            // Also reached for a repeated location, so a download interface is never tested as a
            // modem port as well.
            continue;
        }
        bool modem = item.m_csService.find("MUSBSer") != std::string::npos &&
                     (item.m_csName.find("Modem Device") != std::string::npos ||
                      name.find("TERVANE DOWNLOAD PORT") != std::string::npos);
        if (modem) {
            locations.push_back(Get_Location_Info(set, dev));
            // "Modem Device (COM7)" is cut to "(COM7)" and then loses its brackets, which leaves
            // COM7. A name without an opening bracket is handed back whole.
            size_t open = item.m_csName.find('(');
            std::string port =
                open == std::string::npos ? item.m_csName : item.m_csName.substr(open);
            port.erase(std::remove_if(port.begin(), port.end(),
                                      [](char c) { return c == '(' || c == ')'; }),
                       port.end());
            ids.push_back(port);
        }
    }
}

void CUSBDeviceDetection::Find_AT_Ports(std::vector<std::string>& names) {
    names.clear();
    USB_DEV_SET set = Get_Usb_Dev_Set();
    for (const plat::Device_Entry& dev : set) {
        USB_DEV_ITEM item;
        Get_Dev_Info(set, dev, item);
        if (item.m_csService.empty()) {
            continue;
        }
        std::string name = plat::To_Upper(item.m_csName);
        if (name.find("AT PORT") != std::string::npos) {
            names.push_back(name);
        }
    }
}
