// The AT operations on the module's port: a patient open, the IMEI read and write, the firmware
// revision read and the service panel's full erase.
#include <algorithm>
#include <cctype>

#include "common/at_reply.h"
#include "engines/hisilicon/dl_hisi.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Each search resumes where the last match was cut out, so "+CGSN:123" becomes "123" in one pass.
// The phrase must not be empty: an empty one is found at every position and the loop would not
// end.
void Remove_All(std::string* text, std::string_view what) {
    for (size_t pos = text->find(what); pos != std::string::npos; pos = text->find(what, pos)) {
        text->erase(pos, what.size());
    }
}

void Remove_Blanks(std::string* text) {
    text->erase(std::remove(text->begin(), text->end(), ' '), text->end());
}

}  // namespace

bool Is_Valid_IMEI(std::string_view imei) {
    return imei.size() == 15 && std::all_of(imei.begin(), imei.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// On true the port is left open and the caller must close it. The time limit is checked only after
// a failed try, so there is at least one try, and one that succeeds late still counts.
bool CDL_HiSi::Open_Com_Port_Retry(int baud) {
    m_comSync.m_iCom_Port = m_iCom_Port;
    m_comSync.m_iBaud_Rate = baud;
    m_comSync.m_iDtr_Ctrl = 0;
    m_comSync.m_iRts_Ctrl = 0;
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        plat::Sleep_Ms(200);
        if (m_comSync.Open_Com_Port(300)) {
            return true;
        }
        if (plat::Wall_Seconds() - start >= 6) {
            return false;
        }
    }
}

// Needs the port already open. The field is cleared first, so an old IMEI cannot pass for the
// module's answer; a reply without "OK" or without a value leads to another query until 6 seconds
// have gone by.
bool CDL_HiSi::Read_IMEI() {
    m_csIMEI.clear();
    m_comSync.Clear_Rx_Buff();
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        m_comSync.Write_Cmd_Line("AT+CGSN=1");
        std::string reply;
        plat::Sleep_Ms(200);
        m_comSync.Read_Str_Sync(&reply);
        std::string line;
        if (reply.find("OK") != std::string::npos && GET_AT_RSP_VALUE_STRING(reply, &line)) {
            m_csIMEI = line;
            Send_Tool_Log_Msg(*this, plat::Format("AT_IMEI:1=%s", m_csIMEI.c_str()));
            // Blanks must go before the prefix: "+CGSN: 123" first becomes "+CGSN:123", then
            // "123". If nothing is left, the module is asked again.
            Remove_Blanks(&m_csIMEI);
            Remove_All(&m_csIMEI, "+CGSN:");
            Send_Tool_Log_Msg(*this, plat::Format("AT_IMEI:2=%s", m_csIMEI.c_str()));
            if (!m_csIMEI.empty()) {
                return true;
            }
        }
        if (plat::Wall_Seconds() - start >= 6) {
            return false;
        }
    }
}

// Uses m_csIMEI as input and opens and closes the port itself, so the port must be closed on
// entry.
void CDL_HiSi::Write_IMEI() {
    // The IMEI goes into an AT command line: anything but its 15 digits could add commands.
    if (!Is_Valid_IMEI(m_csIMEI)) {
        Send_Status_Msg(*this, "IMEI Length Error");
        return;
    }
    m_comSync.m_iCom_Port = m_iCom_Port;
    m_comSync.m_iBaud_Rate = 9600;
    if (!m_comSync.Open_Com_Port(400)) {
        Send_Status_Msg(*this, "Port is using");
        return;
    }
    Send_Status_Msg(*this, "Write IMEI Start...");
    bool ok = m_comSync.Query_Tgt_CHAR("OK", plat::Format("AT+YUSETID=1,%s\r\n", m_csIMEI.c_str()));
    // The second command is sent only when the first brought no "OK".
    if (!ok) {
        ok = m_comSync.Query_Tgt_CHAR("OK", plat::Format("AT+NTSETID=1,%s\r\n", m_csIMEI.c_str()));
    }
    if (ok) {
        Send_Status_Msg(*this, plat::Format("%s Write Sucess", m_csIMEI.c_str()));
    } else {
        Send_Status_Msg(*this, plat::Format("%s Write Fail", m_csIMEI.c_str()));
        // Cleared only after the message that still shows the number; an empty field then marks
        // the failed write.
        m_csIMEI.clear();
    }
    m_comSync.Close_Com_Port();
}

// Needs an open port, like Read_IMEI, but allows more than 14 seconds. The value is parsed
// straight into m_csRevision, so the field may hold something else after a failure; use it only
// when the result is true.
bool CDL_HiSi::Read_Revision() {
    m_comSync.Clear_Rx_Buff();
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        m_comSync.Write_Cmd_Line("ATI");
        std::string reply;
        plat::Sleep_Ms(200);
        m_comSync.Read_Str_Sync(&reply);
        if (reply.find("OK") != std::string::npos &&
            GET_AT_RSP_VALUE_STRING(reply, &m_csRevision) &&
            m_csRevision.find("REVISION") != std::string::npos) {
            Remove_Blanks(&m_csRevision);
            Remove_All(&m_csRevision, "REVISION:");
            return true;
        }
        if (plat::Wall_Seconds() - start > 14) {
            return false;
        }
    }
}

// The channel number picks the tool copy that does the erase, and the tool's result is returned as
// it is.
bool CDL_HiSi::Erase_FW() {
    m_comSync.m_iCom_Port = m_iCom_Port;
    m_comSync.m_iBaud_Rate = 9600;
    if (!m_comSync.Open_Com_Port(400)) {
        Send_Status_Msg(*this, "Port is using");
        return false;
    }
    // Only proves the port is free: the erase tool opens it itself.
    m_comSync.Close_Com_Port();
    Send_Status_Msg(*this, "Erase Start......");
    Send_Tool_Log_Msg(*this, "Erase Start......");
    const bool ok = ERASE_FLS_FILE_IN_EXE(m_iClass_Idx);
    const char* text = ok ? "Erase Pass..." : "Erase Fail...";
    Send_Tool_Log_Msg(*this, text);
    Send_Status_Msg(*this, text);
    return ok;
}
