// The engine's readers and exchanges against a raw peer (exact bytes) and the port waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engines/qualcomm/qc_hdlc.h"
#include "qc_sim_fixture.h"

namespace {

using qc_test::Bytes;

const Bytes kAck = {0x7E, 0x02, 0x6A, 0xD3, 0x7E};

Bytes Frame(std::initializer_list<uint8_t> content, bool leading_flag = true) {
    return sim::Qc_Sim_Frame(Bytes(content), leading_flag);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct Transport_Test : qc_test::Sim_Test {
    // Writes a request built by the engine and reads reply frames of the code.
    bool Exchange(uint8_t code, uint32_t min_raw, int frames, int limit_s) {
        qc.Make_Close_Pkt();
        return qc.Send_Cmd_Wait_Rsp(qc.Tx_Pkt_Buff, code, min_raw, frames, &qc.Rx_Pkt_Buff,
                                    limit_s);
    }
    Bytes Rx() const {
        return Bytes(qc.Rx_Pkt_Buff.ucp_Buff, qc.Rx_Pkt_Buff.ucp_Buff + qc.Rx_Pkt_Buff.Data_Length);
    }
};

TEST_F(Transport_Test, FrameReaderDropsTheLeadingFlagAndKeepsTheSecondFrame) {
    Start_Raw();
    Start_Peer({Join({Frame({0x16, 0x01}), Frame({0x16, 0x02}, false)})});
    ASSERT_TRUE(Exchange(0x16, 3, 1, 2)) << qc.m_csError_Info;
    EXPECT_EQ(Rx(), (Bytes{0x16, 0x01}));
    // The second frame waits in the receive buffer for the next read.
    const PKT_BUFF& rx = qc.Sync_Com.m_Pkt_Buff;
    EXPECT_EQ(Bytes(rx.ucp_Buff, rx.ucp_Buff + rx.Data_Length), Frame({0x16, 0x02}, false));
    ASSERT_TRUE(qc.READ_PKT_RSP(&qc.Rx_Pkt_Buff, 0x16, 3, 1));
    EXPECT_EQ(Rx(), (Bytes{0x16, 0x02}));
}

TEST_F(Transport_Test, FrameReaderOutcomes) {
    struct Case {
        const char* name;
        Bytes reply;
        bool ok;
        const char* error;
    };
    Bytes bad_crc = Frame({0x16});
    bad_crc[2] ^= 0x01;
    const Case cases[] = {
        {"escaped content", Frame({0x16, 0x7E, 0x7D}), true, ""},
        {"wrong crc before a good copy", Join({bad_crc, Frame({0x16})}), false,
         "FAIL, The checksum of rsp-data is wrong!"},
        {"other code only", Frame({0x0D, 0x01, 0x02}), false,
         "FAIL, Rsp does not reply right data!"},
        {"nothing", {}, false, "FAIL, Rsp reply nothing!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start_Raw();
        Start_Peer({c.reply});
        const auto start = std::chrono::steady_clock::now();
        Bytes request = {0x7E, 0x15, 0x54, 0xB7, 0x7E};
        qc.WRITE_MULTI_BYTE(request.data(), 5);
        // The reply is queued before the reader's 1 s starts (which may end at the next tick).
        EXPECT_TRUE(qc_test::Eventually(
            [&] { return qc.Sync_Com.Port().Bytes_Queued() >= static_cast<int>(c.reply.size()); }));
        EXPECT_EQ(qc.READ_PKT_RSP(&qc.Rx_Pkt_Buff, 0x16, 3, 1), c.ok);
        if (!c.ok) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
        }
        EXPECT_LT(qc_test::Real_Ms_Since(start), 500);  // two 1 s limits at scale 0.05
        TearDown();
        SetUp();
    }
}

TEST_F(Transport_Test, NegativeLimitWritesOnceAndReadsNothing) {
    Start_Raw();
    Start_Peer({Frame({0x16})});
    EXPECT_FALSE(qc.Send_Stream_Cmd_Close(-1));
    EXPECT_TRUE(qc_test::Eventually([&] { return Peer_Got().size() >= 5; }));
    plat::Sleep_Ms(200);  // a second copy would be there by now
    EXPECT_EQ(Peer_Got(), (Bytes{0x7E, 0x15, 0x54, 0xB7, 0x7E}));
}

TEST_F(Transport_Test, ExchangeRepeatsTheRequestUntilItsLimit) {
    Start_Raw();
    Start_Peer({{}, {}, Frame({0x16})});  // the third copy is answered
    ASSERT_TRUE(qc.Send_Stream_Cmd_Close(10)) << qc.m_csError_Info;
    // At least three copies of the request, each whole.
    EXPECT_GE(Peer_Got().size(), 15u);
    EXPECT_EQ(Peer_Got().size() % 5, 0u);
}

TEST_F(Transport_Test, PatternReaderCountsExactMatches) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, Bytes>> script;  // pause, bytes
        int wanted;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"three arriving one by one", {{0, kAck}, {100, kAck}, {100, kAck}}, 3, true, ""},
        {"two of three",
         {{0, kAck}, {100, kAck}},
         3,
         false,
         "FAIL, Rsp does not reply right data!"},
        {"two then four",
         {{0, Join({kAck, kAck})}, {100, Join({kAck, kAck})}},
         3,
         false,
         "FAIL, Rsp does not reply right data!"},
        {"none", {}, 1, false, "FAIL, Rsp reply nothing!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader's 3 s must hold the whole script even on a busy machine: a larger scale,
        // and a start just after a tick so that the limit is not a second short.
        plat::Set_Time_Scale(0.1);
        Start_Raw();
        Start_Script_Peer(c.script);
        qc.Clear_Com_Rx_Buffer();
        Bytes request = {0x7E, 0x06, 0x4E, 0x95, 0x7E};
        qc_test::Wait_For_Next_Second();
        qc.WRITE_MULTI_BYTE(request.data(), 5);
        RSP_PKT rsp = Make_Rsp_Pkt({0x7E, 0x02, 0x6A, 0xD3, 0x7E}, c.wanted);
        EXPECT_EQ(qc.READ_PKT_RSP_V2(3, rsp), c.ok);
        if (!c.ok) {
            EXPECT_EQ(qc.m_csError_Info, c.error);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Transport_Test, QueryByteCollectsTheWholeReply) {
    Start_Raw();
    Start_Peer({Bytes{'O', 'K', '\r', '\n', 'P', 'B', 'L'}});
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    const uint8_t request[] = {0x7E, 0x0C, 0x14, 0x3A, 0x7E};
    ASSERT_TRUE(qc.Query_Byte(5, request, &reply, &count, 2));
    EXPECT_EQ(Bytes(reply, reply + count), (Bytes{'O', 'K', '\r', '\n', 'P', 'B', 'L'}));
}

TEST_F(Transport_Test, QueryByteEndsAtItsLimitAndOnStop) {
    Start_Raw();
    Start_Peer({{}});
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    const uint8_t request[] = {0x01};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Query_Byte(1, request, &reply, &count, 2));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Query byte timeout");
    EXPECT_LT(qc_test::Real_Ms_Since(start), 300);
    qc.m_iStop_Flag = 1;
    EXPECT_FALSE(qc.Query_Byte(1, request, &reply, &count, 2));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped!");
    EXPECT_FALSE(qc.Send_Stream_Cmd_Close(2));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped! [Send_Stream_Cmd_Close]");
}

// Emptying the receive side before a write drops everything that waits: a stale reply longer
// than what one look at the queue takes, and the packet buffer's bytes, which are zeroed.
TEST_F(Transport_Test, ClearingTheReceiveSideDropsStaleBytesAndZeroesTheBuffer) {
    Start_Raw();
    const Bytes stale(300, 0x7E);
    ASSERT_EQ(pty->Write(stale.data(), stale.size(), 1000), 300);
    plat::Serial_Port& port = qc.Sync_Com.Port();
    for (int i = 0; i < 5000 && port.Bytes_Queued() < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(port.Bytes_Queued(), 300);
    PKT_BUFF& rx = qc.Sync_Com.m_Pkt_Buff;
    const uint8_t old_reply[] = {0x7E, 0x08, 1, 2, 3, 4};
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(sizeof old_reply, &rx, old_reply));
    qc.Clear_Com_Rx_Buffer();
    EXPECT_EQ(port.Bytes_Queued(), 0);
    EXPECT_EQ(rx.Data_Length, 0u);
    EXPECT_EQ(std::count(rx.ucp_Buff, rx.ucp_Buff + rx.Total_Size, 0), rx.Total_Size);
    // With nothing waiting it changes nothing and does not wait.
    const auto start = std::chrono::steady_clock::now();
    qc.Clear_Com_Rx_Buffer();
    EXPECT_LT(qc_test::Real_Ms_Since(start), 500);
    EXPECT_EQ(port.Bytes_Queued(), 0);
}

TEST_F(Transport_Test, WrongCommTypeIsRefusedWithAMessageBox) {
    qc.Comm_Type = 5;
    EXPECT_FALSE(qc.COM_PORT_OPEN());
    const uint8_t* data = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(qc.READ_BYTE(&data, &count));
    qc.Clear_Com_Rx_Buffer();
    EXPECT_EQ(qc.Get_Com_Err_Text(), "FAIL, Comm type error!");
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"FAIL, Comm type error! [COM_PORT_OPEN]",
                                        "FAIL, Comm type error! [READ_BYTE]",
                                        "ERROR, Clear_Com_Rx_Buffer, Comm type error!"}));
}

