/*
 * Runs the tool with the message-box hook in place before InitInstance can ask for a box; a
 * refused start returns 1.
 */
#include <QApplication>

#include "app/gui_message_box.h"
#include "app/mt_app.h"
#include "platform/long_run_heap.h"

int main(int argc, char** argv) {
    plat::Limit_Malloc_Arenas();
    QApplication qt_app(argc, argv);
    Install_Gui_Message_Box(&qt_app);
    int status = 1;
    {
        CMTApp app;
        if (app.InitInstance()) {
            status = qt_app.exec();
        }
        Remove_Gui_Message_Box();
        app.ExitInstance();
    }
    return status;
}
