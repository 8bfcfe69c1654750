// The firehose tool steps: the programmer sent over Sahara by QSaharaServer.exe, and the
// rawprogram, patch, provisioning, active-partition and reset commands sent by fh_loader.exe.
// Each channel runs its own tool copies (QCMM/CH<n>/), except the two steps that only the first
// channel's copies serve. The tools take the port as "\\.\COM<n>", as the command lines read.
#include <array>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_tool_output.h"
#include "engines/qualcomm/qc_tool_step.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

constexpr const char* kSahara_Exe = "QSaharaServer.exe";
constexpr const char* kLoader_Exe = "fh_loader.exe";

// The options every fh_loader run ends with, before the memory name.
const std::vector<std::string> kLoader_Tail = {"--noprompt", "--showpercentagecomplete",
                                               "--zlpawarehost=1"};

// The order of the result is fixed: front, the shared tail, the memory name, then back. A
// provisioning run thus gets --port, --sendxml, --search_path, the three tail options,
// --memoryname=UFS and, last, --skipstorageinit. front is taken by value, so it is extended in
// place without touching the caller's list.
std::vector<std::string> Loader_Args(std::vector<std::string> front, const char* memory,
                                     std::vector<std::string> back = {}) {
    front.insert(front.end(), kLoader_Tail.begin(), kLoader_Tail.end());
    front.push_back(std::string("--memoryname=") + memory);
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// What every fh_loader step does once the tool has ended. A failure goes to the status line (and
// to the file as asked: a time-out alone, or every failure); a pass counts down two beats of
// wait_ms with wait_text ("..., wait for %d seconds ......", or nullptr for none).
bool End_Loader_Step(CDL_QCMM& qc, Qc_Tool_End end, bool time_out_to_file, bool failure_to_file,
                     const char* wait_text, int wait_ms, bool wait_to_file) {
    if (end != Qc_Tool_End::Passed) {
        // The test on failure_to_file keeps a time-out from being written to the file twice: with
        // both flags set, the general branch below writes it once. Neither branch builds a text,
        // so m_csError_Info must already hold the reason when this function is entered.
        if (end == Qc_Tool_End::Timed_Out && time_out_to_file && !failure_to_file) {
            qc.Send_Log_File_Line(qc.m_csError_Info);
        }
        qc.Send_Status_Text(qc.m_csError_Info);
        if (failure_to_file) {
            qc.Send_Log_File_Line(qc.m_csError_Info);
        }
        return false;
    }
    if (wait_text != nullptr) {
        // The number shown counts the rounds left and is not a measure of time. With wait_ms at
        // 800 the texts say 1 and then 0, and the whole wait takes 1.6 seconds. wait_text is used
        // as a format string, so it needs exactly one integer placeholder.
        for (int n = 1; n >= 0; --n) {
            const std::string wait = plat::Format(wait_text, n);
            qc.Send_Status_Text(wait);
            if (wait_to_file) {
                qc.Send_Log_File_Line(wait);
            }
            plat::Sleep_Ms(wait_ms);
        }
    }
    return true;
}

// fh_loader sending the xml files `names` (comma-separated) from the package folder to the memory
// named; a run from the tool folder is started there.
plat::Tool_Step Send_Xml_Step(const CDL_QCMM& qc, int channel, const std::string& port_text,
                              const std::string& names, const char* memory, bool from_tool_folder,
                              std::vector<std::string> back = {}) {
    plat::Tool_Step step;
    step.exe = Qc_Tool_Exe(qc, channel, kLoader_Exe);
    // Without the flag, working_dir keeps its default and the tool is started by its path alone.
    // The flag has to agree with the command line that the caller passes for the log, since that
    // text names the folder separately.
    if (from_tool_folder) {
        step.working_dir = qc.Tool_Folder;
    }
    // Each option is one list element, so the folder and the names carry no quotes here; the
    // quotes appear just in the log texts. The XML files are given by bare name, and fh_loader
    // finds them through --search_path.
    step.args = Loader_Args(
        {"--port=" + port_text, "--sendxml=" + names, "--search_path=" + qc.FW_Folder.string()},
        memory, std::move(back));
    return step;
}

// The command line the log shows for a NAND send of xml files, started by the tool's full path.
std::string Nand_Send_Xml_Line(const CDL_QCMM& qc, const std::string& port_text,
                               const std::string& names) {
    // This text is built apart from the argument list that Send_Xml_Step fills. A change to an
    // option there or in kLoader_Tail has to be repeated here, or the log will show a command that
    // was not run.
    return plat::Format(
        "cmd.exe /c %s/QCMM/CH%d/fh_loader.exe --port=%s --sendxml=%s --search_path=\"%s\" "
        "--noprompt --showpercentagecomplete --zlpawarehost=1 --memoryname=nand",
        qc.Tool_Folder.c_str(), qc.m_iClass_Idx, port_text.c_str(), names.c_str(),
        qc.FW_Folder.c_str());
}

// The command line the log shows for an eMMC send of xml files, started from the tool folder;
// quoted puts the tool folder and the names in quotes, as the rawprogram step shows them.
std::string Emmc_Send_Xml_Line(const CDL_QCMM& qc, const std::string& port_text,
                               const std::string& names, bool quoted) {
    // One empty or one-character string serves all four places, which keeps a single format for
    // both styles. For channel 2 and a.xml, quoted gives --sendxml="a.xml" and unquoted gives
    // --sendxml=a.xml, while the search path is in quotes either way.
    const char* quote = quoted ? "\"" : "";
    return plat::Format(
        "cmd.exe cd %s%s%s /c QCMM/CH%d/fh_loader.exe --port=%s --sendxml=%s%s%s "
        "--search_path=\"%s\" --noprompt --showpercentagecomplete --zlpawarehost=1 "
        "--memoryname=eMMC",
        quote, qc.Tool_Folder.c_str(), quote, qc.m_iClass_Idx, port_text.c_str(), quote,
        names.c_str(), quote, qc.FW_Folder.c_str());
}

// A step whose chunks are shown line by line and appended to the text, judged by one failure
// phrase and one success phrase.
struct Line_Step {
    const char* announce;      // status and file
    const char* announce_log;  // on-screen log, or nullptr
    const char* line_prefix;
    size_t read_size;
    // Seconds for the whole run, because Run_Line_Step sets the Total kind; output from the tool
    // does not extend it.
    int limit_s;
    const char* fail_text;
    int fail_code;
    bool fail_sends_text;  // the accumulated text goes to the file before the step fails
    // Looked for in the accumulated text, braces included, so it must match the wording of the
    // tool's closing message.
    const char* success;
    bool success_to_file;  // the success phrase goes to the file
    // Three pairs of text and error code, in the order pipe creation, process creation, time-out.
    Qc_Tool_Texts texts;
    // Has an effect just while failure_to_file is false, as that flag already covers the time-out.
    bool time_out_to_file;
    bool failure_to_file;   // the error text goes to the file as well as to the status
    const char* wait_text;  // "..., wait for %d seconds ......", or nullptr
    // Length of one beat; the wait has two, so 500 gives one second in all. Unused when wait_text
    // is nullptr.
    int wait_ms;
    bool wait_to_file;
};

// Joins a table entry with a prepared step: the table sets the read size, the limit and the
// wording, the caller the program and its arguments. The callback turns each chunk into a verdict,
// and End_Loader_Step reports how the run ended. command_line is handed on beside the step and
// does not alter its arguments.
bool Run_Line_Step(CDL_QCMM& qc, const Line_Step& def, plat::Tool_Step step,
                   const std::string& command_line) {
    qc.Send_Status_Text(def.announce);
    qc.Send_Log_File_Line(def.announce);
    if (def.announce_log != nullptr) {
        qc.Send_Log_Line(def.announce_log);
    }
    step.read_size = def.read_size;
    step.limit_s = def.limit_s;
    step.limit_kind = plat::Limit_Kind::Total;
    // Lives outside the callback so that it outlasts a single chunk. A phrase cut by the 256-byte
    // reads, such as "err" at the end of one and "or:" at the start of the next, is still found
    // once both are appended.
    Fh_Output_Text text;
    const Qc_Tool_End end = Qc_Run_Tool(qc, std::move(step), command_line, true, def.texts,
                                        [&](const std::string& chunk) {
                                            qc.Send_Status_Lines(chunk, def.line_prefix);
                                            text.Append(chunk);
                                            // Failure is tested before success, so a text that
                                            // holds both an error and the closing phrase fails the
                                            // step. The order of these two tests decides that case
                                            // and must stay.
                                            if (text.Has("error:")) {
                                                if (def.fail_sends_text) {
                                                    qc.Send_Log_File_Line(text.Str());
                                                }
                                                Qc_Set_Error(qc, def.fail_text, def.fail_code);
                                                return plat::Tool_Verdict::Fail;
                                            }
                                            if (text.Has(def.success)) {
                                                if (def.success_to_file) {
                                                    qc.Send_Log_File_Line(def.success);
                                                }
                                                return plat::Tool_Verdict::Pass;
                                            }
                                            return plat::Tool_Verdict::Running;
                                        });
    return End_Loader_Step(qc, end, def.time_out_to_file, def.failure_to_file, def.wait_text,
                           def.wait_ms, def.wait_to_file);
}

// The errors that fh_loader reports for some chip families without the write having failed.
bool Tolerated_Rawprogram_Error(int chip, const Fh_Output_Text& text, bool ext) {
    // Chips outside these three families get no tolerance: the first "error:" ends their
    // rawprogram step as failed.
    if (chip != CHIP_9X65 && chip != CHIP_9X05 && chip != CHIP_SDX55) {
        return false;
    }
    // Both spellings are tested because "erasing" does not contain "erase". The words may stand
    // anywhere in the text held, not necessarily on the line with the error, so the size of that
    // text affects what is forgiven.
    const bool erase = (text.Has("erasing") || text.Has("erase")) && text.Has("error:");
    // The Ext step forgives less: errors 1320 and "set bootable fail" pass for the single-file
    // step but still fail this one.
    if (ext) {
        return text.Has("error: [1318]") || erase;
    }
    return text.Has("error: [1318]") || text.Has("error: [1320]") ||
           text.Has("error: set bootable fail") || erase;
}

// The two rawprogram steps: percentage lines move the progress from 0.2 to 0.8; the limit
// counts from the tool's last output.
bool Run_Rawprogram(CDL_QCMM& qc, bool ext, plat::Tool_Step step, const std::string& command_line,
                    int limit_s) {
    const char* announce =
        ext ? "Download rawprogram Ext file ......" : "Download rawprogram file ......";
    qc.Send_Status_Text(announce);
    qc.Send_Log_File_Line(announce);
    qc.Send_Log_Line(ext ? "Download rawprogram Ext file ..." : "Download rawprogram file ...");
    step.read_size = ext ? 256 : 1024;
    step.limit_s = limit_s;
    // With an idle limit, a long write may go on for as long as the tool keeps printing. A total
    // limit of the same few seconds would end a large image halfway.
    step.limit_kind = plat::Limit_Kind::Idle;
    const Qc_Tool_Texts texts = ext ? Qc_Tool_Texts{"FAIL, DL_Rawprogram, Create pipe fail!",
                                                    -1,
                                                    "FAIL, DL_Rawprogram, Create process fail!",
                                                    -1,
                                                    "FAIL, DL_Rawprogram, Time out!",
                                                    -1}
                                    : Qc_Tool_Texts{"FAIL, DL_Rawprogram, Create pipe fail!",
                                                    1082,
                                                    "FAIL, DL_Rawprogram, Create process fail!",
                                                    -1,
                                                    "FAIL, DL_Rawprogram, Time out!",
                                                    1081};
    Fh_Output_Text text;
    // The highest percentage seen so far, kept across chunks. It stops the display from moving
    // backwards and also decides below how the text is collected.
    double highest = 0;
    const Qc_Tool_End end =
        Qc_Run_Tool(qc, std::move(step), command_line, true, texts, [&](const std::string& chunk) {
            qc.Send_Log_File_Line(chunk);
            for (const Fh_Percent_Line& line : Fh_Percent_Lines(chunk)) {
                // Repeated and falling values are skipped: after 10, 10, 9 and 12, only 10 and 12
                // are shown. This also saves the pause below for the repeats. A first value of 0
                // shows nothing, as it is not above the starting value.
                if (!(line.percent > highest)) {
                    continue;
                }
                highest = line.percent;
                if (ext) {
                    const std::string shown = plat::Format("DL-Rawprogram( %.2f%% ), %s",
                                                           line.percent, line.shown.c_str());
                    qc.Send_Status_Text(shown);
                    qc.Send_Log_File_Line(shown);
                } else {
                    qc.Send_Status_Text(plat::Format("DL-Rawprogram( %.2f%% )", line.percent));
                }
                plat::Sleep_Ms(20);
                // Maps 0 to 100 percent onto this step's share of the bar: 50 percent gives 0.2 +
                // 0.5 * 0.6 = 0.5, and 100 percent gives 0.8. The start at 0.2 joins on to the
                // value at which DL_Firehose ends.
                qc.Send_Progress(0.2 + line.percent / 100 * 0.6);
            }
            // Up to 98 % each chunk is judged on its own (with the tail of the one before);
            // beyond, the text grows so that the final phrases are found however they are cut.
            if (highest > 98) {
                text.Append(chunk);
            } else {
                text.Put_In_Place(chunk);
            }
            // Has_New is used here where the other steps use Has. Beyond 98 percent a tolerated
            // error stays in the growing text, and a plain Has would find and log it again with
            // each later chunk.
            if (text.Has_New("error:")) {
                // A tolerated error does not return: control goes on to the success test, so the
                // same chunk can still complete the step.
                if (Tolerated_Rawprogram_Error(qc.QC_CHIP_TYPE, text, ext)) {
                    if (!ext) {
                        qc.Send_Log_File_Line(text.Str());
                    }
                } else {
                    if (!ext) {
                        qc.Send_Log_File_Line(text.Str());
                    }
                    Qc_Set_Error(qc, "FAIL, DL_Rawprogram fail!", ext ? -1 : 1080);
                    return plat::Tool_Verdict::Fail;
                }
            }
            // The Ext step needs both phrases, so that the end of the run alone is not enough
            // without the full transfer count. They may arrive in different chunks, since the text
            // accumulates once progress is past 98 percent.
            if (text.Has("all finished successfully") &&
                (!ext || text.Has("percent files transferred 100.00"))) {
                if (!ext) {
                    qc.Send_Log_File_Line(text.Str());
                }
                return plat::Tool_Verdict::Pass;
            }
            return plat::Tool_Verdict::Running;
        });
    // The two steps differ in what reaches the file: the single-file step records a time-out there
    // but not the countdown, and the Ext step does the reverse. Other failures go from here to the
    // status line alone.
    return End_Loader_Step(qc, end, !ext, false, "DL-Rawprogram, wait for %d seconds ......", 800,
                           ext);
}

// Gives a list such as "a.xml,b.xml,..." for one --sendxml option, in array order. Empty names are
// not left out and would still add their comma, so all six entries need to be filled.
std::string Names_Of(const std::array<FW_FILE_ITEM, 6>& xmls) {
    std::string names;
    for (size_t i = 0; i < xmls.size(); ++i) {
        names += (i == 0 ? "" : ",") + xmls[i].Name;
    }
    return names;
}

// The values are positional and must follow the field order of Line_Step; two swapped flags would
// still compile. Here an "error:" puts the tool's accumulated text in the file and the short error
// on the status line, while a time-out writes its error text to both.
const Line_Step kPatch = {
    "Download patch file ......",
    "Download patch file ...",
    "DL-Patch ",
    256,
    60,
    "FAIL, DL_Patch error!",
    1089,
    true,
    "{all finished successfully}",
    true,
    {"FAIL, DL_Patch, Create pipe fail!", 1086, "FAIL, DL_Patch, Create process fail!", 1087,
     "FAIL, DL_Patch, Time out!", 1088},
    true,
    false,
    "DL-Patch, wait for %d seconds ......",
    500,
    true,
};

// Same wording and limits as kPatch, but every error code is -1 and the three flags for failure
// text, success phrase and time-out are off. From this table the file gets the announcement and
// the countdown, and a failure shows on the status line.
const Line_Step kPatch_Ext = {
    "Download patch file ......",
    "Download patch file ...",
    "DL-Patch ",
    256,
    60,
    "FAIL, DL_Patch error!",
    -1,
    false,
    "{all finished successfully}",
    false,
    {"FAIL, DL_Patch, Create pipe fail!", -1, "FAIL, DL_Patch, Create process fail!", -1,
     "FAIL, DL_Patch, Time out!", -1},
    false,
    false,
    "DL-Patch, wait for %d seconds ......",
    500,
    true,
};

// The first nullptr keeps the announcement out of the on-screen log, and the second drops the
// countdown, so the step returns as soon as it has passed. With failure_to_file set, each kind of
// failure is written to the file as well.
const Line_Step kSetactive = {
    "Download SetactivePartition Prepare......",
    nullptr,
    "QFIL_DL_SetactivePartition ",
    256,
    25,
    "FAIL, QFIL_DL_SetactivePartition error!",
    1092,
    false,
    "{all finished successfully}",
    false,
    {"FAIL, QFIL_DL_SetactivePartition, Create pipe fail!", 1090,
     "FAIL, QFIL_DL_SetactivePartition, Create process fail!", 1091,
     "FAIL, QFIL_DL_SetactivePartition, Time out!", 1093},
    false,
    true,
    nullptr,
    0,
    false,
};

// All codes are -1, so the causes of a failed reset can be told apart by their text but not by
// their number.
const Line_Step kReset = {
    "Download reset ......",
    nullptr,
    "DL-Reset ",
    256,
    25,
    "FAIL, DL_Reset error!",
    -1,
    false,
    "{all finished successfully}",
    false,
    {"FAIL, DL_Reset, Create pipe fail!", -1, "FAIL, DL_Reset, Create process fail!", -1,
     "FAIL, DL_Reset, Time out!", -1},
    false,
    true,
    nullptr,
    0,
    false,
};

// Follows the pattern of kReset: 25 seconds in total, failures to status and file, and no wait
// after a pass.
const Line_Step kProvision = {
    "Download UFS Provision......",
    nullptr,
    "DL_UFS_Provision ",
    256,
    25,
    "FAIL, DL_UFS_Provision error!",
    -1,
    false,
    "{all finished successfully}",
    false,
    {"FAIL, DL_UFS_Provision, Create pipe fail!", -1,
     "FAIL, DL_UFS_Provision, Create process fail!", -1, "FAIL, DL_UFS_Provision, Time out!", -1},
    false,
    true,
    nullptr,
    0,
    false,
};

}  // namespace