TEST_F(Transport_Test, ThreadedPortRunsTheSameExchanges) {
    qc.Comm_Type = 1;
    Start(sim::Qc_Mode::Dmss_Loader);
    EXPECT_TRUE(qc.Send_Dmss_Cmd_No_OP()) << qc.m_csError_Info;
    uint32_t max_write = 0;
    EXPECT_TRUE(qc.READ_DMSS_HW_INFO(&max_write)) << qc.m_csError_Info;
    EXPECT_EQ(max_write, 0x1000u);
    module->Set_Mode(sim::Qc_Mode::Streaming);
    uint32_t block = 0;
    EXPECT_TRUE(qc.Send_Stream_Cmd_Hello(4, 2, &block)) << qc.m_csError_Info;
    EXPECT_EQ(block, 1024u);
    // A reply with a wrong CRC fails its read; the repeated request gets a good one.
    module->Add_Fault({sim::Qc_Fault_Kind::Bad_Crc, 0x15, 0, 1, 0});
    EXPECT_TRUE(qc.Send_Stream_Cmd_Close(4)) << qc.m_csError_Info;
    int closes = 0;
    for (uint8_t c : module->Record().commands) {
        closes += c == 0x15;
    }
    EXPECT_GE(closes, 2);
}

TEST_F(Transport_Test, ThreadedFrameReaderChecksTheCrc) {
    qc.Comm_Type = 1;
    Start_Raw();
    Bytes bad_crc = Frame({0x16});
    bad_crc[2] ^= 0x01;
    const Bytes reply = Join({Frame({0x1C, 0x00}), bad_crc});
    Start_Peer({reply});
    Bytes request = {0x7E, 0x15, 0x54, 0xB7, 0x7E};
    qc.WRITE_MULTI_BYTE(request.data(), 5);
    // The whole reply in the receive queue first: the reader's one-second limit may end at the
    // next tick of the clock, before a late reply has come in.
    EXPECT_TRUE(qc_test::Eventually([&] {
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        qc.READ_BYTE(&data, &count);
        return count >= reply.size();
    }));
    EXPECT_FALSE(qc.READ_PKT_RSP(&qc.Rx_Pkt_Buff, 0x16, 3, 1));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, The checksum of rsp-data is wrong!");
}

