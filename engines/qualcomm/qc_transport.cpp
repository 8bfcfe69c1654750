// The engine's wire operations: open and close, raw writes, the receive snapshot, the frame and
// pattern readers, the write-then-wait exchanges and the port waits. Comm_Type 0 runs them on
// Sync_Com; the Comm_Type 1 halves live in qc_transport_thr.cpp.
#include <cstring>
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "engines/qualcomm/qc_rsp_reader.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/stop_aware_sleep.h"
#include "platform/text.h"

namespace {

constexpr const char* kStopped = "Operation has been stopped!";

// Program seconds since a start reading of the one-second clock.
int64_t Elapsed_S(int64_t start) {
    // The clock moves in whole seconds, so a limit can be reached up to a second early: 4 may pass
    // after little more than 3 real seconds.
    return plat::Wall_Seconds() - start;
}

const uint8_t* Find_Byte(const uint8_t* data, uint32_t length, uint8_t byte) {
    return static_cast<const uint8_t*>(std::memchr(data, byte, length));
}

}  // namespace

// A failure leaves its reason in m_csError_Info, copied from whichever transport was tried, so
// callers need not know which one is in use.
bool CDL_QCMM::COM_PORT_OPEN() {
    bool ok = false;
    if (Comm_Type == 0) {
        ok = Sync_Com.Open_Com_Port(500);
    } else if (Comm_Type == 1) {
        ok = Thr_Open();
    } else {
        plat::Message_Box("FAIL, Comm type error! [COM_PORT_OPEN]");
        m_csError_Info = "FAIL, Comm type error! [COM_PORT_OPEN]";
        return false;
    }
    if (!ok) {
        m_csError_Info = Get_Com_Err_Text();
    }
    return ok;
}

void CDL_QCMM::COM_PORT_CLOSE() {
    if (Comm_Type == 0) {
        Sync_Com.Close_Com_Port();
    } else if (Comm_Type == 1) {
        Thr_Close();
    }
}

std::string CDL_QCMM::Get_Com_Err_Text(std::string* out) {
    std::string text;
    if (Comm_Type == 0) {
        text = Sync_Com.m_csError_Info;
    } else if (Comm_Type == 1) {
        text = Thr_Error_Text();
    } else {
        text = "FAIL, Comm type error!";
    }
    if (out != nullptr) {
        *out = text;
    }
    return text;
}

bool CDL_QCMM::WRITE_MULTI_BYTE(const uint8_t* bytes, uint32_t length) {
    if (Comm_Type == 0) {
        return Sync_Com.Write_Byte_Sync(bytes, length);
    }
    if (Comm_Type == 1) {
        return Thr_Write(bytes, length);
    }
    plat::Message_Box("FAIL, Comm type error! [WRITE_MULTI_BYTE]");
    return false;
}

// Hands out a pointer into the transport's own buffer, not a copy, so a later read or clear can
// change what it shows. Unless data was obtained, the outputs are null and 0.
bool CDL_QCMM::READ_BYTE(const uint8_t** data, uint32_t* count) {
    *data = nullptr;
    *count = 0;
    if (Comm_Type == 0) {
        if (Sync_Com.m_Pkt_Buff.ucp_Buff == nullptr) {
            return false;
        }
        // The buffer is handed out even when this read fails, as it can still hold earlier bytes.
        // Callers in this file go by the count and not by the result.
        bool ok = Sync_Com.Read_Byte_Sync();
        *data = Sync_Com.m_Pkt_Buff.ucp_Buff;
        *count = Sync_Com.m_Pkt_Buff.Data_Length;
        return ok;
    }
    if (Comm_Type == 1) {
        Thr_Snapshot();
        *data = Thr_Rx_Snapshot.data();
        *count = static_cast<uint32_t>(Thr_Rx_Snapshot.size());
        return true;
    }
    plat::Message_Box("FAIL, Comm type error! [READ_BYTE]");
    return false;
}

void CDL_QCMM::Clear_Com_Rx_Buffer() {
    if (Comm_Type == 0) {
        // An input flush makes the kernel schedule work on the line even when nothing is
        // queued; with nothing queued it would change nothing, so it is left out then. Whether
        // anything is queued is learnt by reading it off (it is dropped either way): asking for
        // the queued count would wait on the driver while it still hands over the reply just
        // taken, which costs a stop-and-wait download a pair of task switches per block.
        uint8_t stale[64];
        if (Sync_Com.Port().Read_Now(stale, sizeof stale) != 0) {
            Sync_Com.Port().Purge(plat::PURGE_RXABORT | plat::PURGE_RXCLEAR);
        }
        // Bytes already moved from the port into the packet buffer must go too, or an old reply
        // would be found by the next reader.
        if (Sync_Com.m_Pkt_Buff.ucp_Buff != nullptr) {
            PKT_BUFF_CLEAR(&Sync_Com.m_Pkt_Buff);
        }
    } else if (Comm_Type == 1) {
        Thr_Clear();
    } else {
        plat::Message_Box("ERROR, Clear_Com_Rx_Buffer, Comm type error!");
    }
}

