/*
 * Shows time-stamped log lines that arrive as messages. On_Message chooses the main pane or a
 * numbered one by the message id and reads the text from the first parameter; the line is then
 * formatted and appended. The second parameter is a line-end flag for the main pane but the pane
 * number for the others.
 */
#include "app/log_view.h"

#include "common/channel_messages.h"
#include "common/log_line.h"
#include "gui/rich_edit.h"
#include "ui_log_view.h"

logview::logview(QWidget* parent) : QWidget(parent), m_Ui(std::make_unique<Ui::logview>()) {
    m_Ui->setupUi(this);
    m_Target = std::make_unique<Qt_Msg_Target>(
        this,
        [this](uint32_t msg, plat::WPARAM w, plat::LPARAM l) { return On_Message(msg, w, l); });
}

logview::~logview() {
    // Closed while the members still exist, because its callback captures this.
    m_Target->Close();
}

QTextEdit* logview::Main_Pane() const {
    return m_Ui->edit_Main;
}

QTextEdit* logview::Pane(int n) const {
    switch (n) {
        case 1:
            return m_Ui->edit_Pane_1;
        case 2:
            return m_Ui->edit_Pane_2;
        case 3:
            return m_Ui->edit_Pane_3;
        case 4:
            return m_Ui->edit_Pane_4;
        default:
            return nullptr;
    }
}

void logview::OnLogLine(const std::string& text, plat::LPARAM crlf) {
    Append_RichEdit_Text(Main_Pane(), Format_Log_Line(text), crlf != 0 ? 1 : 0);
}

void logview::OnPaneLogLine(const std::string& text, plat::LPARAM pane) {
    // The range is checked before the cast to int, so narrowing cannot turn an outside value into
    // a valid pane number.
    QTextEdit* edit = pane >= 1 && pane <= 4 ? Pane(static_cast<int>(pane)) : nullptr;
    if (edit != nullptr) {
        Append_RichEdit_Text(edit, Format_Log_Line(text), 1);
    }
}

plat::LRESULT logview::On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (wParam == 0) {
        return 0;
    }
    if (msg == WM_LOGVIEW_LINE) {
        OnLogLine(plat::Param_Text(wParam), lParam);
    } else if (msg == WM_LOGVIEW_PANE_LINE) {
        OnPaneLogLine(plat::Param_Text(wParam), lParam);
    }
    return 0;
}
