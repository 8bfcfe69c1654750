// Per-channel engine settings: the port rule, the setters that copy a channel's port, baud rate
// and download settings into its engines, and the port combos.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "common/serial_port_list.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_tables.h"
#include "station/station_window.h"

// Copies each channel's configured port, baud rate and download settings into that channel's
// engine objects, and fills the port combos. Channels are numbered from 1, so the arrays are
// indexed with channel - 1. Apply_Channel_Settings runs the setters one after another; both
// selection handlers end in it, after UpdateData and Save_Multi_Ini. The port starts as a number
// in Cfg_Dlg(), becomes text, and goes through Apply_Port_Rule, whose result gives both the
// engines' port and the caption of the start button.
void CDlg_FW_Multi::Get_Channel_Port_Text(std::string& text, int channel) {
    text.clear();
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        text = plat::Format("%d", Cfg_Dlg().PORT[channel - 1]);
    }
}

// Besides returning the port, this refreshes the channel's row: caption, enabled state and
// counters. The port is assigned before the range check, so an out-of-range channel still gets the
// rule's answer for an empty text, but no row is touched.
void CDlg_FW_Multi::Get_Channel_Port(int& port, int channel) {
    std::string text;
    Get_Channel_Port_Text(text, channel);
    const Port_Rule_Result rule = Apply_Port_Rule(text, channel, Station_Platform_Code);
    port = rule.port;
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Station_Channel_Row& row = Wnd().ch[channel - 1];
    row.start->setText(QString::fromStdString(rule.caption));
    row.start->setEnabled(m_bINIT_FW);
    row.pass->setText(QString::number(m_iPASS_Num[channel - 1]));
    row.fail->setText(QString::number(m_iFAIL_Num[channel - 1]));
    row.fpy->setText(QString::fromStdString(plat::Format("%d%%", m_iFPY_Num[channel - 1])));
}

void CDlg_FW_Multi::Set_Channel_Port(int channel, int port) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Channel_Engines& e = m_Engines[channel - 1];
    e.m_MTK.m_iCom_Port = port;
    e.m_KVR.m_iCom_Port = port;
    e.m_QCMM.m_iCom_Port = port;
    e.m_RDA.m_iCom_Port = port;
    e.m_HiSi.m_iCom_Port = port;
    // Only the first four channels have a second port and a fixed download port.
    if (channel <= 4) {
        // The second port goes to m_QCMM as its extra port and to m_KVR_Spare as its main one,
        // while m_EFlash and m_Port_Info share the channel's first port.
        const int second = Cfg_Dlg().Second_Port[channel - 1];
        e.m_QCMM.m_iCom_Port_2 = second;
        e.m_QCMM.m_iQDLoader_Port = Cfg_Dlg().QDload_Port[channel - 1];
        e.m_KVR_Spare.m_iCom_Port = second;
        e.m_EFlash.m_iCom_Port = port;
        e.m_Port_Info.m_iCom_Port = port;
    }
}

void CDlg_FW_Multi::Apply_Channel_Port(int channel) {
    int port = 0;
    Get_Channel_Port(port, channel);
    // On these two platform codes the engines get port 0 whatever the rule returned. The caption
    // set by Get_Channel_Port stays, and the state below becomes 2 even when the rule gave a
    // negative port.
    if (Station_Platform_Code == 5 || Station_Platform_Code == 7) {
        port = 0;
    }
    Set_Channel_Port(channel, port);
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        // Only a negative port gives state 1: -1 stores 1, while 0 and 7 both store 2.
        m_irDL_OBJ_State[channel - 1] = port < 0 ? 1 : 2;
    }
}

void CDlg_FW_Multi::Set_Baud_Rate_Cla_Numb(int baud_index, int channel) {
    if (!Check_Channel(channel, "Set_Baud_Rate_Cla_Numb")) {
        return;
    }
    Station_Baud entry{};
    // An index the table refuses leaves the engines at their previous rates. As nothing is
    // returned, Apply_Channel_Settings still goes on to its remaining setters.
    if (!Station_Baud_Entry(baud_index, &entry)) {
        plat::Message_Box("Error, Set_Baud_Rate_Cla_Numb, BR_index wrong!", g_App_Title);
        return;
    }
    Channel_Engines& e = m_Engines[channel - 1];
    // m_MTK takes the table's own code for the rate; the other engines set here take the rate
    // itself.
    e.m_MTK.m_iBaud_Code = entry.mtk_code;
    e.m_KVR.m_iBaud_Rate = entry.baud;
    e.m_QCMM.m_iBaud_Rate = entry.baud;
    e.m_EFlash.m_iAgent_Baud = entry.baud;
    e.m_RDA.m_iBaud_Rate = entry.baud;
}

void CDlg_FW_Multi::Set_Ctrl_DL_Type(int type, int delay, int channel) {
    if (!Check_Channel(channel, "Set_Ctrl_DL_Type")) {
        return;
    }
    m_Engines[channel - 1].m_QCMM.CTRL_DL_TYPE = type;
    m_Engines[channel - 1].m_QCMM.Delay_Time = delay;
}

