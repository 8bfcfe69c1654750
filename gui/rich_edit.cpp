#include "gui/rich_edit.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

void Append_RichEdit_Text(QTextEdit* pane, const std::string& text, int crlf) {
    if (pane == nullptr) {
        return;
    }
    QScrollBar* bar = pane->verticalScrollBar();
    // A pane shown at its end keeps following the new lines; one that was scrolled up to read
    // stays where it is.
    const bool at_end = bar->value() >= bar->maximum();
    const int kept = bar->value();
    // A cursor of our own, so that the user's selection in the pane is left alone.
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text));
    if (crlf == 1) {
        cursor.insertText(QStringLiteral("\n"));
    }
    if (at_end) {
        bar->setValue(bar->maximum());
    } else {
        bar->setValue(kept);
    }
}
