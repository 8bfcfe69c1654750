#include "gui/status_line.h"

#include <QLineEdit>
#include <QString>

void Show_Status_Line(QLineEdit* box, const QString& text) {
    if (box == nullptr) {
        return;
    }
    box->setText(text);
    // setText leaves the cursor at the end, which scrolls a long text so that its end shows; a
    // box whose font grows later (the bold result font) would then lose more of its start.
    box->setCursorPosition(0);
    box->setToolTip(text);
}
