// The updater's single pass ("updateall" of the whole package, after an optional revision read
// and full erase) and the full erase by the same tool's "erase" verb. Both match their phrases
// in the lower-cased accumulated output, so a phrase split between two reads, or printed in
// another case, is still found.
#include <string_view>

#include "common/fx_link.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "common/plc_relay.h"
#include "common/serial_port_list.h"
#include "engines/hisilicon/dl_hisi.h"
#include "engines/hisilicon/hisi_error_codes.h"
#include "engines/hisilicon/hisi_tool_run.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr int64_t kUpdate_Limit_S = 300;
constexpr int64_t kErase_Limit_S = 15;
constexpr size_t kRead_Size = 4095;
// The accumulated text is cut once it grows past this, keeping its end: every phrase is looked
// for after each chunk, so nothing older than the last chunk is still to be found.
constexpr size_t kText_Cap = 64 * 1024;
// One byte above kRead_Size, so a full last read survives the cut whole; raise the two together.
constexpr size_t kText_Keep = 4 * 1024;

void Cap_Text(std::string* text) {
    if (text->size() > kText_Cap) {
        text->erase(0, text->size() - kText_Keep);
    }
}

// Cuts text to what follows position pos + skip (or empties it).
void Cut_From(std::string* text, size_t pos, size_t skip) {
    const size_t from = pos + skip;
    *text = from < text->size() ? text->substr(from) : std::string();
}

// A progress phrase of the single pass.
struct Phase_Row {
    // Must be written in lower case, because it is searched for in text that went through
    // To_Lower.
    const char* phrase;
    int counter;  // index into m_iPhase_Count, -1 for none
    // Sent as it is when counter is -1, otherwise the number of hits that makes 1.0.
    double fraction_or_divisor;
    const char* status;
};
// Looked up from top to bottom, and each hit drops the text in front of it, so a later row's
// phrase standing ahead of an earlier row's is lost.
constexpr Phase_Row kPhases[] = {
    {"initial bootinfo", -1, 0.1, "Initial bootInfo"},
    {"programming securitya core", 0, 30, "Programming SecurityA core......"},
    {"programming protocola core", 1, 200, "Programming ProtocolA core......"},
    {"programming securityb core", 2, 15, "Programming SecurityB core......"},
    {"programming applicationa core", 3, 33, "Programming ApplicationA core......"},
    {"setting front-end configuration", -1, 0.7, "Setting front-end configuration......"},
    {"setting general configuration", 4, 20, "Setting general configuration......"},
};

}  // namespace

// Turns the supply on and logs it: a for mode 2 and the relay, b for mode 8, where the log line is
// all that happens. The mode is asked first, so 2 and 8 win over m_bPLC_Power. When none of them
// applies, nothing is logged or switched.
void CDL_HiSi::Power_On_Step(const std::string& a, const std::string& b) {
    if (m_iPower_Mode == 2) {
        Send_Tool_Log_Msg(*this, a);
        g_Fx_Link().Send_DC_Lan_Cmd_To_MC_PC(m_iStation_No, "ON");
    } else if (m_iPower_Mode == 8) {
        Send_Tool_Log_Msg(*this, b);
    } else if (m_bPLC_Power) {
        Send_Tool_Log_Msg(*this, a);
        Send_Open_PLC_Port(PLC_Engine_Of(*this));
        // Only the relay path waits after switching on; after a mode 2 command the caller goes on
        // at once.
        plat::Sleep_Ms(3000);
    }
}

