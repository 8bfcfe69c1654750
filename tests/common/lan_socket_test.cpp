/*
 * Runs a server and a client CLan_Socket over loopback, each posting its socket events to its own
 * recording target. The test thread makes the calls itself and waits for the event that has to
 * come first: FD_ACCEPT before Accept_Client, FD_READ before RECV_CHAR. In each message wParam is
 * the socket, and lParam packs event and error code, taken apart by Sock_Event and Sock_Error.
 * Some tests use plain system sockets to play a foreign peer or to find a closed port.
 */
#include "common/lan_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

using Record = plat::Recording_Target::Record;

// Waits (real time) for a message with the event in its low word, optionally on one socket.
std::optional<Record> Wait_Event(const plat::Recording_Target& target, uint32_t msg, int event,
                                 int socket = -1, size_t skip = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        // Each pass searches the full history from the start, so counting begins again at 0. An
        // event that came before the call is found too, and skip = 1 returns the second match.
        size_t seen = 0;
        for (const Record& r : target.Records_Of(msg)) {
            // seen++ stands last in the condition, so only records that match event and socket are
            // counted.
            if (Sock_Event(r.lParam) == event &&
                (socket < 0 || static_cast<int>(r.wParam) == socket) && seen++ == skip) {
                return r;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

size_t Count_Events(const plat::Recording_Target& target, uint32_t msg, int event) {
    size_t n = 0;
    for (const Record& r : target.Records_Of(msg)) {
        n += Sock_Event(r.lParam) == event ? 1 : 0;
    }
    return n;
}

// Gives an empty string both when the peer has closed (0) and when the call fails (negative);
// tests that must tell them apart call RECV_CHAR directly.
std::string Receive(CLan_Socket& lan, int socket) {
    char buffer[1024] = {};
    int n = lan.RECV_CHAR(buffer, socket, sizeof(buffer));
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool Send(CLan_Socket& lan, int socket, const std::string& text) {
    return lan.SEND_CHAR(text.data(), socket, static_cast<int>(text.size()));
}

// A loopback port where nothing listens.
int Closed_Port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one, which getsockname then reads back.
    // The socket never listens and is closed, so a connect to that port is refused.
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

// The targets are declared before the sockets and so outlive them, which keeps the owner pointers
// valid until both sockets are gone.
struct Lan_Socket_Test : ::testing::Test {
    plat::Recording_Target server_owner;
    plat::Recording_Target client_owner;
    CLan_Socket server;
    CLan_Socket client;
    plat::Recording_Message_Box boxes;

    void SetUp() override {
        server.m_hWnd_Owner = &server_owner;
        // Port 0 lets the system choose a free one, so runs do not collide; the client learns the
        // number from Bound_Port once the server exists.
        server.m_iPort = 0;
        server.m_csListen_Addr = "127.0.0.1";
        server.m_csMaster_PC_Addr = "127.0.0.1";
        ASSERT_TRUE(server.Create_Server()) << server.Error_Info();
        client.m_hWnd_Owner = &client_owner;
        client.m_iPort = server.Bound_Port();
    }
    void TearDown() override {
        client.Close_Socket();
        server.Close_Socket();
        // Applies to each test of the fixture: socket errors go to Error_Info or an event, not to
        // a message box.
        EXPECT_TRUE(boxes.Texts().empty());
    }
    // Connects the client and accepts it; returns the accepted socket.
    int Connect_And_Accept() {
        // A true result only means that the connect has begun; the outcome comes as FD_CONNECT
        // with error 0. EXPECT is used throughout, because the ASSERT macros return without a
        // value and this function returns an int.
        EXPECT_TRUE(client.Connect_Server("127.0.0.1")) << client.Error_Info();
        auto connected = Wait_Event(client_owner, WM_SOCK_CLIENT_EVENT, FD_CONNECT);
        EXPECT_TRUE(connected.has_value());
        if (connected) {
            EXPECT_EQ(Sock_Error(connected->lParam), 0);
        }
        // FD_ACCEPT arrives on the listening socket; the new socket exists only after
        // Accept_Client.
        auto accept = Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_ACCEPT, server.Socket());
        EXPECT_TRUE(accept.has_value());
        sockaddr_in peer{};
        int s = server.Accept_Client(&peer);
        EXPECT_GE(s, 0) << server.Error_Info();
        std::string text;
        EXPECT_EQ(*IP_To_Str(&text, peer.sin_addr), "127.0.0.1");
        return s;
    }
};

TEST(Lan_Socket, DefaultsAreThoseOfTheLine) {
    CLan_Socket lan;
    EXPECT_EQ(lan.m_iPort, 5000);
    EXPECT_EQ(lan.m_csListen_Addr, "0.0.0.0");
    EXPECT_EQ(lan.Socket(), -1);
    EXPECT_FALSE(lan.Is_Connected());
}

TEST_F(Lan_Socket_Test, DataFlowsBothWaysAndTheClientCloses) {
    int accepted = Connect_And_Accept();
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(client.Is_Connected());
    // A second connect keeps the connection it has.
    int first = client.Socket();
    EXPECT_TRUE(client.Connect_Server("127.0.0.1"));
    EXPECT_EQ(client.Socket(), first);
    EXPECT_EQ(Count_Events(client_owner, WM_SOCK_CLIENT_EVENT, FD_CONNECT), 1u);
    EXPECT_TRUE(Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_WRITE, accepted));

    ASSERT_TRUE(Send(client, client.Socket(), "INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF"));
    ASSERT_TRUE(Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_READ, accepted));
    EXPECT_EQ(Receive(server, accepted), "INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF");

    ASSERT_TRUE(Send(server, accepted, "INIT:OC:OK"));
    ASSERT_TRUE(Wait_Event(client_owner, WM_SOCK_CLIENT_EVENT, FD_READ, client.Socket()));
    // Nothing was received yet: more data does not bring another read event.
    ASSERT_TRUE(Send(server, accepted, "BARCODE_1:861234567890123;SN1"));
    // Gives a wrong second read event time to show up before the events are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count_Events(client_owner, WM_SOCK_CLIENT_EVENT, FD_READ), 1u);
    char part[10];
    // Takes exactly the length of "INIT:OC:OK". TCP keeps no borders between the two sends, so the
    // other 29 bytes stay in the socket.
    ASSERT_EQ(client.RECV_CHAR(part, client.Socket(), sizeof(part)), 10);
    EXPECT_EQ(std::string(part, 10), "INIT:OC:OK");
    // What was left behind brings the next read event.
    ASSERT_TRUE(Wait_Event(client_owner, WM_SOCK_CLIENT_EVENT, FD_READ, client.Socket(), 1));
    EXPECT_EQ(Receive(client, client.Socket()), "BARCODE_1:861234567890123;SN1");

    client.Close_Socket();
    EXPECT_EQ(client.Socket(), -1);
    EXPECT_FALSE(client.Is_Connected());
    auto closed = Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_CLOSE, accepted);
    ASSERT_TRUE(closed);
    // Error 0 marks an orderly close, as opposed to a broken connection.
    EXPECT_EQ(Sock_Error(closed->lParam), 0);
    server.Close_Accepted(accepted);
}

