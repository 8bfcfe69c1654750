// The channel messages and the per-channel display: status, barcode, caption, result colour,
// the channel reset, the firmware caption and the panel lock of a batch start.
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "gui/status_line.h"
#include "common/channel_messages.h"
#include "station/dlg_fw_multi.h"
#include "station/station_tables.h"
#include "station/station_window.h"

namespace {

// Delivers the window's channel messages and keeps each channel's widgets in step with the members
// behind them. On_Message reads the text or value from wParam and the channel from lParam, then
// calls one handler; numbers it does not list go to On_Line_Message. For status, caption, colour
// and reset, channel 0 stands for the whole station. While m_bFour_Ch_Layout is set, status,
// barcode, caption and time ignore channels above 4. Reset_Channel and OnResultColor send further
// messages through the same route.
QColor From_Colorref(uint32_t ref) {
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

// Has to hold before channel - 1 is used as an index. It tests the full LPARAM, before any
// narrowing to int.
bool Is_Channel(plat::LPARAM channel) {
    return channel >= 1 && channel <= CDlg_FW_Multi::CHANNEL_COUNT;
}

}  // namespace

plat::LRESULT CDlg_FW_Multi::On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Texts are copied by the handlers before the sender's call returns.
    static const std::string kEmpty;
    // Only text messages carry a string in wParam; for the others it is a plain number and must
    // not be read as one. A text message with 0 gives an empty text.
    const std::string& text =
        Is_Text_Message(msg) && wParam != 0 ? plat::Param_Text(wParam) : kEmpty;
    switch (msg) {
        case WM_DL_STATUS_TEXT:
            OnStatusText(text, lParam);
            break;
        case WM_DL_STATUS_TEXT_MAPPED:
            OnStatusTextMapped(text, lParam);
            break;
        case WM_DL_BARCODE_TEXT:
            OnBarcodeText(text, lParam);
            break;
        case WM_DL_PORT_CAPTION:
            OnPortCaption(text, lParam);
            break;
        case WM_DL_RESULT_COLOR:
            OnResultColor(wParam, lParam);
            break;
        case WM_DL_PROGRESS_STEP:
            OnProgressStep(wParam, lParam);
            break;
        case WM_DL_PROGRESS_POS:
            OnProgressPos(wParam, lParam);
            break;
        case WM_DL_MODE_TEXT:
            OnDlModeText(wParam, lParam);
            break;
        case WM_DL_BAR_POS:
            OnBarPos(wParam);
            break;
        case WM_DL_TEXT_1:
            OnText1(text);
            break;
        case WM_DL_TEXT_2:
            OnText2(text);
            break;
        case WM_DL_LOG_FILE:
            OnLogFileText(text, lParam);
            break;
        case WM_DL_LOG_LINE:
            OnLogLine(text, lParam);
            break;
        case WM_FIX_POWER_ON:
            OnFixturePowerOn(lParam);
            break;
        case WM_FIX_POWER_OFF:
            OnFixturePowerOff(lParam);
            break;
        default:
            // The line, the sockets and the run control; WM_TS_MESSAGE_FB8, the no-op numbers
            // and everything else are accepted without effect.
            return On_Line_Message(msg, text, wParam, lParam);
    }
    return 0;
}

// Channel 0 writes to channels 1 to 4 in the four-channel layout and to all of them otherwise.
// Other values outside the range do nothing.
void CDlg_FW_Multi::OnStatusText(const std::string& text, plat::LPARAM channel) {
    if (m_bFour_Ch_Layout && channel > 4) {
        return;
    }
    Station_Window& w = Wnd();
    // The widget and m_csStatus_Text are set together, so the stored text matches what the row
    // shows.
    auto set = [&](int n) {
        Show_Status_Line(w.ch[n - 1].status, QString::fromStdString(text));
        m_csStatus_Text[n - 1] = text;
    };
    if (Is_Channel(channel)) {
        set(static_cast<int>(channel));
    } else if (channel == 0) {
        const int last = m_bFour_Ch_Layout ? 4 : CHANNEL_COUNT;
        for (int n = 1; n <= last; ++n) {
            set(n);
        }
    }
}

// With platform code 9 the key is looked up in m_Port_Data_Map: key 23 whose entry holds channel 3
// is shown on channel 3. A key without an entry is taken as the channel itself. With other codes
// the key is already the channel, and no log line is sent.
void CDlg_FW_Multi::OnStatusTextMapped(const std::string& text, plat::LPARAM key) {
    plat::LPARAM channel = key;
    if (Station_Platform_Code == 9) {
        auto it = m_Port_Data_Map.find(static_cast<int>(key));
        if (it != m_Port_Data_Map.end()) {
            channel = it->second.m_iChannel;
        }
        if (m_bFour_Ch_Layout && channel > 4) {
            return;
        }
        Send_Self_Text(WM_DL_LOG_LINE, text, channel);
    }
    // Stops a key of 0, which OnStatusText would otherwise spread over the whole station.
    if (Is_Channel(channel)) {
        OnStatusText(text, channel);
    }
}

// Channel 0 is no broadcast here: a barcode belongs to one channel.
void CDlg_FW_Multi::OnBarcodeText(const std::string& text, plat::LPARAM channel) {
    if ((m_bFour_Ch_Layout && channel > 4) || !Is_Channel(channel)) {
        return;
    }
    Wnd().ch[channel - 1].barcode->setText(QString::fromStdString(text));
}

