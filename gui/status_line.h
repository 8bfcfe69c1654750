// The one-line status boxes of the page and the station.
#pragma once

class QLineEdit;
class QString;

// Puts text into the box so that its start is what shows, whatever the box's font: a text longer
// than the box is cut at the right, and the box's tool tip holds the whole text.
void Show_Status_Line(QLineEdit* box, const QString& text);
