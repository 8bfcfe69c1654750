/*
 * Runs the page's display: work done elsewhere reports through channel messages to the page's
 * message target, On_Message turns each message into a typed call, and the handlers update the
 * status line, device box, progress bar, result colour, log or console. Messages not known here go
 * on to On_Run_Message. Handlers that touch widgets belong on the GUI thread, whereas
 * Show_Status_Text goes through the message target. The form must be built before anything else in
 * the constructor, since the box and bar accessors read it.
 */
#include "app/dlg_example.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <algorithm>

#include "gui/status_line.h"
#include "common/channel_messages.h"
#include "common/globals.h"
#include "platform/message_box.h"
#include "ui_dlg_example.h"

namespace {

// The lowest byte is red and the third is blue, so 0x000000FF becomes QColor(255, 0, 0).
QColor From_Colorref(uint32_t colorref) {
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

}  // namespace

CDlg_Example::CDlg_Example(QWidget* parent)
    : QWidget(parent), m_Ui(std::make_unique<Ui::CDlg_Example>()) {
    m_Ui->setupUi(this);
    m_Target = std::make_unique<Qt_Msg_Target>(
        this,
        [this](uint32_t msg, plat::WPARAM w, plat::LPARAM l) { return On_Message(msg, w, l); });
    for (QLineEdit* box : {Status_Box(), Device_Box()}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        box->setPalette(palette);
    }
    Set_Progress_Range(0, 100);
    Apply_Result_Color();
    Init_Controls();
    Init_Head_Engines();
}

CDlg_Example::~CDlg_Example() {
    // Workers still sending are released before anything they report to goes away.
    m_Target->Close();
    // The joins need the target closed, since a worker waiting for this thread to take its message
    // would never finish. The log closes last because a worker may write to it until it has ended.
    Join_Worker();
    Join_Service_Worker();
    Close_ASR();
    Close_Log_File();
}

QLineEdit* CDlg_Example::Status_Box() const {
    return m_Ui->edit_Status;
}

QLineEdit* CDlg_Example::Device_Box() const {
    return m_Ui->edit_Device;
}

QProgressBar* CDlg_Example::Progress_Bar() const {
    return m_Ui->progress_DL;
}

void CDlg_Example::Start_Up_Steps() {
    Load_Module_Types();
    Init_FW_File();
}

void CDlg_Example::Write_Console(const std::string& text) {
    if (m_hConsole_Out != nullptr) {
        std::fputs(text.c_str(), m_hConsole_Out);
        std::fflush(m_hConsole_Out);
    }
}

plat::LRESULT CDlg_Example::On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // A text message without a text is dropped here, before Param_Text is asked to read a zero
    // parameter.
    if (Is_Text_Message(msg) && wParam == 0) {
        return 0;
    }
    switch (msg) {
        case WM_DL_STATUS_TEXT:
            OnStatusText(plat::Param_Text(wParam));
            break;
        case WM_DL_PROGRESS_STEP:
            OnProgressStep(static_cast<int>(static_cast<intptr_t>(wParam)));
            break;
        case WM_DL_PROGRESS_POS:
            OnProgressPos(static_cast<intptr_t>(wParam));
            break;
        case WM_DL_RESULT_COLOR:
            OnResultColor(static_cast<int>(static_cast<intptr_t>(wParam)));
            break;
        case WM_DL_MODE_TEXT:
            OnDlModeText(static_cast<int>(static_cast<intptr_t>(wParam)));
            break;
        case WM_DL_LOG_FILE:
        case WM_DL_LOG_LINE:
            OnLogFileText(plat::Param_Text(wParam));
            break;
        case WM_DL_DEVICE_TEXT:
            OnDeviceText(plat::Param_Text(wParam));
            break;
        case WM_DL_CONSOLE_TEXT:
            OnConsoleText(plat::Param_Text(wParam));
            break;
        default:
            return On_Run_Message(msg, wParam, lParam);
    }
    return 0;
}

void CDlg_Example::OnStatusText(const std::string& text) {
    Show_Status_Line(Status_Box(), QString::fromStdString(text));
}

