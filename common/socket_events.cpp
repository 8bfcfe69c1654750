/*
 * Turns socket readiness into posted messages with one background thread that is started by the
 * first Watch. Watch, Rearm and Forget change the entry table under m_Lock and then write to an
 * eventfd, which makes the thread leave poll and rebuild its poll set from the table. After each
 * poll the thread takes the lock again, clears the flag behind each event it reports so that the
 * event is not repeated, and collects the results. Hooks and messages go out only after the lock
 * is released, hooks first.
 */
#include "common/socket_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// The low 16 bits hold the event and the next 16 the error: FD_CONNECT (0x10) with error 111
// (0x6F) gives 0x006F0010, which Sock_Event and Sock_Error take apart again.
plat::LPARAM Event_Word(int event, int error) {
    return static_cast<plat::LPARAM>((event & 0xFFFF) | ((error & 0xFFFF) << 16));
}

// Reading SO_ERROR also clears it, so each caller asks once and passes the value on. If the query
// itself fails, its errno stands in for the socket's error.
int Socket_Error(int fd) {
    int error = 0;
    socklen_t len = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

Socket_Events::~Socket_Events() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Stop = true;
    }
    // The thread may be in a poll without timeout, so it has to be woken to see m_Stop. The
    // eventfd is closed only after the join because the thread polls and reads it until then. A
    // Connect_Hook must not destroy this object, since it runs on the thread being joined.
    Wake();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    if (m_Wake_Fd >= 0) {
        ::close(m_Wake_Fd);
    }
}

bool Socket_Events::Start_Locked() {
    if (m_Thread.joinable()) {
        return true;
    }
    // An eventfd left from an attempt whose thread did not start is used again.
    if (m_Wake_Fd < 0) {
        m_Wake_Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_Wake_Fd < 0) {
            return false;
        }
    }
    try {
        // The caller holds m_Lock, so the new thread waits at its first lock until Watch has added
        // the entry.
        m_Thread = std::thread(&Socket_Events::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Socket_Events::Wake() {
    if (m_Wake_Fd >= 0) {
        uint64_t one = 1;
        // The write can be refused for a full counter, but then the eventfd is readable already
        // and the thread wakes anyway.
        ssize_t ignored = ::write(m_Wake_Fd, &one, sizeof(one));
        (void)ignored;
    }
}

Socket_Events::Entry* Socket_Events::Find_Locked(int fd) {
    for (Entry& e : m_Entries) {
        if (e.fd == fd) {
            return &e;
        }
    }
    return nullptr;
}

bool Socket_Events::Watch(int fd, plat::Msg_Target* target, uint32_t msg, int mask, bool connecting,
                          Connect_Hook on_connect) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!Start_Locked()) {
            return false;
        }
        Entry entry{fd,
                    m_Next_Id++,
                    target,
                    msg,
                    mask,
                    connecting,
                    (mask & FD_READ) != 0,
                    (mask & FD_ACCEPT) != 0,
                    (mask & FD_WRITE) != 0,
                    false,
                    std::move(on_connect)};
        // Watching an fd again replaces its registration whole. The new id makes Run discard poll
        // results that belong to the old one.
        if (Entry* old = Find_Locked(fd)) {
            *old = std::move(entry);
        } else {
            m_Entries.push_back(std::move(entry));
        }
    }
    Wake();
    return true;
}

void Socket_Events::Rearm(int fd, int event) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        Entry* e = Find_Locked(fd);
        if (e == nullptr) {
            return;
        }
        // Only events in the registered mask can be armed again. FD_WRITE and other values are
        // ignored and do not wake the thread.
        if (event == FD_READ && (e->mask & FD_READ) != 0) {
            e->read_armed = true;
        } else if (event == FD_ACCEPT && (e->mask & FD_ACCEPT) != 0) {
            e->accept_armed = true;
        } else {
            return;
        }
    }
    Wake();
}

// A message that Run has already collected or posted can still reach the target after this
// returns.
void Socket_Events::Forget(int fd) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (it->fd == fd) {
                m_Entries.erase(it);
                break;
            }
        }
    }
    Wake();
}

