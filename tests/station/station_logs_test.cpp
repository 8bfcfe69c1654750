// Channel log lines and files, the saved logs and the PLC power path.
#include <QTextEdit>
#include <algorithm>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "common/channel_messages.h"
#include "common/com_sync.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "sim/modules/plc_relay.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Logs_Test = Station_Test;

// Channels count from 1 here. The tests read the pane right after this call, so they rely on
// Send_Message returning only when the message has been handled.
void Send_Text(CDlg_FW_Multi& s, uint32_t msg, const std::string& text, int channel) {
    s.Msg_Target().Send_Message(msg, plat::Text_Param(text), channel);
}

// Channels run from 1 to 10, so 0 and 11 are the nearest numbers outside. Their lines must vanish,
// and not land in a neighbouring pane.
TEST_F(Station_Logs_Test, Log_Lines_Are_Stamped_Into_Their_Channel_And_Others_Are_Dropped) {
    Open_Station();
    Send_Text(*station, WM_DL_LOG_LINE, "Hello 通道", 2);
    Send_Text(*station, WM_DL_LOG_LINE, "lost", 0);
    Send_Text(*station, WM_DL_LOG_LINE, "lost", 11);
    const std::string pane = station->Wnd().ch[1].log->toPlainText().toStdString();
    EXPECT_TRUE(std::regex_search(pane, std::regex(R"(^\d+-\d+-\d+_\d+:\d+:\d+ <--> Hello 通道)")))
        << pane;
    for (int n = 1; n <= 10; ++n) {
        if (n != 2) {
            EXPECT_TRUE(station->Wnd().ch[n - 1].log->toPlainText().isEmpty()) << n;
        }
    }
}

// A station runs thousands of modules a day: each pane keeps only its newest lines, in order,
// and never more than its slack above what it keeps, however many come.
TEST_F(Station_Logs_Test, A_Channel_Log_Pane_Keeps_Its_Newest_Lines) {
    Open_Station();
    QTextEdit* pane = station->Wnd().ch[2].log;
    // More than three times the most a pane may hold, so it has to be cut more than once, and the
    // 7 extra lines let the run go on past a round figure.
    const int sent = 3 * (kChannel_Log_Lines + kChannel_Log_Slack) + 7;
    for (int i = 1; i <= sent; ++i) {
        Send_Text(*station, WM_DL_LOG_LINE, plat::Format("line %d", i), 3);
        // Leaves out empty parts, so a line break at the end of the text isn't counted as a line.
        const QStringList lines = pane->toPlainText().split('\n', Qt::SkipEmptyParts);
        ASSERT_LE(lines.size(), kChannel_Log_Lines + kChannel_Log_Slack) << i;
        // Until kChannel_Log_Lines have been sent nothing may be missing yet; after that at least
        // so many must remain.
        ASSERT_GE(lines.size(), std::min(i, kChannel_Log_Lines)) << i;
        // The newest line has number i, so the oldest one kept has i - size + 1: with i = 50 and
        // 20 lines left, the pane must read 31 to 50 without a gap.
        const int first = i - static_cast<int>(lines.size()) + 1;
        for (int k = 0; k < lines.size(); ++k) {
            ASSERT_TRUE(lines[k].endsWith(QString("line %1").arg(first + k)))
                << i << ": " << lines[k].toStdString();
        }
    }
    // An undo history would keep the removed lines in memory, and the pane would go on growing
    // although its text is cut.
    EXPECT_FALSE(pane->document()->isUndoRedoEnabled());
}