bool CDL_QCMM::READ_PKT_RSP(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                            int frames_wanted) {
    if (Comm_Type == 0) {
        return READ_PKT_RSP_SYNC(out, reply_code, min_raw_length, frames_wanted);
    }
    if (Comm_Type == 1) {
        return READ_PKT_RSP_OVERLAPPED(out, reply_code, min_raw_length, frames_wanted);
    }
    plat::Message_Box("FAIL, Comm type error! [READ_PKT_RSP]");
    m_csError_Info = "FAIL, Comm type error! [READ_PKT_RSP]";
    return false;
}

// Supplies Read_Rsp_Frames with one raw frame at a time, cut at the closing flag. Each call of the
// lambda makes one read and reports a frame, a need to wait, or a failure.
bool CDL_QCMM::READ_PKT_RSP_SYNC(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                                 int frames_wanted) {
    // The same buffer that READ_BYTE fills, so bytes removed through rx are consumed and bytes
    // after the frame stay for the next call.
    PKT_BUFF& rx = Sync_Com.m_Pkt_Buff;
    auto read_frame = [&](std::vector<uint8_t>* frame) {
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        READ_BYTE(&data, &count);
        if (count == 0) {
            plat::Sleep_Ms(1);
            return Frame_Step::Wait;
        }
        if (count < min_raw_length) {
            plat::Sleep_Ms(20);
            return Frame_Step::Wait;
        }
        const uint8_t* flag = Find_Byte(data, count, HDLC_FLAG);
        if (flag == nullptr) {
            return Frame_Step::Wait;
        }
        const uint32_t before = static_cast<uint32_t>(flag - data);
        // Too few bytes ahead of the flag means an opening flag or a fragment, which is dropped
        // with its flag. With a minimum of 3, the bytes 7E 16 a b 7E lose the first 7E; the next
        // pass finds 3 bytes ahead of the last flag and takes a frame of 4.
        if (before < min_raw_length) {
            PKT_BUFF_DEL_DATA(&rx, before + 1);
            return Frame_Step::Wait;
        }
        // The closing flag is part of the frame passed on.
        const uint32_t wanted = before + 1;
        frame->resize(wanted);
        const uint32_t taken = PKT_BUFF_EXTRACT_DATA(wanted, &rx, frame->data());
        if (taken < wanted) {
            m_csError_Info = plat::Format(
                "ERROR, READ_PKT_RSP_SYNC, PKT_BUFF_EXTRACT_DATA, Rep_Byte = %d, i = %d;",
                static_cast<int>(taken), static_cast<int>(wanted));
            plat::Message_Box(m_csError_Info);
            return Frame_Step::Failed;
        }
        return Frame_Step::Frame;
    };
    return Read_Rsp_Frames(*this, out, reply_code, frames_wanted, read_frame);
}

// Sends the request and reads for the reply, over and over until it comes, limit_s passes or a
// stop is requested. Old input is cleared once, before the first send, so a late reply to an
// earlier attempt still counts.
bool CDL_QCMM::Send_Cmd_Wait_Rsp(const PKT_BUFF& request, uint8_t reply_code,
                                 uint32_t min_raw_length, int frames_wanted, PKT_BUFF* out,
                                 int limit_s) {
    Clear_Com_Rx_Buffer();
    // Callers append their own tag to this text after a failure, so nothing from an earlier
    // command may remain in it.
    m_csError_Info.clear();
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            return false;
        }
        WRITE_MULTI_BYTE(request.ucp_Buff, request.Data_Length);
        // Tested between write and read as well, so that a slow write does not start another read
        // after the limit.
        if (Elapsed_S(start) >= limit_s) {
            return false;
        }
        if (READ_PKT_RSP(out, reply_code, min_raw_length, frames_wanted)) {
            return true;
        }
        if (Elapsed_S(start) >= limit_s) {
            return false;
        }
    }
}

