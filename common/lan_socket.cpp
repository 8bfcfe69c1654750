/*
 * Runs a non-blocking TCP endpoint that is either an outgoing connection or a listener, as
 * uiSocket_HD serves both roles. Connecting opens the socket, starts the connect and leaves the
 * outcome to On_Connect, which the event watcher calls later. Listening yields accepted sockets,
 * which the record does not keep: their descriptors are passed in to send, receive and close. The
 * lock is recursive because these steps call one another while holding it. Sends and receives take
 * it only to record an error, so a slow peer does not hold up the state queries.
 */
#include "common/lan_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

CLan_Socket::~CLan_Socket() = default;

void CLan_Socket::Set_Error(std::string text) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_csError_Info = std::move(text);
}

bool CLan_Socket::Connect_Server(const std::string& ip_addr) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The address is not compared: a call with a different one keeps the existing link and still
    // returns true.
    if (m_iConnected == 1 || m_bConnecting) {
        return true;
    }
    return Create_Socket() && Create_Client(ip_addr);
}

bool CLan_Socket::Create_Socket() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Non-blocking, as a socket with window notifications is: nothing here waits on the peer.
    uiSocket_HD = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (uiSocket_HD < 0) {
        uiSocket_HD = -1;
        m_csError_Info = plat::Format("FAIL, Create_Socket, uiSocket_HD = %d;", -1);
        return false;
    }
    return true;
}

bool CLan_Socket::Create_Client(const std::string& ip_addr) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    const std::string fail = plat::Format(
        "FAIL, Create_Client(IP_Addr = %s, Port = %d), iRet = %d;", ip_addr.c_str(), m_iPort, -1);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_iPort));
    // inet_pton does no name lookup, so a host name fails here just as a malformed address does.
    if (uiSocket_HD < 0 || inet_pton(AF_INET, ip_addr.c_str(), &addr.sin_addr) != 1) {
        m_csError_Info = fail;
        Close_Socket();
        return false;
    }
    int rc = ::connect(uiSocket_HD, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    // On a non-blocking socket EINPROGRESS means the connect is under way, not that it failed.
    if (rc != 0 && errno != EINPROGRESS) {
        m_csError_Info = fail;
        Close_Socket();
        return false;
    }
    // Set before the watch begins, because On_Connect drops a result that finds no connect
    // pending. The event thread also has to wait for the lock held here, so it sees the address
    // and attempt number complete.
    m_bConnecting = true;
    m_csConnect_Addr = ip_addr;
    const uint64_t attempt = ++m_uConnect_Attempt;
    if (!m_Events.Watch(uiSocket_HD, m_hWnd_Owner, WM_SOCK_CLIENT_EVENT, FD_READ | FD_CLOSE, true,
                        [this, attempt](int, int error) { On_Connect(attempt, error); })) {
        m_csError_Info = fail;
        Close_Socket();
        return false;
    }
    return true;
}

void CLan_Socket::On_Connect(uint64_t attempt, int error) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // If attempt 1 is closed and attempt 2 starts before the first result arrives, m_bConnecting
    // is true again; only the comparison of 1 with 2 keeps the old result off the new connection.
    if (attempt != m_uConnect_Attempt || !m_bConnecting) {
        return;  // closed or replaced while the connect was under way
    }
    m_bConnecting = false;
    if (error == 0) {
        m_iConnected = 1;
        return;
    }
    std::string text = plat::Format("FAIL, Create_Client(IP_Addr = %s, Port = %d), iRet = %d;",
                                    m_csConnect_Addr.c_str(), m_iPort, -1);
    // The text is stored after closing because Close_Socket may write a failure of its own into
    // the same field.
    Close_Socket();
    m_csError_Info = text;
}

bool CLan_Socket::Create_Server() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    const std::string fail =
        plat::Format("FAIL, Create_Server(IP_Addr = %s, Port = %d), iRet = %d;",
                     m_csListen_Addr.c_str(), m_iPort, -1);
    // The record has a single descriptor, so listening again gives up whatever it held, a client
    // connection included.
    if (uiSocket_HD >= 0) {
        Close_Socket();
    }
    if (!Create_Socket()) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_iPort));
    int on = 1;
    // Lets a restarted station bind the port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(uiSocket_HD, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // The steps run left to right and stop at the first failure, so accept events are requested
    // only once the socket is listening.
    if (inet_pton(AF_INET, m_csListen_Addr.c_str(), &addr.sin_addr) != 1 ||
        ::bind(uiSocket_HD, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(uiSocket_HD, SOMAXCONN) != 0 ||
        !m_Events.Watch(uiSocket_HD, m_hWnd_Owner, WM_SOCK_SERVER_EVENT, FD_ACCEPT)) {
        Close_Socket();
        m_csError_Info = fail;
        return false;
    }
    return true;
}

