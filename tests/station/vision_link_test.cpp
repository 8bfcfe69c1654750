// The station's TCP link against the master-control peer over loopback: acknowledgement,
// barcodes, silence to the (scaled) limit, merged texts, and peers that are not the master PC.
#include "station/vision_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "sim/line/master_peer.h"

namespace {

// The GUI thread's queue: the socket events are posted here and dispatched by the test's loop.
class Queue_Target : public plat::Msg_Target {
  public:
    // Synchronous sends are dropped and answered with 0; a test sees just what is posted.
    plat::LRESULT Send_Message(uint32_t, plat::WPARAM, plat::LPARAM) override { return 0; }
    // The lock guards the queue so that a post from another thread can meet Pop on the test's
    // thread.
    bool Post_Message(uint32_t msg, plat::WPARAM w, plat::LPARAM l) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Queue.push_back({msg, w, l});
        return true;
    }
    struct Item {
        uint32_t msg;
        plat::WPARAM w;
        plat::LPARAM l;
    };
    // Copies the oldest item out and frees the lock before the caller dispatches it, so a handler
    // may post again without blocking on this mutex. An empty queue gives false and leaves item
    // untouched.
    bool Pop(Item* item) {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Queue.empty()) {
            return false;
        }
        *item = m_Queue.front();
        m_Queue.pop_front();
        return true;
    }

  private:
    std::mutex m_Lock;
    std::deque<Item> m_Queue;
};

struct Host : Vision_Link_Host {
    std::vector<std::string> view;
    // Texts are kept per channel in order of arrival, so front() is the first and back() the
    // latest.
    std::map<int, std::vector<std::string>> status, log;
    std::map<int, std::string> imei, sn;
    // Indexed directly by channel with no range check, so ch must lie in 0 to 10. Channels 1 to 4
    // start in state 3, the one that takes barcodes in these tests; 5 to 10 start in 2.
    int state[11] = {0, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};
    std::string master = "127.0.0.1";
    bool sql = false;

    void Link_View(const std::string& t) override { view.push_back(t); }
    void Link_Status(int ch, const std::string& t) override { status[ch].push_back(t); }
    void Link_Log(int ch, const std::string& t) override { log[ch].push_back(t); }
    int Link_Channel_State(int ch) override { return state[ch]; }
    void Link_Store_IMEI(int ch, const std::string& t) override { imei[ch] = t; }
    void Link_Store_SN(int ch, const std::string& t) override { sn[ch] = t; }
    std::string Link_Master_PC_Addr() override { return master; }
    bool Link_Conn_Sql_Server() override { return sql; }
    std::string Link_MO_Name() override { return "MO-7"; }
    std::string Link_OC() override { return "OC-9"; }

    // Matches a whole text anywhere in the history, so later texts don't hide an earlier one.
    bool Viewed(const std::string& t) const {
        for (const std::string& v : view) {
            if (v == t) {
                return true;
            }
        }
        return false;
    }
};