bool CDL_QCMM::DL_Firehose(int port, FW_FILE_ITEM programmer) {
    Send_Status_Text("Download firehose file ......");
    Send_Log_File_Line("Download firehose file ......");
    Send_Log_Line("Download firehose file ...");
    const std::string port_text = Qc_Tool_Port(port);
    plat::Tool_Step step;
    step.exe = Qc_Tool_Exe(*this, m_iClass_Idx, kSahara_Exe);
    // The image number and the path form one argument, joined by a colon. The path has no quotes
    // here, although the command line for the log shows them.
    step.args = {"-p", port_text, "-s", "13:" + programmer.Path.string()};
    step.read_size = 512;
    step.limit_s = 25;
    const std::string command_line =
        plat::Format("cmd.exe /c %s/QCMM/CH%d/QSaharaServer.exe -p %s -s 13:\"%s\"",
                     Tool_Folder.c_str(), m_iClass_Idx, port_text.c_str(), programmer.Path.c_str());
    const Qc_Tool_Texts texts = {
        "FAIL, DL_Firehose, Create pipe fail!", 1083, "FAIL, DL_Firehose, Create process fail!", -1,
        "FAIL, DL_Firehose, Time out!",         1085};
    Fh_Output_Text text;
    const Qc_Tool_End end = Qc_Run_Tool(
        *this, std::move(step), command_line, true, texts, [&](const std::string& chunk) {
            Send_Status_Lines(chunk, "DL-Firehose ");
            text.Append(Fh_Blank_Breaks(chunk));
            // The error test comes first, so a transfer that reports both an error and its
            // completion counts as failed.
            if (text.Has("error:")) {
                Qc_Set_Error(*this, "FAIL, DL_Firehose error!", 1084);
                return plat::Tool_Verdict::Fail;
            }
            // Both phrases are required: the file has been sent and the protocol has closed. They
            // may come in separate chunks, because the text keeps what was appended before.
            if (text.Has("file transferred successfully") &&
                text.Has("sahara protocol completed")) {
                return plat::Tool_Verdict::Pass;
            }
            return plat::Tool_Verdict::Running;
        });
    // Written out here because it differs from End_Loader_Step as the loader steps use it: every
    // failure goes to both status and file, and the wait after a pass also moves the progress.
    if (end != Qc_Tool_End::Passed) {
        Send_Status_Text(m_csError_Info);
        Send_Log_File_Line(m_csError_Info);
        return false;
    }
    // Shows 3, 2, 1 over three rounds of 1.2 seconds, 3.6 seconds in all, while the progress goes
    // to about 0.133, 0.167 and 0.2. The divisor is 3.0 because an integer division would give 0
    // for the first two rounds.
    for (int k = 1; k <= 3; ++k) {
        const std::string wait = plat::Format("DL-Firehose, wait for %d seconds ......", 4 - k);
        Send_Status_Text(wait);
        Send_Log_File_Line(wait);
        plat::Sleep_Ms(1200);
        Send_Progress(k / 3.0 * 0.1 + 0.1);
    }
    return true;
}

