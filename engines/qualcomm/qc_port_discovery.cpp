// Finding the module's ports again after it changed mode: the ports that came since a snapshot,
// the diagnostic ports the USB enumeration knows by hardware id, a port leaving, and a ZURa
// module's port by its description. All of them poll the device table at a fixed pace.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// The count is clamped to 0..QC_PORT_LIST_CNT before it bounds the search, so a negative count
// finds nothing and a larger one still looks at the first QC_PORT_LIST_CNT entries only.
bool Holds_Port(const int* list, int count, int port) {
    return std::find(list, list + std::clamp(count, 0, QC_PORT_LIST_CNT), port) !=
           list + std::clamp(count, 0, QC_PORT_LIST_CNT);
}

bool Holds_Port(const std::vector<int>& list, int port) {
    return std::find(list.begin(), list.end(), port) != list.end();
}

// Replaces *ports with the COM ports present now. When the list cannot be read it returns false
// and leaves *ports untouched, so a failed read is not taken for a machine without ports.
bool Read_Com_Ports(std::vector<int>* ports) {
    int list[COM_PORT_LIST_SIZE] = {};
    int count = 0;
    if (!Get_Com_Port_List(list, &count)) {
        return false;
    }
    ports->assign(list, list + std::clamp(count, 0, COM_PORT_LIST_SIZE));
    return true;
}

// The diagnostic interface of each chip family, as the USB enumeration names it.
const char* Dm_Hardware_Id(int chip) {
    // A chip not listed gets nullptr, and Read_Reg_USB_DM_Port then returns false before any
    // lookup.
    switch (chip) {
        case CHIP_6695:
            return "VID_05C6&PID_9003&MI_00";
        case CHIP_6270:
            return "VID_05C6&PID_9090&MI_00";
        case CHIP_9X15:
            return "VID_05C6&PID_9215&MI_00";
        case CHIP_9X07:
        case CHIP_9X45:
        case CHIP_9X06:
        case CHIP_9X65:
        case CHIP_9X55:
        case CHIP_SDX55:
            return "VID_6D3B&PID_0125&MI_00";
        default:
            return nullptr;
    }
}

