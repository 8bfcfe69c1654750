// The TCP link of the station to the production line's master-control PC: a client connection
// to a dotted IPv4 address, a listening side whose connections the master-control PC opens, and
// plain sends and receives. Socket events reach the owner as window messages (Socket_Events):
// WM_SOCK_CLIENT_EVENT for the client socket (FD_CONNECT, FD_READ, FD_CLOSE) and
// WM_SOCK_SERVER_EVENT for the listening socket (FD_ACCEPT) and every accepted one (FD_READ,
// FD_WRITE, FD_CLOSE).
//
// The connect does not wait: Connect_Server starts it and its outcome arrives as FD_CONNECT with
// the error code in the high word of lParam. On success the connected mark is set; on failure the
// error text holds "FAIL, Create_Client(...)" and the record is closed again.
//
// All operations may run on the owner's thread while the event thread reports; the record keeps
// its state under its own lock.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "common/channel_messages.h"
#include "common/socket_events.h"
#include "platform/messages.h"

constexpr int LAN_DEFAULT_PORT = 5000;
constexpr int64_t LAN_SEND_LIMIT_MS = 5000;  // a send that cannot finish by then fails

class CLan_Socket {
  public:
    CLan_Socket() = default;
    ~CLan_Socket();  // stops the event thread; the owner closes the sockets first
    CLan_Socket(const CLan_Socket&) = delete;
    CLan_Socket& operator=(const CLan_Socket&) = delete;

    // Set by the owner before connecting or listening.
    plat::Msg_Target* m_hWnd_Owner = nullptr;
    int m_iPort = LAN_DEFAULT_PORT;  // the master-control PC's port, and the listening port
    std::string m_csListen_Addr = "0.0.0.0";  // the listening address
    std::string m_csMaster_PC_Addr;           // the only peer that Accept_Client keeps

    // True at once when connected or connecting; otherwise Create_Socket then Create_Client.
    // False when the connection could not be started (the error text tells why).
    bool Connect_Server(const std::string& ip_addr);
    bool Create_Socket();
    bool Create_Client(const std::string& ip_addr);
    // A listening socket on m_csListen_Addr:m_iPort whose accept events come as
    // WM_SOCK_SERVER_EVENT; false with "FAIL, Create_Server(IP_Addr = %s, Port = %d), iRet = %d;".
    bool Create_Server();
    // Closes the record's socket (the client connection or the listening socket).
    void Close_Socket();

    // Accepts a connection on the listening socket. A peer other than m_csMaster_PC_Addr is
    // closed at once: -1 with "FAIL, Accept_Client, Peer_Addr = %s refused;". The new socket,
    // whose events come as WM_SOCK_SERVER_EVENT, or -1 with the error text.
    int Accept_Client(sockaddr_in* peer);
    // Stops the events of an accepted socket and closes it.
    void Close_Accepted(int socket);

    // Sends every byte on socket, waiting while the peer is slow, up to LAN_SEND_LIMIT_MS;
    // false with "FAIL, SEND_CHAR, iRet = %d;" when the bytes could not all be sent.
    bool SEND_CHAR(const char* data, int socket, int length);
    // One receive of up to size bytes; lets the next FD_READ of the socket come. Bytes received,
    // 0 when the peer has closed, -1 with "FAIL, RECV_CHAR, iRet = %d;" (nothing waiting included).
    int RECV_CHAR(char* buffer, int socket, int size);

    int Socket() const;         // uiSocket_HD: -1 when none
    bool Is_Connected() const;  // the connected mark
    std::string Error_Info() const;
    int Bound_Port() const;  // the listening socket's port (useful with m_iPort 0), 0 when none

  private:
    void On_Connect(uint64_t attempt, int error);
    void Set_Error(std::string text);

    mutable std::recursive_mutex m_Lock;
    std::string m_csError_Info;
    int uiSocket_HD = -1;
    int m_iConnected = 0;
    bool m_bConnecting = false;
    std::string m_csConnect_Addr;
    uint64_t m_uConnect_Attempt = 0;  // tells a late connect result from the current one
    Socket_Events m_Events;
};

// The dotted text of an IPv4 address; returns out.
std::string* IP_To_Str(std::string* out, const in_addr& addr);