// For answers whose form is not checked: the reply counts as complete when two reads 50 ms apart
// show the same number of bytes. Counts of 0, 12, 20, 20 end on the fourth pass with 20. The
// result points into the receive buffer, so use it before the next exchange.
bool CDL_QCMM::Query_Byte(uint32_t length, const uint8_t* bytes, const uint8_t** out,
                          uint32_t* count, int limit_s) {
    *out = nullptr;
    *count = 0;
    Clear_Com_Rx_Buffer();
    m_csError_Info.clear();
    WRITE_MULTI_BYTE(bytes, length);
    const int64_t start = plat::Wall_Seconds();
    uint32_t previous = 0;
    for (;;) {
        plat::Sleep_Ms(50);
        const uint8_t* data = nullptr;
        uint32_t n = 0;
        READ_BYTE(&data, &n);
        // Without the test for 0, two silent reads in a row would pass as an answer.
        if (n != 0 && n == previous) {
            *out = data;
            *count = n;
            return true;
        }
        previous = n;
        if (Elapsed_S(start) >= limit_s) {
            m_csError_Info = "FAIL, Query byte timeout";
            return false;
        }
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            return false;
        }
    }
}

bool CDL_QCMM::READ_PKT_RSP_V2(int limit_s, const RSP_PKT& rsp) {
    if (Comm_Type == 0) {
        return READ_PKT_RSP_SYNC_V2(limit_s, rsp);
    }
    if (Comm_Type == 1) {
        return READ_PKT_RSP_OVERLAPPED_V2(limit_s, rsp);
    }
    plat::Message_Box("FAIL, Comm type error! [READ_PKT_RSP_V2]");
    m_csError_Info = "FAIL, Comm type error! [READ_PKT_RSP_V2]";
    return false;
}

// Reads until the pattern in rsp has been counted Rsp_Match_Quan times. Both the count and the
// scan position live across passes, so a reply may arrive in pieces.
bool CDL_QCMM::READ_PKT_RSP_SYNC_V2(int limit_s, const RSP_PKT& rsp) {
    // At least 1, so a pattern without a length still waits for some data.
    const uint32_t pattern =
        rsp.Rsp_Data_Length > 0 ? static_cast<uint32_t>(rsp.Rsp_Data_Length) : 1;
    const int64_t start = plat::Wall_Seconds();
    uint32_t scan = 0;
    int matches = 0;
    uint32_t last_count = 0;
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            return false;
        }
        if (Elapsed_S(start) >= limit_s) {
            // The two texts tell a module that answered with something else from one that stayed
            // silent.
            m_csError_Info = Sync_Com.m_Pkt_Buff.Data_Length > 0
                                 ? "FAIL, Rsp does not reply right data!"
                                 : "FAIL, Rsp reply nothing!";
            return false;
        }
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        READ_BYTE(&data, &count);
        if (count == 0) {
            plat::Sleep_Ms(1);
            continue;
        }
        if (count < pattern) {
            plat::Sleep_Ms(20);
            continue;
        }
        if (count == last_count) {
            plat::Sleep_Ms(1);  // nothing new since the last pass
            continue;
        }
        last_count = count;
        matches += static_cast<int>(Count_Pattern(data, count, rsp, &scan));
        if (matches == rsp.Rsp_Match_Quan) {
            return true;
        }
    }
}

// Sends the command again after each reading round of up to about 3 s. The limit is tested after a
// round, so the command goes out at least once and the wait can exceed limit_s: a limit of 5 ends
// after about 6 s.
bool CDL_QCMM::Send_Cmd_Wait_Rsp_V2(CMD_PKT cmd, int limit_s, RSP_PKT rsp) {
    Clear_Com_Rx_Buffer();
    m_csError_Info.clear();
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            return false;
        }
        WRITE_MULTI_BYTE(cmd.Cmd_Data, static_cast<uint32_t>(cmd.Cmd_Data_Length));
        if (READ_PKT_RSP_V2(3, rsp)) {
            return true;
        }
        if (Elapsed_S(start) >= limit_s) {
            return false;
        }
    }
}

namespace {

// The three outputs on which the port waits report.
void Send_Three(CDL_QCMM* engine, const std::string& text) {
    engine->Send_Status_Text(text);
    engine->Send_Log_Line(text);
    engine->Send_Log_File_Line(text);
}

// Listed now and still listed after 5 s; a stop during the 5 s leaves it unconfirmed.
bool Port_Confirmed(CDL_QCMM& qc, int port) {
    // An absent port is rejected at once. The 5 s are spent only on one that is listed, to rule
    // out a port that shows briefly and goes away again.
    if (!Qc_Com_Port_Listed(port)) {
        return false;
    }
    if (!qc.Settle_Ms(5000)) {
        return false;
    }
    return Qc_Com_Port_Listed(port);
}

}  // namespace

