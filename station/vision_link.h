// The station's TCP link with the line's master-control PC: a vision init sends the INIT text,
// waits up to 59 s for "INIT:OC:OK", asks for the module barcodes of channels 1 to 4 when one
// waits for its label, and waits up to 59 s for the reply. It runs as a state machine on the
// station's GUI thread: the socket notifications and a periodic Tick drive it, so no handler
// ever waits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/lan_socket.h"

// What the link needs of the station.
class Vision_Link_Host {
  public:
    virtual ~Vision_Link_Host() = default;
    virtual void Link_View(const std::string& text) = 0;  // the station's log view
    virtual void Link_Status(int channel, const std::string& text) = 0;
    virtual void Link_Log(int channel, const std::string& text) = 0;
    virtual int Link_Channel_State(int channel) = 0;  // m_irDL_OBJ_State<n>
    virtual void Link_Store_IMEI(int channel, const std::string& imei) = 0;
    virtual void Link_Store_SN(int channel, const std::string& sn) = 0;
    virtual std::string Link_Master_PC_Addr() = 0;  // Main_Ctrl_PC_LAN_IP
    virtual bool Link_Conn_Sql_Server() = 0;
    virtual std::string Link_MO_Name() = 0;
    virtual std::string Link_OC() = 0;  // m_csOC
};

constexpr int VISION_REPLY_LIMIT_S = 60;  // a wait ends when 60 whole seconds have passed
constexpr int VISION_REQ_PENDING = 5;
constexpr int VISION_REQ_ASKED = 6;

class Vision_Link {
  public:
    Vision_Link(Vision_Link_Host& host, plat::Msg_Target& owner);
    ~Vision_Link();

    // The station's listening side for the master PC's replies; false with the view line.
    bool Start_Server(int port);
    void Close();  // both records, at the station's end

    // WM_TS_VISION_INIT with the path in lParam.
    void On_Vision_Init(int path);
    // WM_SOCK_SERVER_EVENT and WM_SOCK_CLIENT_EVENT.
    void On_Server_Socket(int socket, plat::LPARAM event_word);
    void On_Client_Socket(int socket, plat::LPARAM event_word);
    // Called periodically (a few times a second of program time): ends a wait at its limit.
    void Tick();

    // m_iVision_Req: which paths have a barcode request pending (5) or asked (6).
    void Set_Vision_Request(int path, int value);
    int Vision_Request(int path) const;
    bool Init_OC_OK() const { return m_bInit_OC_OK != 0; }
    bool Barcode_Reply() const { return m_bBarcode_Reply != 0; }
    enum class Phase { Idle, Connecting, Wait_Init_Ack, Wait_Barcode };
    Phase Current_Phase() const { return m_Phase; }

    // For tests: the port of the master PC (5000 on the line).
    CLan_Socket& Client() { return m_Lan_Client; }
    CLan_Socket& Server() { return m_Lan_Server; }

  private:
    void Send_Client_Text(const std::string& text);
    void After_Connect();
    void After_Init_Ack();
    void Handle_Read(int socket);
    void Parse_Barcodes(const std::string& text);
    void Close_Client_If_Connected();

    Vision_Link_Host& m_Host;
    CLan_Socket m_Lan_Client;
    CLan_Socket m_Lan_Server;
    int m_hAccept_Socket = -1;
    int m_bInit_OC_OK = 0;
    int m_bBarcode_Reply = 0;
    std::array<int, 11> m_iVision_Req{};
    Phase m_Phase = Phase::Idle;
    int m_iPath = 0;
    int64_t m_T0 = 0;
};