TEST_F(Station_Logs_Test, Saved_Logs_Leave_Out_Blank_Lines_Keep_Utf8_And_Never_Overwrite) {
    Open_Station();
    QTextEdit* log = station->Wnd().ch[0].log;
    log->setPlainText(QString::fromUtf8("first 下载\n\n\nsecond\n"));
    const std::filesystem::path a = station->Save_Channel_Log(1);
    // A second save straight after the first can fall into the same second and get the same time
    // stamp. The _N allowed by the pattern below is what keeps the two names apart.
    const std::filesystem::path b = station->Save_Channel_Log(1);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir / "log");
    EXPECT_TRUE(std::regex_match(a.filename().string(),
                                 std::regex(R"(\d+-\d+-\d+-\d+-\d+-\d+-log1(_\d+)?\.txt)")))
        << a;
    EXPECT_EQ(Read_File(a), "first 下载\nsecond\n");
    EXPECT_EQ(Read_File(b), "first 下载\nsecond\n");
    station->Wnd().ch[3].log->clear();
    const std::filesystem::path empty = station->Save_Channel_Log(4);
    // An empty pane still gives a file, one of no bytes. An empty path means that nothing was
    // saved, as for channel 5 below.
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(Read_File(empty), "");
    EXPECT_TRUE(station->Save_Channel_Log(5).empty());
}

TEST_F(Station_Logs_Test, Channel_Log_Files_Are_Written_When_Switched_On_And_Closed_By_Channel) {
    Open_Station();
    Send_Text(*station, WM_DL_LOG_FILE, "dropped", 1);
    EXPECT_FALSE(std::filesystem::exists(station->m_csCh_Log_Path[0]));
    station->m_bChannel_Log = true;
    // A worker and the GUI thread write and close the same file: whole lines only.
    std::thread worker([&] {
        // Closing after each line makes the next one open the file again, so each opening has to
        // append; one that truncated would leave fewer than the 20 lines counted below.
        for (int i = 0; i < 20; ++i) {
            Send_Text(*station, WM_DL_LOG_FILE, "from worker " + std::to_string(i), 1);
            station->Close_Channel_Log_File(1);
        }
    });
    // The GUI thread pumps before it joins: a send that waits for this thread couldn't finish
    // while it sat in join.
    EXPECT_TRUE(Pump_Until([&] {
        return Read_File(station->m_csCh_Log_Path[0]).find("from worker 19") != std::string::npos;
    }));
    // The last text can be in the file before the worker's last close has run, so the join has to
    // come before the state is read.
    worker.join();
    const std::string text = Read_File(station->m_csCh_Log_Path[0]);
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(
            std::regex_match(line, std::regex(R"(\d+-\d+-\d+_\d+:\d+:\d+ <--> from worker \d+)")))
            << line;
    }
    EXPECT_EQ(count, 20);
    // The state is 0 for a closed file, 1 for an open one and -1 after an opening that failed, as
    // the checks further down show.
    EXPECT_EQ(station->Channel_Log_State(1), 0);
    Send_Text(*station, WM_DL_LOG_FILE, "again", 1);
    EXPECT_EQ(station->Channel_Log_State(1), 1);
    station->Close_Channel_Log_Files();
    EXPECT_EQ(station->Channel_Log_State(1), 0);

    // A file that cannot be opened is told once, in the station's main log.
    station->m_csCh_Log_Path[1] = dir / "no_such_dir_file" / "x";
    std::filesystem::create_directories(dir / "no_such_dir_file");
    std::filesystem::create_directories(dir / "no_such_dir_file" / "x");  // a folder, not a file
    Send_Text(*station, WM_DL_LOG_FILE, "one", 2);
    Send_Text(*station, WM_DL_LOG_FILE, "two", 2);
    const std::string main_log = station->Wnd().main_log->toPlainText().toStdString();
    EXPECT_NE(main_log.find("ERROR, CH2打开LOG文件失败!"), std::string::npos) << main_log;
    // First and last occurrence at the same place means that the text is there just once, although
    // two lines were sent.
    EXPECT_EQ(main_log.find("ERROR, CH2打开LOG文件失败!"),
              main_log.rfind("ERROR, CH2打开LOG文件失败!"));
    EXPECT_EQ(station->Channel_Log_State(2), -1);
}

// The relay board on a pseudo-terminal, as the PLC port of the station.
struct Station_Plc_Test : Station_Test {
    static constexpr int kRelayCom = 53;
    std::unique_ptr<sim::Plc_Relay> relay;