void CDlg_Example::OnProgressStep(int percent) {
    // A repeat must not count: with the bar at 100, a second 100 gives 100 - 0 = 100 steps and
    // would fill the next phase's whole hundred.
    if (percent == m_iLast_Progress_Step) {
        return;
    }
    m_iLast_Progress_Step = percent;
    QProgressBar* bar = Progress_Bar();
    int pos = bar->value();
    // The new percentage is compared with the position inside the current hundred: at 130, 45
    // percent gives 45 - 30 = 15 steps and moves the bar to 145 at step size 1, while 20 percent
    // gives -10 and leaves it alone.
    int steps = percent - pos % 100;
    if (steps <= 0) {
        return;
    }
    // Each phase of a download fills its own hundred of the bar; a position past the range is
    // held at its end rather than starting the bar over.
    int64_t target =
        static_cast<int64_t>(pos) + static_cast<int64_t>(steps) * m_iProgress_Step_Size;
    bar->setValue(static_cast<int>(std::min<int64_t>(target, bar->maximum())));
}

void CDlg_Example::OnProgressPos(intptr_t pos) {
    QProgressBar* bar = Progress_Bar();
    // QProgressBar ignores a value outside its range, so the clamp is what moves the bar to the
    // nearer end. The last progress step is not touched.
    bar->setValue(static_cast<int>(
        std::clamp<intptr_t>(pos, static_cast<intptr_t>(bar->minimum()), bar->maximum())));
}

void CDlg_Example::OnResultColor(int colour) {
    switch (colour) {
        case DL_COLOR_IDLE:
            m_Result_Color = DL_COLORREF_IDLE;
            break;
        case DL_COLOR_FAIL:
            m_Result_Color = DL_COLORREF_FAIL;
            break;
        case DL_COLOR_PASS:
            m_Result_Color = DL_COLORREF_PASS;
            break;
        default:
            return;
    }
    Apply_Result_Color();
    // repaint() draws at once, so the colour shows even if this thread stays busy and does not
    // return to the event loop.
    Status_Box()->repaint();
}

void CDlg_Example::Apply_Result_Color() {
    for (QLineEdit* box : {Status_Box(), Device_Box()}) {
        QPalette palette = box->palette();
        // Only the text role changes, which keeps the transparent background set in the
        // constructor.
        palette.setColor(QPalette::Text, From_Colorref(m_Result_Color));
        box->setPalette(palette);
    }
}

void CDlg_Example::OnDlModeText(int mode) {
    if (Platform_Code != 2) {
        return;
    }
    std::string text;
    if (mode == DL_MODE_EMERGENCY) {
        text = "DL-EMERG";
    } else if (mode == DL_MODE_NORMAL) {
        text = "DL-NORMAL";
    } else {
        return;
    }
    Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), 0);
}

void CDlg_Example::OnLogFileText(const std::string& text) {
    Write_Log_File(text);
}

void CDlg_Example::OnDeviceText(const std::string& text) {
    Device_Box()->setText(QString::fromStdString(text));
}

void CDlg_Example::OnConsoleText(const std::string& text) {
    Write_Console(text + "\r\n");
}

void CDlg_Example::Show_Status_Text(const std::string& text) {
    Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), 0);
}

void CDlg_Example::Write_Log_File(const std::string& text) {
    // Only a failure to open the file raises a message box; any other result of the write is
    // passed over silently.
    if (m_Log_File.Write_Line(text) == Log_File::Result::Open_Failed) {
        plat::Message_Box("ERROR, 打开LOG文件失败!", g_App_Title, plat::MB_Buttons::OK,
                          plat::MB_Icon::Stop);
    }
}

void CDlg_Example::Close_Log_File() {
    m_Log_File.Close();
}

void CDlg_Example::Set_Progress_Range(int lower, int upper) {
    QProgressBar* bar = Progress_Bar();
    // The range goes first, as a start value outside the old range would be ignored.
    bar->setRange(lower, upper);
    bar->setValue(lower);
    m_iProgress_Step_Size = 1;
    m_iLast_Progress_Step = 0;
}

// Unlike Set_Progress_Range, this keeps the range and the step size.
void CDlg_Example::Clear_Progress() {
    Progress_Bar()->setValue(0);
    m_iLast_Progress_Step = 0;
}
