// The master-control peer that the station's TCP link is tested against: its answers must be
// what the line's PC sends, when the script says so.
#include "sim/line/master_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

// The station's side for this test: a listening socket that collects what arrives.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    // Binds with port 0, so the system picks a free port, and reads it back with getsockname. This
    // keeps tests from colliding over a fixed number.
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~Listener() { close(fd); }
    // Every receive of the next connection, until it closes.
    std::vector<std::string> Take(int real_ms) {
        std::vector<std::string> pieces;
        // Takes one connection for each call. If none arrives within real_ms the result is empty,
        // which is how a test sees silence.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, real_ms) <= 0) {
            return pieces;
        }
        int c = accept(fd, nullptr, nullptr);
        char buffer[1024];
        ssize_t n;
        // The loop ends when the peer closes its side, so an answer is complete once Take returns.
        while ((n = recv(c, buffer, sizeof(buffer), 0)) > 0) {
            // A piece is one receive, not one message; TCP may split or join what was sent, so
            // callers compare the joined text.
            pieces.emplace_back(buffer, static_cast<size_t>(n));
        }
        close(c);
        return pieces;
    }
};

// The caller owns the returned socket and closes it.
int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
}

TEST(Master_Peer, AnswersInitAndBarcodeRequestOverItsOwnConnection) {
    plat::Set_Time_Scale(0.05);
    // Declared before the peer, because its port is needed for Start and it has to outlive the
    // peer that connects to it.
    Listener station;
    sim::Master_Peer peer;
    sim::Master_Peer_Script script;
    script.barcode_reply = "BARCODE_1:861234567890123;SN1234567890ABC";
    script.split_at = 5;
    // Port 0 lets the peer pick its own port, which Port() then gives.
    ASSERT_TRUE(peer.Start(0, station.port, script));
    int client = Connect(peer.Port());
    // The length is the text without its terminating zero, here 33 bytes; it has to follow when
    // the text changes.
    send(client, "INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF", 33, 0);
    std::vector<std::string> ack = station.Take(5000);
    std::string joined;
    for (const std::string& piece : ack) {
        joined += piece;
    }
    // Sent in two pieces (split after 5 bytes); a busy reader may take them in one receive.
    EXPECT_EQ(joined, "INIT:OC:OK");
    send(client, "REQUIRE:BARCODE", 15, 0);
    joined.clear();
    // A second Take accepts a second connection: the peer opens a new one for this answer instead
    // of using the client's.
    for (const std::string& piece : station.Take(5000)) {
        joined += piece;
    }
    EXPECT_EQ(joined, script.barcode_reply);
    EXPECT_TRUE(peer.Wait_Received("REQUIRE:BARCODE", 2000));
    close(client);
    plat::Set_Time_Scale(1.0);
}

TEST(Master_Peer, SilentAndMergedScripts) {
    plat::Set_Time_Scale(0.05);
    Listener station;
    sim::Master_Peer peer;
    sim::Master_Peer_Script silent;
    silent.answer_init = false;
    ASSERT_TRUE(peer.Start(0, station.port, silent));
    int client = Connect(peer.Port());
    send(client, "INIT:MO:A,OC:B", 14, 0);
    EXPECT_TRUE(peer.Wait_Received("INIT:MO:A", 2000));
    // Checked after Wait_Received, so the silence is a choice of the script and not a request
    // still under way.
    EXPECT_TRUE(station.Take(300).empty());

    sim::Master_Peer_Script merged;
    merged.barcode_reply = "BARCODE_1:X";
    merged.merge_init_and_barcode = true;
    // Changes the script of the running peer; the client's connection stays in use.
    peer.Set_Script(merged);
    send(client, "INIT:MO:A,OC:B", 14, 0);
    std::string joined;
    for (const std::string& piece : station.Take(5000)) {
        joined += piece;
    }
    // Both answers arrive over one connection with nothing between them, so a reader has to find
    // the boundary itself.
    EXPECT_EQ(joined, "INIT:OC:OKBARCODE_1:X");
    close(client);
    plat::Set_Time_Scale(1.0);
}

}  // namespace
