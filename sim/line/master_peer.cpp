/*
 * Plays the station's remote peer over loopback TCP, following a script. A background thread
 * accepts connections, records what arrives and answers known requests, each reply going out over
 * a new connection to the station's port rather than back on the one that asked. The script and
 * the received pieces are shared with the callers under m_Lock. Stop wakes and joins the thread
 * before it closes the descriptors.
 */
#include "sim/line/master_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/clock.h"

namespace sim {
namespace {

bool Send_All(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the station into an error return; without it SIGPIPE would by default end the
        // process.
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Master_Peer::~Master_Peer() {
    Stop();
}

bool Master_Peer::Start(uint16_t listen_port, uint16_t station_port,
                        const Master_Peer_Script& script) {
    Stop();
    m_Script = script;
    m_Station_Port = station_port;
    m_Listen_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listen_Fd < 0) {
        return false;
    }
    int on = 1;
    setsockopt(m_Listen_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(listen_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // With listen_port 0 the kernel picks a free port, and getsockname reads back the real one for
    // m_Port.
    if (bind(m_Listen_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_Listen_Fd, 4) != 0 ||
        getsockname(m_Listen_Fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        pipe2(m_Wake, O_CLOEXEC) != 0) {
        close(m_Listen_Fd);
        m_Listen_Fd = -1;
        return false;
    }
    m_Port = ntohs(addr.sin_port);
    m_Stop = false;
    m_Thread = std::thread([this] { Loop(); });
    return true;
}

void Master_Peer::Stop() {
    if (m_Thread.joinable()) {
        // The flag is set before the byte is written, so the woken loop sees it. Joining can still
        // take as long as an answer in progress, with its scripted delays.
        m_Stop = true;
        (void)!write(m_Wake[1], "x", 1);
        m_Thread.join();
    }
    for (int* fd : {&m_Listen_Fd, &m_Wake[0], &m_Wake[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void Master_Peer::Set_Script(const Master_Peer_Script& script) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Script = script;
}

void Master_Peer::Set_Station_Port(uint16_t port) {
    m_Station_Port = port;
}

Master_Peer_Script Master_Peer::Script() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Script;
}

std::vector<std::string> Master_Peer::Received() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Received;
}

// Joins the pieces in order of arrival before searching, since TCP may cut a text anywhere:
// "INIT:" and "MO:" together match "INIT:MO:". The search runs at least once, even with real_ms 0.
// Neither Start nor Stop clears the pieces, so text from an earlier run matches too.
bool Master_Peer::Wait_Received(const std::string& text, int real_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
    do {
        std::string all;
        for (const std::string& piece : Received()) {
            all += piece;
        }
        if (all.find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool Master_Peer::Send_To_Station(const std::string& text) {
    // A copy, so that m_Lock is not held through the pauses and sends below.
    const Master_Peer_Script script = Script();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_Station_Port.load());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    // Sends the text in two parts to exercise the station's reassembly: split_at 4 turns "INIT:OK"
    // into "INIT", a pause, then ":OK". A split_at of 0, or one not inside the text, sends it
    // whole.
    if (ok && script.split_at > 0 && script.split_at < text.size()) {
        ok = Send_All(fd, text.substr(0, script.split_at));
        plat::Sleep_Ms(script.split_pause_ms);
        ok = ok && Send_All(fd, text.substr(script.split_at));
    } else if (ok) {
        ok = Send_All(fd, text);
    }
    // Give the station time to read before the close arrives behind the text.
    plat::Sleep_Ms(200);
    close(fd);
    if (ok) {
        ++m_Replies;
    }
    return ok;
}

void Master_Peer::Answer(const std::string& text) {
    const Master_Peer_Script script = Script();
    // One piece can hold both requests and then gets both replies, init first. With
    // merge_init_and_barcode the init answer already carries the barcode reply, so a barcode
    // request gets none of its own.
    if (text.find("INIT:MO:") != std::string::npos && script.answer_init) {
        plat::Sleep_Ms(script.init_delay_ms);
        Send_To_Station(script.merge_init_and_barcode ? script.init_reply + script.barcode_reply
                                                      : script.init_reply);
    }
    if (text.find("REQUIRE:BARCODE") != std::string::npos && !script.barcode_reply.empty() &&
        !script.merge_init_and_barcode) {
        plat::Sleep_Ms(script.barcode_delay_ms);
        Send_To_Station(script.barcode_reply);
    }
}

void Master_Peer::Loop() {
    std::vector<int> clients;
    while (!m_Stop) {
        // Rebuilt on each pass: the listener at 0, the wake pipe at 1, clients from 2. A client
        // accepted below is thus first polled on the next pass.
        std::vector<pollfd> fds{{m_Listen_Fd, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
        for (int c : clients) {
            fds.push_back({c, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            int c = accept4(m_Listen_Fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                clients.push_back(c);
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[1024];
            ssize_t n = recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                close(fds[i].fd);
                // Erases from clients, not from fds, so the index of the running loop stays valid.
                std::erase(clients, fds[i].fd);
                continue;
            }
            std::string text(buffer, static_cast<size_t>(n));
            {
                // The lock must end before Answer, which takes the same non-recursive mutex
                // through Script().
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Received.push_back(text);
            }
            Answer(text);
        }
    }
    for (int c : clients) {
        close(c);
    }
}

}  // namespace sim