void CDlg_FW_Multi::OnPortCaption(const std::string& text, plat::LPARAM channel) {
    if (m_bFour_Ch_Layout && channel > 4) {
        return;
    }
    Station_Window& w = Wnd();
    const QString caption = QString::fromStdString("Start Port:" + text);
    if (Is_Channel(channel)) {
        w.ch[channel - 1].start->setText(caption);
    } else if (channel == 0) {
        const int last = m_bFour_Ch_Layout ? 4 : CHANNEL_COUNT;
        for (int n = 1; n <= last; ++n) {
            w.ch[n - 1].start->setText(caption);
        }
    }
    UpdateData(true);
}

// Zero or a negative channel sends the same message again for each channel, and each of those
// takes the lower part. There is no layout test, so hidden rows are coloured too.
void CDlg_FW_Multi::OnResultColor(plat::WPARAM result, plat::LPARAM channel) {
    if (channel <= 0) {
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            Send_Self(WM_DL_RESULT_COLOR, result, n);
        }
        return;
    }
    uint32_t text_color = 0;
    uint32_t block_color = 0;
    // The range is tested before the colours are looked up. A result without colours leaves the
    // row and the stored values as they were.
    if (channel > CHANNEL_COUNT ||
        !Result_Colors(static_cast<int>(result), &text_color, &block_color)) {
        return;
    }
    m_clrStatus_Text[channel - 1] = text_color;
    m_clrStatus_Block[channel - 1] = block_color;
    Station_Channel_Row& row = Wnd().ch[channel - 1];
    QPalette palette = row.status->palette();
    palette.setColor(QPalette::Text, From_Colorref(text_color));
    row.status->setPalette(palette);
    row.status->update();
    // A row may come without a colour block; its status text is coloured all the same.
    if (row.block != nullptr) {
        QPalette block = row.block->palette();
        block.setColor(QPalette::Window, From_Colorref(block_color));
        row.block->setPalette(block);
        row.block->update();
    }
}

// Works on the display through the same messages as a run. Channel 0 calls it once for each
// channel, hidden ones included.
void CDlg_FW_Multi::Reset_Channel(int channel) {
    if (channel == 0) {
        for (int n = 1; n <= CHANNEL_COUNT; ++n) {
            Reset_Channel(n);
        }
        return;
    }
    if (!Is_Channel(channel)) {
        return;
    }
    Send_Self_Text(WM_DL_STATUS_TEXT, "", channel);
    Set_Ch_Time_Text(channel, "");
    Reset_Ch_Progress(channel);
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, channel);
    Send_Self_Text(WM_DL_BARCODE_TEXT, "", channel);
    // In the four-channel layout the empty status text above is dropped for channels over 4, so
    // this direct call is what empties their status line.
    Clear_Ch_Edit(channel);
    Reset_Channel_Color(channel);
}

void CDlg_FW_Multi::Set_Ch_Time_Text(int channel, const std::string& text) {
    if ((m_bFour_Ch_Layout && channel > 4) || !Is_Channel(channel)) {
        return;
    }
    Wnd().ch[channel - 1].time->setText(QString::fromStdString(text));
}

void CDlg_FW_Multi::Reset_Ch_Progress(int channel) {
    if (!Is_Channel(channel)) {
        return;
    }
    Wnd().ch[channel - 1].progress->setValue(0);
    // The remembered value goes back to 0 with the bar, so the two agree when the next run begins.
    m_iProgress_Last[channel - 1] = 0;
}

void CDlg_FW_Multi::Clear_Ch_Edit(int channel) {
    if (Is_Channel(channel)) {
        Show_Status_Line(Wnd().ch[channel - 1].status, QString());
    }
}

void CDlg_FW_Multi::Refresh_FW_Caption() {
    // The lowest byte is red and the third is blue, so 0x7F0000 becomes (0, 0, 127), a dark blue.
    // Only the colour is set here; the callers set the caption's text themselves.
    m_clrFW_Caption = 0x7F0000;
    QLabel* caption = Wnd().fw_caption;
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, From_Colorref(m_clrFW_Caption));
    caption->setPalette(palette);
    caption->update();
}

// Acts only for phase 3 with channel 0; any other pair returns at once.
void CDlg_FW_Multi::Enable_Ctrls_By_Phase(int phase, int channel) {
    if (phase != 3 || channel != 0) {
        return;
    }
    Station_Window& w = Wnd();
    const int mode = Cfg_Dlg().OP_Robot_Multi;
    // In modes 0, 1 and 7 the settings and start controls are locked, but Stop All stays usable so
    // the batch can be ended by hand.
    if (mode == 0 || mode == 1 || mode == 7) {
        for (QWidget* c :
             std::initializer_list<QWidget*>{w.dl_type, w.load_fw, w.start_all, w.module_type,
                                             w.settings, w.write_flash, w.dl_unlock}) {
            c->setEnabled(false);
        }
        w.stop_all->setEnabled(true);
    } else if (mode >= 3 && mode <= 6) {
        for (QWidget* c : std::initializer_list<QWidget*>{w.start_all, w.stop_all, w.dl_type,
                                                          w.load_fw, w.module_type, w.write_flash,
                                                          w.dl_unlock, w.settings}) {
            c->setEnabled(false);
        }
        for (auto& row : w.ch) {
            row.start->setEnabled(false);
        }
    }
    // The fixture names decide which paths take labels and which may start.
    Check_Fixture_Names();
}

// The flag is what the display handlers test, so it changes together with the rows. Channels from
// 5 up are only hidden: their widgets still exist and can be reset.
void CDlg_FW_Multi::Set_Four_Ch_Layout(bool four) {
    m_bFour_Ch_Layout = four;
    Station_Window& w = Wnd();
    for (int n = 5; n <= CHANNEL_COUNT; ++n) {
        w.ch[n - 1].box->setVisible(!four);
    }
}