bool CDL_QCMM::DL_Rawprogram(int port, FW_FILE_ITEM xml) {
    const std::string port_text = Qc_Tool_Port(port);
    // Every memory type other than MEM_NAND takes the eMMC path below, which also starts the tool
    // from its folder. The limits chosen here are idle limits: 360 allows six minutes without
    // output, not six minutes in total.
    if (QC_MEM_TYPE == MEM_NAND) {
        // The large NAND images of the SDX55 family leave long quiet periods.
        const int limit_s = QC_CHIP_TYPE == CHIP_SDX55 ? 360 : 10;
        return Run_Rawprogram(
            *this, false, Send_Xml_Step(*this, m_iClass_Idx, port_text, xml.Name, "nand", false),
            Nand_Send_Xml_Line(*this, port_text, xml.Name), limit_s);
    }
    return Run_Rawprogram(*this, false,
                          Send_Xml_Step(*this, m_iClass_Idx, port_text, xml.Name, "eMMC", true),
                          Emmc_Send_Xml_Line(*this, port_text, xml.Name, true), 10);
}

bool CDL_QCMM::DL_Rawprogram_Ext(int port, std::array<FW_FILE_ITEM, 6> xmls) {
    const std::string port_text = Qc_Tool_Port(port);
    const std::string folder = FW_Folder.string();
    const std::string names = Names_Of(xmls);
    const std::string command_line = plat::Format(
        "cmd.exe /c %s/QCMM/CH%d/fh_loader.exe --port=%s --sendxml=%s --search_path=\"%s\"  "
        "--noprompt --showpercentagecomplete --zlpawarehost=1 --memoryname=ufs",
        Tool_Folder.c_str(), m_iClass_Idx, port_text.c_str(), names.c_str(), folder.c_str());
    // All six files go to the tool in a single run, so one progress scale and one verdict cover
    // them together. The start is by full path, unlike the UFS patch step, which runs from the
    // tool folder.
    return Run_Rawprogram(*this, true,
                          Send_Xml_Step(*this, m_iClass_Idx, port_text, names, "ufs", false),
                          command_line, 10);
}

