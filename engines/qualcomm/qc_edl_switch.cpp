// The switch of a running module to emergency download: the DIAG switch command on the DM port,
// the DM port leaving, the boot image pushed, and the module's new QDLoader port found and
// claimed without taking a port another channel uses. One channel switches at a time.
#include <algorithm>
#include <mutex>
#include <string>

#include "common/globals.h"
#include "common/ini_helpers.h"
#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_edl_ports.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Moves a module from its DM port to a QDLoader port and settles which channel owns that port.
// Switch_EDL_Mode drives it: DM_Port_To_EDL sends the command and waits for the old port to leave,
// the boot image is pushed, and Update_USB_QDLoader_Port looks for the new port. Late families get
// a second search over the dynamic port list. Claims live in two places, the QD_n keys of the
// parameter file for channels 1 to 4 and g_Edl_Port_List in memory.
constexpr const char* kFirehose_Section = "FIREHOSE";

// Chip families that take the snapshot in the switch and have the second search.
bool Late_Family(int chip) {
    return chip == CHIP_9X07 || chip == CHIP_8909 || chip >= CHIP_8953;
}

// A missing key reads as 0, which means that the channel claims nothing.
int Read_Key(const CDL_QCMM& qc, int channel) {
    return plat::Get_Profile_Int(qc.Params_Ini_Path, kFirehose_Section,
                                 plat::Format("QD_%d", channel), 0);
}

bool Holds(const int* list, int count, int port) {
    return std::find(list, list + count, port) != list + count;
}

}  // namespace

void CDL_QCMM::Send_Edl_Text(const std::string& text) {
    Send_Status_Text(text);
    Send_Log_Line(text);
    Send_Log_File_Line(text);
}

bool CDL_QCMM::Send_EDL_Mode() {
    Send_Edl_Text(plat::Format("Send edl mode cmd(Port%d) .....", m_iCom_Port));
    const CMD_PKT cmd = Make_Cmd_Pkt({0x4B, 0x65, 0x01, 0x00, 0x54, 0x0F, 0x7E});
    // The expected reply is the command itself, byte for byte.
    const RSP_PKT rsp = Make_Rsp_Pkt({0x4B, 0x65, 0x01, 0x00, 0x54, 0x0F, 0x7E}, 1);
    const bool short_limit =
        QC_CHIP_TYPE == CHIP_8909 || QC_CHIP_TYPE == CHIP_8953 || QC_CHIP_TYPE == CHIP_8917;
    if (Send_Cmd_Wait_Rsp_V2(cmd, short_limit ? 4 : 10, rsp)) {
        Send_Edl_Text("Send_EDL_Mode Pass");
        return true;
    }
    // Appended rather than assigned, so the reason left by the send stays in front.
    m_csError_Info += " [Send_EDL_Mode]";
    Send_Log_Line("Send_EDL_Mode Fail");
    Send_Log_File_Line("Send_EDL_Mode Fail");
    return false;
}

// One full attempt: open, snapshot where needed, command, close, wait for the port to go. It
// starts from a fresh open, so Switch_EDL_Mode can call it again after a failure.
bool CDL_QCMM::DM_Port_To_EDL() {
    Send_Edl_Text(plat::Format("Open Port%d ......", m_iCom_Port));
    Set_Com_Baud(m_iBaud_Rate);
    if (!COM_PORT_OPEN()) {
        // The 9 seconds count from the first failed open, with a new try every 200 ms.
        const int64_t first_failure = plat::Wall_Seconds();
        bool opened = false;
        while (plat::Wall_Seconds() - first_failure < 9) {
            plat::Sleep_Ms(200);
            if (COM_PORT_OPEN()) {
                opened = true;
                break;
            }
        }
        if (!opened) {
            m_csError_Info = Get_Com_Err_Text();
            Send_Edl_Text(m_csError_Info);
            COM_PORT_CLOSE();
            return false;
        }
        Send_Edl_Text("Open Port Pass");
    }
    if (Late_Family(QC_CHIP_TYPE)) {
        // The ports must be listed before the command goes out. Taken later, the list could
        // already contain the new QDLoader port, which would then no longer stand out as new.
        Com_Snapshot_Cnt = 0;
        std::fill(std::begin(Com_Snapshot_List), std::end(Com_Snapshot_List), 0);
        if (!Get_Com_Port_List(Com_Snapshot_List, &Com_Snapshot_Cnt)) {
            m_csError_Info = "FAIL, Get_Reg_Com_Port_List, Read reg fail!";
            Send_Log_Line(m_csError_Info);
            Send_Status_Text(m_csError_Info);
            Send_Log_File_Line(m_csError_Info);
            COM_PORT_CLOSE();
            return false;
        }
    }
    Send_EDL_Mode();  // a module may switch without echoing; the port's leaving decides
    COM_PORT_CLOSE();
    Send_Edl_Text("Close DM Port");
    plat::Sleep_Ms(500);
    return Wait_DM_Port_Gone(m_iCom_Port);
}