// Checks the port before the stop flag and the limit, so it is looked up at least once even with a
// limit of 0. A check that is under way runs to its end, which can add about 5 s to limit_s.
bool CDL_QCMM::Confirm_Dynamic_Com_Port(int port, int limit_s) {
    Send_Three(this, plat::Format("Wait port(%d) is normal...", port));
    const int64_t start = plat::Wall_Seconds();
    std::string status;
    for (int round = 0;; ++round) {
        if (Port_Confirmed(*this, port)) {
            Send_Three(this, "Get Port Pass");
            return true;
        }
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            Send_Three(this, m_csError_Info);
            return false;
        }
        if (Elapsed_S(start) >= limit_s) {
            m_csError_Info = plat::Format("FAIL, Confirm dynamic com port %d timeout!", port);
            QC_ERROR_CODE = 1094;
            Send_Three(this, m_csError_Info);
            return false;
        }
        // Starts the text afresh every ten rounds, which keeps the row of dots from growing
        // without end.
        if (round % 10 == 0) {
            status = plat::Format("Detect dynamic com port %d", port);
        }
        status += " .";
        Send_Status_Text(status);
        plat::Sleep_Ms(800);
    }
}

// Returns 1 or 2 for the port that was confirmed and 0 for a stop or timeout. The first port has
// precedence: once it is confirmed, the second is not looked at in that round.
int CDL_QCMM::Confirm_Dynamic_Com_Port_Pair(int first_port, int second_port, int limit_s) {
    Send_Three(this, plat::Format("Wait port(%d-%d) is normal...", first_port, second_port));
    const int64_t start = plat::Wall_Seconds();
    std::string status;
    for (int round = 0;; ++round) {
        if (Port_Confirmed(*this, first_port)) {
            Send_Three(this, "Get Port Pass");
            return 1;
        }
        if (Port_Confirmed(*this, second_port)) {
            Send_Three(this, "Get Second Port Pass");
            return 2;
        }
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            Send_Three(this, m_csError_Info);
            return 0;
        }
        if (Elapsed_S(start) >= limit_s) {
            m_csError_Info =
                plat::Format("FAIL, Confirm dynamic com  %d-%d  timeout!", first_port, second_port);
            QC_ERROR_CODE = 1095;
            Send_Three(this, m_csError_Info);
            return 0;
        }
        if (round % 10 == 0) {
            status = plat::Format("Detect dynamic com %d-%d", first_port, second_port);
        }
        status += " .";
        Send_Status_Text(status);
        plat::Sleep_Ms(800);
    }
}

// True when the full time has passed. False means a stop was requested and its text is already
// set, so callers can simply return.
bool CDL_QCMM::Settle_Ms(int64_t ms) {
    if (plat::Sleep_Ms_Unless(ms, [this] { return m_iStop_Flag > 0; })) {
        return true;
    }
    m_csError_Info = kStopped;
    return false;
}

// Closes the port, waits for the module, then opens the port again. After a false return the port
// is not open, so the caller must not go on talking to the module.
bool CDL_QCMM::Reopen_Com_Port(const std::string& caption, int pause_ms) {
    COM_PORT_CLOSE();
    std::string text = caption;
    for (int i = 0; i < 10; ++i) {
        text += " .";
        Send_Status_Text(text);
        // The pause is cut into ten slices, one per dot: 5000 gives ten waits of 500 ms. The
        // division rounds down, so a pause below 10 ms is no wait at all.
        if (!Settle_Ms(pause_ms / 10)) {
            return false;
        }
    }
    Send_Log_Line(plat::Format("Delay_Time:%d", Delay_Time));
    // The raised value is stored in the member, so it also holds for later calls.
    if (Delay_Time <= 20) {
        Delay_Time = 20;
    }
    if (!Confirm_Dynamic_Com_Port(m_iCom_Port, Delay_Time)) {
        m_csError_Info = plat::Format("FAIL, Confirm dynamic com port:%d", m_iCom_Port);
        return false;
    }
    // COM_PORT_OPEN has its own, more exact text for an unknown type; the branch below would
    // replace it with the general one.
    if (Comm_Type != 0 && Comm_Type != 1) {
        return COM_PORT_OPEN();
    }
    if (!COM_PORT_OPEN()) {
        m_csError_Info = Get_Com_Err_Text();
        return false;
    }
    return true;
}
