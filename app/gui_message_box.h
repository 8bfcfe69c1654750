// The message-box hook of the GUI: a box is shown on the GUI thread, modally; a worker that asks
// for one waits until the user has answered it.
#pragma once

class QObject;

// Installs the hook; context is an object of the GUI thread (the application).
void Install_Gui_Message_Box(QObject* context);
// Restores the previous hook and releases any worker still waiting for an answer.
void Remove_Gui_Message_Box();