// Does the optional erase, then checks port, updater and package path, then runs the tool once
// while on_chunk judges its output. Returns 0 only when "update complete" was seen, otherwise 1.
// The reset phrases bring messages only; on_chunk does not switch the supply.
int CDL_HiSi::DL_UEUpdater_All() {
    const int n = m_iClass_Idx;
    // These are members, so hits of an earlier pass would otherwise push up the first progress
    // values of this one.
    for (int& count : m_iPhase_Count) {
        count = 0;
    }
    bool reset_seen = false;
    bool reset_again = false;
    bool first_ts_message = true;

    if (m_bErase_Switch == 1) {
        Power_On_Step("上电(查找版本前)", plat::Format("SPC重新上电-CH%d", n));
        Send_Status_Msg(*this, "Read FW Version......");
        Send_Tool_Log_Msg(*this, "Read FW Version......");
        // A port that does not open skips the erase but not the update: the pass goes on, clears
        // the error text below and tests the port again.
        if (!Open_Com_Port_Retry(9600)) {
            const std::string text = plat::Format("Port(%d) Open Fail-Read FW check", m_iCom_Port);
            Send_Status_Msg(*this, text);
            m_csError_Info = text;
            m_iError_Code = HISI_ERR_PORT_IN_USE;
            Send_Tool_Log_Msg(*this, text);
        } else {
            // Says whether a revision was read, not whether the erase worked; it is set before the
            // erase tool starts.
            m_bErased = Read_Revision() ? 1 : 0;
            // The erase tool opens the port itself: it must be free before the tool starts.
            m_comSync.Close_Com_Port();
            if (m_bErased == 1) {
                Send_Status_Msg(*this, "开始擦除......");
                Send_Tool_Log_Msg(*this, "开始擦除......");
                ERASE_FLS_FILE_IN_EXE(n);
                plat::Sleep_Ms(500);
                Send_Status_Msg(*this, "擦除结束......");
                Send_Tool_Log_Msg(*this, "开始结束......");
            } else {
                Send_Tool_Log_Msg(*this, "未找到版本不需要擦除");
            }
        }
    }

    // Has to come after the erase, which opens and closes the same path: Create truncates, so the
    // file ends up with the output of the update alone.
    Hisi_Tool_Log log;
    // Returns directly instead of through fail(), whose work is to clear a busy flag that is not
    // yet set here.
    if (m_bSave_Log == 1 && !log.Create(Tool_Log_Path(n))) {
        const std::string text = Tool_Log_Path(n).string() + " open failure";
        Send_Status_Msg(*this, text);
        plat::Message_Box(text, g_App_Title);
        return 1;
    }

    Send_Status_Msg(*this, "Waiting......");
    // With m_bErase_Switch at 1 the supply step was already done before the revision read.
    if (m_bErase_Switch == 0) {
        Power_On_Step("上电(查找版本前)", plat::Format("上电(查找版本前)-CH%d", n));
    }
    // From here each way out has to clear the flag again: fail() does it for the failures, the
    // Passed case for success.
    m_bDL_Busy = true;
    m_csError_Info.clear();

    auto fail = [this, &log]() {
        log.Close();
        m_bDL_Busy = false;
        Send_Tool_Log_Msg(*this, "DownLoad FAIL");
        return 1;
    };

    if (!Is_Com_Port_Exist(m_iCom_Port)) {
        Set_Error(plat::Format("FAIL, Confirm com port %d fail!", m_iCom_Port),
                  HISI_ERR_PORT_NOT_FOUND);
        return fail();
    }
    m_comSync.m_iCom_Port = m_iCom_Port;
    m_comSync.m_iBaud_Rate = 9600;
    // Only a probe that the port can be had. It is closed again on both paths, because the updater
    // is given the same port.
    if (!m_comSync.Open_Com_Port(400)) {
        Set_Error(plat::Format("FAIL, Port-%d In Using!", m_iCom_Port), HISI_ERR_PORT_IN_USE);
        m_comSync.Close_Com_Port();
        return fail();
    }
    m_comSync.Close_Com_Port();

    const std::string port_text = plat::Format("COM%d", m_iCom_Port);
    const std::filesystem::path tool = Updater_Path(n);
    int64_t size = 0;
    if (!Get_File_Size(tool, &size)) {
        Set_Error("FAIL, UEUpdater.exe File Not Find!", HISI_ERR_PORT_IN_USE);
        return fail();
    }
    const std::string package = m_csPkg_Path.string();
    // Any blank in the path refuses the package, so "D:/fw 1/a.bin" fails here, before a process
    // is started.
    if (package.find(' ') != std::string::npos) {
        Set_Error("FAIL,Firmware 路径有空格!", HISI_ERR_PKG_BLANK);
        return fail();
    }

    plat::Tool_Step step;
    step.exe = tool;
    step.args = {"updateall", "--in", package, "--port", port_text};
    if (m_bNo_Baud_Switch != 0) {
        step.args.insert(step.args.end(), {"--noBaudSwitch", "--passive"});
    }
    // Goes to the log and the log file only: the runner starts step.exe with step.args, not this
    // string.
    const std::string line = plat::Format("cmd.exe /c \"%s %s\"", tool.string().c_str(),
                                          plat::Logged_Args(step.args).c_str());
    step.read_size = kRead_Size;
    step.limit_s = kUpdate_Limit_S;
    step.stop = [this]() { return Stop_Requested(); };
    Send_Tool_Log_Msg(*this, line);
    // A failed write here ends the pass, while one during the run is only logged.
    if (log.Is_Open() && !log.Write(line)) {
        plat::Message_Box("log file Write fail!", g_App_Title);
        return fail();
    }

    std::string text;
    auto on_chunk = [&](const std::string& chunk) {
        if (log.Is_Open() && !log.Write(chunk)) {
            Send_Tool_Log_Msg(*this, "log file Write fail");
        }
        Send_Tool_Log_Msg(*this, chunk);
        // Joined before the search, so a phrase split over two chunks is found with the second.
        // Line ends stay in, unlike in the erase, so a phrase broken by one does not match.
        text += plat::To_Lower(chunk);

        // The reset phrases: only the first one found counts.
        struct Reset_Row {
            const char* phrase;
            const char* status;
            int kind;  // 0 none, 1 reset seen, 2 reset again
        };
        static constexpr Reset_Row kResets[] = {
            {"trying to reset ue using at command", "Please wait for a few minutes", 0},
            {"trying to reset ue using bootloader commands",
             "Trying to reset ue using BootLoader commands", 1},
            {"waiting for bootloader", "Waiting for bootloader to send info message...", 1},
            {"try resetting again",
             "Unable to verify bootloader connection - try resetting again...", 2},
        };
        // Table order picks the row, not position in the text. When "waiting for bootloader"
        // stands ahead of "trying to reset ue using at command", the latter is handled and the cut
        // drops the former with the text in front of it.
        for (const Reset_Row& row : kResets) {
            const size_t pos = text.find(row.phrase);
            if (pos == std::string::npos) {
                continue;
            }
            Send_Status_Msg(*this, row.status);
            if (row.kind == 1 && std::string_view(row.phrase).starts_with("trying")) {
                Send_Tool_Log_Msg(*this, row.status);
            }
            reset_seen = reset_seen || row.kind == 1;
            reset_again = reset_again || row.kind == 2;
            Send_Progress_Msg(*this, 0.1);
            Send_Progress_Msg(*this, 0.1);
            // Ten characters are enough to break the phrase, so it is not found again with the
            // next chunk: "waiting for bootloader" leaves "r bootloader".
            Cut_From(&text, pos, 10);
            if (reset_seen || reset_again) {
                Send_Status_Msg(*this, reset_seen ? "Module Reset" : "Module Reset Again");
                Send_Status_Msg(*this,
                                reset_seen ? "Module Reset By Hand" : "Module Reset By Hand Again");
                auto both = [this](const std::string& t) {
                    Send_Status_Msg(*this, t);
                    Send_Tool_Log_Msg(*this, t);
                };
                if (m_iPower_Mode == 2) {
                    // The first reset phrase is announced and sets m_bTS_Reset_Done; later ones
                    // take the other branch, which reports the module as already reset (已复位). The
                    // flag is a member not cleared here, so it holds for a following pass too
                    // unless something else clears it.
                    if (m_iTS_Reset_Mode == 1 && m_bTS_Reset_Done == 0) {
                        both(plat::Format("Module Reset2(状态:%d:通道:%d-TS:%d-开始)", 2, n,
                                          m_iStation_No));
                        m_bTS_Reset_Done = 1;
                        both(plat::Format("Module Reset2(状态:%d:通道:%d-TS:%d-完成)",
                                          m_iPower_Mode, n, m_iStation_No));
                    } else {
                        both(plat::Format("Module Reset2(状态:%d:通道:%d-TS:%d-已复位,请等待)", 2,
                                          n, m_iStation_No));
                        // The extra pair of messages goes out once per pass, as this flag is a
                        // local of it.
                        if (first_ts_message) {
                            first_ts_message = false;
                            both(plat::Format("Module Reset2(状态:%d:通道:%d-TS:%d-开启2)",
                                              m_iPower_Mode, n, m_iStation_No));
                            Send_Tool_Log_Msg(
                                *this, plat::Format("Module Reset2(状态:%d:通道:%d-TS:%d-完成2)",
                                                    m_iPower_Mode, n, m_iStation_No));
                        }
                    }
                } else if (m_iPower_Mode == 8) {
                    Send_Tool_Log_Msg(*this, plat::Format("Module Reset-CH%d", n));
                } else {
                    both("Module Reset By Hand");
                }
                // Cleared for the next chunk; left set, a kind 0 row there would be reported as a
                // reset.
                reset_seen = false;
                reset_again = false;
            }
            // At most one reset phrase is handled per chunk; one that stands further on in text
            // waits for the next.
            break;
        }

        for (const Phase_Row& row : kPhases) {
            // Every occurrence counts, however many a read brought.
            for (size_t pos = text.find(row.phrase); pos != std::string::npos;
                 pos = text.find(row.phrase)) {
                Cut_From(&text, pos, std::string_view(row.phrase).size());
                if (row.counter < 0) {
                    Send_Progress_Msg(*this, row.fraction_or_divisor);
                } else {
                    int& count = m_iPhase_Count[row.counter];
                    ++count;
                    const double divisor = row.fraction_or_divisor;
                    // Held at 1.0 because the count may pass the divisor: hit 50 of 200 sends
                    // 0.25, hit 40 of 33 sends 1.0.
                    Send_Progress_Msg(*this, count >= divisor ? 1.0 : count / divisor);
                }
                Send_Status_Msg(*this, row.status);
            }
        }

        // Comes before "update complete", so a text holding both fails. What is left of the text
        // is logged too, and with it whatever the tool printed around the word.
        if (text.find("sorry") != std::string::npos) {
            m_csError_Info = "FAIL,FW DL FAIL!";
            m_iError_Code = HISI_ERR_FW_FAIL;
            Send_Status_Msg(*this, m_csError_Info);
            Send_Tool_Log_Msg(*this, m_csError_Info);
            Send_Tool_Log_Msg(*this, text);
            Send_Progress_Msg(*this, 1.0);
            return plat::Tool_Verdict::Fail;
        }
        if (text.find("update complete") != std::string::npos) {
            Send_Status_Msg(*this, "DownLoad PASS");
            Send_Tool_Log_Msg(*this, "DownLoad PASS");
            Send_Progress_Msg(*this, 1.0);
            return plat::Tool_Verdict::Pass;
        }
        Cap_Text(&text);
        return plat::Tool_Verdict::Running;
    };

    plat::Tool_Judge judge;
    judge.end_with_output = true;  // a tool that ends without its verdict has not passed
    judge.on_started = [this]() {
        Send_Status_Msg(*this, "DL Start!");
        Send_Progress_Msg(*this, 0.0);
    };
    judge.on_chunk = on_chunk;
    plat::Tool_Runner runner;
    // Passed is the only case that returns; the others meet at fail() with the reason in
    // m_csError_Info. For Failed, on_chunk has set it already.
    switch (runner.Run(step, judge)) {
        case plat::Tool_Outcome::Passed:
            log.Close();
            m_bDL_Busy = false;
            Send_Tool_Log_Msg(*this, "DownLoad PASS");
            return 0;
        case plat::Tool_Outcome::Failed:
            break;
        case plat::Tool_Outcome::Start_Failed:
            Start_Failure(runner);
            break;
        case plat::Tool_Outcome::Timed_Out:
            m_csError_Info = "FW Download Time Out";
            m_iError_Code = HISI_ERR_FW_TIMEOUT;
            Send_Status_Msg(*this, m_csError_Info);
            Send_Tool_Log_Msg(*this, m_csError_Info);
            break;
        case plat::Tool_Outcome::Ended:
            // A tool that ends without its verdict has not written the package.
            m_csError_Info = "FAIL,FW DL FAIL! (the updater ended without \"update complete\")";
            m_iError_Code = HISI_ERR_FW_FAIL;
            Send_Status_Msg(*this, m_csError_Info);
            Send_Tool_Log_Msg(*this, m_csError_Info);
            Send_Progress_Msg(*this, 1.0);
            break;
        case plat::Tool_Outcome::Stopped:
            m_csError_Info = "Operation has been stopped!";
            Send_Status_Msg(*this, m_csError_Info);
            break;
    }
    return fail();
}

