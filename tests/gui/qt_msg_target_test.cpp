// The Qt message target: workers' messages handled on the GUI thread, in order, each sender
// waiting for its handler; Close() releasing a sender that waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/channel_messages.h"
#include "gui/qt_msg_target.h"
#include "tests/gui/qt_test_app.h"

namespace {

struct Handled {
    uint32_t msg;
    std::string text;
    bool on_gui_thread;
};

}  // namespace

TEST(Qt_Msg_Target, Worker_Messages_Arrive_In_Order_And_Wait_Until_Handled) {
    QApplication& app = Test_App();
    std::mutex lock;
    std::vector<Handled> handled;
    QObject context;
    Qt_Msg_Target target(&context, [&](uint32_t msg, plat::WPARAM w, plat::LPARAM) {
        std::lock_guard<std::mutex> guard(lock);
        handled.push_back({msg, Is_Text_Message(msg) ? plat::Param_Text(w) : std::string(),
                           QThread::currentThread() == app.thread()});
        return static_cast<plat::LRESULT>(handled.size());
    });

    constexpr int kCount = 200;
    std::atomic<int> waited_wrongly{0};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            std::string text = "status " + std::to_string(i);
            uint32_t msg = i % 3 == 0 ? WM_DL_PROGRESS_POS : WM_DL_STATUS_TEXT;
            plat::LRESULT r =
                target.Send_Message(msg, msg == WM_DL_STATUS_TEXT ? plat::Text_Param(text) : i, 1);
            std::lock_guard<std::mutex> guard(lock);
            // Synchronous: the handler has run (and returned its count) before Send returns.
            if (r != i + 1 || handled.size() != static_cast<size_t>(i + 1)) {
                ++waited_wrongly;
            }
        }
        finished = true;
    });
    EXPECT_TRUE(Pump_Until([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(waited_wrongly.load(), 0);
    ASSERT_EQ(handled.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(handled[i].on_gui_thread);
        if (i % 3 == 0) {
            EXPECT_EQ(handled[i].msg, WM_DL_PROGRESS_POS);
        } else {
            EXPECT_EQ(handled[i].text, "status " + std::to_string(i));
        }
    }
    // On the GUI thread itself the call is direct.
    std::string text = "direct";
    EXPECT_EQ(target.Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), 1), kCount + 1);
}

TEST(Qt_Msg_Target, Close_Releases_A_Waiting_Worker_Without_The_Gui_Waiting) {
    Test_App();
    QObject context;
    std::atomic<int> handled{0};
    Qt_Msg_Target target(&context, [&](uint32_t, plat::WPARAM, plat::LPARAM) {
        ++handled;
        return 7;
    });
    std::atomic<plat::LRESULT> result{-1};
    std::thread worker([&] { result = target.Send_Message(WM_DL_PROGRESS_POS, 1, 1); });
    // The GUI does not run its loop, so the worker waits; closing lets it go without the handler.
    QThread::msleep(50);
    EXPECT_EQ(result.load(), -1);
    target.Close();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    Pump_For(std::chrono::milliseconds(20));
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(target.Send_Message(WM_DL_PROGRESS_POS, 1, 1), 0);
}