void Socket_Events::Run() {
    struct Polled {
        int fd;
        uint64_t id;
    };
    struct Post {
        plat::Msg_Target* target;
        uint32_t msg;
        int fd;
        plat::LPARAM word;
    };
    std::vector<pollfd> fds;
    std::vector<Polled> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        // The eventfd takes slot 0, so fds[i] belongs to polled[i - 1] in the loop below.
        fds.push_back({m_Wake_Fd, POLLIN, 0});
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (m_Stop) {
                return;
            }
            for (const Entry& e : m_Entries) {
                short events = 0;
                // A non-blocking connect shows its end, good or bad, as writability. The other
                // events wait until it is settled.
                if (e.connecting) {
                    events = POLLOUT;
                } else if (!e.closed) {
                    if ((e.read_armed && (e.mask & FD_READ)) ||
                        (e.accept_armed && (e.mask & FD_ACCEPT))) {
                        events |= POLLIN;
                    }
                    if (e.write_pending) {
                        events |= POLLOUT;
                    }
                    if (e.mask & FD_CLOSE) {
                        events |= POLLRDHUP;
                    }
                }
                // A socket with nothing to wait for stays out: poll would report its hang-up
                // over and over.
                if (events != 0) {
                    fds.push_back({e.fd, events, 0});
                    polled.push_back({e.fd, e.id});
                }
            }
        }
        // The lock is not held here, so other threads can change the table while this one sleeps.
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            uint64_t count;
            // One read resets the counter to zero, so several wakes since the last round cost a
            // single pass.
            ssize_t ignored = ::read(m_Wake_Fd, &count, sizeof(count));
            (void)ignored;
        }

        std::vector<Post> posts;
        std::vector<std::pair<Connect_Hook, std::pair<int, int>>> hooks;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            for (size_t i = 1; i < fds.size(); ++i) {
                const short rev = fds[i].revents;
                if (rev == 0) {
                    continue;
                }
                Entry* e = Find_Locked(polled[i - 1].fd);
                // Forgotten meanwhile (and perhaps the number reused): not ours any more.
                if (e == nullptr || e->id != polled[i - 1].id) {
                    continue;
                }
                if (e->connecting) {
                    int error = Socket_Error(e->fd);
                    e->connecting = false;
                    if (error != 0) {
                        e->closed = true;  // the owner's hook closes it
                    }
                    if (e->on_connect) {
                        // The hook is copied because the entry may be replaced or erased once the
                        // lock is released.
                        hooks.push_back({e->on_connect, {e->fd, error}});
                    }
                    posts.push_back({e->target, e->msg, e->fd, Event_Word(FD_CONNECT, error)});
                    continue;
                }
                if ((rev & POLLIN) && e->accept_armed && (e->mask & FD_ACCEPT)) {
                    e->accept_armed = false;
                    posts.push_back({e->target, e->msg, e->fd, Event_Word(FD_ACCEPT, 0)});
                }
                if ((rev & POLLIN) && e->read_armed && (e->mask & FD_READ)) {
                    int queued = 0;
                    // With 5 bytes queued and a hang-up in the same result, FD_READ is collected
                    // here before FD_CLOSE below. With nothing queued and a hang-up, only FD_CLOSE
                    // follows.
                    bool data = ioctl(e->fd, FIONREAD, &queued) == 0 && queued > 0;
                    // At the end of the stream POLLIN means only that the peer has closed.
                    if (data || (rev & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
                        e->read_armed = false;
                        posts.push_back({e->target, e->msg, e->fd, Event_Word(FD_READ, 0)});
                    }
                }
                if ((rev & POLLOUT) && e->write_pending) {
                    e->write_pending = false;
                    posts.push_back({e->target, e->msg, e->fd, Event_Word(FD_WRITE, 0)});
                }
                if ((rev & (POLLRDHUP | POLLHUP | POLLERR)) && (e->mask & FD_CLOSE) && !e->closed) {
                    // A closed entry asks for no events in the next round and so drops out of the
                    // poll set.
                    e->closed = true;
                    e->write_pending = false;
                    int error = (rev & POLLERR) ? Socket_Error(e->fd) : 0;
                    posts.push_back({e->target, e->msg, e->fd, Event_Word(FD_CLOSE, error)});
                }
            }
        }
        // Hooks may call Watch, Rearm or Forget, which take m_Lock. The mutex is not recursive, so
        // calling them under it would deadlock.
        for (auto& hook : hooks) {
            hook.first(hook.second.first, hook.second.second);
        }
        for (const Post& p : posts) {
            if (p.target != nullptr) {
                p.target->Post_Message(p.msg, static_cast<plat::WPARAM>(p.fd), p.word);
            }
        }
    }
}
