// The carrier configuration upgrade that runs over the module's AT port before a download of
// the 9x06 family: deactivate, delete every listed configuration, upload and add each carrier
// file of the package, check the operator, set the automatic selection.
#include <cstdlib>
#include <string>
#include <thread>

#include "common/at_reply.h"
#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_mbn_list.h"
#include "engines/qualcomm/qc_port_pair.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {
// Measured from the moment the caller passes in, so the time spent in the query itself counts too.
constexpr int kMbn_Reply_Limit_S = 3;
constexpr const char* kDeactivate = "AT+YMBNCFG=\"Deactivate\"";
constexpr const char* kList = "at+ymbncfg=\"list\"";

// The name as a log line can show it: line breaks become '?'.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = '?';
        }
    }
    return text;
}

// Body of the upload thread. Mbn_Upgrade_Phase polls Mbn_Upload_Busy and reads the result once the
// flag drops, which is why the result has to be stored first. Mode 0 sends the file's bytes as
// they are, without hex conversion.
void Mbn_Upload_Thread(CDL_QCMM* engine) {
    const bool ok = engine->Send_Mbn_Pkt_Data_Ext(engine->Mbn_Upload_Path, 0);
    engine->Mbn_Upload_Result = ok ? 1 : 0;  // the result before the busy flag
    engine->Mbn_Upload_Busy = 0;
}
}  // namespace

// Polls the receive buffer until the closing OK line is whole or the limit has passed. It reports
// neither case: the callers go on with whatever text has arrived, so a slow module may leave them
// a partial list.
void CDL_QCMM::Read_Mbn_Reply_To_Ok(int64_t started_s) {
    std::string text;
    for (;;) {
        AT_Com.Get_Buff_Str(&text);
        const size_t ok = text.rfind("\r\nOK");
        // The pattern "\r\nOK" is four characters long, so ok + 4 is the position just after it.
        // An OK whose own CR LF has not come yet does not end the wait.
        if (ok != std::string::npos && text.find("\r\n", ok + 4) != std::string::npos) {
            return;
        }
        if (plat::Wall_Seconds() - started_s >= kMbn_Reply_Limit_S) {
            return;
        }
        plat::Sleep_Ms(5);
        AT_Com.Read_Byte_Sync();
    }
}

// Succeeds only if OK was seen and GET_AT_RSP_MID_STRING then accepts the buffered reply. The
// error and middle texts it fills are not passed on; callers build their own failure text.
bool CDL_QCMM::Send_Mbn_AT_Cmd(const std::string& command) {
    if (!AT_Com.Query_Tgt_CHAR("OK", command)) {
        Send_Status_Text("Fail,AT COMAND NO RESPONSE.");
        return false;
    }
    std::string reply;
    std::string error;
    std::string middle;
    AT_Com.Get_Buff_Str(&reply);
    if (!GET_AT_RSP_MID_STRING(reply, &error, &middle)) {
        Send_Status_Text("Fail,AT COMAND NO RESPONSE(OK).");
        return false;
    }
    return true;
}

// For deletions, where a refusal must not stop the upgrade: the file or configuration may simply
// not be there. The result is true whatever the module answers.
bool CDL_QCMM::Send_Mbn_AT_Cmd_No_Check(const std::string& command) {
    AT_Com.Query_Tgt_CHAR("OK", command);
    return true;
}

// Waits for CONNECT instead of OK, because the module answers the upload command that way and then
// expects the file's bytes.
bool CDL_QCMM::Send_Mbn_Upload_Cmd(const std::string& command) {
    if (!AT_Com.Query_Tgt_CHAR("CONNECT", command)) {
        Send_Status_Text("Fail,AT COMAND NO RESPONSE.");
        return false;
    }
    return true;
}

// Sends the command twice: the first query proves that the module answers with OK, the second
// looks for configuration lines. No such line in the second reply means an empty list and still
// counts as success.
bool CDL_QCMM::Read_Mbn_Cfg_List(const std::string& command) {
    if (!AT_Com.Query_Tgt_CHAR("OK", command)) {
        Send_Status_Text("Fail,AT COMAND NO RESPONSE.");
        return false;
    }
    // Started after the first query, so only the second exchange uses up the reply limit.
    const int64_t started = plat::Wall_Seconds();
    if (!AT_Com.Query_Tgt_CHAR("YMBNCFG", command)) {
        for (std::string& entry : Mbn_Cfg_List) {
            entry.clear();
        }
        Mbn_Cfg_Cnt = 0;
        return true;  // nothing listed
    }
    // The configuration lines may still be on their way when the first one has come.
    Read_Mbn_Reply_To_Ok(started);
    std::string text;
    AT_Com.Get_Buff_Str(&text);
    Parse_Mbn_Cfg_List(text, Mbn_Cfg_List, &Mbn_Cfg_Cnt,
                       [this] { Send_Log_Line("Fail,Get PN Fail"); });
    return true;
}