// Accepts a port that is new, listed as QDLoader, confirmed present and not held by another
// channel. It may write *port and still return false, so go by the return value.
bool CDL_QCMM::Update_USB_QDLoader_Port(int* port) {
    const bool short_wait = QC_CHIP_TYPE == CHIP_9X07 || QC_CHIP_TYPE == CHIP_8909 ||
                            (QC_CHIP_TYPE >= CHIP_8953 && QC_CHIP_TYPE <= CHIP_9X65) ||
                            (QC_CHIP_TYPE >= CHIP_9X55 && QC_CHIP_TYPE <= CHIP_SDX55);
    int fresh[QC_PORT_LIST_CNT] = {};
    int fresh_cnt = 0;
    if (!Get_New_Dynamic_Com_Port(fresh, &fresh_cnt, short_wait ? 60 : 90)) {
        Send_Status_Text(m_csError_Info);
        return false;
    }
    int qd[QC_PORT_LIST_CNT] = {};
    int qd_cnt = 0;
    // The result is not needed: a failed read leaves the count at 0, nothing matches, and the
    // search ends with "No right port".
    Read_Reg_QDLoader_Of_QUD(qd, &qd_cnt);

    auto held = [this](int candidate) {
        for (int k = 0; k < 4; ++k) {
            // Looks at the entries of channels 1 to 4 and skips the own one; channel 2, for
            // instance, skips k = 1.
            if (k != m_iClass_Idx - 1 && g_Edl_Port_List[k] == candidate) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < fresh_cnt; ++i) {
        for (int j = 0; j < qd_cnt; ++j) {
            if (qd[j] != fresh[i]) {
                continue;
            }
            int candidate = fresh[i];
            bool second_pass = false;
            // The port was seen but did not stay, so a new search with fresh lists replaces the
            // candidate.
            if (!Confirm_Dynamic_Com_Port(candidate, 15)) {
                Send_Status_Text("Find QLoader Port Second");
                Send_Log_File_Line("二次找QLoader口");
                int again[QC_PORT_LIST_CNT] = {};
                int again_cnt = 0;
                if (!Get_New_Dynamic_Com_Port(again, &again_cnt, 20)) {
                    Send_Status_Text(m_csError_Info);
                    return false;
                }
                int qd2[QC_PORT_LIST_CNT] = {};
                int qd2_cnt = 0;
                Read_Reg_QDLoader_Of_QUD(qd2, &qd2_cnt);
                candidate = 0;
                for (int a = 0; a < again_cnt; ++a) {
                    if (Holds(qd2, qd2_cnt, again[a])) {
                        candidate = again[a];
                        // The loop runs on, so the last match wins: with 7 and 9 both listed, 9 is
                        // taken.
                        Send_Status_Text("Find QLoader Port Second Success");
                    }
                }
                if (candidate == 0) {
                    m_csError_Info = "FAIL, Update_USB_QDLoader_Port, No right port!";
                    return false;
                }
                second_pass = true;
            }
            *port = candidate;
            if (!held(candidate)) {
                return true;
            }
            // A held port from the second search ends the attempt. One from the first search only
            // moves the loops on to the next new port.
            if (second_pass) {
                m_csError_Info = "FAIL, Update_USB_QDLoader_Port, No right port!";
                return false;
            }
        }
    }
    m_csError_Info = "FAIL, Update_USB_QDLoader_Port, No right port!";
    return false;
}

bool CDL_QCMM::Switch_EDL_Mode(int* qdloader_port) {
    Send_Edl_Text(plat::Format("Switch EDL mode(Port%d) ......", m_iCom_Port));
    // Held until the key is written at the end, so the next channel to switch reads this channel's
    // claim. The mutex is recursive, so the same thread may enter again.
    std::lock_guard<std::recursive_mutex> guard(g_CS_Switch_EDL);
    const bool keyed = m_iClass_Idx >= 1 && m_iClass_Idx <= 4;
    int others[5] = {};  // others[n]: channel n's key, 0 for the own channel and channels 5-10
    if (keyed) {
        // The other channels' claims are read before the switch starts; the second search below
        // compares against this copy.
        for (int n = 1; n <= 4; ++n) {
            others[n] = n == m_iClass_Idx ? 0 : Read_Key(*this, n);
        }
    }
    auto fail = [this] {
        COM_PORT_CLOSE();
        return false;
    };
    // The whole DM sequence gets two tries, and the second runs only if the first failed.
    if (!DM_Port_To_EDL() && !DM_Port_To_EDL()) {
        return fail();
    }
    if (!DL_Imgpush()) {
        return fail();
    }
    // The second search reads this list, so entries of an earlier switch must be gone before the
    // first search begins.
    Dyn_Port_Cnt = 0;
    std::fill(std::begin(Dyn_Port_List), std::end(Dyn_Port_List), 0);

    int port = 0;
    if (Update_USB_QDLoader_Port(&port)) {
        Send_Status_Text("Find QDLoader Port Success(First)");
        Send_Log_Line("Find QDLoader Port Success(First)");
    } else {
        Send_Status_Text("Find QDLoader Port(Second)");
        Send_Log_Line("Find QDLoader Port(Second)");
        if (!Late_Family(QC_CHIP_TYPE)) {
            return fail();
        }
        int qd[QC_PORT_LIST_CNT] = {};
        int qd_cnt = 0;
        Read_Reg_QDLoader_Of_QUD(qd, &qd_cnt);
        // The failed first search may have left a rejected port here.
        port = 0;
        for (int i = 0; i < Dyn_Port_Cnt && i < QC_PORT_LIST_CNT; ++i) {
            const int candidate = Dyn_Port_List[i];
            if (candidate == 0 || !Holds(qd, qd_cnt, candidate)) {
                continue;
            }
            bool claimed = false;
            for (int n = 1; n <= 4; ++n) {
                // A zero key is no claim and must not block anything. Without a break, the last
                // unclaimed QDLoader port in the list is the one kept.
                claimed = claimed || (others[n] != 0 && others[n] == candidate);
            }
            if (!claimed) {
                port = candidate;
            }
        }
        if (port == 0) {
            if (!keyed) {
                return fail();
            }
            // Last resort: the port this channel's own key still names, provided it can be
            // confirmed. Channels without a key have nothing to fall back on.
            port = Read_Key(*this, m_iClass_Idx);
            if (port == 0 || !Confirm_Dynamic_Com_Port(port, 15)) {
                return fail();
            }
        }
        Send_Status_Text("Find QDLoader Port Success(Second)");
        Send_Log_Line("Find QDLoader Port Success(Second)");
    }

    // Only this chip enters its port in the shared table here. The range check keeps the index
    // inside the ten entries.
    if (QC_CHIP_TYPE == CHIP_8953 && m_iClass_Idx >= 1 && m_iClass_Idx <= QC_EDL_PORT_LIST_CNT) {
        g_Edl_Port_List[m_iClass_Idx - 1] = port;
    }
    Send_Status_Text(plat::Format("check port(QDLoader%d) ......", port));

    // Another channel has claimed this port since: fall back to the port this channel claimed
    // before. A channel without such a claim cannot take the port at all.
    for (int n = 1; n <= 4; ++n) {
        // Keys are read afresh here, not from the copy above. Example: channel 2 found port 12 and
        // QD_3 is also 12; channel 2 then uses its own QD_2 if that is above 0, and fails
        // otherwise.
        if (n == m_iClass_Idx || port <= 0 || port != Read_Key(*this, n)) {
            continue;
        }
        const int own = keyed ? Read_Key(*this, m_iClass_Idx) : 0;
        if (own <= 0) {
            m_csError_Info = plat::Format(
                "FAIL, Switch_EDL_Mode, QDLoader port %d is claimed by channel %d!", port, n);
            Send_Status_Text(m_csError_Info);
            Send_Log_Line(m_csError_Info);
            return fail();
        }
        port = own;
        break;
    }
    if (keyed) {
        // Records the claim while the lock is still held. The channel's flow has to clear it when
        // it ends, or other channels will go on avoiding this port.
        Write_Ini_Int(Params_Ini_Path, kFirehose_Section, plat::Format("QD_%d", m_iClass_Idx),
                      port);
    }
    *qdloader_port = port;
    Send_Status_Text("Switch EDL mode completely");
    Send_Log_Line("Switch EDL mode completely");
    return true;
}
