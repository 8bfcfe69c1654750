/*
 * Runs the exchange with the master PC over two sockets: requests leave on the client connection,
 * and replies are read from connections that the listening socket accepted. On_Vision_Init starts
 * a round; socket events then move m_Phase through Connecting, Wait_Init_Ack and Wait_Barcode back
 * to Idle, and Tick ends a reply wait that lasts too long. m_bInit_OC_OK and m_bBarcode_Reply
 * record replies whatever the phase, so an early one still counts. Results reach the station
 * through m_Host. Start_Server has to succeed before any reply can come in.
 */
#include "station/vision_link.h"

#include <arpa/inet.h>

#include <vector>

#include "common/text_helpers.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "station/barcode_decode.h"

Vision_Link::Vision_Link(Vision_Link_Host& host, plat::Msg_Target& owner) : m_Host(host) {
    // Both sockets report to the same owner, which has to pass their events on to On_Client_Socket
    // and On_Server_Socket. Only its address is kept, so it must outlive their use.
    m_Lan_Client.m_hWnd_Owner = &owner;
    m_Lan_Server.m_hWnd_Owner = &owner;
}

Vision_Link::~Vision_Link() {
    Close();
}

bool Vision_Link::Start_Server(int port) {
    m_Lan_Server.m_iPort = port;
    m_Lan_Server.m_csMaster_PC_Addr = m_Host.Link_Master_PC_Addr();
    if (!m_Lan_Server.Create_Server()) {
        m_Host.Link_View(m_Lan_Server.Error_Info());
        return false;
    }
    return true;
}

void Vision_Link::Close() {
    // -1 means no accepted connection. Resetting it lets Close run twice, as happens when the
    // destructor follows an explicit call.
    if (m_hAccept_Socket >= 0) {
        m_Lan_Server.Close_Accepted(m_hAccept_Socket);
        m_hAccept_Socket = -1;
    }
    m_Lan_Client.Close_Socket();
    m_Lan_Server.Close_Socket();
    m_Phase = Phase::Idle;
}

void Vision_Link::Set_Vision_Request(int path, int value) {
    // The array has 11 entries, paths 0 to 10. A path outside them is ignored here and reads as 0
    // in Vision_Request.
    if (path >= 0 && path <= 10) {
        m_iVision_Req[static_cast<size_t>(path)] = value;
    }
}

int Vision_Link::Vision_Request(int path) const {
    return path >= 0 && path <= 10 ? m_iVision_Req[static_cast<size_t>(path)] : 0;
}

void Vision_Link::Close_Client_If_Connected() {
    if (m_Lan_Client.Is_Connected()) {
        m_Lan_Client.Close_Socket();
    }
}

void Vision_Link::Send_Client_Text(const std::string& text) {
    std::string ansi;
    // If the conversion fails, the text is sent unconverted rather than dropped. The view shows
    // the text as it was before conversion.
    if (!Wide_To_MultiByte(text, &ansi)) {
        ansi = text;
    }
    if (m_Lan_Client.SEND_CHAR(ansi.data(), m_Lan_Client.Socket(), static_cast<int>(ansi.size()))) {
        m_Host.Link_View(text);
    } else {
        m_Host.Link_View(m_Lan_Client.Error_Info());
    }
}

void Vision_Link::On_Vision_Init(int path) {
    // Both flags are cleared before connecting, so a reply recorded in an earlier round cannot
    // complete this one.
    m_bInit_OC_OK = 0;
    m_bBarcode_Reply = 0;
    m_iPath = path;
    // The server's peer check follows the setting as it is now.
    m_Lan_Server.m_csMaster_PC_Addr = m_Host.Link_Master_PC_Addr();
    if (!m_Lan_Client.Connect_Server(m_Host.Link_Master_PC_Addr())) {
        m_Host.Link_View(m_Lan_Client.Error_Info());
        m_Host.Link_View("创建、连接套接字失败(Client)");
        m_Phase = Phase::Idle;
        return;
    }
    // The connection may stand at once or be completed later by FD_CONNECT; both ways continue in
    // After_Connect.
    if (m_Lan_Client.Is_Connected()) {
        After_Connect();
    } else {
        m_Phase = Phase::Connecting;  // the outcome comes as FD_CONNECT
    }
}

