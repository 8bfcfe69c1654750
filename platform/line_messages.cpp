/*
 * Carries numbered messages between processes over a Unix datagram socket. The sender formats a
 * Line_Message into one datagram; the receiver checks the sender's user, then the length, and only
 * then parses. Both ends build the address with the same helper and report failures as text.
 * Receive yields nothing until Open has succeeded, and Close removes the socket file again.
 */
#include "platform/line_messages.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/named_lock.h"
#include "platform/text.h"

namespace plat {
namespace {

bool Make_Address(const std::filesystem::path& path, sockaddr_un* addr, std::string* error) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    const std::string text = path.string();
    // A path as long as sun_path is refused too, because one byte must remain for the terminating
    // zero that the memset left there.
    if (text.empty() || text.size() >= sizeof(addr->sun_path)) {
        *error = "line socket path too long: " + text;
        return false;
    }
    std::memcpy(addr->sun_path, text.data(), text.size());
    return true;
}

std::string Errno_Text() {
    char buffer[256];
    // This is the GNU strerror_r: it returns the text, which need not be in buffer, so the return
    // value is what counts.
    return strerror_r(errno, buffer, sizeof(buffer));
}

}  // namespace

std::filesystem::path Line_Socket_Path() {
    const std::filesystem::path dir = Runtime_Dir();
    // Without a runtime folder the path stays empty, and Make_Address then refuses it in both Open
    // and Send_Line_Message.
    return dir.empty() ? std::filesystem::path() : dir / "line.sock";
}

bool Parse_Line_Message(std::string_view datagram, Line_Message* out) {
    const size_t blank = datagram.find(' ');
    if (blank == std::string_view::npos || blank == 0) {
        return false;
    }
    std::string_view number = datagram.substr(0, blank);
    std::string_view rest = datagram.substr(blank + 1);
    int base = 10;
    // from_chars takes no 0x prefix, so it is cut off here: "0xFBB" becomes "FBB" in base 16,
    // which is 4027. A bare "0x" stays decimal and fails at the x.
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        number.remove_prefix(2);
        base = 16;
    }
    uint32_t msg = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), msg, base);
    // The whole field must be used up, so "12a" fails, as does a number that does not fit 32 bits.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
        return false;
    }
    const size_t blank2 = rest.find(' ');
    // With no second blank, blank2 is npos and substr takes all that is left.
    std::string_view lparam = rest.substr(0, blank2);
    int64_t value = 0;
    auto r2 = std::from_chars(lparam.data(), lparam.data() + lparam.size(), value);
    if (lparam.empty() || r2.ec != std::errc() || r2.ptr != lparam.data() + lparam.size()) {
        return false;
    }
    // out is written only after both numbers have parsed, so a rejected datagram leaves the
    // caller's message untouched.
    out->msg = msg;
    out->lParam = value;
    // Only one blank separates the text; any further blanks belong to it.
    out->text =
        blank2 == std::string_view::npos ? std::string() : std::string(rest.substr(blank2 + 1));
    return true;
}

std::string Format_Line_Message(const Line_Message& message) {
    std::string text = Format("0x%X %lld", message.msg, static_cast<long long>(message.lParam));
    // An empty text adds no trailing blank; the parser reads both forms as an empty text.
    if (!message.text.empty()) {
        text += " " + message.text;
    }
    return text;
}

Line_Receiver::~Line_Receiver() {
    Close();
}

bool Line_Receiver::Open(const std::filesystem::path& path) {
    Close();
    sockaddr_un addr{};
    if (!Make_Address(path, &addr, &m_Error)) {
        return false;
    }
    m_Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_Fd < 0) {
        m_Error = "cannot create the line socket: " + Errno_Text();
        return false;
    }
    int on = 1;
    // The kernel then attaches the sender's credentials to every datagram.
    setsockopt(m_Fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
    struct stat st {};
    // lstat does not follow a symbolic link, and only a socket is removed. Any other file at the
    // path stays, and bind then fails.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        unlink(path.c_str());  // left by an earlier run
    }
    if (bind(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        m_Error = "cannot bind the line socket " + path.string() + ": " + Errno_Text();
        close(m_Fd);
        m_Fd = -1;
        return false;
    }
    // Set only after bind has succeeded, so Close unlinks only a socket file that this object
    // created.
    m_Path = path;
    return true;
}

void Line_Receiver::Close() {
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
        unlink(m_Path.c_str());
    }
    m_Path.clear();
}

Line_Receiver::Result Line_Receiver::Receive(Line_Message* out, std::string* why) {
    if (m_Fd < 0) {
        return Result::Nothing;
    }
    char buffer[kLine_Message_Max + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    // The kernel cuts a longer datagram at this length and sets MSG_TRUNC, which is checked below.
    iovec iov{buffer, kLine_Message_Max};
    msghdr header{};
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t n;
    do {
        n = recvmsg(m_Fd, &header, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Any receive error, not just an empty queue, is reported as Nothing.
        return Result::Nothing;
    }
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        }
    }
    // The datagram has already left the queue, so a refused one is gone and the next call sees the
    // one after it.
    if (cred == nullptr || cred->uid != getuid()) {
        *why = cred == nullptr ? "a line message without credentials was refused"
                               : Format("a line message of user %u was refused", cred->uid);
        return Result::Refused;
    }
    if ((header.msg_flags & MSG_TRUNC) != 0) {
        *why = Format("a line message longer than %zu bytes was refused", kLine_Message_Max);
        return Result::Refused;
    }
    const std::string_view datagram(buffer, static_cast<size_t>(n));
    if (!Parse_Line_Message(datagram, out)) {
        // The quoted part is cut at 80 bytes to keep the reason short.
        std::string shown(datagram.substr(0, 80));
        *why = "a line message that is not \"<number> <lParam> [text]\" was ignored: " + shown;
        return Result::Refused;
    }
    return Result::Message;
}

bool Send_Line_Message(const std::filesystem::path& path, const Line_Message& message,
                       std::string* error) {
    sockaddr_un addr{};
    if (!Make_Address(path, &addr, error)) {
        return false;
    }
    const std::string text = Format_Line_Message(message);
    if (text.size() > kLine_Message_Max) {
        *error = "line message too long";
        return false;
    }
    // Unlike the receiver's socket this one blocks, so sendto waits while the receiver's queue is
    // full.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "cannot create a socket: " + Errno_Text();
        return false;
    }
    ssize_t n =
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (n != static_cast<ssize_t>(text.size())) {
        *error = "cannot send to " + path.string() + ": " + Errno_Text();
        // Closed only after the error text is built, since close may change errno.
        close(fd);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace plat