bool CDL_QCMM::DL_Patch(int port, FW_FILE_ITEM xml) {
    const std::string port_text = Qc_Tool_Port(port);
    if (QC_MEM_TYPE == MEM_NAND) {
        return Run_Line_Step(*this, kPatch,
                             Send_Xml_Step(*this, m_iClass_Idx, port_text, xml.Name, "nand", false),
                             Nand_Send_Xml_Line(*this, port_text, xml.Name));
    }
    // The false for quoted affects the log text alone; the arguments have the same form as in the
    // rawprogram step.
    return Run_Line_Step(*this, kPatch,
                         Send_Xml_Step(*this, m_iClass_Idx, port_text, xml.Name, "eMMC", true),
                         Emmc_Send_Xml_Line(*this, port_text, xml.Name, false));
}

bool CDL_QCMM::DL_Patch_Ext(int port, std::array<FW_FILE_ITEM, 6> xmls) {
    const std::string port_text = Qc_Tool_Port(port);
    const std::string folder = FW_Folder.string();
    const std::string names = Names_Of(xmls);
    const std::string command_line = plat::Format(
        "cmd.exe cd %s /c QCMM/CH%d/fh_loader.exe --port=%s --sendxml=%s --search_path=\"%s\" "
        "--noprompt --showpercentagecomplete --zlpawarehost=1 --memoryname=ufs",
        Tool_Folder.c_str(), m_iClass_Idx, port_text.c_str(), names.c_str(), folder.c_str());
    // The true here matches the "cd" in the command line above; the two have to be changed
    // together.
    return Run_Line_Step(*this, kPatch_Ext,
                         Send_Xml_Step(*this, m_iClass_Idx, port_text, names, "ufs", true),
                         command_line);
}

