/*
 * Answers the platform layer's message-box requests with Qt boxes. Installing registers a handler
 * that passes each request through a shared Gui_Call, where the button and icon codes set up a
 * QMessageBox and the button pressed is turned back into a platform id. Removing puts the earlier
 * handler back and then closes the call, so install and remove work as a pair around the state
 * kept here.
 */
#include "app/gui_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "common/globals.h"
#include "gui/gui_call.h"
#include "platform/message_box.h"

namespace {

// Null while no hook is installed, which lets a removal without an installation return at once.
std::shared_ptr<Gui_Call> g_Box_Call;
plat::Message_Box_Handler g_Previous;

// The answer a box gives when the GUI goes away before the user answered it.
int Closed_Answer(plat::MB_Buttons buttons) {
    // The answer has to be one the box could have given: OK and Yes_No have no Cancel button, the
    // other sets do.
    switch (buttons) {
        case plat::MB_Buttons::OK:
            return plat::ID_OK;
        case plat::MB_Buttons::Yes_No:
            return plat::ID_NO;
        default:
            return plat::ID_CANCEL;
    }
}

int Show_Box(const std::string& text, const std::string& caption, plat::MB_Buttons buttons,
             plat::MB_Icon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption.empty() ? g_App_Title : caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case plat::MB_Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case plat::MB_Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case plat::MB_Icon::Stop:
            box.setIcon(QMessageBox::Critical);
            break;
        case plat::MB_Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case plat::MB_Icon::None:
            break;
    }
    switch (buttons) {
        case plat::MB_Buttons::OK:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case plat::MB_Buttons::OK_Cancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case plat::MB_Buttons::Yes_No:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case plat::MB_Buttons::Yes_No_Cancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case plat::MB_Buttons::Retry_Cancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
    }
    // Cancel has no case of its own and takes the default.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return plat::ID_OK;
        case QMessageBox::Yes:
            return plat::ID_YES;
        case QMessageBox::No:
            return plat::ID_NO;
        case QMessageBox::Retry:
            return plat::ID_RETRY;
        default:
            return plat::ID_CANCEL;
    }
}

}  // namespace

void Install_Gui_Message_Box(QObject* context) {
    // A repeated install undoes the first one; otherwise g_Previous would receive the old hook and
    // the handler from before it would be lost.
    Remove_Gui_Message_Box();
    auto call = std::make_shared<Gui_Call>(context);
    g_Box_Call = call;
    // The handler holds its own reference to the call, so resetting g_Box_Call alone does not
    // destroy it.
    g_Previous =
        plat::Set_Message_Box_Handler([call](const std::string& text, const std::string& caption,
                                             plat::MB_Buttons buttons, plat::MB_Icon icon) {
            return static_cast<int>(call->Call(
                [&] { return static_cast<intptr_t>(Show_Box(text, caption, buttons, icon)); },
                Closed_Answer(buttons)));
        });
}

void Remove_Gui_Message_Box() {
    if (!g_Box_Call) {
        return;
    }
    // The earlier handler goes back before the call closes, so that new requests stop being
    // directed to a closing call.
    plat::Set_Message_Box_Handler(std::move(g_Previous));
    g_Previous = nullptr;
    g_Box_Call->Close();
    g_Box_Call.reset();
}
