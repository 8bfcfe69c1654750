/*
 * Tests the log line format, the log file and the log window, from the plain formatter up to the
 * page and view that use it. The file tests write through a Log_File or a CDlg_Example page into a
 * folder from Temp_Dir, close the file, then read it back with Read_Lines and match its lines
 * against kStamped. The log view test sends channel messages to the view and searches the text of
 * its panes. Tests that build a page or a view call Test_App first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTextEdit>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "app/dlg_example.h"
#include "app/log_view.h"
#include "common/channel_messages.h"
#include "common/log_file.h"
#include "common/log_line.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/file_lines.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps test programs that run at the same time apart. Two calls with the same name
// in one process give the same folder, emptied again, so each test needs a name of its own.
fs::path Temp_Dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / plat::Format("nalvio_%s_%d", name.c_str(), getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> Read_Lines(const fs::path& file) {
    return test_support::File_Lines(file);
}

// Group 1 is the text after the arrow: "abc" for "2024-3-5_9:7:3 <--> abc". Month to second take
// one or two digits because the format writes no leading zeros.
const std::regex kStamped(R"(^\d{4}-\d{1,2}-\d{1,2}_\d{1,2}:\d{1,2}:\d{1,2} <--> (.*)$)");

}  // namespace

TEST(Log_Line, Format_Without_Leading_Zeros) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 stand for March 2024.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(Format_Log_Line(&t, "abc"), "2024-3-5_9:7:3 <--> abc");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    // The %d must come out as it went in: the text is data, not a format.
    EXPECT_EQ(Format_Log_Line(&t, "x %d y"), "2024-12-31_23:59:58 <--> x %d y");
    // A null time gives a fixed stamp, which kStamped would not match because of its minus signs
    // and one-digit year.
    EXPECT_EQ(Format_Log_Line(nullptr, "abc"), "0-0-0_-1:-1:-1 <--> abc");
    EXPECT_TRUE(std::regex_match(Format_Log_Line("now"), kStamped));
}

TEST(Log_File, Appends_Across_Runs_And_Reports_A_Failed_Open_Once) {
    fs::path dir = Temp_Dir("log_runs");
    Log_File log;
    log.Set_Path(dir / "Debug_Log_File.log");
    EXPECT_EQ(log.Write_Line("run 1"), Log_File::Result::Written);
    log.Close();
    EXPECT_EQ(log.State(), Log_File::STATE_CLOSED);
    // The write after Close opens the file again without a new Set_Path. It must append: a
    // truncating open would leave one line instead of two.
    EXPECT_EQ(log.Write_Line("run 2"), Log_File::Result::Written);
    log.Close();
    std::vector<std::string> lines = Read_Lines(dir / "Debug_Log_File.log");
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kStamped));
    EXPECT_EQ(m[1], "run 1");
    ASSERT_TRUE(std::regex_match(lines[1], m, kStamped));
    EXPECT_EQ(m[1], "run 2");

    Log_File bad;
    // The folder "missing" does not exist, so the open fails. The first write reports that, and
    // the next one is dropped without a second report.
    bad.Set_Path(dir / "missing" / "Debug_Log_File.log");
    EXPECT_EQ(bad.Write_Line("a"), Log_File::Result::Open_Failed);
    EXPECT_EQ(bad.Write_Line("b"), Log_File::Result::Dropped);
    bad.Close();  // only an open file is closed: the failure lasts
    EXPECT_EQ(bad.State(), Log_File::STATE_FAILED);
    fs::remove_all(dir);
}

TEST(Log_File, Lines_From_Several_Threads_Arrive_Whole_And_Complete) {
    Test_App();
    fs::path dir = Temp_Dir("log_threads");
    CDlg_Example page;
    page.Set_Log_File_Path(dir / "Debug_Log_File.log");
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&page, t] {
            for (int i = 0; i < kLines; ++i) {
                // The 200 x's make a line long enough for a cut or mixed write to show in the size
                // check below.
                std::string text = plat::Format("thread %d line %d ", t, i) + std::string(200, 'x');
                if (i % 2 == 0) {
                    page.Write_Log_File(text);
                } else {
                    // The engines' road: a channel message handled on the GUI thread.
                    page.Msg_Target().Send_Message(WM_DL_LOG_LINE, plat::Text_Param(text), 1);
                }
            }
        });
    }
    // Sent messages are handled on the GUI thread, which is this one, so it has to keep pumping
    // events. Joining the workers here would stop that handling; the watcher joins them instead
    // and raises the flag.
    std::atomic<int> finished{0};
    std::thread watcher([&] {
        for (std::thread& th : threads) {
            th.join();
        }
        finished = 1;
    });
    // An expectation, not an assertion: returning early with watcher still joinable would end the
    // whole program.
    EXPECT_TRUE(Pump_Until([&] { return finished.load() == 1; }));
    watcher.join();
    page.Close_Log_File();

    std::vector<std::string> lines = Read_Lines(dir / "Debug_Log_File.log");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kStamped)) << line;
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(m[1].str().c_str(), "thread %d line %d ", &t, &i), 2) << line;
        EXPECT_EQ(m[1].str().size(), plat::Format("thread %d line %d ", t, i).size() + 200);
        // insert reports false for a pair already seen, so a line written twice cannot make up for
        // a lost one.
        EXPECT_TRUE(seen.insert({t, i}).second) << line;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    fs::remove_all(dir);
}

TEST(Log_File, Failed_Open_Shows_One_Box_And_Drops_Later_Lines) {
    Test_App();
    // The recorder has to stand before the first write, as that write shows the box.
    plat::Recording_Message_Box boxes;
    CDlg_Example page;
    page.Set_Log_File_Path("/nonexistent-folder-of-nalvio/Debug_Log_File.log");
    page.Write_Log_File("a");
    page.Write_Log_File("b");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"ERROR, 打开LOG文件失败!"});
    EXPECT_EQ(page.Log_File_State(), Log_File::STATE_FAILED);
}

TEST(Log_View, Lines_Reach_The_Main_Pane_And_The_Numbered_Panes) {
    Test_App();
    logview view;
    std::string main_line = "station line";
    view.Msg_Target().Send_Message(WM_LOGVIEW_LINE, plat::Text_Param(main_line), 1);
    // Only "station line" was sent; the view adds the stamp before it and the line break after it.
    EXPECT_TRUE(std::regex_search(view.Main_Pane()->toPlainText().toStdString(),
                                  std::regex(R"(\d+-\d+-\d+_\d+:\d+:\d+ <--> station line\n$)")));

    struct Case {
        plat::LPARAM pane;
        const char* text;
    };
    // The last message parameter is the pane's number, counted from 1.
    for (Case c : {Case{1, "one"}, Case{2, "two"}, Case{3, "three"}, Case{4, "four"}}) {
        std::string text = c.text;
        view.Msg_Target().Send_Message(WM_LOGVIEW_PANE_LINE, plat::Text_Param(text), c.pane);
        EXPECT_NE(view.Pane(static_cast<int>(c.pane))
                      ->toPlainText()
                      .toStdString()
                      .find(std::string("<--> ") + c.text + "\n"),
                  std::string::npos);
    }
    // 5 and 0 lie just outside the range 1 to 4: such a line must not end up in the nearest
    // numbered pane.
    std::string dropped = "dropped";
    view.Msg_Target().Send_Message(WM_LOGVIEW_PANE_LINE, plat::Text_Param(dropped), 5);
    view.Msg_Target().Send_Message(WM_LOGVIEW_PANE_LINE, plat::Text_Param(dropped), 0);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(view.Pane(n)->toPlainText().toStdString().find("dropped"), std::string::npos);
    }
}
