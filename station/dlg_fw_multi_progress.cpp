// Progress, elapsed time and download mode of the channels.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_window.h"

namespace {
// The bars count whole percent, one step a percent.
constexpr int kBarMax = 100;

// A bar whose percent text changes paints itself at once, inside setValue; with ten channels
// moving, those paints kept the window's thread (and so every channel waiting on a sent
// message) busy for tenths of a second. The new value is painted with the window's next paint.
void Set_Bar_Value(QProgressBar* bar, int value) {
    if (!bar->updatesEnabled()) {
        bar->setValue(value);
        return;
    }
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);  // schedules the paint
}
}  // namespace

void CDlg_FW_Multi::OnProgressStep(plat::WPARAM percent, plat::LPARAM channel) {
    if (Station_Platform_Code == 9) {
        auto it = m_Port_Data_Map.find(static_cast<int>(channel));
        if (it != m_Port_Data_Map.end()) {
            channel = it->second.m_iChannel;
        }
    }
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Step_Channel_Progress(static_cast<int>(channel), static_cast<int>(percent));
}

void CDlg_FW_Multi::Step_Channel_Progress(int channel, int percent) {
    if (percent == m_iProgress_Last[channel - 1]) {
        return;
    }
    m_iProgress_Last[channel - 1] = percent;
    QProgressBar* bar = Wnd().ch[channel - 1].progress;
    const int position = bar->value() < 0 ? 0 : bar->value();
    const int steps = percent - position % kBarMax;
    if (steps > 0) {
        // Held at the end rather than wrapping round.
        Set_Bar_Value(bar, std::min(kBarMax, position + steps));
    }
}

void CDlg_FW_Multi::OnProgressPos(plat::WPARAM position, plat::LPARAM channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    // Engines send thousandths; the bar shows percent.
    const int percent = static_cast<int>(std::min<plat::WPARAM>(position, 1000) / 10);
    Set_Bar_Value(Wnd().ch[channel - 1].progress, percent);
}

void CDlg_FW_Multi::OnDlModeText(plat::WPARAM mode, plat::LPARAM channel) {
    if (Station_Platform_Code != 2) {
        return;
    }
    if (mode == DL_MODE_EMERGENCY) {
        Send_Self_Text(WM_DL_STATUS_TEXT, "DL-EMERG", channel);
    } else if (mode == DL_MODE_NORMAL) {
        Send_Self_Text(WM_DL_STATUS_TEXT, "DL-NORMAL", channel);
    }
}

void CDlg_FW_Multi::OnBarPos(plat::WPARAM position) {
    Wnd().overall->setValue(static_cast<int>(std::min<plat::WPARAM>(position, kBarMax)));
}

void CDlg_FW_Multi::OnText1(const std::string& text) {
    Wnd().fw_caption->setText(QString::fromStdString(text));
}

void CDlg_FW_Multi::OnText2(const std::string& text) {
    Wnd().fw_caption_2->setText(QString::fromStdString(text));
}

void CDlg_FW_Multi::OnTimer(int id) {
    const int64_t now = plat::Wall_Seconds();
    std::string text;
    if (id >= 1 && id <= CHANNEL_COUNT) {
        text = plat::Format("%d s", static_cast<int>(now - m_tCh_Start[id - 1]));
    } else {
        plat::Message_Box("Error, show time clock index wrong!", g_App_Title);
    }
    Set_Ch_Time_Text(id, text);
}

void CDlg_FW_Multi::Start_Ch_Timer(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    m_tCh_Start[channel - 1] = plat::Wall_Seconds();
    Wnd().ch[channel - 1].timer->start(plat::Real_Ms(1000));
}

void CDlg_FW_Multi::Kill_Ch_Timer(int channel) {
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        Wnd().ch[channel - 1].timer->stop();
    }
}