class Vision_Link_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Set_Time_Scale(0.01);
        // Port 0 lets the system choose a free port. The server must be up first because the peer
        // is given its bound port, and the client in turn needs the peer's.
        ASSERT_TRUE(link.Start_Server(0));
        ASSERT_TRUE(peer.Start(0, static_cast<uint16_t>(link.Server().Bound_Port()), script));
        link.Client().m_iPort = peer.Port();
    }
    void TearDown() override {
        link.Close();
        peer.Stop();
        // The scale outlives the fixture, so it is put back for the tests that follow.
        plat::Set_Time_Scale(1.0);
    }
    // The GUI thread's loop: dispatches the posted events and ticks until done() or real_ms.
    bool Pump(const std::function<bool()>& done, int real_ms = 10000) {
        // The limit runs on the steady clock in real time, which the time scale doesn't touch.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
        while (std::chrono::steady_clock::now() < end) {
            Queue_Target::Item item;
            // The queue is emptied before each tick, so done() judges a state in which the events
            // posted so far have been handled.
            while (target.Pop(&item)) {
                if (item.msg == WM_SOCK_SERVER_EVENT) {
                    link.On_Server_Socket(static_cast<int>(item.w), item.l);
                } else if (item.msg == WM_SOCK_CLIENT_EVENT) {
                    link.On_Client_Socket(static_cast<int>(item.w), item.l);
                }
            }
            link.Tick();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    Host host;
    Queue_Target target;
    // Built from host and target, so it must stay declared after them: they are then constructed
    // before it and destroyed after it.
    Vision_Link link{host, target};
    sim::Master_Peer peer;
    sim::Master_Peer_Script script;
};

TEST_F(Vision_Link_Test, AcknowledgementThenBarcodesOfTheWaitingChannels) {
    sim::Master_Peer_Script s;
    // Stray commas make empty entries that must do no harm. Channels 1 and 2 get the IMEI before
    // the semicolon and the SN after it, channel 3 is named but not in state 3, and channel 4 is
    // in state 3 but has no entry.
    s.barcode_reply = ",BARCODE_1:861234567890123;SN1234567890ABC,,2:861234567890456;SN2,3:x";
    peer.Set_Script(s);
    host.state[3] = 2;  // ready only: skipped
    // A pending request makes the link go on from the acknowledgement to asking for barcodes;
    // without one it stops there with the connection open.
    link.Set_Vision_Request(1, VISION_REQ_PENDING);
    link.On_Vision_Init(1);
    ASSERT_TRUE(Pump([&] { return link.Barcode_Reply(); })) << host.view.back();
    // With sql false the link sends this fixed MO and OC instead of the host's names.
    EXPECT_TRUE(peer.Wait_Received("INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF", 1000));
    EXPECT_TRUE(peer.Wait_Received("REQUIRE:BARCODE", 1000));
    EXPECT_TRUE(host.Viewed("创建、连接套接字成功(Client)"));
    EXPECT_EQ(host.status[1].front(), "INIT:MO Send...");
    EXPECT_EQ(host.imei[1], "861234567890123");
    EXPECT_EQ(host.sn[1], "SN1234567890ABC");
    EXPECT_EQ(host.imei[2], "861234567890456");
    EXPECT_EQ(host.sn[2], "SN2");
    // count() is used because operator[] would itself create the entry.
    EXPECT_EQ(host.imei.count(3), 0u);
    EXPECT_TRUE(host.Viewed("[通道4] 无IMEI数据!"));
    EXPECT_EQ(link.Vision_Request(1), VISION_REQ_ASKED);
    EXPECT_FALSE(link.Client().Is_Connected());  // closed after the barcode wait
}

TEST_F(Vision_Link_Test, RealMoAndOcWhenTheDataBaseIsOn) {
    host.sql = true;
    link.On_Vision_Init(0);
    ASSERT_TRUE(Pump([&] { return link.Init_OC_OK(); }));
    EXPECT_TRUE(peer.Wait_Received("INIT:MO:MO-7,OC:OC-9", 1000));
    // No request pending: the connection stays open, and the next init reuses it.
    EXPECT_TRUE(link.Client().Is_Connected());
    const int socket = link.Client().Socket();
    link.On_Vision_Init(0);
    ASSERT_TRUE(Pump([&] { return link.Init_OC_OK(); }));
    EXPECT_EQ(link.Client().Socket(), socket);
}

TEST_F(Vision_Link_Test, SilentPeerEndsAtTheLimit) {
    sim::Master_Peer_Script s;
    // The peer still accepts the connection, so the wait can end only by time.
    s.answer_init = false;
    peer.Set_Script(s);
    const uint64_t begin = plat::Tick_Ms();
    link.On_Vision_Init(1);
    ASSERT_TRUE(Pump([&] { return host.Viewed("四载板视觉初始化-超时"); }));
    // Measured on the scaled clock: at 0.01, 59000 ms pass in about 590 real ms, well inside the
    // 10 s that Pump allows.
    EXPECT_GE(plat::Tick_Ms() - begin, 59000u);
    EXPECT_EQ(link.Current_Phase(), Vision_Link::Phase::Idle);
    EXPECT_FALSE(link.Client().Is_Connected());
}

TEST_F(Vision_Link_Test, ATextWithBothIsTheAcknowledgementOnly) {
    sim::Master_Peer_Script s;
    s.barcode_reply = "BARCODE_1:861234567890123;SN1234567890ABC";
    s.merge_init_and_barcode = true;
    peer.Set_Script(s);
    link.Set_Vision_Request(1, VISION_REQ_PENDING);
    link.On_Vision_Init(1);
    // The barcode half of the merged text is not used, so the link goes on waiting for barcodes
    // until that wait runs out.
    ASSERT_TRUE(Pump([&] { return host.Viewed("BARCODE获取超时"); }));
    EXPECT_TRUE(link.Init_OC_OK());
    EXPECT_TRUE(host.imei.empty());
    EXPECT_EQ(host.status[1].back(), "扫描模块条码");
}

TEST_F(Vision_Link_Test, AnyOtherTextAsksForTheImeiAgain) {
    link.On_Vision_Init(1);
    // The acknowledgement has to be in first, or HELLO could arrive while the link is still
    // waiting for it.
    ASSERT_TRUE(Pump([&] { return link.Init_OC_OK(); }));
    ASSERT_TRUE(peer.Send_To_Station("HELLO"));
    ASSERT_TRUE(
        Pump([&] { return !host.status[1].empty() && host.status[1].back() == "请重新获取IMEI"; }));
    // Channel 5 is in state 2, so the request to fetch the IMEI again passes it by.
    EXPECT_TRUE(host.status[5].empty());
}

TEST_F(Vision_Link_Test, ConnectionsFromAnotherAddressAreRefused) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(link.Server().Bound_Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connect from the listen queue, so it succeeds even though the link
    // turns the peer away later, inside Pump.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    // Ten bytes, no terminating NUL. Init_OC_OK() must stay false although this text was sent.
    send(fd, "INIT:OC:OK", 10, 0);
    ASSERT_TRUE(Pump([&] {
        for (const std::string& v : host.view) {
            if (v.find("refused") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(link.Init_OC_OK());
    close(fd);
}

TEST_F(Vision_Link_Test, AFailedConnectIsReported) {
    // TearDown calls Stop again, so a second Stop has to be harmless. The client keeps the port
    // number it got in SetUp.
    peer.Stop();  // nothing listens on the master PC's port any more
    link.On_Vision_Init(1);
    ASSERT_TRUE(Pump([&] { return host.Viewed("创建、连接套接字失败(Client)"); }));
    EXPECT_EQ(link.Current_Phase(), Vision_Link::Phase::Idle);
}

}  // namespace
