// Socket notifications as window messages: a small thread polls the watched sockets and posts
// each event to the owner as msg with wParam = the socket and lParam = event | error << 16, the
// way the Windows socket layer notified its windows.
//
// As there, a read or accept event is posted once and comes again only after the owner has
// received from the socket (Rearm FD_READ) or accepted on it (Rearm FD_ACCEPT); a write event
// comes once when the socket first becomes writable; a close event comes once. A connecting
// socket reports FD_CONNECT with the connect's error code (0 on success) and is then watched
// for the events it was registered with.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages.h"

// Events in the low word of lParam, with the Windows socket layer's values.
constexpr int FD_READ = 0x01;
constexpr int FD_WRITE = 0x02;
constexpr int FD_ACCEPT = 0x08;
constexpr int FD_CONNECT = 0x10;
constexpr int FD_CLOSE = 0x20;

inline int Sock_Event(plat::LPARAM lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
inline int Sock_Error(plat::LPARAM lParam) {
    return static_cast<int>((lParam >> 16) & 0xFFFF);
}

class Socket_Events {
  public:
    // Runs on the event thread before the FD_CONNECT message is posted: (socket, error code).
    using Connect_Hook = std::function<void(int, int)>;

    Socket_Events() = default;
    ~Socket_Events();  // stops the thread; closes no socket
    Socket_Events(const Socket_Events&) = delete;
    Socket_Events& operator=(const Socket_Events&) = delete;

    // Watches fd for the events in mask (FD_READ, FD_WRITE, FD_ACCEPT, FD_CLOSE), posted as msg to
    // target. With connecting set, FD_CONNECT comes first. False when the thread cannot start.
    bool Watch(int fd, plat::Msg_Target* target, uint32_t msg, int mask, bool connecting = false,
               Connect_Hook on_connect = {});
    // Lets a read or accept event come again.
    void Rearm(int fd, int event);
    // Stops watching fd; call before closing it.
    void Forget(int fd);

  private:
    struct Entry {
        int fd;
        uint64_t id;
        plat::Msg_Target* target;
        uint32_t msg;
        int mask;
        bool connecting;
        bool read_armed;
        bool accept_armed;
        bool write_pending;
        bool closed;
        Connect_Hook on_connect;
    };

    bool Start_Locked();
    void Wake();
    void Run();
    Entry* Find_Locked(int fd);

    std::mutex m_Lock;
    std::vector<Entry> m_Entries;
    uint64_t m_Next_Id = 1;
    std::thread m_Thread;
    int m_Wake_Fd = -1;
    bool m_Stop = false;
};
