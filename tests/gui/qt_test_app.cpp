/*
 * Lets a test body, which itself runs on the GUI thread, give queued Qt events a chance to run.
 * Both pumps make sure the application exists, then alternate short rounds of event handling with
 * brief sleeps until a steady clock deadline.
 */
#include "tests/gui/qt_test_app.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

QApplication& Test_App() {
    static QApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // QApplication keeps referring to argc and argv after its constructor, so they must live
        // as long as it does.
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        // Kept for the life of the process: widgets of several tests use it.
        return new QApplication(argc, argv);
    }();
    return *app;
}

bool Pump_Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    Test_App();
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            // A last look, so a condition met during the final sleep still counts.
            return done();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void Pump_For(std::chrono::milliseconds period) {
    Test_App();
    auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}
