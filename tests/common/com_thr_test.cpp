/*
 * Drives CCom_Thr over a pseudo-terminal whose other end plays the device, and checks the queues,
 * callbacks, error texts and terminal settings. A typical test sets the port fields, opens, writes
 * with pty->Write, reads what came out with Peer_Read, and closes. The port's read and write
 * threads run beside the test, so results are polled with Eventually and queues are looked at
 * under their own mutex. The thread count taken in SetUp, before an open, is the baseline for
 * finding threads that outlive a close.
 */
#include "common/com_thr.h"

#include <sys/resource.h>
#include <termios.h>

#include <atomic>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "tests/platform/pty_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Ms_Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Adds user and system time of the whole process, so a thread spinning in the background counts
// even while the test thread sleeps. Seconds are scaled up and microseconds down: 1 s and 250000
// us give 1250 ms.
double Process_Cpu_Ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The members are destroyed in reverse order, boxes before com, so the port has to be closed in
// TearDown, while the box recorder still exists.
struct Com_Thr_Test : Pty_Test {
    CCom_Thr com;
    plat::Recording_Message_Box boxes;
    int threads_before = 0;

    void SetUp() override {
        Pty_Test::SetUp();
        com.m_iCom_Port = kCom;
        com.m_iBaud_Rate = 115200;
        com.m_iByte_Size = 8;
        com.m_iDtr_On = 1;
        com.m_iRts_On = 1;
        // Taken after the base SetUp, so that threads the base fixture may start belong to the
        // baseline and not to the port.
        threads_before = Thread_Count();
    }
    void TearDown() override {
        // Runs before the base TearDown, so the port's threads are finished before the terminal
        // under them goes away. Tests that closed the port themselves come here too, so a second
        // close has to be harmless.
        com.Close_Thr_Com();
        Pty_Test::TearDown();
    }
    // The port's threads change the length at the same time, so it is read under the queue's
    // mutex. The caller gets a snapshot that may be outdated at once.
    int Queued(THR_BUFF& queue) {
        std::lock_guard<std::mutex> guard(queue.mutex);
        return queue.length;
    }
    // Empties the queue into a string: the buffer is sized for a full queue, then cut to the count
    // Buffer_Get returned, which is 0 for an empty queue.
    std::string Take(THR_BUFF& queue) {
        std::string out(THR_BUFF_CAPACITY, '\0');
        int n = com.Buffer_Get(THR_BUFF_CAPACITY, queue, reinterpret_cast<uint8_t*>(out.data()));
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // The bytes go in before the event is set, so the write thread finds them when it wakes. If
    // the add fails, ASSERT_TRUE leaves only this helper: the event stays unset and the calling
    // test runs on.
    void Queue_Send(const std::string& bytes) {
        ASSERT_TRUE(com.Buffer_Add(com.sendBuffer, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int>(bytes.size())));
        com.hWriteRequestEvent.Set();
    }
};

TEST_F(Com_Thr_Test, BytesBothWaysThroughBothThreads) {
    std::atomic<int> received{0};
    std::vector<int> sent;
    std::mutex sent_lock;
    com.m_Receive_Callback = [&](CCom_Thr&) { ++received; };
    com.m_Send_Callback = [&](CCom_Thr&, int count, const uint8_t* bytes) {
        std::lock_guard<std::mutex> guard(sent_lock);
        // A call with null bytes is stored as a negative number, so a start call with count 0
        // becomes -1 and cannot be mistaken for a send of 0 bytes.
        sent.push_back(bytes == nullptr ? -count - 1 : count);
    };
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    EXPECT_EQ(Thread_Count(), threads_before + 2);
    EXPECT_TRUE(com.Open_Thr_Com());  // no second pair of threads
    EXPECT_EQ(Thread_Count(), threads_before + 2);

    ASSERT_EQ(pty->Write("hello"), 5);
    // The five bytes may reach the queue in several pieces, so the test waits for the total and
    // asks only for at least one receive callback.
    ASSERT_TRUE(Eventually([&] { return Queued(com.recvBuffer) == 5; }));
    EXPECT_EQ(Take(com.recvBuffer), "hello");
    EXPECT_GE(received.load(), 1);

    ASSERT_TRUE(com.Write_Overlapped(reinterpret_cast<const uint8_t*>("ping"), 4));
    EXPECT_EQ(Peer_Read(4), "ping");

    // The alphabet repeats every 26 bytes, which does not divide 1100, so the pieces start with
    // different letters ('a', 'i' and 'q') and a swapped piece would show.
    std::string block(2500, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>('a' + i % 26);
    }
    Queue_Send(block);
    EXPECT_EQ(Peer_Read(block.size()), block);
    {
        std::lock_guard<std::mutex> guard(sent_lock);
        // The 2500 queued bytes leave in pieces of at most 1100: 1100 + 1100 + 300. The "ping"
        // sent by Write_Overlapped is not in the list, because that direct write does not go
        // through the send callback.
        EXPECT_EQ(sent, (std::vector<int>{-1, 1100, 1100, 300}));  // -1: the start call
    }
    com.hBreakRequestEvent.Set();  // a pseudo-terminal has no break: nothing fails
    Queue_Send("after");
    EXPECT_EQ(Peer_Read(5), "after");

    com.Close_Thr_Com();
    EXPECT_FALSE(com.Is_Open());
    EXPECT_FALSE(com.hReadThread.joinable());
    EXPECT_FALSE(com.hWriteThread.joinable());
    // Polled rather than read once, so a count that lags a little behind the end of the threads
    // does not fail the test.
    EXPECT_TRUE(Eventually([&] { return Thread_Count() == threads_before; }))
        << "threads left running: " << Thread_Count() - threads_before;
}

TEST_F(Com_Thr_Test, FlowControlCharacters) {
    // With flow 0 the bytes 0x13 and 0x11 are plain data and all five are delivered; with flow 1
    // they stop and resume the output and only "ABC" remains. The literals are split because a hex
    // escape takes every hex digit that follows: "\x13B" would be one escape, not 0x13 and 'B'.
    struct Case {
        int flow;
        const char* delivered;
    } cases[] = {{0,
                  "A\x13"
                  "B\x11"
                  "C"},
                 {1, "ABC"}};
    for (const Case& c : cases) {
        com.m_iFlow_Ctrl = c.flow;
        ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
        ASSERT_EQ(pty->Write("A\x13"
                             "B"),
                  3);
        // Three bytes were written; with flow 1 the 0x13 is swallowed and two arrive. As 'B'
        // follows the 0x13, its arrival shows that the stop is in force before "out" is queued.
        ASSERT_TRUE(Eventually([&] { return Queued(com.recvBuffer) >= (c.flow == 1 ? 2 : 3); }));
        Queue_Send("out");
        if (c.flow == 1) {
            EXPECT_EQ(Peer_Read(3, 5000), "") << "sent while stopped";
        } else {
            EXPECT_EQ(Peer_Read(3), "out");
        }
        ASSERT_EQ(pty->Write("\x11"
                             "C"),
                  2);
        if (c.flow == 1) {
            EXPECT_EQ(Peer_Read(3), "out") << "resumed by XON";
        }
        std::string want = c.delivered;
        // Nothing was taken from the queue since the first write, so the count covers both writes:
        // 5 bytes with flow 0, 3 with flow 1.
        ASSERT_TRUE(
            Eventually([&] { return Queued(com.recvBuffer) == static_cast<int>(want.size()); }));
        EXPECT_EQ(Take(com.recvBuffer), want) << "flow " << c.flow;
        // Needed before the next case: opening a port that is already open returns true without
        // starting anew, and the new flow setting would not be tested.
        com.Close_Thr_Com();
    }
}

// Close has to break off a write that is held up by XOFF. No XON follows, so a close that waited
// for the output to drain would miss the one-second bound.
TEST_F(Com_Thr_Test, CloseWhileAWriteWaitsForXonEndsAtOnce) {
    com.m_iFlow_Ctrl = 1;
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    ASSERT_EQ(pty->Write("\x13"), 1);
    // The first pause lets the XOFF take effect, the second lets the write thread pick up the 3000
    // bytes and get stuck. Without them the close could come before there is a pending write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Queue_Send(std::string(3000, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto start = Clock::now();
    com.Close_Thr_Com();
    EXPECT_LT(Ms_Since(start), 1000);
    EXPECT_TRUE(Eventually([&] { return Thread_Count() == threads_before; }))
        << "threads left running: " << Thread_Count() - threads_before;
    EXPECT_EQ(Peer_Read(1, 2000), "");  // the pending output was dropped
}

TEST_F(Com_Thr_Test, CloseWhileThePeerIsWriting) {
    // Throws away what has arrived at each call, so the queue does not fill up under the steady
    // stream and the final check for no message box can hold.
    com.m_Receive_Callback = [](CCom_Thr& port) {
        port.Buffer_Del(THR_BUFF_CAPACITY, port.recvBuffer);
    };
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::thread peer([&] {
        std::string chunk(64, 'p');
        while (!stop) {
            int n = pty->Write(chunk, 100);
            if (n > 0) {
                written += n;
            }
        }
    });
    // More than three times what the receive queue holds (3071 bytes), so receiving is well under
    // way when the close comes.
    ASSERT_TRUE(Eventually([&] { return written > 10000; }));
    auto start = Clock::now();
    com.Close_Thr_Com();
    EXPECT_LT(Ms_Since(start), 1000);
    EXPECT_TRUE(Eventually([&] { return Thread_Count() == threads_before + 1; }))  // only the peer
        << Thread_Count() - threads_before;
    // The order matters: stop is set first, so that a peer woken from a write finds its loop over,
    // and only then is it joined. Nobody reads after the close, so the peer may be sitting in a
    // write.
    stop = true;
    pty->Wake();
    peer.join();
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Com_Thr_Test, PortThatVanishesLeavesTheThreadsIdle) {
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    pty->Vanish();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double cpu = Process_Cpu_Ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A spinning thread would burn close to 200 ms of processor time during the 200 ms sleep; idle
    // threads stay far below the bound of 100.
    EXPECT_LT(Process_Cpu_Ms() - cpu, 100.0) << "the read thread spins on a dead port";
    EXPECT_FALSE(com.Write_Overlapped(reinterpret_cast<const uint8_t*>("x"), 1));
    com.Close_Thr_Com();
    EXPECT_TRUE(Eventually([&] { return Thread_Count() == threads_before; }))
        << "threads left running: " << Thread_Count() - threads_before;
}

TEST_F(Com_Thr_Test, AWriteThatThePeerNeverReadsEndsAtItsLimitAsAFailure) {
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    // Far more than the pseudo-terminal holds; nobody reads the other end.
    const std::string bytes(64 * 1024, 'w');
    const uint64_t start = plat::Tick_Ms();
    EXPECT_FALSE(com.Write_Overlapped(reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<uint32_t>(bytes.size())));
    const uint64_t took = plat::Tick_Ms() - start;
    // For 65536 bytes the limit is 65536 + 1000 = 66536 ms, so the write has to fail after at
    // least 66536 and less than 199608 ticks.
    const int64_t limit = CCom_Thr::Write_Limit_Ms(static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(limit, 64 * 1024 + 1000);
    EXPECT_GE(took, static_cast<uint64_t>(limit));
    EXPECT_LT(took, static_cast<uint64_t>(limit) * 3);  // room for a loaded machine
    // rfind with position 0 looks only at the start of the text, so this checks the prefix and
    // leaves the error number after it open.
    EXPECT_EQ(com.Error_Info().rfind("FATL, WriteFile Error = ", 0), 0u) << com.Error_Info();
    EXPECT_TRUE(boxes.Texts().empty());
}

// 4000 bytes exceed the 3071 the queue can hold while nobody takes them out. The refused add shows
// a box, and the read thread must still deliver later data.
TEST_F(Com_Thr_Test, ReceiveQueueOverflowShowsItsBoxAndGoesOn) {
    ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
    ASSERT_EQ(pty->Write(std::string(4000, 'r')), 4000);
    ASSERT_TRUE(Eventually([&] { return !boxes.Texts().empty(); }));
    EXPECT_EQ(boxes.Texts()[0], "FAIL, Buffer 2 thr add data failed!");
    EXPECT_LE(Queued(com.recvBuffer), THR_BUFF_CAPACITY - 1);
    // Taken twice with a pause between: bytes still on their way at the first call arrive during
    // the pause and would otherwise be counted together with "next".
    Take(com.recvBuffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Take(com.recvBuffer);
    ASSERT_EQ(pty->Write("next"), 4);
    ASSERT_TRUE(Eventually([&] { return Queued(com.recvBuffer) == 4; }));
    EXPECT_EQ(Take(com.recvBuffer), "next");
}

// Works on the queue alone, without opening the port. 3071 bytes fill it, one less than its
// capacity, so a single further byte is refused with a message box.
TEST_F(Com_Thr_Test, QueueOperations) {
    com.Buffer_Init(com.recvBuffer, THR_BUFF_RECV_ID);
    std::vector<uint8_t> bytes(THR_BUFF_CAPACITY, 7);
    EXPECT_TRUE(com.Buffer_Add(com.recvBuffer, bytes.data(), 3071));
    EXPECT_FALSE(com.Buffer_Add(com.recvBuffer, bytes.data(), 1));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"FAIL, Buffer 2 thr add data failed!"});
    com.Buffer_Clear(com.recvBuffer);
    EXPECT_EQ(Queued(com.recvBuffer), 0);

    const uint8_t four[] = {1, 2, 3, 4};
    ASSERT_TRUE(com.Buffer_Add(com.recvBuffer, four, 4));
    // Deletes from the front: of 1, 2, 3, 4 the 1 goes, and asking for 10 bytes then returns the 3
    // that are left. A further call on the empty queue returns 0.
    com.Buffer_Del(1, com.recvBuffer);
    uint8_t out[10] = {};
    EXPECT_EQ(com.Buffer_Get(10, com.recvBuffer, out), 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 4);
    EXPECT_EQ(Queued(com.recvBuffer), 0);
    EXPECT_EQ(com.Buffer_Get(10, com.recvBuffer, out), 0);
}

TEST_F(Com_Thr_Test, LineErrorsAreNamedInOrderThenGivenWhole) {
    std::vector<std::string> names;
    uint32_t flags = 0;
    com.m_Error_Text_Callback = [&](CCom_Thr&, const std::string& name) { names.push_back(name); };
    com.m_Error_Flags_Callback = [&](CCom_Thr&, uint32_t f) { flags = f; };
    // The flags are given out of order, yet the names come from the lowest bit to the highest, 0x1
    // first and 0x8000 last. The flags callback gets the whole value once more: 0x8000 + 0x400 +
    // 0x10 + 0x2 + 0x1 = 0x8413.
    com.Report_Comm_Error(0x8000 | 0x10 | 0x2 | 0x1 | 0x400);
    EXPECT_EQ(names, (std::vector<std::string>{"CE_RXOVER", "CE_OVERRUN", "CE_BREAK", "CE_IOE",
                                               "CE_MODE"}));
    EXPECT_EQ(flags, 0x8413u);
}

// Flow 2 turns on CRTSCTS only together with RTS setting 1; with RTS setting 2 neither kind of
// flow control is on.
TEST_F(Com_Thr_Test, LineSettingsOfEachFlowMode) {
    struct Case {
        int flow;
        int rts;
        bool crtscts;
        bool xon_xoff;
    } cases[] = {
        {0, 1, false, false}, {1, 1, false, true}, {2, 1, true, false}, {2, 2, false, false}};
    for (const Case& c : cases) {
        com.m_iFlow_Ctrl = c.flow;
        com.m_iRts_On = c.rts;
        ASSERT_TRUE(com.Open_Thr_Com()) << com.Error_Info();
        termios tio{};
        // Asks the terminal through the port's own descriptor, so the check sees the settings in
        // force and not the fields they came from.
        ASSERT_EQ(tcgetattr(com.Port().Fd(), &tio), 0);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts) << c.flow << "/" << c.rts;
        EXPECT_EQ((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xon_xoff) << c.flow;
        if (c.xon_xoff) {
            EXPECT_EQ(tio.c_cc[VSTART], 0x11);
            EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        }
        com.Close_Thr_Com();
    }
}

// Fails the open at two stages: first the port does not exist, then it opens but its settings are
// refused. The second has more to undo, and the successful open at the end shows that the port was
// released.
TEST_F(Com_Thr_Test, FailedOpenLeavesNothingBehind) {
    com.m_iCom_Port = 77;
    EXPECT_FALSE(com.Open_Thr_Com());
    EXPECT_EQ(com.m_csError_Info, "FAIL, Open thr com 77 failed, error:0x2!");
    com.m_iCom_Port = kCom;
    com.m_iByte_Size = 9;  // refused by the line settings
    EXPECT_FALSE(com.Open_Thr_Com());
    EXPECT_EQ(com.m_csError_Info, "FAIL, Config com 41 state failed!");
    EXPECT_FALSE(com.Is_Open());
    EXPECT_TRUE(Eventually([&] { return Thread_Count() == threads_before; }))
        << "threads left running: " << Thread_Count() - threads_before;
    com.m_iByte_Size = 8;
    EXPECT_TRUE(com.Open_Thr_Com());  // the port was given back
}

}  // namespace
