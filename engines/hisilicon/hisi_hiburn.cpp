// The burner flow for image folders: wait until the module's port has appeared and stays, run
// hiburn<n>.exe on the folder, show its output line by line, follow its percentage and judge
// it by its phrases.
#include "common/globals.h"
#include "common/serial_port_list.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "engines/hisilicon/hisi_hiburn_reader.h"
#include "engines/hisilicon/hisi_tool_run.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr int64_t kHiBurn_Limit_S = 300;
constexpr size_t kRead_Size = 1024;

// Null means the chip type has no burner version; both callers must test for it before they use
// the text.
const char* HiBurn_Version(int sub_type) {
    switch (sub_type) {
        case 46:
            return "v711";
        case 51:
            return "b5000";
        default:
            return nullptr;
    }
}

struct Port_Kind_Row {
    const char* verb;
    const char* port_name;
};
// The kind is the row index, so the order of the rows matters: 0 and 1 burn through different
// ports, 2 updates. The table is static, which keeps the returned pointer valid; any kind outside
// 0 to 2 gives null.
const Port_Kind_Row* HiBurn_Port_Kind(int kind) {
    static constexpr Port_Kind_Row kRows[] = {
        {"burn", "Tervane DLoader Port"},
        {"burn", "HUAWEI Mobile Connect - DownLoad port"},
        {"update", "HUAWEI Mobile Connect - PC UI Interface"},
    };
    return kind >= 0 && kind < 3 ? &kRows[kind] : nullptr;
}

}  // namespace

// This text is only logged; DL_HiBurn builds its own argument list for the run. A change to the
// command must be made in both places or the log will no longer match what was started. For chip
// type 46, port kind 0, channel 1 and COM5 the line runs hiburn1.exe with v711, burn, 115200, the
// port name, the image folder and COM5.
std::string CDL_HiSi::HiBurn_Line() const {
    const char* version = HiBurn_Version(m_iSub_Type);
    const Port_Kind_Row* kind = HiBurn_Port_Kind(m_iPort_Kind);
    if (version == nullptr || kind == nullptr) {
        return "";
    }
    return plat::Format("cmd.exe /c %s/HIS/%d/hiburn%d.exe %s %s  115200 \"%s\"  %s COM%d",
                        m_csTool_Dir.string().c_str(), m_iClass_Idx, m_iClass_Idx, version,
                        kind->verb, kind->port_name, m_csImage_Dir.string().c_str(), m_iCom_Port);
}

// Turns the burner's true or false into the 0 for success and 1 for failure that is returned here,
// and keeps m_bDL_Busy set for the whole run, the wait for the port included.
int CDL_HiSi::DL_Usbloader() {
    Send_Status_Msg(*this, "Start download usbloader ......");
    Send_Tool_Log_Msg(*this, "Start download usbloader ......");
    m_bDL_Busy = true;
    const bool ok = DL_HiBurn();
    Send_Progress_Msg(*this, 1.0);
    if (ok) {
        Send_Status_Msg(*this, "Download Firwmare Pass");
    }
    m_bDL_Busy = false;
    return ok ? 0 : 1;
}

