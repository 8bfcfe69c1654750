#include "gui/rich_edit.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

void Append_RichEdit_Text(QTextEdit* pane, const std::string& text, int crlf) {
    if (pane == nullptr) {
        return;
    }
    // A cursor of our own, so that the user's selection in the pane is left alone.
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text));
    if (crlf == 1) {
        cursor.insertText(QStringLiteral("\n"));
    }
    pane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}
