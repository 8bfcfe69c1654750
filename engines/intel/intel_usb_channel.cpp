// The module's USB channel: the system names each device of the download interface's hardware id
// "USB<n>" in its parameters; the scan watches those names until one of them changes to a
// channel in use, which is the module that has just come up in download mode.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/globals.h"
#include "common/serial_port_list.h"
#include "engines/intel/dl_intel.h"
#include "platform/clock.h"
#include "platform/registry_file.h"
#include "platform/text.h"

namespace {

// The value is read into a buffer of this many bytes, as the system's own reader did.
constexpr size_t kValue_Max = 128;
// Pause between two looks at the names.
constexpr int64_t kScan_Pause_Ms = 200;
constexpr int64_t kScan_Limit_S = 14;

// The device's key exists while the system knows the instance under the hardware id.
bool Usb_Dev_Known(const std::string& hardware_id, const std::string& instance) {
    std::string list[COM_PORT_LIST_SIZE];
    int count = 0;
    if (!Get_Reg_Usb_Dev_List(hardware_id, list, &count)) {
        return false;
    }
    return std::any_of(list, list + count,
                       [&](const std::string& name) { return plat::Iequals(name, instance); });
}

}  // namespace

std::string CDL_Intel::Usb_Dev_Param_Key(const std::string& hardware_id,
                                         const std::string& instance) {
    return plat::Format("SYSTEM\\CurrentControlSet\\Enum\\USB\\%s\\%s\\Device Parameters",
                        hardware_id.c_str(), instance.c_str());
}

bool CDL_Intel::Get_Usb_Dev_Ch(const std::string& hardware_id, const std::string* instances,
                               int count, int* channels) {
    if (count < 1) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::string value;
        if (!Usb_Dev_Known(hardware_id, instances[i]) ||
            !plat::Reg_Read_String(Usb_Dev_Param_Key(hardware_id, instances[i]), "CreateFileName",
                                   &value) ||
            value.size() >= kValue_Max) {
            return false;
        }
        const size_t at = value.find("USB");
        channels[i] = at == std::string::npos ? 0 : std::atoi(value.c_str() + at + 3);
    }
    return true;
}

bool CDL_Intel::Reset_Usb_Dev_Ch(const std::string& hardware_id, const std::string& instance) {
    if (!Usb_Dev_Known(hardware_id, instance)) {
        return false;
    }
    return plat::Reg_Write_String(Usb_Dev_Param_Key(hardware_id, instance), "CreateFileName",
                                  "USB0");
}

bool CDL_Intel::Scan_Active_Usb_Ch(int* channel, std::string* instance) {
    std::lock_guard<std::recursive_mutex> guard(g_CS_Usb_Ch_Scan);
    const int count = m_iUsb_Instance_Count;
    auto fail = [this](const std::string& text) {
        Fail(text);
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };
    std::vector<int> before(static_cast<size_t>(std::max(count, 1)), 0);
    std::vector<int> now(before.size(), 0);
    if (!Get_Usb_Dev_Ch(m_csUsb_Hw_Id, m_csUsb_Instance.data(), count, before.data())) {
        return fail(plat::Format("FAIL, Scan_Active_Usb_Ch, Get 1 usb(%s) ch fail!",
                                 m_csUsb_Hw_Id.c_str()));
    }
    const int64_t start = plat::Wall_Seconds();
    std::vector<std::string> last_status(before.size());
    for (;;) {
        const int64_t elapsed = plat::Wall_Seconds() - start;
        if (elapsed > kScan_Limit_S) {
            return fail("FAIL, Scan_Active_Usb_Ch, Time out fail!");
        }
        if (Stop_Requested()) {
            return fail("Operation has been stopped!");
        }
        if (!Get_Usb_Dev_Ch(m_csUsb_Hw_Id, m_csUsb_Instance.data(), count, now.data())) {
            return fail(plat::Format("FAIL, Scan_Active_Usb_Ch, Get 2 usb(%s) ch fail!",
                                     m_csUsb_Hw_Id.c_str()));
        }
        for (int i = 0; i < count; ++i) {
            const std::string& name = m_csUsb_Instance[static_cast<size_t>(i)];
            const std::string status =
                plat::Format("Scan active usb dev( %s ), ch( %d ), %dS", name.c_str(), now[i],
                             static_cast<int>(elapsed));
            // The line changes once a second at most: the same text again says nothing new.
            if (status != last_status[static_cast<size_t>(i)]) {
                Send_Status_Msg(*this, status);
                last_status[static_cast<size_t>(i)] = status;
            }
            if (now[i] != before[i] && now[i] > 0) {
                *channel = now[i];
                *instance = name;
                Send_Status_Msg(*this, plat::Format("Scan active usb dev( %s ), ch( %d => %d )",
                                                    name.c_str(), before[i], now[i]));
                return true;
            }
            before[i] = now[i];
        }
        plat::Sleep_Ms(kScan_Pause_Ms);
    }
}
