/*
 * Checks that questions and messages sent to the GUI take effect in its widgets. One test lets a
 * worker thread wait in a message box that the GUI thread shows and answers; the others send
 * messages to a CDlg_Example page and read back its texts, progress and colours. Test_App comes
 * first in each test, because widgets need an application object. Where a worker sends, the test
 * pumps events until the worker is done and joins it only then, since a blocked GUI thread could
 * not serve it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "app/dlg_example.h"
#include "app/gui_message_box.h"
#include "common/channel_messages.h"
#include "platform/message_box.h"
#include "tests/gui/qt_test_app.h"

TEST(Gui_Message_Box, A_Worker_Waits_For_The_Box_Shown_On_The_Gui_Thread) {
    QApplication& app = Test_App();
    Install_Gui_Message_Box(&app);
    // -1 stands for no answer yet. The value is atomic because the worker writes it while the GUI
    // thread reads it.
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = plat::Message_Box("Port Open Fail", "", plat::MB_Buttons::Yes_No); });
    // The box runs its own loop on the GUI thread; a timer answers it from inside that loop.
    std::string shown;
    // Starts at 0 so that the -1 expected below can only come from the timer having seen the box
    // while the worker was still waiting.
    int answer_while_shown = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        // The result is null until the box is up, or if another kind of widget is active; the
        // timer then tries again 10 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            shown = box->text().toStdString();
            answer_while_shown = answer.load();
            box->button(QMessageBox::No)->click();
        }
    });
    answerer.start(10);
    EXPECT_TRUE(Pump_Until([&] { return answer.load() != -1; }));
    answerer.stop();
    EXPECT_EQ(shown, "Port Open Fail");
    EXPECT_EQ(answer_while_shown, -1);
    worker.join();
    EXPECT_EQ(answer.load(), plat::ID_NO);
    // The box was installed for the whole application, so it is removed before other tests run.
    Remove_Gui_Message_Box();
}

TEST(Dlg_Example, Worker_Messages_Reach_The_Page_Handlers) {
    Test_App();
    CDlg_Example page;
    page.Set_Progress_Range(0, 1000);
    std::atomic<bool> finished{false};
    std::vector<std::string> seen_status;
    std::thread worker([&] {
        plat::Msg_Target& owner = page.Msg_Target();
        std::string status = "Download Running";
        owner.Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(status), 1);
        owner.Send_Message(WM_DL_PROGRESS_POS, 500, 1);
        std::string device = "USB 1-2.3";
        owner.Send_Message(WM_DL_DEVICE_TEXT, plat::Text_Param(device), 1);
        owner.Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_PASS, 1);
        // Set after the last send, so the pump below cannot stop before all four messages have
        // been sent.
        finished = true;
    });
    EXPECT_TRUE(Pump_Until([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(page.Status_Box()->text().toStdString(), "Download Running");
    EXPECT_EQ(page.Device_Box()->text().toStdString(), "USB 1-2.3");
    EXPECT_EQ(page.Progress_Bar()->value(), 500);
    EXPECT_EQ(page.Result_Color(), DL_COLORREF_PASS);
}

TEST(Dlg_Example, Progress_Step_Fills_Consecutive_Hundreds) {
    Test_App();
    struct Step {
        int percent;
        int expected_pos;
    };
    struct Case {
        const char* name;
        int upper;
        int start_pos;
        std::vector<Step> steps;
    };
    // Each hundred of the bar is one phase. A value below the last one moves on only once the
    // phase is full: 20 after 50 leaves the bar at 50, but 10 after 100 gives 110. In the case
    // that runs past the end, 50 after 100 would mean 150 and is held at the upper limit of 100.
    const std::vector<Case> cases = {
        {"phase two of three", 300, 100, {{40, 140}, {100, 200}}},
        {"the same value twice moves once", 300, 0, {{30, 30}, {30, 30}, {60, 60}}},
        {"a smaller value than the phase shows does nothing", 300, 0, {{50, 50}, {20, 50}}},
        {"three phases from the start",
         300,
         0,
         {{50, 50}, {100, 100}, {10, 110}, {100, 200}, {5, 205}, {100, 300}}},
        {"past the end is held at the end", 100, 90, {{100, 100}, {50, 100}}},
        {"end mark 400 on a four-phase bar", 400, 0, {{400, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlg_Example page;
        page.Set_Progress_Range(0, c.upper);
        // Sets the start position directly, without counting as a step, so the first step is
        // measured from a known phase.
        page.OnProgressPos(c.start_pos);
        for (const Step& s : c.steps) {
            page.Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, s.percent, 1);
            EXPECT_EQ(page.Progress_Bar()->value(), s.expected_pos) << "step " << s.percent;
        }
        // A new range starts over: position 0 and the last step forgotten.
        page.Set_Progress_Range(0, c.upper);
        EXPECT_EQ(page.Progress_Bar()->value(), 0);
        page.OnProgressStep(c.steps.back().percent);
        // The last percent is sent again on purpose. Had the page still remembered it, the repeat
        // would count as no change and the bar would stay at 0; the first case has to reach 100
        // here.
        EXPECT_EQ(page.Progress_Bar()->value(), std::min(c.steps.back().percent, c.upper));
    }
}

TEST(Dlg_Example, Progress_Position_Is_Clamped_To_The_Range) {
    Test_App();
    CDlg_Example page;
    page.Set_Progress_Range(0, 1000);
    struct Case {
        intptr_t pos;
        int expected;
    } cases[] = {{0, 0}, {999, 999}, {1000, 1000}, {1500, 1000}, {-5, 0}};
    for (Case c : cases) {
        // A negative number taken as a huge unsigned one would be held at 1000, so the -5 case
        // shows that the sign survives the trip through WPARAM.
        page.Msg_Target().Send_Message(WM_DL_PROGRESS_POS, static_cast<plat::WPARAM>(c.pos), 1);
        EXPECT_EQ(page.Progress_Bar()->value(), c.expected) << c.pos;
    }
}

TEST(Dlg_Example, Result_Colour_Rules) {
    Test_App();
    struct Case {
        // The two expected colours differ in byte order: the result colour is a COLORREF with blue
        // in the high byte, while QColor takes red, green, blue.
        int colour;
        uint32_t expected;
        QColor text;
    };
    // Each step starts from the colour the previous one left.
    const Case cases[] = {
        {DL_COLOR_FAIL, DL_COLORREF_FAIL, QColor(0xFF, 0, 0)},
        {3, DL_COLORREF_FAIL, QColor(0xFF, 0, 0)},  // unknown: nothing changes
        {DL_COLOR_PASS, DL_COLORREF_PASS, QColor(0, 0, 0xD9)},
        {-1, DL_COLORREF_PASS, QColor(0, 0, 0xD9)},
        {DL_COLOR_IDLE, DL_COLORREF_IDLE, QColor(0, 0, 0)},
    };
    // One page serves all cases, since the unknown numbers 3 and -1 can only be checked against a
    // colour set before them.
    CDlg_Example page;
    for (const Case& c : cases) {
        page.Msg_Target().Send_Message(WM_DL_RESULT_COLOR, static_cast<plat::WPARAM>(c.colour), 1);
        EXPECT_EQ(page.Result_Color(), c.expected) << c.colour;
        EXPECT_EQ(page.Status_Box()->palette().color(QPalette::Text), c.text) << c.colour;
        EXPECT_EQ(page.Device_Box()->palette().color(QPalette::Text), c.text) << c.colour;
    }
}

TEST(Dlg_Example, Mode_Text_Only_For_Qualcomm) {
    Test_App();
    struct Case {
        int platform;
        int mode;
        const char* status;
    } cases[] = {
        {2, DL_MODE_EMERGENCY, "DL-EMERG"}, {2, DL_MODE_NORMAL, "DL-NORMAL"}, {2, 3, "before"},
        {1, DL_MODE_EMERGENCY, "before"},   {-1, DL_MODE_NORMAL, "before"},
    };
    for (Case c : cases) {
        // A fresh page for each case, so "before" can only be replaced by the message under test.
        // The platform code has to be set before that message is sent.
        CDlg_Example page;
        page.Platform_Code = c.platform;
        page.Show_Status_Text("before");
        page.Msg_Target().Send_Message(WM_DL_MODE_TEXT, static_cast<plat::WPARAM>(c.mode), 1);
        EXPECT_EQ(page.Status_Box()->text().toStdString(), c.status)
            << "platform " << c.platform << " mode " << c.mode;
    }
}

TEST(Dlg_Example, Console_Text_Goes_To_The_Console_Only_When_There_Is_One) {
    Test_App();
    CDlg_Example page;
    std::string text = "Download 10%";
    page.Msg_Target().Send_Message(WM_DL_CONSOLE_TEXT, plat::Text_Param(text), 1);  // no console
    char buffer[64] = {};
    // The stream is given one byte less than the buffer, so the last zero byte stays and the
    // buffer remains a valid string.
    std::FILE* console = fmemopen(buffer, sizeof buffer - 1, "w");
    ASSERT_NE(console, nullptr);
    page.m_hConsole_Out = console;
    page.Msg_Target().Send_Message(WM_DL_CONSOLE_TEXT, plat::Text_Param(text), 1);
    // Closing flushes the stream, so the buffer is compared only afterwards. The page still holds
    // the pointer, so no console text may be sent to it from here on.
    std::fclose(console);
    // The line end is added by the page; the text sent has none.
    EXPECT_STREQ(buffer, "Download 10%\r\n");
}