bool Holds(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

// Waits 3 s, takes the ports then present as the reference, and polls until ports outside it have
// shown up in three polls. Except for CHIP_8937, a port missing from the earlier snapshot ends the
// wait at once. The answer is that single port or the fresh ports in ascending order. list needs
// room for QC_PORT_LIST_CNT entries, as that many are zeroed first. A failed read, a stop or the
// timeout returns false with the text in m_csError_Info.
bool CDL_QCMM::Get_New_Dynamic_Com_Port(int* list, int* count, int limit_s) {
    std::fill(list, list + QC_PORT_LIST_CNT, 0);
    *count = 0;
    const bool chip_5 = QC_CHIP_TYPE == CHIP_8937;
    const bool use_snapshot = !chip_5;
    const bool answer_from_reference = !chip_5 && QC_CHIP_TYPE != CHIP_8917;
    // Copies the local reference to the members Dyn_Port_List and Dyn_Port_Cnt, cut at
    // QC_PORT_LIST_CNT. It has to follow each change of the reference, or the members fall behind.
    // For CHIP_8937 they are left as they were.
    auto keep_reference = [&](const std::vector<int>& ports) {
        if (chip_5) {
            return;
        }
        std::fill(std::begin(Dyn_Port_List), std::end(Dyn_Port_List), 0);
        Dyn_Port_Cnt = static_cast<int>(std::min<size_t>(ports.size(), QC_PORT_LIST_CNT));
        std::copy_n(ports.begin(), Dyn_Port_Cnt, Dyn_Port_List);
    };
    // Returns 0 when the snapshot holds each given port. With an empty snapshot the first given
    // port is the answer.
    auto first_not_in_snapshot = [&](const std::vector<int>& ports) {
        for (int port : ports) {
            if (!Holds_Port(Com_Snapshot_List, Com_Snapshot_Cnt, port)) {
                return port;
            }
        }
        return 0;
    };
    auto answer = [&](int port, int form) {
        list[0] = port;
        *count = 1;
        const std::string text = plat::Format("Get Port%d-%d Pass", port, form);
        Send_Status_Text(text);
        Send_Log_File_Line(text);
        return true;
    };
    auto read_fail = [this]() {
        m_csError_Info = "FAIL, Get_New_Dynamic_Com_Port, Read reg fail!";
        return false;
    };
    keep_reference({});

    plat::Sleep_Ms(3000);
    std::vector<int> reference;  // the ports present before, less those that left since
    if (!Read_Com_Ports(&reference)) {
        return read_fail();
    }
    keep_reference(reference);
    // A port that came before the reference was read is part of it and would not count as fresh in
    // the loop; only the snapshot reveals it. With snapshot {3} and reference {3, 7} the answer is
    // 7.
    if (use_snapshot) {
        if (int port = first_not_in_snapshot(reference); port != 0) {
            return answer(port, 1);
        }
    }

    // The clock starts after the 3 s pause, so a call can last about 3 s longer than limit_s.
    const int64_t start = plat::Wall_Seconds();
    // Counts the polls that saw a fresh port. It is not reset by a poll without one, so the three
    // polls need not follow each other directly.
    int growing_polls = 0;
    std::vector<int> found;
    std::string found_text;
    for (;;) {
        std::vector<int> now;
        if (!Read_Com_Ports(&now)) {
            return read_fail();
        }
        keep_reference(reference);
        if (answer_from_reference) {
            if (int port = first_not_in_snapshot(reference); port != 0) {
                return answer(port, 2);
            }
        }
        // The sets are compared, not their sizes: a port that leaves while another comes is
        // still a new port.
        std::vector<int> fresh;
        for (int port : now) {
            if (!Holds_Port(reference, port)) {
                fresh.push_back(port);
            }
        }
        std::vector<int> still_there;
        for (int port : reference) {
            if (Holds_Port(now, port)) {
                still_there.push_back(port);
            }
        }
        if (fresh.empty()) {
            // Ports only left, so the reference shrinks and the same number counts as fresh when
            // it returns: reference {3, 5} and now {3} give {3}, and a later {3, 5} makes 5 fresh.
            if (still_there.size() < reference.size()) {
                reference = now;
                keep_reference(reference);
            }
        } else {
            // The fresh ports stay out of the reference. Merged into it, they would no longer be
            // fresh on the next poll and growing_polls could not reach three.
            reference = still_there;
            keep_reference(reference);
            std::sort(fresh.begin(), fresh.end());
            found = fresh;
            found_text.clear();
            for (int port : found) {
                found_text += plat::Format("%d ", port);
            }
            ++growing_polls;
        }
        // Stop and timeout are tested before the result, so a third poll with fresh ports that
        // ends at the limit still fails.
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        const int64_t remaining = limit_s - (plat::Wall_Seconds() - start);
        if (growing_polls > 0) {
            Send_Status_Text(plat::Format("Detect dynamic new com port( %s) ...... %d",
                                          found_text.c_str(), static_cast<int>(remaining)));
        } else {
            Send_Status_Text(
                plat::Format("Detect dynamic new com port ...... %d", static_cast<int>(remaining)));
        }
        if (remaining <= 0) {
            m_csError_Info = "FAIL, Get_New_Dynamic_Com_Port, Timeout fail!";
            return false;
        }
        if (growing_polls >= 3) {
            *count = static_cast<int>(std::min<size_t>(found.size(), QC_PORT_LIST_CNT));
            std::copy_n(found.begin(), *count, list);
            return true;
        }
        plat::Sleep_Ms(growing_polls > 0 ? 1000 : 400);
    }
}

// Collects the COM numbers of the diagnostic interfaces by their friendly names. list needs room
// for COM_PORT_LIST_SIZE entries. *count is set only on success, while list may be partly filled
// when false is returned.
bool CDL_QCMM::Read_Reg_USB_DM_Port(int* count, int* list) {
    const char* hardware_id = Dm_Hardware_Id(QC_CHIP_TYPE);
    if (hardware_id == nullptr) {
        return false;
    }
    std::string instances[COM_PORT_LIST_SIZE];
    int instance_cnt = 0;
    // A failed enumeration counts as no instances, so the method then returns true with *count 0.
    if (!Get_Reg_Usb_Dev_List(hardware_id, instances, &instance_cnt)) {
        instance_cnt = 0;
    }
    for (int i = 0; i < instance_cnt; ++i) {
        std::string name;
        if (!Get_Reg_Usb_Dev_Friendly_Name(hardware_id, instances[i], &name)) {
            plat::Message_Box("ERROR, Read_Reg_USB_DM_Port, Fail!");
            return false;
        }
        // The number is cut out of the friendly name: "Port (COM12)" becomes "Port (COM12", and
        // the digits after "(COM" give 12.
        name = name.substr(0, name.find(')'));
        const size_t com = name.find("(COM");
        if (com == std::string::npos) {
            return false;
        }
        list[i] = std::atoi(name.c_str() + com + 4);
    }
    *count = instance_cnt;
    return true;
}

// Picks one port from those that came: a single one is taken unchecked, then expected_port is
// preferred, then the lowest one that is also a diagnostic port by hardware id.
bool CDL_QCMM::Update_USB_DL_Port(int expected_port, int* port) {
    const int chip = QC_CHIP_TYPE;
    const bool short_wait = chip == CHIP_9X07 || chip == CHIP_8953 || chip == CHIP_9X45 ||
                            chip == CHIP_9X65 || chip == CHIP_9X55 || chip == CHIP_SDX55;
    int fresh[QC_PORT_LIST_CNT] = {};
    int fresh_cnt = 0;
    if (!Get_New_Dynamic_Com_Port(fresh, &fresh_cnt, short_wait ? 30 : 60)) {
        Send_Status_Text(m_csError_Info);
        return false;
    }
    if (fresh_cnt == 1) {
        *port = fresh[0];
        return true;
    }
    // *port is not written here; it keeps the value the caller gave it.
    if (Holds_Port(fresh, fresh_cnt, expected_port)) {
        return true;
    }
    int dm_ports[COM_PORT_LIST_SIZE] = {};
    int dm_cnt = 0;
    // Without a usable lookup the diagnostic list is empty, and the search below ends in the "No
    // right port!" failure.
    if (!Read_Reg_USB_DM_Port(&dm_cnt, dm_ports)) {
        dm_cnt = 0;
    }
    for (int i = 0; i < fresh_cnt; ++i) {
        if (Holds_Port(dm_ports, dm_cnt, fresh[i])) {
            *port = fresh[i];
            return true;
        }
    }
    m_csError_Info = "FAIL, Update_USB_DL_Port, No right port!";
    return false;
}

// Polls until the port has left the system, for at most about 30 s. A port already gone skips the
// loop and succeeds at once.
bool CDL_QCMM::Wait_DM_Port_Gone(int port) {
    Send_Status_Text("Wait DM Port normal exist...");
    Send_Log_Line("Wait DM Port normal exist...");
    Send_Log_File_Line("Wait DM Port normal exist...");
    const int64_t start = plat::Wall_Seconds();
    std::string progress;
    bool failed = false;
    for (int poll = 0; Is_Com_Port_Exist(port); ++poll) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            failed = true;
            break;
        }
        if (plat::Wall_Seconds() - start >= 30) {
            m_csError_Info = plat::Format("FAIL, Confirm dynamic com port %d timeout(N)!", port);
            failed = true;
            break;
        }
        // The text starts afresh on polls 0, 10, 20 and so on, so it never carries more than ten
        // dots.
        if (poll % 10 == 0) {
            progress = plat::Format("Detect dynamic com port %d", port);
        }
        progress += " .";
        Send_Status_Text(progress);
        plat::Sleep_Ms(800);
    }
    if (failed) {
        Send_Log_Line("Query DM port exist");
        Send_Log_File_Line("Query DM port exist");
        Send_Status_Text("Query DM port exist");
        return false;
    }
    Send_Status_Text("DM Port not exist");
    Send_Log_Line("DM Port not exist");
    Send_Log_File_Line("DM Port not exist");
    return true;
}

