/*
 * Tests the blocking serial port class CCom_Sync over a pseudo-terminal. Bytes come either from
 * the test itself through pty or from a simulated AT module attached to it; they wait in the
 * driver's queue until a read moves them into m_Pkt_Buff, where the tests inspect them. Time
 * limits are given in program time and checked in real time, so many bounds are a scaled limit
 * plus 500 ms of slack for a busy machine.
 */
#include "common/com_sync.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "sim/modules/at_module.h"
#include "sim/modules/pty_port.h"
#include "tests/platform/pty_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures real time, which the time scale does not touch.
int64_t Real_Ms_Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// CPU time of the calling thread alone, so helper threads do not count. A thread that sleeps adds
// almost nothing, one that spins adds about as much as the real time passed.
double Thread_Cpu_Ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Com_Sync_Test : Pty_Test {
    std::unique_ptr<sim::At_Module> module;
    plat::Recording_Message_Box boxes;
    CCom_Sync com;

    void SetUp() override {
        Pty_Test::SetUp();
        com.m_iCom_Port = kCom;
        com.m_iBaud_Rate = 115200;
    }
    void TearDown() override {
        // The order matters: the port closes first, then the module goes, since it holds a
        // reference to *pty, and the terminal goes last.
        com.Close_Com_Port();
        module.reset();
        Pty_Test::TearDown();
    }
    // Called only by tests that want answers; the others write to pty themselves.
    void Start_Module() { module = std::make_unique<sim::At_Module>(*pty); }
    // Sends from the module side and waits until the bytes are queued at the tool's end.
    void Queue(const std::string& bytes) {
        // Bytes may be waiting already, so the target is this count plus the new ones.
        int before = com.Port().Bytes_Queued();
        ASSERT_EQ(pty->Write(bytes), static_cast<int>(bytes.size()));
        auto start = Clock::now();
        while (com.Port().Bytes_Queued() < before + static_cast<int>(bytes.size()) &&
               Real_Ms_Since(start) < 2000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(com.Port().Bytes_Queued(), before + static_cast<int>(bytes.size()));
    }
    // Goes by Data_Length, so zero bytes are kept, unlike in Get_Buff_Str.
    std::string Buffer() const {
        return std::string(reinterpret_cast<const char*>(com.m_Pkt_Buff.ucp_Buff),
                           com.m_Pkt_Buff.Data_Length);
    }
};

TEST_F(Com_Sync_Test, OpenConfiguresOnceAndCloseReleasesEverything) {
    ASSERT_TRUE(com.Open_Com_Port(500)) << com.m_csError_Info;
    EXPECT_TRUE(com.m_bOpen);
    EXPECT_TRUE(com.Port().Is_Open());
    // The buffer is allocated by the open and released by the close, as the checks after
    // Close_Com_Port show.
    EXPECT_EQ(com.m_Pkt_Buff.Total_Size, 6144u);
    EXPECT_EQ(com.m_Pkt_Buff.Data_Length, 0u);
    EXPECT_TRUE(com.Open_Com_Port(800));  // already open: nothing changes
    EXPECT_EQ(com.Read_Timeout_Ms(), 500);

    com.Close_Com_Port();
    EXPECT_FALSE(com.m_bOpen);
    EXPECT_FALSE(com.Port().Is_Open());
    EXPECT_EQ(com.m_Pkt_Buff.ucp_Buff, nullptr);
    EXPECT_EQ(com.m_Pkt_Buff.Total_Size, 0u);
    // A second close does nothing and raises no box.
    com.Close_Com_Port();
    EXPECT_TRUE(boxes.Texts().empty());

    {
        CCom_Sync scoped;
        scoped.m_iCom_Port = kCom;
        scoped.m_iBaud_Rate = 921600;
        ASSERT_TRUE(scoped.Open_Com_Port(300));
    }  // the destructor closes the port, so it opens again at once
    EXPECT_TRUE(com.Open_Com_Port(500));
}

TEST_F(Com_Sync_Test, OpenFailures) {
    CCom_Sync missing;
    missing.m_iCom_Port = 99;
    missing.m_iBaud_Rate = 115200;
    EXPECT_FALSE(missing.Open_Com_Port(500));
    EXPECT_EQ(missing.m_csError_Info, "FAIL, Open com port 99 failed!");
    EXPECT_FALSE(missing.Port().Is_Open());
    EXPECT_FALSE(missing.m_bOpen);
    // Closing after a failed open must be harmless as well.
    missing.Close_Com_Port();
    EXPECT_FALSE(missing.m_bOpen);

    ASSERT_TRUE(com.Open_Com_Port(500));
    CCom_Sync second;
    second.m_iCom_Port = kCom;
    second.m_iBaud_Rate = 115200;
    // The port is exclusive: a second object cannot open it while the first one holds it.
    EXPECT_FALSE(second.Open_Com_Port(500));
    EXPECT_EQ(second.m_csError_Info, "FAIL, Open com port 41 failed!");
    com.Close_Com_Port();

    second.m_iBaud_Rate = 0;  // no such line speed
    EXPECT_FALSE(second.Open_Com_Port(500));
    EXPECT_EQ(second.m_csError_Info, "FAIL, Could not set comm state!");
    EXPECT_FALSE(second.m_bOpen);
    EXPECT_FALSE(second.Port().Is_Open());
    EXPECT_TRUE(com.Open_Com_Port(500));  // the failed open let the port go
}

TEST_F(Com_Sync_Test, QueryFindsTheExpectedTextHoweverItArrives) {
    Start_Module();
    ASSERT_TRUE(com.Open_Com_Port(500));
    struct Case {
        const char* name;
        sim::At_Reply reply;
        bool echo;
        const char* expected;
    };
    sim::At_Reply split = sim::At_Answer({"OK"});
    split.split_at = 3;  // "\r\nO" then "K\r\n"
    split.split_pause_ms = 500;
    sim::At_Reply late = sim::At_Answer({"CONNECT"});
    late.delay_ms = 900;  // well inside the limit, which whole seconds may cut to 2 s
    const Case cases[] = {
        {"plain", sim::At_Answer({"OK"}), false, "OK"},
        {"echoed", sim::At_Answer({"OK"}), true, "OK"},
        {"split over two writes", split, false, "OK"},
        {"after a delay", late, false, "CONNECT"},
        {"lines before the result", sim::At_Answer({"+CSQ: 20,99", "OK"}), false, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module->Set_Reply("AT+TEST", c.reply);
        module->Set_Echo(c.echo);
        // Leaves just this case's command in the log, so the comparison below also proves that the
        // query sends its command once and does not repeat it while waiting.
        module->Clear_Commands();
        com.m_csError_Info.clear();
        EXPECT_TRUE(com.Query_Tgt_CHAR(c.expected, "AT+TEST")) << com.m_csError_Info;
        EXPECT_EQ(module->Commands(), std::vector<std::string>{"AT+TEST"});
        std::string text;
        // The answer stays in the buffer after the match, so a caller can still read the lines
        // before the result.
        ASSERT_TRUE(com.Get_Buff_Str(&text));
        EXPECT_NE(text.find(c.expected), std::string::npos);
    }
}

TEST_F(Com_Sync_Test, QueryTimesOutOnSilenceAfterThreeClockSeconds) {
    Start_Module();
    module->Set_Silent(true);
    ASSERT_TRUE(com.Open_Com_Port(500));
    auto start = Clock::now();
    EXPECT_FALSE(com.Query_Tgt_CHAR("OK", "AT"));
    int64_t real = Real_Ms_Since(start);
    EXPECT_EQ(com.m_csError_Info, "FAIL, Query_Tgt_CHAR, Time out!");
    // The limit counts whole clock seconds, so three of them can last little more than two. At
    // scale 0.02 a second takes 20 ms, which gives a lower bound of 35 ms with 5 ms of tolerance.
    EXPECT_GE(real, 2 * 20 - 5);  // more than two program seconds
    EXPECT_LT(real, 3 * 20 + 500);
    EXPECT_EQ(module->Commands(), std::vector<std::string>{"AT"});

    module->Set_Silent(false);  // an "ERROR" answer is no "OK" either
    EXPECT_FALSE(com.Query_Tgt_CHAR("OK", "AT+NOPE"));
    std::string text;
    com.Get_Buff_Str(&text);
    // An exact match: nothing from the earlier query is left in the buffer.
    EXPECT_EQ(text, "\r\nERROR\r\n");
}

TEST_F(Com_Sync_Test, ReadByteSyncTakesWhatIsQueuedWithoutWaiting) {
    plat::Set_Time_Scale(1.0);  // a read time-out would be 500 ms real: far from a busy machine's
    ASSERT_TRUE(com.Open_Com_Port(500));
    auto start = Clock::now();
    // An empty queue is a success, not a time-out.
    EXPECT_TRUE(com.Read_Byte_Sync());
    EXPECT_LT(Real_Ms_Since(start), 200);
    plat::Set_Time_Scale(0.02);
    EXPECT_EQ(com.m_Pkt_Buff.Data_Length, 0u);

    Queue("abcde");
    EXPECT_TRUE(com.Read_Byte_Sync());
    EXPECT_EQ(Buffer(), "abcde");
    Queue("fg");
    EXPECT_TRUE(com.Read_Byte_Sync());
    // Reads append to the buffer; only a clear or a new open starts it afresh.
    EXPECT_EQ(Buffer(), "abcdefg");
    EXPECT_EQ(com.Port().Bytes_Queued(), 0);

    // More than the buffer holds (a pseudo-terminal queues at most 4,095 bytes at a time): the
    // packet buffer's box, then the failure, and the buffer keeps what it had.
    Queue(std::string(4000, 'y'));
    EXPECT_TRUE(com.Read_Byte_Sync());
    Queue(std::string(4000, 'z'));
    // The buffer holds 7 + 4000 = 4007 bytes, and 4000 more would make 8007, above its 6144. The
    // whole block is refused, not cut to fit.
    EXPECT_FALSE(com.Read_Byte_Sync());
    EXPECT_EQ(com.m_csError_Info, "FAIL, Read_Byte_Sync, COM buff add byte error!");
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(Buffer(), "abcdefg" + std::string(4000, 'y'));
}

TEST_F(Com_Sync_Test, ReadByteSyncV2CountsEveryByteUntilTheTotal) {
    ASSERT_TRUE(com.Open_Com_Port(500));
    Queue("1234");
    // Six bytes at 100 ms each need about 600 ms of program time, well inside the 5 s limit, and
    // bring the four queued ones to the wanted ten.
    std::thread trickle([&] {
        for (char c : std::string("567890")) {
            plat::Sleep_Ms(100);
            pty->Write(std::string(1, c));
        }
    });
    EXPECT_TRUE(com.Read_Byte_Sync_V2(10, 5)) << com.m_csError_Info;
    trickle.join();
    EXPECT_EQ(Buffer(), "1234567890");

    // The limit is looked at first: with a limit already reached even complete data comes too
    // late, and what came stays in the buffer.
    com.Clear_Rx_Buff();
    Queue("abcd");
    EXPECT_FALSE(com.Read_Byte_Sync_V2(4, 0));
    EXPECT_EQ(com.m_csError_Info, "FAIL, Read_Byte_Sync_V2 timeout");
    EXPECT_EQ(Buffer(), "abcd");

    com.Clear_Rx_Buff();
    Queue("xyz");
    auto start = Clock::now();
    // Three of ten bytes arrive, so only the limit can end the wait; the partial data is kept.
    EXPECT_FALSE(com.Read_Byte_Sync_V2(10, 2));
    EXPECT_EQ(com.m_csError_Info, "FAIL, Read_Byte_Sync_V2 timeout");
    EXPECT_LT(Real_Ms_Since(start), 2 * 20 + 500);
    EXPECT_EQ(Buffer(), "xyz");
}

TEST_F(Com_Sync_Test, ReadStrSyncReturnsTheFirstHundredBytesOnceTheInputSettles) {
    ASSERT_TRUE(com.Open_Com_Port(500));
    std::string sent;
    for (int i = 0; i < 150; ++i) {
        // A repeating alphabet, so that a lost or shifted byte shows in the comparison.
        sent.push_back(static_cast<char>('A' + i % 26));
    }
    Queue(sent);
    std::string out;
    EXPECT_TRUE(com.Read_Str_Sync(&out));
    EXPECT_EQ(out, sent.substr(0, 100));
    // The 50 bytes beyond the first hundred stay in the driver's queue and are not lost.
    EXPECT_EQ(com.Port().Bytes_Queued(), 50);

    com.Clear_Rx_Buff();
    EXPECT_EQ(com.Port().Bytes_Queued(), 0);
    // A read that gets nothing must leave the caller's string as it was.
    out = "unchanged";
    auto start = Clock::now();
    EXPECT_FALSE(com.Read_Str_Sync(&out));
    EXPECT_LT(Real_Ms_Since(start), 2 * 20 + 500);
    EXPECT_EQ(out, "unchanged");
}

TEST_F(Com_Sync_Test, WritesReportShortAndFailedWrites) {
    Start_Module();
    ASSERT_TRUE(com.Open_Com_Port(500));
    EXPECT_TRUE(com.Write_Cmd_Line("AT+A"));
    // Carries its own carriage return because Write_Byte_Sync sends the bytes as they are;
    // Write_Cmd_Line adds the line end itself.
    const uint8_t raw[] = {'A', 'T', '+', 'B', '\r'};
    EXPECT_TRUE(com.Write_Byte_Sync(raw, sizeof raw));
    auto start = Clock::now();
    // A write can return before the module has taken the command in, so the log is polled.
    while (module->Commands().size() < 2 && Real_Ms_Since(start) < 2000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(module->Commands(), (std::vector<std::string>{"AT+A", "AT+B"}));
    module.reset();

    // Nobody reads the module side any more: the line fills and the write stops at its limit
    // of one ms per byte plus 500 ms.
    plat::Set_Time_Scale(0.0005);
    // For 300,000 bytes the limit is 300,500 ms of program time, about 150 ms real at this scale.
    std::vector<uint8_t> big(300000, 0x7E);
    start = Clock::now();
    EXPECT_FALSE(com.Write_Byte_Sync(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(com.m_csError_Info, plat::Format("FATL, WriteFile Error = %d", ETIMEDOUT));
    EXPECT_LT(Real_Ms_Since(start), 2000);
    EXPECT_FALSE(com.Write_Cmd_Line(std::string(100000, 'A')));
    // The same error number under a different prefix: the command writer has no "FATL, ".
    EXPECT_EQ(com.m_csError_Info, plat::Format("WriteFile Error = %d", ETIMEDOUT));

    com.Close_Com_Port();
    EXPECT_FALSE(com.Write_Byte_Sync(raw, sizeof raw));
    EXPECT_EQ(com.m_csError_Info, plat::Format("FATL, WriteFile Error = %d", EBADF));
}

TEST_F(Com_Sync_Test, ClearAndBufferTextOnOpenAndClosedPorts) {
    ASSERT_TRUE(com.Open_Com_Port(500));
    // The length is given because the text holds a zero byte; without it the string would end
    // after OK.
    Queue(std::string("OK\0tail", 7));
    ASSERT_TRUE(com.Read_Byte_Sync());
    std::string text;
    EXPECT_TRUE(com.Get_Buff_Str(&text));
    EXPECT_EQ(text, "OK");
    EXPECT_EQ(com.m_Pkt_Buff.Data_Length, 7u);
    // Left unread on purpose, so the clear has to empty the driver's queue as well as the packet
    // buffer.
    Queue("more");
    EXPECT_TRUE(com.Clear_Rx_Buff());
    EXPECT_EQ(com.m_Pkt_Buff.Data_Length, 0u);
    EXPECT_EQ(com.m_Pkt_Buff.ucp_Buff[0], 0);
    EXPECT_EQ(com.Port().Bytes_Queued(), 0);

    com.Close_Com_Port();
    EXPECT_FALSE(com.Clear_Rx_Buff());
    EXPECT_FALSE(com.Get_Buff_Str(&text));
    // On a closed port the output is emptied, not left at its old value.
    EXPECT_EQ(text, "");
    uint32_t got = 77;
    uint8_t b[4];
    EXPECT_FALSE(com.Read_Byte(sizeof b, b, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(com.m_csError_Info, plat::Format("FAIL, ReadFile Error = %d", EBADF));
}

TEST_F(Com_Sync_Test, AVanishedPortEndsEveryWaitWithinItsLimitWithoutSpinning) {
    // A coarser scale than the other tests: the pauses between failed reads must be real ones.
    plat::Set_Time_Scale(0.1);
    ASSERT_TRUE(com.Open_Com_Port(500));
    Queue("abc");
    // Pulls the port while the read below is waiting for its missing seven bytes.
    std::thread pull([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty->Vanish();
    });
    auto start = Clock::now();
    double cpu_start = Thread_Cpu_Ms();
    EXPECT_FALSE(com.Read_Byte_Sync_V2(10, 3));
    double cpu = Thread_Cpu_Ms() - cpu_start;
    int64_t real = Real_Ms_Since(start);
    pull.join();
    EXPECT_EQ(com.m_csError_Info, "FAIL, Read_Byte_Sync_V2 timeout");
    // Three seconds take 300 ms at this scale, and 500 ms of slack are added.
    EXPECT_LT(real, 3 * 100 + 500);
    // Allows 30 percent of the elapsed time plus 5 ms: for 300 ms that is 95 ms. A loop that
    // retried failed reads without a pause would come near the full 300.
    EXPECT_LT(cpu, 0.3 * static_cast<double>(real) + 5.0) << "real " << real << " ms";
    // What arrived before the port vanished is still there.
    EXPECT_EQ(Buffer(), "abc");

    uint8_t b[4];
    uint32_t got = 0;
    start = Clock::now();
    EXPECT_FALSE(com.Read_Byte(sizeof b, b, &got));
    // The 500 ms read time-out would take 50 ms here, so 20 ms tells the two apart.
    EXPECT_LT(Real_Ms_Since(start), 20);  // at once, not after the read time-out
    EXPECT_EQ(com.m_csError_Info, plat::Format("FAIL, ReadFile Error = %d", EIO));
    EXPECT_TRUE(com.Read_Byte_Sync());  // nothing queued to take
    plat::Set_Time_Scale(0.02);
    // Both a query and a plain write must fail on the dead port, and neither may hang.
    EXPECT_FALSE(com.Query_Tgt_CHAR("OK", "AT"));
    EXPECT_FALSE(com.Write_Byte_Sync(b, 1));
}

}  // namespace
