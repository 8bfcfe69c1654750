/*
 * Exercises the serial port class against a pseudo-terminal: bytes written to pty come out of the
 * port's reads, and the port's writes are read back from pty. Time-outs are given in scaled
 * milliseconds, 50 of them to a real one, while Real_Ms_Since measures real time, which is how a
 * test tells a call that returned at once from one that waited. The later tests cover line
 * settings, exclusive opening and a port that disappears during a read.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "sim/modules/pty_port.h"
#include "tests/platform/pty_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Real_Ms_Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Serial_Port_Test : Pty_Test {
    // A failed ASSERT_TRUE returns from this helper alone; the calling test's body still runs on.
    void Open(plat::Serial_Port& port) {
        ASSERT_TRUE(port.Open(kCom)) << port.Last_Error();
        ASSERT_TRUE(port.Configure(plat::Serial_Settings{}));
    }
};

TEST_F(Serial_Port_Test, ReadReturnsQueuedBytesAtOnceAndNeverWaitsForTheRest) {
    plat::Serial_Port port;
    Open(port);
    ASSERT_EQ(pty->Write("hello"), 5);
    uint8_t buf[100] = {};
    // Let the bytes reach the slave's queue before the read.
    for (int i = 0; i < 100 && port.Bytes_Queued() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(port.Bytes_Queued(), 5);
    auto start = Clock::now();
    // There is room for 100 bytes and 5 are queued, so the 5 come back as a short count. The
    // time-out matters only while the queue is empty.
    EXPECT_EQ(port.Read(buf, sizeof buf, 100000), 5);  // 2 s real if it waited for the rest
    EXPECT_LT(Real_Ms_Since(start), 500);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    EXPECT_EQ(port.Bytes_Queued(), 0);
}

TEST_F(Serial_Port_Test, ReadNowTakesWhatIsQueuedAndNeverWaits) {
    plat::Serial_Port port;
    uint8_t buf[4] = {};
    EXPECT_EQ(port.Read_Now(buf, sizeof buf), -1);  // not open
    Open(port);
    auto start = Clock::now();
    EXPECT_EQ(port.Read_Now(buf, sizeof buf), 0);
    EXPECT_LT(Real_Ms_Since(start), 500);
    ASSERT_EQ(pty->Write("abcdef"), 6);
    for (int i = 0; i < 5000 && port.Bytes_Queued() < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Six bytes through a buffer of four: 4, then the remaining 2, then 0 for an empty queue. An
    // empty queue is no error; -1 is what the unopened port gave.
    EXPECT_EQ(port.Read_Now(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    EXPECT_EQ(port.Read_Now(buf, sizeof buf), 2);
    EXPECT_EQ(port.Read_Now(buf, sizeof buf), 0);
    EXPECT_EQ(port.Read_Now(buf, 0), 0);
}

TEST_F(Serial_Port_Test, ReadWaitsForTheFirstByteUpToTheTimeOut) {
    plat::Serial_Port port;
    Open(port);
    uint8_t buf[16] = {};
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, 5000), 0);  // 100 ms real
    int64_t waited = Real_Ms_Since(start);
    // 5000 scaled ms are 100 real ones; the lower bound allows 10 ms of timing slack, the upper
    // one a busy machine.
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 1000);

    // The byte comes about 20 ms into a read that may last 2 s, so returning within 1 s shows that
    // the byte ended the wait and not the time-out.
    std::thread late([&] {
        plat::Sleep_Ms(1000);  // 20 ms real
        pty->Write("x");
    });
    start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, 100000), 1);
    EXPECT_LT(Real_Ms_Since(start), 1000);
    EXPECT_EQ(buf[0], 'x');
    // The thread uses the fixture by reference, and destroying a joinable std::thread terminates
    // the process, so it has to be joined before the test ends.
    late.join();
}

TEST_F(Serial_Port_Test, WriteReachesTheModuleAndAFullLineGivesAShortCount) {
    plat::Serial_Port port;
    Open(port);
    EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>("AT\r\n"), 4, 1000), 4);
    uint8_t got[4] = {};
    ASSERT_EQ(pty->Read_Exact(got, 4, 5000), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "AT\r\n");

    // Nobody reads the module side: the pseudo-terminal fills and the write stops at its limit.
    std::vector<uint8_t> big(1 << 20, 'a');
    auto start = Clock::now();
    int n = port.Write(big.data(), big.size(), 5000);
    EXPECT_LT(Real_Ms_Since(start), 1000);
    // A write that times out part way returns the bytes it did send, not -1, so a caller must
    // compare the count with the size it asked for; the reason is in Last_Error.
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(big.size()));
    EXPECT_EQ(port.Last_Error(), ETIMEDOUT);
}

TEST_F(Serial_Port_Test, PurgeDropsQueuedInput) {
    plat::Serial_Port port;
    Open(port);
    pty->Write("0123456789");
    for (int i = 0; i < 100 && port.Bytes_Queued() < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(port.Bytes_Queued(), 10);
    // The transmit flags must leave the ten received bytes alone; the receive flags below empty
    // that queue.
    EXPECT_TRUE(port.Purge(plat::PURGE_TXABORT | plat::PURGE_TXCLEAR));
    EXPECT_EQ(port.Bytes_Queued(), 10);
    EXPECT_TRUE(port.Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR));
    EXPECT_EQ(port.Bytes_Queued(), 0);
    EXPECT_TRUE(port.Purge(15));
}

TEST_F(Serial_Port_Test, ModemLinesAndBreakOnAPseudoTerminalAreNoErrors) {
    plat::Serial_Port port;
    Open(port);
    // A pseudo-terminal has no modem lines to drive, yet each call must report success, or code
    // that sets them could not run on one.
    EXPECT_TRUE(port.Set_Dtr(false));
    EXPECT_TRUE(port.Set_Dtr(true));
    EXPECT_TRUE(port.Set_Rts(false));
    EXPECT_TRUE(port.Set_Rts(true));
    EXPECT_TRUE(port.Set_Break(true));
    EXPECT_TRUE(port.Set_Break(false));
}

TEST_F(Serial_Port_Test, ConfigureSetsTheLine) {
    struct Case {
        plat::Serial_Settings s;
        speed_t speed;
        bool two_stop;
        bool xon;
        bool rtscts;
    };
    auto settings = [](int baud, int bits, plat::Parity p, plat::Stop_Bits st,
                       plat::Flow_Control f) {
        plat::Serial_Settings s;
        s.baud = baud;
        s.data_bits = bits;
        s.parity = p;
        s.stop_bits = st;
        s.flow = f;
        return s;
    };
    using P = plat::Parity;
    using S = plat::Stop_Bits;
    using F = plat::Flow_Control;
    // termios has a single bit for the stop bits, clear for one and set for two, so One_Half is
    // expected to come out as two.
    const Case cases[] = {
        {settings(115200, 8, P::None, S::One, F::None), B115200, false, false, false},
        {settings(921600, 7, P::Even, S::Two, F::Xon_Xoff), B921600, true, true, false},
        {settings(9600, 6, P::Odd, S::One_Half, F::Rts_Cts), B9600, true, false, true},
        {settings(3000000, 5, P::Mark, S::One, F::None), B3000000, false, false, false},
        {settings(460800, 8, P::Space, S::One, F::None), B460800, false, false, false},
    };
    plat::Serial_Port port;
    ASSERT_TRUE(port.Open(kCom));
    // The port stays open between cases, so each Configure must also clear what the last one set:
    // IXON from the second case has to be off again in the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.baud);
        ASSERT_TRUE(port.Configure(c.s));
        termios tio{};
        ASSERT_EQ(tcgetattr(port.Fd(), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        // A pseudo-terminal keeps CS8 without parity whatever it is asked for, so the data
        // bits and the parity cannot be read back here.
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.xon);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.rtscts);
        // With ICANON a read would wait for a whole line, and with ECHO the received bytes would
        // go back to the module.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
    plat::Serial_Settings bad;
    bad.baud = 12345;
    EXPECT_FALSE(port.Configure(bad));
    bad.baud = 0;  // would hang the line up
    EXPECT_FALSE(port.Configure(bad));
    // The valid speed is put back first, so that the refusal below can only come from the nine
    // data bits.
    bad.baud = 115200;
    bad.data_bits = 9;
    EXPECT_FALSE(port.Configure(bad));
}

TEST_F(Serial_Port_Test, OpenIsExclusiveAcrossObjectsAndProcessesAndReleasedByClose) {
    plat::Serial_Port missing;
    EXPECT_FALSE(missing.Open(42));
    EXPECT_FALSE(missing.Is_Open());

    plat::Serial_Port first;
    Open(first);
    // Without this flag a program started through exec would inherit the descriptor and hold the
    // port open after Close.
    EXPECT_NE(fcntl(first.Fd(), F_GETFD) & FD_CLOEXEC, 0);
    plat::Serial_Port second;
    EXPECT_FALSE(second.Open(kCom));
    EXPECT_FALSE(second.Is_Open());
    // Opening by path is refused too, so the path is no way round the claim made through the port
    // number.
    EXPECT_FALSE(second.Open_Path(pty->Slave_Path()));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, 0 when the open was refused, and leaves with
    // _exit so that the parent's exit handlers and buffered output are not run twice.
    if (child == 0) {
        plat::Serial_Port other;
        _exit(other.Open(kCom) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process opened a port that was in use";

    first.Close();
    // By now the child has ended as well, and with it the copy of the descriptor it got from fork.
    // The object whose opens failed above can still be used.
    EXPECT_TRUE(second.Open(kCom));
}

TEST_F(Serial_Port_Test, AVanishedPortFailsAtOnce) {
    plat::Serial_Port port;
    Open(port);
    uint8_t buf[8];
    // The port vanishes about 40 ms into the blocked read, so this covers waking a waiting call;
    // the calls after the join cover a port that is already gone.
    std::thread pull([&] {
        plat::Sleep_Ms(2000);  // 40 ms real
        pty->Vanish();
    });
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, 500000), -1);  // 10 s real if it hung
    EXPECT_LT(Real_Ms_Since(start), 2000);
    pull.join();

    start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, 500000), -1);
    EXPECT_EQ(port.Bytes_Queued(), -1);
    EXPECT_LE(port.Read_Now(buf, sizeof buf), 0);
    EXPECT_EQ(port.Write(buf, 1, 500000), -1);
    EXPECT_LT(Real_Ms_Since(start), 500);
    EXPECT_FALSE(plat::Serial_Port().Open(kCom));  // gone from the table too
}

}  // namespace