TEST_F(Lan_Socket_Test, TheServerSideClosesAndTheClientIsTold) {
    int accepted = Connect_And_Accept();
    ASSERT_GE(accepted, 0);
    server.Close_Accepted(accepted);
    ASSERT_TRUE(Wait_Event(client_owner, WM_SOCK_CLIENT_EVENT, FD_CLOSE, client.Socket()));
    // The record keeps its socket until its owner closes it.
    EXPECT_NE(client.Socket(), -1);
    char buffer[16];
    // The return value 0, and not a negative one, tells the caller that the peer closed.
    EXPECT_EQ(client.RECV_CHAR(buffer, client.Socket(), sizeof(buffer)), 0);
}

TEST_F(Lan_Socket_Test, ASendWaitsUntilEveryByteIsOut) {
    int accepted = Connect_And_Accept();
    ASSERT_GE(accepted, 0);
    // Far more than the socket buffers hold: the send must go on while the peer reads.
    std::string big(8 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) {
        // Marks the start of each 4096-byte block with the next letter, so a lost or misplaced
        // block changes the result.
        big[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    std::string received;
    // Has to run on its own thread: SEND_CHAR returns only when all 8 MiB are out, and that needs
    // someone reading meanwhile. The reader uses the descriptor directly, retries after 1 ms when
    // recv gives an error such as no data yet, and gives up after 5 seconds.
    std::thread reader([&] {
        int fd = client.Socket();
        char buffer[65536];
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.size() < big.size() && std::chrono::steady_clock::now() < end) {
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    EXPECT_TRUE(Send(server, accepted, big)) << server.Error_Info();
    reader.join();
    EXPECT_EQ(received.size(), big.size());
    // Compared inside EXPECT_TRUE, so a failure does not print two 8 MiB strings.
    EXPECT_TRUE(received == big);
    server.Close_Accepted(accepted);
}

TEST_F(Lan_Socket_Test, ASendRightAfterTheConnectWaitsForTheConnection) {
    ASSERT_TRUE(client.Connect_Server("127.0.0.1"));
    // Sent without waiting for FD_CONNECT, so SEND_CHAR itself has to wait until the connection
    // stands.
    ASSERT_TRUE(Send(client, client.Socket(), "REQUIRE:BARCODE")) << client.Error_Info();
    ASSERT_TRUE(Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_ACCEPT, server.Socket()));
    sockaddr_in peer{};
    int accepted = server.Accept_Client(&peer);
    ASSERT_GE(accepted, 0);
    ASSERT_TRUE(Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_READ, accepted));
    EXPECT_EQ(Receive(server, accepted), "REQUIRE:BARCODE");
    server.Close_Accepted(accepted);
}

TEST_F(Lan_Socket_Test, APeerOtherThanTheMasterPcIsRefused) {
    int raw = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(bind(raw, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.Bound_Port()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Succeeds even for a peer that will be refused: the system completes the connection before
    // Accept_Client sees the address.
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    ASSERT_TRUE(Wait_Event(server_owner, WM_SOCK_SERVER_EVENT, FD_ACCEPT, server.Socket()));
    sockaddr_in peer{};
    EXPECT_EQ(server.Accept_Client(&peer), -1);
    EXPECT_EQ(server.Error_Info(), "FAIL, Accept_Client, Peer_Addr = 127.0.0.2 refused;");
    // Bounds the recv below: were the connection left open, it would return -1 after 2 seconds
    // instead of hanging, and 0 means closed.
    timeval limit{2, 0};
    setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    char byte;
    EXPECT_EQ(recv(raw, &byte, 1, 0), 0);  // closed by the station
    close(raw);

    // The master-control PC still gets in afterwards.
    int accepted = Connect_And_Accept();
    EXPECT_GE(accepted, 0);
    server.Close_Accepted(accepted);
}

// The refusal comes after Connect_Server has returned true, so the caller learns of it only from
// the FD_CONNECT event with ECONNREFUSED. By then the socket is already back at -1.
TEST_F(Lan_Socket_Test, AConnectToAClosedPortIsReportedAsAnEvent) {
    client.m_iPort = Closed_Port();
    ASSERT_TRUE(client.Connect_Server("127.0.0.1"));
    auto done = Wait_Event(client_owner, WM_SOCK_CLIENT_EVENT, FD_CONNECT);
    ASSERT_TRUE(done);
    EXPECT_EQ(Sock_Error(done->lParam), ECONNREFUSED);
    EXPECT_EQ(client.Error_Info(),
              plat::Format("FAIL, Create_Client(IP_Addr = 127.0.0.1, Port = %d), iRet = -1;",
                           client.m_iPort));
    EXPECT_EQ(client.Socket(), -1);
    EXPECT_FALSE(client.Is_Connected());

    // The next connect starts afresh.
    client.m_iPort = server.Bound_Port();
    // Without this, Connect_And_Accept would find the old FD_CONNECT with its error first, since
    // Wait_Event searches the whole history.
    client_owner.Clear();
    int accepted = Connect_And_Accept();
    EXPECT_GE(accepted, 0);
    server.Close_Accepted(accepted);
}

TEST_F(Lan_Socket_Test, BadAddressesAndClosedSocketsFailWithTheirTexts) {
    // A host name is not an address, so this fails at once with a false result, unlike a refused
    // connection, though the error text has the same form.
    EXPECT_FALSE(client.Connect_Server("master-pc"));
    EXPECT_EQ(client.Error_Info(),
              plat::Format("FAIL, Create_Client(IP_Addr = master-pc, Port = %d), iRet = -1;",
                           client.m_iPort));
    EXPECT_EQ(client.Socket(), -1);

    EXPECT_FALSE(Send(client, -1, "REQUIRE:BARCODE"));
    EXPECT_EQ(client.Error_Info(), "FAIL, SEND_CHAR, iRet = -1;");

    // The error text of the failed send must survive this call, which shows that closing without a
    // socket does not touch it.
    client.Close_Socket();  // nothing to close: nothing changes, nothing is shown
    EXPECT_EQ(client.Socket(), -1);
    EXPECT_EQ(client.Error_Info(), "FAIL, SEND_CHAR, iRet = -1;");
}

}  // namespace