void CLan_Socket::Close_Socket() {
    std::string failure;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        if (uiSocket_HD != -1) {
            int fd = uiSocket_HD;
            // The watcher must let go before the close: the system may reuse the number at once,
            // and a stale entry would then refer to a different socket.
            m_Events.Forget(fd);
            if (::close(fd) != 0) {
                failure = plat::Format("FAIL, closesocket( %d ), iRet = %d, Error_code = %d;", fd,
                                       -1, errno);
                m_csError_Info = failure;
            }
        }
        uiSocket_HD = -1;
        m_iConnected = 0;
        m_bConnecting = false;
    }
    if (!failure.empty()) {
        plat::Message_Box(failure);
    }
}

int CLan_Socket::Accept_Client(sockaddr_in* peer) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    int s = ::accept4(uiSocket_HD, reinterpret_cast<sockaddr*>(&from), &len,
                      SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Saved at once, since the Rearm below may overwrite errno before the text is built.
    int error = errno;
    // Rearmed whatever accept4 returned, so that a failed or refused connection does not stop
    // later ones from being reported.
    if (uiSocket_HD >= 0) {
        m_Events.Rearm(uiSocket_HD, FD_ACCEPT);
    }
    if (s < 0) {
        m_csError_Info =
            plat::Format("FAIL, accept(), strRec_Socket = %d, Error_code = %d;", -1, error);
        return -1;
    }
    if (peer != nullptr) {
        *peer = from;
    }
    // Only the line's master-control PC may feed the station barcodes and acknowledgements.
    in_addr allowed{};
    // Addresses are compared as binary values. An empty or malformed m_csMaster_PC_Addr does not
    // parse, so every peer is refused until the owner sets it.
    if (inet_pton(AF_INET, m_csMaster_PC_Addr.c_str(), &allowed) != 1 ||
        allowed.s_addr != from.sin_addr.s_addr) {
        std::string text;
        IP_To_Str(&text, from.sin_addr);
        ::close(s);
        m_csError_Info = plat::Format("FAIL, Accept_Client, Peer_Addr = %s refused;", text.c_str());
        return -1;
    }
    if (!m_Events.Watch(s, m_hWnd_Owner, WM_SOCK_SERVER_EVENT, FD_READ | FD_WRITE | FD_CLOSE)) {
        ::close(s);
        m_csError_Info = plat::Format(
            "FAIL, WSAAsyncSelect( FD_READ FD_WRITE FD_CLOSE ), iRet = %d, Error_code = %d;", -1,
            EAGAIN);
        return -1;
    }
    return s;
}

void CLan_Socket::Close_Accepted(int socket) {
    // Takes the -1 of a failed Accept_Client without harm.
    if (socket < 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Events.Forget(socket);
    ::close(socket);
}

bool CLan_Socket::SEND_CHAR(const char* data, int socket, int length) {
    const std::string fail = plat::Format("FAIL, SEND_CHAR, iRet = %d;", -1);
    // One deadline covers the whole call and is looked at only when the socket takes no more data;
    // progress does not extend it.
    const uint64_t deadline = plat::Tick_Ms() + static_cast<uint64_t>(LAN_SEND_LIMIT_MS);
    int sent = 0;
    while (sent < length) {
        // A send may take only part: if 600 of 1000 bytes go, the next round offers 400 from data
        // + 600. MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t n = ::send(socket, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            uint64_t now = plat::Tick_Ms();
            if (now >= deadline) {
                Set_Error(fail);
                return false;
            }
            // The wait is cut to the time left. Its result is not needed, because the next send
            // shows whether there is room, an error or still nothing.
            pollfd p{socket, POLLOUT, 0};
            ::poll(&p, 1, plat::Real_Ms(static_cast<int64_t>(deadline - now)));
            continue;
        }
        Set_Error(fail);
        return false;
    }
    return true;
}

int CLan_Socket::RECV_CHAR(char* buffer, int socket, int size) {
    ssize_t n = ::recv(socket, buffer, static_cast<size_t>(size > 0 ? size : 0), 0);
    // Comes before the result is judged, so a receive that found nothing still lets the next
    // FD_READ through.
    m_Events.Rearm(socket, FD_READ);
    if (n < 0) {
        Set_Error(plat::Format("FAIL, RECV_CHAR, iRet = %d;", -1));
        return -1;
    }
    return static_cast<int>(n);
}

int CLan_Socket::Socket() const {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return uiSocket_HD;
}

bool CLan_Socket::Is_Connected() const {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_iConnected == 1;
}

std::string CLan_Socket::Error_Info() const {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_csError_Info;
}

int CLan_Socket::Bound_Port() const {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (uiSocket_HD < 0) {
        return 0;
    }
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // Asks the system rather than m_iPort, because binding port 0 makes the system choose the
    // number.
    if (getsockname(uiSocket_HD, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}

std::string* IP_To_Str(std::string* out, const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    *out = text;
    return out;
}