void Vision_Link::After_Connect() {
    m_Host.Link_View("创建、连接套接字成功(Client)");
    if (m_Host.Link_Conn_Sql_Server()) {
        Send_Client_Text(plat::Format("INIT:MO:%s,OC:%s", m_Host.Link_MO_Name().c_str(),
                                      m_Host.Link_OC().c_str()));
    } else {
        Send_Client_Text("INIT:MO:TEST,OC:FV75VWGW-3HN-IHXF");
    }
    m_Host.Link_View("等待四载板视觉初始化返回...");
    m_T0 = plat::Wall_Seconds();
    for (int n = 1; n <= 4; ++n) {
        m_Host.Link_Status(n, "INIT:MO Send...");
    }
    // Set before the flag is tested, because After_Init_Ack chooses the next phase itself and that
    // choice must not be overwritten.
    m_Phase = Phase::Wait_Init_Ack;
    if (m_bInit_OC_OK == 1) {
        After_Init_Ack();  // the acknowledgement was quicker than our own steps
    }
}

void Vision_Link::After_Init_Ack() {
    // Idle comes first, so each early return below leaves the machine at rest.
    m_Phase = Phase::Idle;
    if (Vision_Request(m_iPath) != VISION_REQ_PENDING) {
        return;  // the client connection stays open for the next vision init
    }
    bool waiting = false;
    for (int n = 1; n <= 4; ++n) {
        // Only state 3 exactly counts as waiting for a label here, while Handle_Read informs
        // channels in state 3 and above.
        if (m_Host.Link_Channel_State(n) == 3) {
            m_Host.Link_Status(n, "扫描模块条码");
            waiting = true;
        }
    }
    // The index is in range, since Vision_Request returned 5 for it and gives 0 outside 0 to 10.
    // The path is marked as asked even when no channel waits, so another acknowledgement does not
    // ask again until the request is set back to 5.
    m_iVision_Req[static_cast<size_t>(m_iPath)] = VISION_REQ_ASKED;
    if (!waiting) {
        return;
    }
    Send_Client_Text("REQUIRE:BARCODE");
    m_T0 = plat::Wall_Seconds();
    m_Phase = Phase::Wait_Barcode;
    if (m_bBarcode_Reply == 1) {
        Close_Client_If_Connected();
        m_Phase = Phase::Idle;
    }
}

void Vision_Link::Tick() {
    // Only the two reply waits have a limit; Connecting is left to FD_CONNECT.
    if (m_Phase != Phase::Wait_Init_Ack && m_Phase != Phase::Wait_Barcode) {
        return;
    }
    // With a start at second 100, a tick at 159 gives 59 and the wait goes on; at 160 it ends.
    if (plat::Wall_Seconds() - m_T0 < VISION_REPLY_LIMIT_S) {
        return;
    }
    m_Host.Link_View(m_Phase == Phase::Wait_Init_Ack ? "四载板视觉初始化-超时" : "BARCODE获取超时");
    Close_Client_If_Connected();
    m_Phase = Phase::Idle;
}

void Vision_Link::On_Client_Socket(int, plat::LPARAM event_word) {
    const int error = Sock_Error(event_word);
    const int event = Sock_Event(event_word);
    if (event == FD_CONNECT) {
        // An event that comes outside Connecting is dropped, so the INIT text is not sent a second
        // time.
        if (m_Phase != Phase::Connecting) {
            return;
        }
        if (error != 0 || !m_Lan_Client.Is_Connected()) {
            m_Host.Link_View(m_Lan_Client.Error_Info());
            m_Host.Link_View("创建、连接套接字失败(Client)");
            m_Phase = Phase::Idle;
            return;
        }
        After_Connect();
        return;
    }
    if (error != 0) {
        m_Host.Link_View(plat::Format("ERROR:Code->%x", error));
        return;
    }
    // Reported only. Replies arrive on the server side, so a wait in progress runs on until its
    // reply or its limit.
    if (event == FD_CLOSE) {
        m_Host.Link_View("对方服务器已关闭");
    }
}

void Vision_Link::On_Server_Socket(int socket, plat::LPARAM event_word) {
    const int error = Sock_Error(event_word);
    if (error != 0) {
        m_Host.Link_View(plat::Format("ERROR:Code->%x", error));
        return;
    }
    switch (Sock_Event(event_word)) {
        case FD_ACCEPT: {
            sockaddr_in peer{};
            const int accepted = m_Lan_Server.Accept_Client(&peer);
            if (accepted < 0) {
                m_Host.Link_View(m_Lan_Server.Error_Info());  // a foreign peer was refused
                return;
            }
            m_hAccept_Socket = accepted;
            char addr[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof(addr));
            m_Host.Link_View(plat::Format("欢迎%s,%d接入Server", addr, ntohs(peer.sin_port)));
            break;
        }
        case FD_CLOSE:
            m_Host.Link_View("Client已关闭");
            // A connection the peer has closed is of no further use: drop it.
            m_Lan_Server.Close_Accepted(socket);
            // The closed socket need not be the remembered one; the test keeps the close of an
            // older connection from clearing the current handle.
            if (socket == m_hAccept_Socket) {
                m_hAccept_Socket = -1;
            }
            break;
        case FD_READ:
            Handle_Read(socket);
            break;
        default:
            break;
    }
}

