// Pictures of shown windows for review of the look, and the checks that find what went wrong in
// them. On a real X server a picture is what the display holds for the window (a window that
// never painted is one colour); elsewhere it is the widget's own rendering.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace shots {

// The largest screen every window has to fit.
constexpr int kScreen_Width = 1366;
constexpr int kScreen_Height = 768;

// Set by the X server run (tests/support/xvfb_run.h) to the folder its pictures go to.
constexpr const char* kX_Shots_Env = "NALVIO_XVFB_SHOTS";

inline bool On_X_Server() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

inline std::filesystem::path Dir() {
    const char* x_dir = std::getenv(kX_Shots_Env);
    std::filesystem::path dir = x_dir != nullptr && *x_dir != '\0'
                                    ? std::filesystem::path(x_dir)
                                    : std::filesystem::path(NALVIO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

inline void Pump(std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// Shows the window and lets it draw: on an X server until the server has exposed it.
inline void Show_And_Draw(QWidget& window) {
    window.show();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.windowHandle() != nullptr && !window.windowHandle()->isExposed() &&
           std::chrono::steady_clock::now() < limit) {
        Pump(std::chrono::milliseconds(10));
    }
    Pump(std::chrono::milliseconds(On_X_Server() ? 250 : 50));
}

inline QImage Picture(QWidget& window) {
    if (!On_X_Server()) {
        return window.grab().toImage();
    }
    QScreen* screen = window.screen();
    if (screen == nullptr) {
        return QImage();
    }
    // The area of the screen where the window is, as the person at it sees it.
    const QPoint at = window.mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, at.x(), at.y(), window.width(), window.height()).toImage();
}

// The line edits of the window whose text has its start scrolled out of view.
inline std::vector<std::string> Cut_At_The_Left(const QWidget& window) {
    std::vector<std::string> cut;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal ||
            edit->alignment() & Qt::AlignHCenter) {
            continue;
        }
        // Where the first character is drawn: the cursor's place less the text before it.
        const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int before =
            edit->fontMetrics().horizontalAdvance(edit->text().left(edit->cursorPosition()));
        const int first = cursor.center().x() - before;
        const QMargins margins = edit->textMargins();
        if (first < edit->contentsRect().left() + margins.left()) {
            cut.push_back(edit->objectName().toStdString() + ": " + edit->text().toStdString());
        }
    }
    return cut;
}

// What is wrong with a picture of a window: empty, all one colour, or larger than the screen.
inline std::vector<std::string> Faults(const QImage& image) {
    std::vector<std::string> faults;
    if (image.isNull()) {
        faults.push_back("no picture");
        return faults;
    }
    if (image.width() > kScreen_Width || image.height() > kScreen_Height) {
        faults.push_back("larger than " + std::to_string(kScreen_Width) + "x" +
                         std::to_string(kScreen_Height) + ": " + std::to_string(image.width()) +
                         "x" + std::to_string(image.height()));
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    bool one_colour = true;
    for (int y = 0; y < rgb.height() && one_colour; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first) {
                one_colour = false;
                break;
            }
        }
    }
    if (one_colour) {
        faults.push_back("all one colour");
    }
    return faults;
}

// Shows the window, checks it and saves its picture as name in Dir(); the picture is returned.
inline QImage Save(QWidget& window, const std::string& name) {
    Show_And_Draw(window);
    QImage image = Picture(window);
    for (const std::string& cut : Cut_At_The_Left(window)) {
        ADD_FAILURE() << name << ": text cut at the left: " << cut;
    }
    if (image.isNull()) {
        ADD_FAILURE() << name << ": no picture";
        return image;
    }
    if (window.frameGeometry().width() > kScreen_Width ||
        window.frameGeometry().height() > kScreen_Height) {
        ADD_FAILURE() << name << ": larger than a " << kScreen_Width << "x" << kScreen_Height
                      << " screen: " << window.frameGeometry().width() << "x"
                      << window.frameGeometry().height();
    }
    if (!image.save(QString::fromStdString((Dir() / name).string()))) {
        ADD_FAILURE() << name << ": not saved";
    }
    return image;
}

}  // namespace shots