// Looks for the port by its description in up to 40 passes with 1.1 s before each, so at least 44
// s go by before it gives up. The number found is left in ZURA_Port.
bool CDL_QCMM::Detect_DM_EDL_Port() {
    constexpr int kPasses = 40;
    for (int pass = 1; pass <= kPasses; ++pass) {
        plat::Sleep_Ms(1100);
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            return false;
        }
        std::vector<SSerInfo> ports;
        try {
            Get_Serial_Port_List(ports);
        } catch (const Serial_Port_List_Error&) {
            return false;
        }
        bool matched = false;
        for (const SSerInfo& entry : ports) {
            if (Holds(entry.m_csDev_Desc, "UDE DM")) {
                Send_Log_Line(plat::Format("[INFO] %s", entry.m_csDev_Desc.c_str()));
                ZURA_Port = std::atoi(entry.m_csPort_Num.c_str());
                Send_Log_Line(plat::Format("[INFO] Detect DM Port%d", ZURA_Port));
                matched = true;
            }
            // Tested after the DM text and not instead of it, so a description holding both ends
            // with the EDL log line. The first matching entry ends the search.
            if (Holds(entry.m_csDev_Desc, "UDE EDL")) {
                Send_Log_Line(plat::Format("[INFO] %s", entry.m_csDev_Desc.c_str()));
                ZURA_Port = std::atoi(entry.m_csPort_Num.c_str());
                Send_Log_Line(plat::Format("[INFO] Detect EDL Port%d", ZURA_Port));
                matched = true;
            }
            if (matched) {
                break;
            }
        }
        // Shows the passes left, from 39 down to 0, and is sent for the matching pass too.
        Send_Status_Text(plat::Format("[INFO] Detect Port......%d", kPasses - pass));
        if (matched) {
            return true;
        }
    }
    return false;
}
