/*
 * Runs CCom_Poll against a pseudo-terminal: the test plays the device through pty, and the port
 * under test opens the other end as kCom. Data is checked in both directions, and the line
 * settings are read back with tcgetattr. Flow mode, flow characters and baud rate are fields that
 * must be set before Open_Com_Port, which applies them.
 */
#include "common/com_poll.h"

#include <termios.h>

#include "tests/platform/pty_fixture.h"

namespace {

struct Com_Poll_Test : Pty_Test {
    CCom_Poll com;

    void SetUp() override {
        Pty_Test::SetUp();
        com.m_iCom_Port = kCom;
        com.m_iBaud_Rate = 921600;
    }
    void TearDown() override {
        // Closed before the base class takes down the terminal beneath it.
        com.Close_Com_Port();
        Pty_Test::TearDown();
    }
    // Makes one read of up to 64 bytes; an empty queue must still count as success.
    std::string Read_All() {
        uint8_t buf[64] = {};
        uint32_t n = 0;
        EXPECT_TRUE(com.Read_Byte(sizeof buf, buf, &n));
        return std::string(reinterpret_cast<char*>(buf), n);
    }
    // A short write counts as a failure, which is how the XOFF test sees a stopped line.
    bool Write(const std::string& s) {
        int n = com.Port().Write(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                 static_cast<int64_t>(s.size()) + 1000);
        return n == static_cast<int>(s.size());
    }
};

TEST_F(Com_Poll_Test, ReadsNeverWait) {
    ASSERT_TRUE(com.Open_Com_Port()) << com.m_csError_Info;
    EXPECT_TRUE(com.Open_Com_Port());
    plat::Set_Time_Scale(1.0);  // a wait would now show in real time
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read_All(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    ASSERT_EQ(pty->Write("abc"), 3);
    // Reads do not wait, so the bytes must have arrived before the next line.
    ASSERT_TRUE(Eventually([&] { return com.Port().Bytes_Queued() == 3; }));
    EXPECT_EQ(Read_All(), "abc");
    ASSERT_TRUE(Write("frame"));
    EXPECT_EQ(Peer_Read(5, 2000), "frame");
}

TEST_F(Com_Poll_Test, LineSettingsOfEachFlowMode) {
    struct Case {
        int mode;
        bool crtscts;
        bool xon_xoff;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const Case& c : cases) {
        com.m_iFlow_Mode = c.mode;
        com.m_ucXon_Char = 0x11;
        com.m_ucXoff_Char = 0x13;
        ASSERT_TRUE(com.Open_Com_Port()) << com.m_csError_Info;
        termios tio{};
        ASSERT_EQ(tcgetattr(com.Port().Fd(), &tio), 0);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts) << c.mode;
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.xon_xoff) << c.mode;
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.xon_xoff) << c.mode;
        // Eight data bits, no parity and one stop bit hold in every flow mode.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
        if (c.xon_xoff) {
            EXPECT_EQ(tio.c_cc[VSTART], 0x11);
            EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        }
        // The next case needs a fresh open for its mode to reach the line.
        com.Close_Com_Port();
    }
}

TEST_F(Com_Poll_Test, XoffHoldsTheOutputUntilXon) {
    com.m_iFlow_Mode = 2;
    com.m_ucXon_Char = 0x11;
    com.m_ucXoff_Char = 0x13;
    ASSERT_TRUE(com.Open_Com_Port()) << com.m_csError_Info;
    ASSERT_EQ(pty->Write("x\x13y"), 3);
    // Three bytes were sent but two arrive: the driver consumes the XOFF.
    ASSERT_TRUE(Eventually([&] { return com.Port().Bytes_Queued() == 2; }));
    EXPECT_FALSE(Write("held"));  // nothing goes out while stopped
    EXPECT_EQ(Peer_Read(1, 2000), "");
    ASSERT_EQ(pty->Write("\x11"), 1);
    ASSERT_TRUE(Eventually([&] { return Write("sent"); }));
    // Exactly "sent" comes out, so nothing of the refused "held" was left queued.
    EXPECT_EQ(Peer_Read(4, 5000), "sent");
    EXPECT_EQ(Read_All(), "xy");  // the flow characters are the driver's
}

TEST_F(Com_Poll_Test, FailuresCarryTheirTexts) {
    com.m_iCom_Port = 78;
    EXPECT_FALSE(com.Open_Com_Port());
    EXPECT_EQ(com.m_csError_Info, "FAIL, Open com port 78 failed!");
    EXPECT_FALSE(com.Port().Is_Open());
    EXPECT_FALSE(com.m_bOpen);

    com.m_iCom_Port = kCom;
    com.m_iBaud_Rate = 12345;  // a rate the line cannot take
    EXPECT_FALSE(com.Open_Com_Port());
    EXPECT_EQ(com.m_csError_Info, "FAIL, Set comm state fail!");
    EXPECT_FALSE(com.Port().Is_Open());

    com.m_iBaud_Rate = 115200;
    ASSERT_TRUE(com.Open_Com_Port()) << com.m_csError_Info;
    // A successful open clears the text of the failure before it.
    EXPECT_TRUE(com.m_csError_Info.empty());
    pty->Vanish();
    uint8_t buf[8];
    // Preset to show that a failed read sets the count to 0.
    uint32_t n = 99;
    EXPECT_FALSE(com.Read_Byte(sizeof buf, buf, &n));
    EXPECT_EQ(n, 0u);
    // 5 is EIO, which a terminal read gives once the other end is gone.
    EXPECT_EQ(com.m_csError_Info, "FAIL, ReadFile Error = 5");
}

}  // namespace
