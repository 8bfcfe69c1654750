// The log view: one main pane and four numbered panes of time-stamped lines.
#pragma once

#include <QWidget>
#include <memory>

#include "gui/qt_msg_target.h"

namespace Ui {
class logview;
}
class QTextEdit;

class logview : public QWidget {
    Q_OBJECT
  public:
    explicit logview(QWidget* parent = nullptr);
    ~logview() override;

    // Where the station sends WM_LOGVIEW_LINE and WM_LOGVIEW_PANE_LINE.
    plat::Msg_Target& Msg_Target() { return *m_Target; }

    // WM_LOGVIEW_LINE: a stamped line in the main pane, with a line end when crlf is not 0.
    void OnLogLine(const std::string& text, plat::LPARAM crlf);
    // WM_LOGVIEW_PANE_LINE: a stamped line and a line end in pane 1 to 4; other panes dropped.
    void OnPaneLogLine(const std::string& text, plat::LPARAM pane);

    QTextEdit* Main_Pane() const;
    QTextEdit* Pane(int n) const;  // 1..4, else nullptr

  private:
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);

    std::unique_ptr<Ui::logview> m_Ui;
    std::unique_ptr<Qt_Msg_Target> m_Target;
};
