// The station's Settings button as an engineer meets it: the real password prompt opens over the
// station window, shows on the screen (also on a real X server, where a prompt that never drew
// is one colour), and the code typed into it opens the settings dialog.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "gui/dlg_password.h"
#include "common/access_codes.h"
#include "station/station_prompts.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"
#include "tests/support/screen_shots.h"

namespace {

using Station_Password_Screen_Test = Station_Test;

// Key presses and releases as the keyboard gives them, one character after another, then Enter.
void Type_Then_Enter(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
}

TEST_F(Station_Password_Screen_Test, Settings_Opens_A_Drawn_Prompt_That_Takes_The_Typed_Code) {
    Open_Station();
    station->m_Prompts.access_code = Default_Station_Prompts().access_code;
    const std::string code = Access_Code(Access_Code_Kind::Station);
    ASSERT_FALSE(code.empty());
    shots::Show_And_Draw(station->Wnd());

    QImage prompt;
    bool typed = false;
    bool settings_opened = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<CDlg_Password*>(modal); dialog != nullptr && !typed) {
            if (dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed()) {
                return;
            }
            typed = true;
            prompt = shots::Save(*dialog, "station_password.png");
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(qobject_cast<QLineEdit*>(focus), nullptr);
            Type_Then_Enter(focus, QString::fromStdString(code).toLower());
        } else if (modal == &station->Cfg_Dlg()) {
            settings_opened = true;
            station->Cfg_Dlg().reject();
        }
    });
    driver.start(20);
    QTimer::singleShot(15000, &station->Wnd(), [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    station->Wnd().settings->click();
    driver.stop();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(settings_opened);
    for (const std::string& fault : shots::Faults(prompt)) {
        ADD_FAILURE() << "the prompt on the screen: " << fault;
    }
}

}  // namespace