bool CDL_QCMM::QFIL_DL_SetactivePartition(int port) {
    const std::string port_text = Qc_Tool_Port(port);
    plat::Tool_Step step;
    // The fixed 1 selects the first channel's copy whichever channel calls, and the log text names
    // CH1 to match. Using m_iClass_Idx in one place alone would make the log disagree with the
    // run.
    step.exe = Qc_Tool_Exe(*this, 1, kLoader_Exe);
    step.args = Loader_Args({"--port=" + port_text, "--setactivepartition=1"}, "ufs");
    const std::string command_line = plat::Format(
        "cmd.exe /c %s/QCMM/CH1/fh_loader.exe --port=%s --setactivepartition=1 --noprompt "
        "--showpercentagecomplete --zlpawarehost=1 --memoryname=ufs",
        Tool_Folder.c_str(), port_text.c_str());
    return Run_Line_Step(*this, kSetactive, std::move(step), command_line);
}

bool CDL_QCMM::DL_Reset(int port) {
    const std::string port_text = Qc_Tool_Port(port);
    // One variable feeds both the arguments and the log text, so the two cannot name different
    // memories.
    const char* memory = QC_MEM_TYPE == MEM_NAND ? "nand" : "emmc";
    plat::Tool_Step step;
    step.exe = Qc_Tool_Exe(*this, m_iClass_Idx, kLoader_Exe);
    step.args = Loader_Args({"--port=" + port_text, "--reset"}, memory);
    const std::string command_line = plat::Format(
        "cmd.exe /c %s/QCMM/CH%d/fh_loader.exe --port=%s --reset --noprompt "
        "--showpercentagecomplete --zlpawarehost=1 --memoryname=%s",
        Tool_Folder.c_str(), m_iClass_Idx, port_text.c_str(), memory);
    return Run_Line_Step(*this, kReset, std::move(step), command_line);
}

bool CDL_QCMM::DL_UFS_Provision(int port, FW_FILE_ITEM xml) {
    const std::string port_text = Qc_Tool_Port(port);
    const std::string folder = FW_Folder.string();
    const std::string command_line = plat::Format(
        "cmd.exe /c %s/QCMM/CH1/fh_loader.exe --port=%s --sendxml=\"%s\" --search_path=\"%s\" "
        "--noprompt --showpercentagecomplete --zlpawarehost=1 --memoryname=UFS --skipstorageinit",
        Tool_Folder.c_str(), port_text.c_str(), xml.Name.c_str(), folder.c_str());
    // The extra option is passed as back and so lands after the memory name, in the same place as
    // in the log text. It tells the programmer not to open the storage first, which matters
    // because this step is what sets up its layout.
    return Run_Line_Step(
        *this, kProvision,
        Send_Xml_Step(*this, 1, port_text, xml.Name, "UFS", false, {"--skipstorageinit"}),
        command_line);
}
