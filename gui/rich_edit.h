// Appending to the tool's log panes.
#pragma once

#include <string>

class QTextEdit;

// Appends text at the end of the pane, then a line end when crlf is 1. A pane that showed its
// last line still shows it; a pane the user has scrolled up stays where it is. A null pane is
// ignored.
void Append_RichEdit_Text(QTextEdit* pane, const std::string& text, int crlf);