// Fails only when no configuration line comes back. An operator name missing from the reply brings
// up a message box, and the upgrade carries on. The comparison ignores case and accepts the name
// anywhere in the reply, not just in the name field.
bool CDL_QCMM::Check_Mbn_Operator(const std::string& command) {
    const int64_t started = plat::Wall_Seconds();
    if (!AT_Com.Query_Tgt_CHAR("YMBNCFG", command)) {
        Send_Status_Text("Fail,AT COMAND NO RESPONSE.");
        return false;
    }
    Read_Mbn_Reply_To_Ok(started);
    std::string text;
    AT_Com.Get_Buff_Str(&text);
    if (plat::To_Upper(text).find(plat::To_Upper(MBN_USER_NAME)) == std::string::npos) {
        plat::Message_Box("Input Operator Name can't find in Moudle");
    }
    return true;
}

// Returns 0 when the upgrade is done or does not apply, 1 when it failed. Each failure also sets
// m_iStop_Flag to -1 and clears m_bDL_Busy. The AT port is opened here and closed again on success
// as well as through fail.
int CDL_QCMM::Mbn_Upgrade_Phase() {
    auto log = [this](const std::string& text) {
        Send_Log_Line(text);
        Send_Log_File_Line(text);
    };
    // The common ending for failures from the port opening onward. It closes the port only if it
    // is open, so it also serves a failed open. The two exits before that point set the flags
    // themselves.
    auto fail = [this](const std::string& text) {
        Send_Status_Text(text);
        Send_Log_Line(text);
        Send_Log_File_Line(text);
        if (AT_Com.m_bOpen) {
            AT_Com.Close_Com_Port();
        }
        m_iStop_Flag = -1;
        m_bDL_Busy = 0;
        return 1;
    };

    // The wait for the port to appear runs only when it is not present already.
    if (!Is_Com_Port_Exist(m_iCom_Port) && !Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
        Send_Status_Text("FAIL,PORT NOT FIND FAIL.");
        Send_Log_Line("FAIL,PORT NOT FIND FAIL.");
        Send_Log_File_Line("FAIL,PORT NOT FIND FAIL");
        m_iStop_Flag = -1;
        m_bDL_Busy = 0;
        return 1;
    }

    // A port found in the QDLoader list is in EDL mode, so no AT commands are tried. Returning 0
    // with the flags untouched gives the same result as a finished upgrade.
    int qdloader[QC_PORT_LIST_CNT] = {};
    int qdloader_cnt = 0;
    Read_Reg_QDLoader_Of_QUD(qdloader, &qdloader_cnt);
    for (int i = 0; i < qdloader_cnt; ++i) {
        if (qdloader[i] == m_iCom_Port) {
            Send_Log_File_Line("EDL MODE-NOT UPGRADE MBN");
            return 0;
        }
    }

    log(plat::Format("DM Port:%d", m_iCom_Port));
    std::string at_name;
    if (!get_ports_underlying_net_adpter_Ext(plat::Format("COM%d", m_iCom_Port), &at_name,
                                             Port_Pair_At_Interface(Params_Ini_Path))) {
        Send_Log_Line("AT Port Get Fail\r\n");
        Send_Log_File_Line("AT Port Get Fail");
        m_iStop_Flag = -1;
        m_bDL_Busy = 0;
        return 1;
    }
    // Skips the three letters in front of the number: "COM12" gives 12. The name must therefore be
    // at least three characters long.
    AT_Port = std::atoi(at_name.c_str() + 3);
    Send_Log_Line("AT Port:");
    log(std::to_string(AT_Port));

    AT_Com.m_iCom_Port = AT_Port;
    AT_Com.m_iBaud_Rate = 115200;
    AT_Com.m_iDtr_Ctrl = 0;
    AT_Com.m_iRts_Ctrl = 0;
    if (!AT_Com.Open_Com_Port(500)) {
        return fail("FAIL,AT PORT OPEN FAIL.");
    }

    const std::string deactivate_pass = std::string(kDeactivate) + " PASS";
    const std::string deactivate_fail = std::string(kDeactivate) + " FAIL";
    const std::string list_pass = std::string(kList) + " PASS";
    const std::string list_fail = std::string(kList) + " FAIL";

    if (!Send_Mbn_AT_Cmd(kDeactivate)) {
        return fail(deactivate_fail);
    }
    log(deactivate_pass);
    Mbn_Cfg_Cnt = 0;
    if (!Read_Mbn_Cfg_List(kList)) {
        return fail(list_fail);
    }
    log(list_pass);
    for (int i = 0; i < Mbn_Cfg_Cnt && i < QC_MBN_CFG_CNT; ++i) {
        // A name with a line break would end the command early and start another one.
        if (!Mbn_Name_Is_Safe(Mbn_Cfg_List[i])) {
            log(plat::Format("FAIL, Mbn_Upgrade_Phase, Configuration name not sent (%s)!",
                             Printable(Mbn_Cfg_List[i]).c_str()));
            continue;
        }
        const std::string command =
            plat::Format("AT+YMBNCFG=\"Delete\",\"%s\"", Mbn_Cfg_List[i].c_str());
        // The log line that follows records that the command was sent, not that the module
        // accepted it.
        Send_Mbn_AT_Cmd_No_Check(command);
        log(command);
    }

    // The order within a file matters: deactivate, remove an old copy, announce name and size,
    // send the bytes, then add the configuration. The first failing step, apart from the removal,
    // ends the whole upgrade, and files added before it are not rolled back here.
    for (int i = 0; i < Mbn_File_Cnt && i < QC_MBN_FILE_CNT; ++i) {
        const FW_FILE_ITEM& file = Mbn_File[i];
        const std::string folder = file.Path.string();
        const std::string name = file.Name;
        log(folder);
        // A quote or a line break would end the command early or add one of its own.
        if (!Mbn_Name_Is_Safe(name)) {
            return fail(plat::Format("FAIL, Mbn_Upgrade_Phase, File name not allowed (%s)!",
                                     Printable(name).c_str()));
        }
        if (!Send_Mbn_AT_Cmd(kDeactivate)) {
            return fail(deactivate_fail);
        }
        log(deactivate_pass);
        // Clears away a file of the same name from an earlier upgrade. On a module that never had
        // it the command may fail, hence the unchecked form.
        const std::string del = plat::Format("AT+YFDEL=\"%s\"", name.c_str());
        Send_Mbn_AT_Cmd_No_Check(del);
        log(del);
        // Announces the size noted when the package was collected, so the file must not change in
        // between. For 1000 bytes the command ends in 1000 and the sender writes chunks of 350,
        // 350 and 300.
        const std::string upload = plat::Format("AT+YFUPL=\"%s\",%lu", name.c_str(),
                                                static_cast<unsigned long>(file.Size));
        if (!Send_Mbn_Upload_Cmd(upload)) {
            return fail(upload + "  FAIL");
        }
        log(upload + "  PASS");

        // Set before the thread starts. Set later, it could overwrite the 0 of a thread that had
        // already finished, and the loop below would never end.
        Mbn_Upload_Busy = 1;
        Mbn_Upload_Path = file.Path / name;
        Send_Status_Text("");
        Mbn_Upload_Result = 0;
        std::thread upload_thread(Mbn_Upload_Thread, this);
        while (Mbn_Upload_Busy == 1) {
            plat::Sleep_Ms(200);
        }
        // The flag drops just before the thread function returns, so the join is short. It is
        // still needed: destroying a joinable std::thread terminates the program.
        upload_thread.join();
        if (Mbn_Upload_Result == 0) {
            return fail(plat::Format("DownLoad MBN(%s) FAIL", name.c_str()));
        }
        const std::string passed = plat::Format("DownLoad MBN(%s) PASS", name.c_str());
        Send_Status_Text(passed);
        log(passed);

        const std::string add = plat::Format("at+ymbncfg=\"add\",\"%s\"", name.c_str());
        if (!Send_Mbn_AT_Cmd(add)) {
            return fail(add + "  FAIL");
        }
        log(add + "  PASS");
    }

    // Sends the list command again, now that the new files have been added, which is why the list
    // texts are reused for the log.
    if (!Check_Mbn_Operator(kList)) {
        return fail(list_fail);
    }
    log(list_pass);
    // Only the value 1 switches the automatic selection on; any other setting sends 0.
    const std::string autosel =
        AUTOSEL_MBN == 1 ? "AT+YMBNCFG=\"autosel\",1" : "AT+YMBNCFG=\"autosel\",0";
    if (!Send_Mbn_AT_Cmd(autosel)) {
        return fail(autosel + " FAIL");
    }
    log(autosel + " PASS");
    AT_Com.Close_Com_Port();
    return 0;
}