// The checks run from port to chip type to port kind, and the tool is started only when all three
// hold. Each failing path puts its reason into m_csError_Info before it calls fail(), which shows
// that text and returns false.
bool CDL_HiSi::DL_HiBurn() {
    auto both = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Log_Msg(*this, text);
    };
    auto fail = [this]() {
        Send_Status_Msg(*this, m_csError_Info);
        Send_Log_Msg(*this, m_csError_Info);
        return false;
    };
    both("Check Port......");
    if (!Confirm_Dynamic_Com_Port(m_iCom_Port)) {
        // Replaces the more detailed reason left by Confirm_Dynamic_Com_Port, which that method
        // has already sent to the status and both logs.
        m_csError_Info = plat::Format("FAIL, Confirm dynamic com port:%d", m_iCom_Port);
        both("Check Port Fail");
        return fail();
    }
    both("Check Port Pass");
    both("DL_HiBurn......");

    const char* version = HiBurn_Version(m_iSub_Type);
    if (version == nullptr) {
        plat::Message_Box("BB chip Error,Please Check", g_App_Title);
        m_csError_Info = "FAIL, DL_HiBurn,BB chip Error!";
        m_iError_Code = HISI_ERR_HIBURN_START;
        return fail();
    }
    const Port_Kind_Row* kind = HiBurn_Port_Kind(m_iPort_Kind);
    // Empty for an unknown port kind, so a blank entry in the log comes just before that failure.
    const std::string line = HiBurn_Line();
    Send_Log_Msg(*this, line);
    if (kind == nullptr) {
        // No command line for this port kind: nothing can be started.
        m_csError_Info = "FAIL, DL_HiBurn, Create process fail!";
        m_iError_Code = HISI_ERR_HIBURN_START;
        return fail();
    }

    plat::Tool_Step step;
    step.exe = m_csTool_Dir / "HIS" / std::to_string(m_iClass_Idx) /
               plat::Format("hiburn%d.exe", m_iClass_Idx);
    // The arguments are passed as a list, so the port name, which contains blanks, is one element
    // and needs no quotes here, unlike in the logged line.
    step.args = {version,
                 kind->verb,
                 "115200",
                 kind->port_name,
                 m_csImage_Dir.string(),
                 plat::Format("COM%d", m_iCom_Port)};
    step.read_size = kRead_Size;
    step.limit_s = kHiBurn_Limit_S;
    step.stop = [this]() { return Stop_Requested(); };

    // The phrases are looked for with the end of the last chunk in front of the new one, so that
    // a phrase cut in two by the end of a read is still found; the percentage is the chunk's own.
    plat::Tool_Text phrases;
    plat::Tool_Judge judge;
    judge.end_with_output = true;  // a tool that ends without its verdict has not passed
    // Called for each chunk of output while Run is working. It holds phrases by reference, so
    // phrases must outlive the run. Its verdict settles the outcome: Running keeps the tool going,
    // Pass and Fail end the judging.
    judge.on_chunk = [this, &phrases](const std::string& chunk) {
        Send_Log_Msg(*this, chunk);
        Send_Tool_Log_Msg(*this, chunk);
        Show_HiBurn_Output(chunk);
        const std::string work = HiBurn_Work_Text(chunk);
        int percent = 0;
        if (HiBurn_Percent(work, &percent)) {
            // Progress is a fraction: 45 percent is sent as 0.45. A chunk without a percentage
            // leaves the bar where it was.
            Send_Progress_Msg(*this, percent / 100.0);
        }
        phrases.Replace(work);
        // The failure phrases are looked for first: a chunk with both fails.
        if (HiBurn_Failed(phrases.Str())) {
            m_csError_Info = "FAIL, DL_HiBurn error!";
            m_iError_Code = HISI_ERR_HIBURN_FAIL;
            return plat::Tool_Verdict::Fail;
        }
        return HiBurn_Passed(phrases.Str()) ? plat::Tool_Verdict::Pass
                                            : plat::Tool_Verdict::Running;
    };
    plat::Tool_Runner runner;
    // Only Passed returns true; the other outcomes leave the switch and end in fail(), so each
    // needs its error text set by then.
    switch (runner.Run(step, judge)) {
        case plat::Tool_Outcome::Passed:
            return true;
        // The chunk callback has already set the text and code for this outcome.
        case plat::Tool_Outcome::Failed:
            break;
        case plat::Tool_Outcome::Start_Failed:
            if (runner.Pipe_Failed()) {
                m_csError_Info = "FAIL, DL_HiBurn, Create pipe fail!";
                m_iError_Code = HISI_ERR_HIBURN_PIPE;
            } else {
                m_csError_Info = "FAIL, DL_HiBurn, Create process fail!";
                m_iError_Code = HISI_ERR_HIBURN_START;
            }
            Send_Tool_Log_Msg(*this, runner.Error());
            break;
        case plat::Tool_Outcome::Timed_Out:
            m_csError_Info = "FAIL, DL_HiBurn, Time out!";
            m_iError_Code = HISI_ERR_HIBURN_TIMEOUT;
            break;
        case plat::Tool_Outcome::Ended:
            m_csError_Info = "FAIL, DL_HiBurn error! (hiburn ended without its pass phrase)";
            m_iError_Code = HISI_ERR_HIBURN_FAIL;
            break;
        // A stop sets only the text; m_iError_Code keeps the value it had.
        case plat::Tool_Outcome::Stopped:
            m_csError_Info = "Operation has been stopped!";
            break;
    }
    return fail();
}

// Either line end character closes a piece and empty pieces are skipped. For "a\r\nb" the pieces
// are "a", an empty one between CR and LF, and "b", so two messages are sent. A line cut by the
// end of a read appears as two messages, because nothing is kept between calls.
void CDL_HiSi::Show_HiBurn_Output(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            Send_Status_Msg(
                *this, plat::Format("%s%s", "DL_HiBurn ", text.substr(start, end - start).c_str()));
            // This pause runs inside the chunk callback, so a chunk with many lines holds up the
            // handling of the next one by 20 ms for each line shown.
            plat::Sleep_Ms(20);
        }
        start = end + 1;
    }
}

// A port counts as ready only when it is listed twice, 5 seconds apart, so one that appears
// briefly and goes away again is not taken. If it is gone at the second look, the waiting goes on
// under the same time limit. On false the reason is in m_csError_Info.
bool CDL_HiSi::Confirm_Dynamic_Com_Port(int port) {
    auto all = [this](const std::string& text) {
        Send_Status_Msg(*this, text);
        Send_Tool_Log_Msg(*this, text);
        Send_Log_Msg(*this, text);
    };
    const int64_t start = plat::Wall_Seconds();
    std::string text = plat::Format("Wait port(%d) is normal...", port);
    all(text);
    for (int pass = 0;; ++pass) {
        if (Is_Com_Port_Exist(port)) {
            plat::Sleep_Ms(5000);
            if (Is_Com_Port_Exist(port)) {
                all("Get Port Pass");
                return true;
            }
        }
        if (Stop_Requested()) {
            m_csError_Info = "Operation has been stopped!";
            break;
        }
        // Tested after the port, so a port found in the last pass still wins. That pass may
        // include the 5 second wait, so the whole call can last longer than 30 seconds.
        if (plat::Wall_Seconds() - start > 29) {
            m_csError_Info = plat::Format("FAIL, Confirm dynamic com port %d timeout!", port);
            break;
        }
        // Starts the text afresh every ten passes, which keeps the row of dots short: pass 0 shows
        // one dot, pass 9 shows ten and pass 10 shows one again.
        if (pass % 10 == 0) {
            text = plat::Format("Detect dynamic com port %d", port);
        }
        text += " .";
        Send_Status_Msg(*this, text);
        plat::Sleep_Ms(800);
    }
    all(m_csError_Info);
    return false;
}