TEST_F(Transport_Test, PortWaitConfirmsAListedPortAfterFiveSeconds) {
    ASSERT_TRUE(pty->Appear());
    const uint64_t start = plat::Tick_Ms();
    EXPECT_TRUE(qc.Confirm_Dynamic_Com_Port(kCom, 20));
    EXPECT_GE(plat::Tick_Ms() - start, 5000u);
    EXPECT_EQ(Texts(WM_DL_LOG_FILE),
              (std::vector<std::string>{"Wait port(41) is normal...", "Get Port Pass"}));
}

TEST_F(Transport_Test, PortWaitTimesOutWhenThePortNeverStays) {
    // The port shows up now and then but never for 5 s.
    std::thread flicker([this] {
        for (int i = 0; i < 6 && !peer_stop; ++i) {
            pty->Appear();
            plat::Sleep_Ms(1000);
            pty->Vanish();
            // A look 5 s after one in the present second finds it gone, even when this thread
            // or the engine wakes up to 1.5 s late on a busy machine.
            plat::Sleep_Ms(6500);
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Confirm_Dynamic_Com_Port(kCom, 14));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 41 timeout!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1094);
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1500);
    EXPECT_TRUE(Status_Shown("Detect dynamic com port 41 . ."));
    peer_stop = true;
    flicker.join();

    EXPECT_EQ(qc.Confirm_Dynamic_Com_Port_Pair(kCom, 42, 2), 0);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com  41-42  timeout!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1095);
}

TEST_F(Transport_Test, PortPairReportsWhichPortCameUp) {
    plat::Device_Entry second;
    second.com_port = 42;
    sim::Pty_Port other(second, m_Table);
    ASSERT_TRUE(other.Appear());
    EXPECT_EQ(qc.Confirm_Dynamic_Com_Port_Pair(kCom, 42, 20), 2);
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).back(), "Get Second Port Pass");
}

TEST_F(Transport_Test, ReopenRaisesTheDelayAndWaitsForThePort) {
    Start(sim::Qc_Mode::Dmss_Loader);
    qc.Delay_Time = 0;
    pty->Vanish();
    std::thread back([this] {
        plat::Sleep_Ms(3000);
        pty->Appear();
    });
    EXPECT_TRUE(qc.Reopen_Com_Port("DIAG Switching", 1000)) << qc.m_csError_Info;
    back.join();
    EXPECT_EQ(qc.Delay_Time, 20);
    EXPECT_TRUE(Status_Shown("DIAG Switching . . . . . . . . . ."));
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).front(), "Delay_Time:0");
    EXPECT_TRUE(qc.Send_Dmss_Cmd_No_OP()) << qc.m_csError_Info;
}

TEST_F(Transport_Test, ReopenFailsWhenThePortStaysAway) {
    Start(sim::Qc_Mode::Dmss_Loader);
    pty->Vanish();
    plat::Set_Time_Scale(0.01);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qc.Reopen_Com_Port("Detect", 0));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port:41");
    EXPECT_LT(qc_test::Real_Ms_Since(start), 1000);
}

}  // namespace
