// Lifetime of the channel engine, its message senders, the transport settings copy, the tool
// folder and the ZURa device check.
#include "engines/qualcomm/dl_qcmm.h"

#include <cmath>
#include <cstdio>

#include "common/channel_messages.h"
#include "common/com_thr.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/file_names.h"
#include "platform/text.h"

// Thr_Com is a reference to the object that m_Thr_Com_Holder owns. The holder must stay declared
// before it in the class, because members are initialised in declaration order and the reference
// is bound by dereferencing the holder.
CDL_QCMM::CDL_QCMM() : m_Thr_Com_Holder(std::make_unique<CCom_Thr>()), Thr_Com(*m_Thr_Com_Holder) {}

// Defined here rather than in the header, which only forward-declares CCom_Thr: destroying the
// unique_ptr needs the complete type.
CDL_QCMM::~CDL_QCMM() {
    PKT_BUFF_FREE(&Tx_Pkt_Buff);
    PKT_BUFF_FREE(&Rx_Pkt_Buff);
}

void CDL_QCMM::Send_Status_Text(const std::string& text) {
    if (m_hWnd_Owner != nullptr) {
        m_hWnd_Owner->Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), m_iClass_Idx);
    }
}

// The fraction is cut, not rounded: 0.4567 becomes 456. Values outside 0 to 1 are clamped to 0 or
// 1000, and an infinite one counts as 0.
void CDL_QCMM::Send_Progress(double fraction) {
    // An empty download divides 0 by 0: show nothing done rather than convert NaN.
    double thousandths = std::isfinite(fraction) ? std::trunc(fraction * 1000.0) : 0.0;
    if (thousandths < 0.0) {
        thousandths = 0.0;
    } else if (thousandths > 1000.0) {
        thousandths = 1000.0;
    }
    if (m_hWnd_Owner != nullptr) {
        m_hWnd_Owner->Send_Message(WM_DL_PROGRESS_POS, static_cast<plat::WPARAM>(thousandths),
                                   m_iClass_Idx);
    }
}

void CDL_QCMM::Send_Status_Lines(const std::string& text, const std::string& prefix) {
    // Tool output arrives with any mix of CR and LF; a run of them is one break, so blank lines
    // never reach the status box. The pause gives the owner time to show each line.
    size_t pos = 0;
    while (pos < text.size()) {
        // With prefix "> ", the text "a\r\n\r\nb\n" gives "> a" and "> b"; the closing break finds
        // no further start and ends the loop. The caller is held for 20 ms per line, so 50 lines
        // take at least a second.
        size_t start = text.find_first_not_of("\r\n", pos);
        if (start == std::string::npos) {
            break;
        }
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        Send_Status_Text(prefix + text.substr(start, end - start));
        plat::Sleep_Ms(20);
        pos = end;
    }
}

void CDL_QCMM::Send_DL_Type() {
    if (m_hWnd_Owner != nullptr) {
        // The type can be -1, so it is widened as a signed value first and a receiver can cast it
        // back to -1.
        m_hWnd_Owner->Send_Message(
            WM_DL_MODE_TEXT, static_cast<plat::WPARAM>(static_cast<intptr_t>(DL_Emerg_Norm_TYPE)),
            m_iClass_Idx);
    }
}

void CDL_QCMM::Send_Log_File_Line(const std::string& text) {
    if (m_hWnd_Owner != nullptr) {
        m_hWnd_Owner->Send_Message(WM_DL_LOG_FILE, plat::Text_Param(text), m_iClass_Idx);
    }
}

void CDL_QCMM::Send_Log_Line(const std::string& text) {
    if (m_hWnd_Owner != nullptr) {
        m_hWnd_Owner->Send_Message(WM_DL_LOG_LINE, plat::Text_Param(text), m_iClass_Idx);
    }
}

void CDL_QCMM::Load_Com_Params() {
    // Both transports get the settings, whichever Comm_Type selects. These are copies: a later
    // change of m_iCom_Port or m_iBaud_Rate reaches neither until this runs again.
    Sync_Com.m_iCom_Port = m_iCom_Port;
    Sync_Com.m_iBaud_Rate = m_iBaud_Rate;

    Thr_Com.m_iCom_Port = m_iCom_Port;
    Thr_Com.m_iBaud_Rate = m_iBaud_Rate;
    Thr_Com.m_iFlow_Ctrl = 0;  // none
    Thr_Com.m_iByte_Size = 8;
    Thr_Com.m_iParity = 0;     // none
    Thr_Com.m_iStop_Bits = 0;  // one
    Thr_Com.m_iDtr_On = 1;
    Thr_Com.m_iRts_On = 1;
}

void CDL_QCMM::Set_Tool_Path(const std::filesystem::path& tool_folder) {
    Tool_Folder = tool_folder;
    // QC_CHIP_TYPE has to be set before this call. For other chips only Enabled is cleared, so
    // Name and Path keep what an earlier call stored.
    if (QC_CHIP_TYPE == CHIP_9X15) {
        Sbl2_Tmp.Name = "SBL2";
        Sbl2_Tmp.Path = plat::Resolve_Name_Ignore_Case(Tool_Folder / "QCMM", "sbl2_tmp.mbn");
        Sbl2_Tmp.Enabled = true;
        Appsbl_Tmp.Name = "APPSBL";
        Appsbl_Tmp.Path = plat::Resolve_Name_Ignore_Case(Tool_Folder / "QCMM", "appsboot_tmp.mbn");
        Appsbl_Tmp.Enabled = true;
    } else {
        Sbl2_Tmp.Enabled = false;
        Appsbl_Tmp.Enabled = false;
    }
}

int CDL_QCMM::Find_ZURA_Device() {
    std::fputs("Displaying the Installed Devices\n\n", stdout);
    std::fflush(stdout);
    Send_Log_Line("Displaying the Installed Devices\r\n");

    for (const plat::Device_Entry& device : plat::Read_Device_Table()) {
        if (!device.present || device.description.empty()) {
            continue;
        }
        // The whole line is upper-cased, so the text searched for below must be in capitals too.
        // The first match ends the search.
        std::string line =
            plat::To_Upper(plat::Format("Device: %s\r\n", device.description.c_str()));
        if (line.find("TERVANE PCI EXPRESS") != std::string::npos) {
            return 1;
        }
    }
    return 0;
}