// Runs the updater's "erase" verb and returns true only after "erase complete". The port must be
// closed before the call, as DL_UEUpdater_All does. A failed run sets m_csError_Info but no error
// code. The log is closed before returning, so the caller can open the same path anew.
bool CDL_HiSi::ERASE_FLS_FILE_IN_EXE(int channel) {
    Hisi_Tool_Log log;
    if (m_bSave_Log == 1 && !log.Create(Tool_Log_Path(channel))) {
        Send_Tool_Log_Msg(*this, Tool_Log_Path(channel).string() + " open failure");
        Send_Tool_Log_Msg(*this, "Fail,ERASE_FLS_FILE_IN_EXE ----1");
        return false;
    }
    Send_Status_Msg(*this, "Waiting......");
    m_csError_Info.clear();

    const std::filesystem::path tool = Updater_Path(channel);
    const std::string port_text = plat::Format("com%d", m_iCom_Port);
    plat::Tool_Step step;
    step.exe = tool;
    step.args = {"erase", "--port", port_text};
    step.read_size = kRead_Size;
    step.limit_s = kErase_Limit_S;
    step.stop = [this]() { return Stop_Requested(); };
    Send_Tool_Log_Msg(*this, plat::Format("cmd.exe /c \"%s %s\"", tool.string().c_str(),
                                          plat::Logged_Args(step.args).c_str()));

    struct Erase_Row {
        const char* phrase;
        const char* status;
        double progress;
    };
    static constexpr Erase_Row kRows[] = {
        {"trying to reset ue using bootloader commands", "reset ue using at command(1)", 0.1},
        {"trying to reset ue using at command", "reset ue using at command", 0.1},
        {"verifying connection", "Verifying connection...", 0.3},
        {"performing full chip erase", "Performing full chip erase...", 0.6},
    };
    std::string text;
    // Tells the reason for Failed: on_chunk returns Fail only when the log cannot be written.
    bool log_failed = false;
    plat::Tool_Judge judge;
    judge.end_with_output = true;  // a tool that ends without its verdict has not passed
    judge.on_chunk = [&](const std::string& chunk) {
        if (log.Is_Open() && !log.Write(chunk)) {
            log_failed = true;
            return plat::Tool_Verdict::Fail;
        }
        Send_Tool_Log_Msg(*this, chunk);
        // Blanked as well as lower-cased, so a single CR or LF in place of a blank inside a phrase
        // still matches.
        text += plat::To_Lower(Blank_Line_Ends(chunk));
        // All rows are tried on each chunk, with no break, so one read may take the progress from
        // 0.1 to 0.6. A row reports once per chunk, even if its phrase came twice.
        for (const Erase_Row& row : kRows) {
            const size_t pos = text.find(row.phrase);
            if (pos != std::string::npos) {
                Cut_From(&text, pos, std::string_view(row.phrase).size());
                Send_Status_Msg(*this, row.status);
                Send_Progress_Msg(*this, row.progress);
            }
        }
        // No failure phrase is looked for: a tool that gives up ends its output or runs into the
        // 15 seconds, and the switch below reports it.
        if (text.find("erase complete") != std::string::npos) {
            Send_Status_Msg(*this, "Erase complete...");
            Send_Tool_Log_Msg(*this, "Erase complete...");
            Send_Progress_Msg(*this, 1.0);
            return plat::Tool_Verdict::Pass;
        }
        Cap_Text(&text);
        return plat::Tool_Verdict::Running;
    };
    plat::Tool_Runner runner;
    const plat::Tool_Outcome end = runner.Run(step, judge);
    log.Close();
    if (end == plat::Tool_Outcome::Passed) {
        Send_Tool_Log_Msg(*this, "Pass,ERASE_FLS_FILE_IN_EXE ----1");
        return true;
    }
    switch (end) {
        // Start_Failure is not used here, so no message box appears and m_iError_Code stays as it
        // was.
        case plat::Tool_Outcome::Start_Failed:
            m_csError_Info = runner.Pipe_Failed() ? "Create pipe fail" : "Create process fail";
            break;
        case plat::Tool_Outcome::Timed_Out:
            m_csError_Info = "Erase TimeOut";
            break;
        case plat::Tool_Outcome::Ended:
            m_csError_Info = "FAIL, Erase ended without \"erase complete\"!";
            break;
        case plat::Tool_Outcome::Stopped:
            m_csError_Info = "Operation has been stopped!";
            break;
        default:
            if (log_failed) {
                m_csError_Info = "log file Write fail";
            }
            break;
    }
    Send_Tool_Log_Msg(*this, m_csError_Info);
    Send_Tool_Log_Msg(*this, "Fail,ERASE_FLS_FILE_IN_EXE ----2");
    return false;
}