void CDlg_FW_Multi::Set_Ctrl_DLoad_Port(int channel) {
    if (!Check_Channel(channel, "Set_Ctrl_DLoad_Port")) {
        return;
    }
    m_Engines[channel - 1].m_QCMM.CTRL_DLOAD_PORT = 0;
}

void CDlg_FW_Multi::Set_Debug_Log_Cla_Enable(int channel) {
    if (!Check_Channel(channel, "Set_Debug_Log_Cla_Enable")) {
        return;
    }
    // The libraries' logging is one switch for the process: every channel turns it off alike.
    // Without the libraries nothing is switched, and the engine keeps its last error: a run
    // reports them missing in its own words.
    CDL_MTK& mtk = m_Engines[channel - 1].m_MTK;
    const std::string last_error = mtk.m_csError_Info;
    if (!mtk.Set_Debug_Log(false)) {
        mtk.m_csError_Info = last_error;
    }
}

void CDlg_FW_Multi::Load_Com_Cla_Params_QCMM(int channel) {
    if (!Check_Channel(channel, "Load_Com_Cla_Params_QCMM")) {
        return;
    }
    m_Engines[channel - 1].m_QCMM.Load_Com_Params();
}

void CDlg_FW_Multi::Apply_Channel_Settings(int channel) {
    auto apply = [this](int n) {
        Apply_Channel_Port(n);
        Set_Baud_Rate_Cla_Numb(Cfg_Dlg().BR_Multi, n);
        Set_Ctrl_DL_Type(m_iCtrl_Dl_Type, m_iQC_Delay_Time, n);
        Set_Ctrl_DLoad_Port(n);
        Set_Debug_Log_Cla_Enable(n);
        Load_Com_Cla_Params_QCMM(n);
    };
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        apply(channel);
        return;
    }
    // Numbers above the range are ignored, so only 0 and negative values reach the loop over the
    // channels.
    if (channel > CHANNEL_COUNT) {
        return;
    }
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        // The counters are cleared before apply, because Get_Channel_Port writes them into the
        // row's labels. Applying a single channel keeps its counts.
        if (Cfg_Dlg().OP_Robot_Multi == 0) {
            m_iPASS_Num[n - 1] = m_iFAIL_Num[n - 1] = m_iFPY_Num[n - 1] = 0;
        }
        apply(n);
    }
}

// Items are only appended, so the caller empties the combo first. Channel 0 means the power
// supply's combo; other numbers are not range-checked here. kept_index is a reference, so a
// fallback to 0 also changes the caller's stored index.
void CDlg_FW_Multi::Fill_Port_Combo(int combo_channel, int& kept_index) {
    Station_Window& w = Wnd();
    QComboBox* combo = combo_channel == 0 ? w.power_supply : w.ch[combo_channel - 1].port;
    if (Station_Platform_Code == 1 && Station_Platform_Sub_Type != 24 &&
        m_Engines[0].m_MTK.m_iCom_Method == 1) {
        // Over USB the MediaTek flow finds the module's port itself.
        combo->addItem(QStringLiteral("USB"));
        combo->setEnabled(false);
        kept_index = 0;
    } else if (Station_Platform_Code == 5) {
        combo->addItems({"No Use", "USB"});
        combo->setEnabled(m_bINIT_FW);
        kept_index = 0;
    } else {
        int ports[64] = {};
        int count = 0;
        Get_Com_Port_List(ports, &count);
        // Keeps the loop below within the 64 entries of the array.
        count = std::clamp(count, 0, 64);
        combo->addItem(QStringLiteral("No Use"));
        for (int i = 0; i < count; ++i) {
            combo->addItem(QString::number(ports[i]));
        }
        // "No Use" sits at index 0, so the ports take 1 to count. With three ports, index 3 is
        // still valid and 4 falls back to 0.
        if (kept_index >= count + 1 || kept_index < 0) {
            kept_index = 0;
        }
        combo->setEnabled(m_bINIT_FW);
    }
    combo->setCurrentIndex(kept_index);
}

void CDlg_FW_Multi::OnCbnDropdownCom(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Wnd().ch[channel - 1].port->clear();
    Fill_Port_Combo(channel, m_iCom_Idx[channel - 1]);
}

void CDlg_FW_Multi::OnCbnSelchangeCom(int n) {
    if (n < 1 || n > CHANNEL_COUNT) {
        return;
    }
    UpdateData(true);
    Save_Multi_Ini();
    Send_Self_Text(WM_DL_STATUS_TEXT, "", n);
    // In the four-channel layout, the time label is cleared only for channels 1 to 4.
    if (n <= 4 || !m_bFour_Ch_Layout) {
        Wnd().ch[n - 1].time->clear();
    }
    Reset_Ch_Progress(n);
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, n);
    Send_Self_Text(WM_DL_BARCODE_TEXT, "", n);
    Clear_Ch_Edit(n);
    Reset_Channel_Color(n);
    Apply_Channel_Settings(n);
}

void CDlg_FW_Multi::OnCbnSelchangeDlType() {
    UpdateData(true);
    Save_Multi_Ini();
    // Zero selects all the channels, so this also reapplies ports and baud rates, and clears the
    // counters when OP_Robot_Multi is 0.
    Apply_Channel_Settings(0);
}