    void SetUp() override {
        Station_Test::SetUp();
        // The 3 s limit counts whole seconds: at the fixture's scale that can be 40 ms, too
        // little for the relay's thread on a busy machine.
        plat::Set_Time_Scale(0.1);
        plat::Set_Tool_Dir(dir);
        ASSERT_TRUE(plat::Write_Profile_String(dir / "Multi_Config.ini", "Main", "PLC_PORT",
                                               std::to_string(kRelayCom)));
        // The PLC port is one object for the whole process. If an earlier test left it open, it
        // would still be tied to a relay that is gone.
        Close_Port();
        // The relay runs before the station is made, so the port is there whenever the station
        // opens it.
        relay = std::make_unique<sim::Plc_Relay>(kRelayCom, Table());
        ASSERT_TRUE(relay->Start());
        Make_Station();
        station->Wnd();
    }
    void TearDown() override {
        // The port is closed while the relay still holds the other end; only then does the relay
        // go.
        Close_Port();
        relay.reset();
        Station_Test::TearDown();
    }
    static void Close_Port() {
        // The port is shared between threads, and this lock guards it; closing without it could
        // cut into a command under way.
        std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
        g_PLC_Com().Close_Com_Port();
    }
    std::string Log_Of(int path) {
        return station->Wnd().ch[path - 1].log->toPlainText().toStdString();
    }
};

TEST_F(Station_Plc_Test, Power_Off_Passes_On_The_Reply_Of_Its_Path) {
    using Answer = sim::Plc_Relay::Answer;
    struct Case {
        Answer answer;
        bool ok;
        const char* line;
    };
    int path = 1;
    // The digit in the expected text is not the path: the second case runs on path 2 and still
    // expects "1 Pass". Pass goes with 1 and a time-out with 2. A reply for another path counts as
    // no reply.
    for (const Case& c : {Case{Answer::At_Once, true, "ClosePLC_Power_Path 1 Pass"},
                          Case{Answer::Split, true, "ClosePLC_Power_Path 1 Pass"},
                          Case{Answer::Other_Path, false, "ClosePLC_Power_Path 2 Time Out"},
                          Case{Answer::Silent, false, "ClosePLC_Power_Path 2 Time Out"}}) {
        relay->Set_Answer(c.answer, 150);
        // Makes commands[0] below the first command of this case and not one left from the case
        // before.
        relay->Clear_Commands();
        const int64_t start = plat::Wall_Seconds();
        EXPECT_EQ(station->ClosePLC_Power_Path(path), c.ok) << path;
        EXPECT_NE(Log_Of(path).find(c.line), std::string::npos) << path << Log_Of(path);
        const auto commands = relay->Commands();
        ASSERT_FALSE(commands.empty()) << path;
        EXPECT_EQ(commands[0].channel, path);
        EXPECT_EQ(commands[0].command, 0x1C);
        if (!c.ok) {
            // Sent again and again until 3 whole seconds have passed.
            EXPECT_GT(commands.size(), 1u);
            EXPECT_GE(plat::Wall_Seconds() - start, 3);
        }
        // Each case has a path of its own, so its log holds only its own lines and the command's
        // channel is checked with four values.
        ++path;
    }
}

TEST_F(Station_Plc_Test, Without_A_Port_Power_Off_Fails_At_Once) {
    relay.reset();
    ASSERT_TRUE(plat::Write_Profile_String(dir / "Multi_Config.ini", "Main", "PLC_PORT", "0"));
    EXPECT_FALSE(station->ClosePLC_Power_Path(2));
    // "1 Fail" and not "2 Time Out": without a port the call gives up before it waits for any
    // reply.
    EXPECT_NE(Log_Of(2).find("ClosePLC_Power_Path 1 Fail"), std::string::npos);
    // The messages of the line switch a path's power.
    station->Msg_Target().Send_Message(WM_FIX_POWER_OFF, 0, 3);
    // The message ends in the same routine as the direct call, so path 3's log shows the same
    // text.
    EXPECT_NE(Log_Of(3).find("ClosePLC_Power_Path 1 Fail"), std::string::npos);
}

}  // namespace