void Vision_Link::Handle_Read(int socket) {
    // The buffer is one byte larger than the longest read and starts zeroed, so the received text
    // always has an end mark.
    char buffer[1025] = {};
    const int n = m_Lan_Server.RECV_CHAR(buffer, socket, 1024);
    if (n <= 0) {
        return;
    }
    const std::string text = MultiByte_To_Wide(std::string_view(buffer));
    m_Host.Link_View(text);
    // Tested first, so a text holding both marks counts as an acknowledgement and its barcodes are
    // not parsed.
    if (text.find("INIT:OC:OK") != std::string::npos) {
        m_bInit_OC_OK = 1;
        for (int n = 1; n <= 4; ++n) {
            if (m_Host.Link_Channel_State(n) >= 3) {
                m_Host.Link_Status(n, "INIT:OC:OK");
                m_Host.Link_Log(n, "INIT:OC:OK");
            }
        }
        // In another phase only the flag stays behind; After_Connect looks at it once its own
        // steps are done.
        if (m_Phase == Phase::Wait_Init_Ack) {
            After_Init_Ack();
        }
    } else if (text.find("BARCODE_") != std::string::npos) {
        Parse_Barcodes(text);
        m_bBarcode_Reply = 1;
        if (m_Phase == Phase::Wait_Barcode) {
            Close_Client_If_Connected();
            m_Phase = Phase::Idle;
        }
    } else {
        // Any other text asks the active channels to fetch the IMEI again. The phase is left
        // alone, so a running wait goes on.
        for (int n = 1; n <= 4; ++n) {
            if (m_Host.Link_Channel_State(n) >= 3) {
                m_Host.Link_Status(n, "请重新获取IMEI");
                m_Host.Link_Log(n, "请重新获取IMEI");
            }
        }
    }
}

void Vision_Link::Parse_Barcodes(const std::string& text) {
    const std::vector<std::string> slots = Split_Barcode_Reply(text);
    m_Host.Link_View(plat::Format("获取到BarCode Num(%d)", static_cast<int>(slots.size())));
    for (int n = 1; n <= 4; ++n) {
        if (m_Host.Link_Channel_State(n) < 3) {
            continue;
        }
        // Slot n - 1 belongs to channel n, and a missing slot counts as empty text: with two
        // slots, channels 3 and 4 get an empty one.
        const std::string slot = static_cast<size_t>(n) <= slots.size() ? slots[n - 1] : "";
        const Barcode_Slot parsed = Parse_Barcode_Slot(slot);
        auto both = [&](const std::string& detail) {
            const std::string line = plat::Format("[通道%d] %s", n, detail.c_str());
            m_Host.Link_View(line);
            m_Host.Link_Log(n, line);
        };
        switch (parsed.imei_result) {
            case Barcode_Slot::Imei::Too_Short:
                both("无IMEI数据!");
                m_Host.Link_Status(n, "无IMEI数据");
                continue;  // the SN is not looked for
            case Barcode_Slot::Imei::No_First_Part:
                both("ERROR, 无IMEI数据(1)!");
                m_Host.Link_Status(n, "ERROR, 无IMEI数据(1)!");
                // This leaves only the switch, so the SN is still handled when a part of the IMEI
                // is missing.
                break;
            case Barcode_Slot::Imei::No_Second_Part:
                both("ERROR, 无IMEI数据(2)!");
                m_Host.Link_Status(n, "ERROR, 无IMEI数据(2)!");
                break;
            case Barcode_Slot::Imei::Found:
                m_Host.Link_View(plat::Format("[通道%d] IMEI:%s", n, parsed.imei.c_str()));
                m_Host.Link_Log(n, "IMEI:" + parsed.imei);
                m_Host.Link_Status(n, "IMEI:" + parsed.imei);
                m_Host.Link_Store_IMEI(n, parsed.imei);
                break;
        }
        if (parsed.sn_found) {
            m_Host.Link_Log(n, parsed.sn);
            m_Host.Link_Store_SN(n, parsed.sn);
        } else {
            // The status line is not touched, so it keeps showing the IMEI outcome.
            both("ERROR, 无SN数据!");
        }
    }
}
