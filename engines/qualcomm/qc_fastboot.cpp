// The fastboot road of the 9x15 family: the module is flashed by fastboot either at once (it is
// in fastboot already) or after its boot images went over the DM port and a streaming reset
// sent it into fastboot. fastboot talks to every device on the machine, so one channel at a
// time holds the transfer (g_CS_FB_Wait, then g_CS_FB_Find).
#include <mutex>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_fastboot_devices.h"
#include "engines/qualcomm/qc_tool_step.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/tool_runner.h"

// Flashes a module through the fastboot tool and brings it back to its DM port. DL_FW_Fastboot
// picks the road by polling for a device, then FB_DL_Wait takes the transfer lock, switches the
// module if asked, and FB_DL_2 flashes the images and reboots. The tool runs go two ways: device
// listings are read to their end and counted, while flash, erase and reboot are judged by words in
// the output. This flag is nonzero while a channel is inside the transfer, and the polling loop
// reads it without taking the lock.
std::atomic<uint8_t> g_FB_Busy{0};

namespace {

constexpr const char* kFastboot_Exe = "fastboot.exe";
constexpr const char* kSystem_Fastboot = "/usr/bin/fastboot";
constexpr size_t kFb_Read_Size = 2000;
// A device listing has no limit of its own; one that never ends must not hold the channel.
constexpr int kFb_Devices_Limit_S = 10;

std::string Blank_Line_Ends(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// The channel's fastboot.exe when the tool folder has one, else the system's fastboot.
std::filesystem::path Fastboot_Exe(const CDL_QCMM& qc) {
    // The error_code form of exists does not throw; a path that cannot be checked counts as
    // absent, and the system tool is used.
    std::filesystem::path own = Qc_Tool_Exe(qc, qc.m_iClass_Idx, kFastboot_Exe);
    std::error_code ec;
    if (std::filesystem::exists(own, ec)) {
        return own;
    }
    return kSystem_Fastboot;
}

std::string Command_Text(const CDL_QCMM& qc, const std::string& rest) {
    // This is text only. The program and its arguments come from Fb_Step, so the line names the
    // channel's fastboot.exe even when the system one is chosen.
    return plat::Format("cmd.exe /c %s\\QCMM\\CH%d\\fastboot.exe %s",
                        qc.Tool_Folder.string().c_str(), qc.m_iClass_Idx, rest.c_str());
}

plat::Tool_Step Fb_Step(const CDL_QCMM& qc, std::vector<std::string> args, int limit_s) {
    plat::Tool_Step step;
    step.exe = Fastboot_Exe(qc);
    step.args = std::move(args);
    step.read_size = kFb_Read_Size;
    step.limit_s = limit_s;
    // The limit covers the whole run, so a tool that keeps printing does not extend it.
    step.limit_kind = plat::Limit_Kind::Total;
    return step;
}

// flash, erase and reboot: each chunk shown with its prefix, judged on the whole lower-cased
// text.
bool Run_Fb_Step(CDL_QCMM& qc, std::vector<std::string> args, int limit_s, const char* step_name,
                 const std::string& status_prefix, const std::string& fail_text) {
    const std::string pipe = plat::Format("FAIL, %s, Create pipe fail!", step_name);
    const std::string process = plat::Format("FAIL, %s, Create process fail!", step_name);
    const std::string time_out = plat::Format("FAIL, %s, Time out!", step_name);
    // texts holds pointers into the three strings above, so they must live until the tool run has
    // returned.
    const Qc_Tool_Texts texts{pipe.c_str(), -1, process.c_str(), -1, time_out.c_str(), -1};
    std::string command;
    for (const std::string& a : args) {
        command += (command.empty() ? "" : " ") + a;
    }
    plat::Tool_Text text;
    const Qc_Tool_End end = Qc_Run_Tool(qc, Fb_Step(qc, args, limit_s), Command_Text(qc, command),
                                        false, texts, [&](const std::string& chunk) {
                                            const std::string shown = Blank_Line_Ends(chunk);
                                            qc.Send_Status_Text(status_prefix + shown);
                                            // Output arrives in pieces, and a word may be split
                                            // between two of them. Judging the collected text
                                            // finds "fini" and "shed" as one word.
                                            text.Append(shown);
                                            // Failure is tested before success, so output holding
                                            // both "fail" and "finished" fails. An empty fail_text
                                            // switches this test off, as erase and reboot do.
                                            if (!fail_text.empty() && text.Has("fail")) {
                                                qc.m_csError_Info = fail_text;
                                                return plat::Tool_Verdict::Fail;
                                            }
                                            // Both phrases are required; "finished" alone leaves
                                            // the tool running.
                                            if (text.Has("finished") && text.Has("total time")) {
                                                return plat::Tool_Verdict::Pass;
                                            }
                                            return plat::Tool_Verdict::Running;
                                        });
    return end == Qc_Tool_End::Passed;
}

}  // namespace

// Counts the lines of the form serial, tab, "fastboot". For "MDM01\tfastboot \r\n" the serial is
// "MDM01", the trailing blank is cut from the state, the count rises to 1 and the module is found.
int Fb_Count_Devices(std::string_view listing, bool* module_found) {
    int count = 0;
    bool module = false;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = listing.size();
        }
        std::string_view line = listing.substr(at, end - at);
        // Steps over one line-end character. The second half of a "\r\n" pair then gives an empty
        // line, which has no tab and is skipped.
        at = end + 1;
        const size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos) {
            continue;
        }
        const std::string_view serial = line.substr(0, tab);
        std::string_view state = line.substr(tab + 1);
        while (!state.empty() && (state.back() == ' ' || state.back() == '\t')) {
            state.remove_suffix(1);
        }
        // A serial with blanks in it is taken as message text, not as a device, and devices in
        // other states are left out.
        if (serial.find_first_of(" \t") != std::string_view::npos ||
            !plat::Iequals(state, "fastboot")) {
            continue;
        }
        ++count;
        if (plat::To_Lower(serial).find("mdm") != std::string::npos) {
            module = true;
        }
    }
    // The pointer is optional. When given, it is written on every call, also with false.
    if (module_found != nullptr) {
        *module_found = module;
    }
    return count;
}

// The listing, read to its end: one read alone could miss later lines.
static bool Fb_Devices(CDL_QCMM& qc, std::string* listing, bool set_codes) {
    const Qc_Tool_Texts texts{"FAIL, FB_DEVICE, Create pipe fail!",
                              set_codes ? QC_ERR_FB_DEVICES_FIRST : -1,
                              "FAIL, FB_DEVICE, Create process fail!",
                              set_codes ? QC_ERR_FB_DEVICES_LAST : -1,
                              "FAIL, FB_DEVICE, Time out!",
                              -1};
    plat::Tool_Step step = Fb_Step(qc, {"devices"}, kFb_Devices_Limit_S);
    step.stop = [&qc]() { return qc.m_iStop_Flag > 0; };
    listing->clear();
    plat::Tool_Judge judge;
    judge.on_chunk = [listing](const std::string& chunk) {
        *listing += chunk;
        // No chunk ends the listing early; on_end turns a normal end of output into a pass.
        return plat::Tool_Verdict::Running;
    };
    judge.on_end = []() { return plat::Tool_Verdict::Pass; };  // the listing is whole
    plat::Tool_Runner runner;
    // Only a tool that could not be started is a failure here. An empty listing is a valid result
    // and counts as no devices.
    if (runner.Run(step, judge) == plat::Tool_Outcome::Start_Failed) {
        if (runner.Pipe_Failed()) {
            Qc_Set_Error(qc, texts.pipe_fail, texts.pipe_code);
        } else {
            Qc_Set_Error(qc, texts.process_fail, texts.process_code);
        }
        return false;
    }
    // At the limit or a stop request the tool has been ended: what came so far is the listing.
    runner.Kill();  // a listing tool that closed its output is ended with it
    // Works on a copy. The caller's listing must keep its line ends, because Fb_Count_Devices
    // splits on them.
    qc.Send_Status_Text(plat::To_Lower(Blank_Line_Ends(*listing)));
    return true;
}

bool CDL_QCMM::FB_DEVICE() {
    std::string listing;
    if (!Fb_Devices(*this, &listing, true)) {
        return false;
    }
    bool module = false;
    // The count is dropped: the result is true only if a device in fastboot has "mdm" in its
    // serial. FB_DEVICE_QUAN counts the devices whatever their serial.
    Fb_Count_Devices(listing, &module);
    return module;
}

bool CDL_QCMM::FB_DEVICE_QUAN(int* count) {
    *count = 0;
    std::string listing;
    if (!Fb_Devices(*this, &listing, false)) {
        return false;
    }
    *count = Fb_Count_Devices(listing);
    return true;
}

bool CDL_QCMM::FB_DL_FILE(FW_FILE_ITEM entry) {
    if (!entry.Enabled) {
        m_csError_Info = "ERROR, FB_DL_FILE, No FB file!";
        Send_Status_Text(m_csError_Info);
        return false;
    }
    std::string partition = plat::To_Lower(entry.Name);
    // A name containing "app" in any case goes to the aboot partition: "APPSBL" is lowered to
    // "appsbl" and flashed as "aboot". Other names are used as lowered.
    if (partition.find("app") != std::string::npos) {
        partition = "aboot";
    }
    if (!Run_Fb_Step(*this, {"flash", partition, entry.Path.string()}, 20, "FB_DL_FILE",
                     plat::Format("FB Download [ %s ] ", partition.c_str()),
                     plat::Format("FAIL, FB_DL_FILE, Download %s fail!", partition.c_str()))) {
        return false;
    }
    // Added only after a successful flash, so a failed image does not move the progress.
    DL_Done_Bytes += static_cast<uint64_t>(entry.Size);
    // An empty package total shows no progress rather than dividing by zero.
    if (DL_Total_Bytes > 0) {
        Send_Progress(static_cast<double>(DL_Done_Bytes) / static_cast<double>(DL_Total_Bytes));
    }
    return true;
}

// Passes no failure text, so the word "fail" in the output does not end it; without the success
// words the step does not pass.
bool CDL_QCMM::FB_ERASE() {
    return Run_Fb_Step(*this, {"erase", "misc"}, 10, "FB_ERASE", "FB erase misc ", "");
}

bool CDL_QCMM::FB_REBOOT() {
    return Run_Fb_Step(*this, {"reboot"}, 10, "FB_REBOOT", "FB reboot ", "");
}

bool CDL_QCMM::FB_DL_ALL() {
    Send_Status_Text("Start fastboot downloading ......");
    plat::Sleep_Ms(500);
    // These two slots are mandatory, because FB_DL_FILE rejects a disabled entry. The images below
    // are checked for Enabled first and skipped when they are off.
    if (!FB_DL_FILE(Image_Slot[1]) || !FB_DL_FILE(Image_Slot[3])) {
        return false;
    }
    // The order of this list is the flashing order, and the first failure stops the rest.
    std::vector<FW_FILE_ITEM> optional = {Image_Slot[4], Image_Slot[5], Image_Slot[6]};
    for (const FW_FILE_ITEM& item : Yaffs2_Item) {
        optional.push_back(item);
    }
    for (const FW_FILE_ITEM& item : Img_Item) {
        optional.push_back(item);
    }
    optional.push_back(Yaffs_Head_AA);
    optional.push_back(Yaffs_Head_AB);
    for (const FW_FILE_ITEM& item : optional) {
        if (item.Enabled && !FB_DL_FILE(item)) {
            return false;
        }
    }
    // Reached only after all images are written, and a failure here fails the download.
    if (!FB_ERASE()) {
        return false;
    }
    Send_Status_Text("FW download success.");
    return true;
}

bool CDL_QCMM::Switch_FB() {
    Send_Status_Text("Switch fastboot mode ......");
    // Closes the port and frees both packet buffers on the way out. An empty text keeps the error
    // already in m_csError_Info, which is how a failed reset reports its own reason.
    auto fail = [this](const std::string& text, bool show) {
        if (!text.empty()) {
            m_csError_Info = text;
        }
        if (show) {
            Send_Status_Text(m_csError_Info);
        }
        COM_PORT_CLOSE();
        PKT_BUFF_FREE(&Tx_Pkt_Buff);
        PKT_BUFF_FREE(&Rx_Pkt_Buff);
        return false;
    };
    int previous = 0;
    // The count must be taken before the reset, since the module is recognised only by the number
    // of devices going up.
    if (!FB_DEVICE_QUAN(&previous)) {
        return fail("ERROR, Switch_FB, Read adb quan 1st fail!", false);
    }
    if (!COM_PORT_OPEN()) {
        return fail(plat::Format("ERROR, Switch_FB, %s", Get_Com_Err_Text().c_str()), false);
    }
    if (!Send_Stream_Cmd_Reset()) {
        return fail("", true);
    }
    COM_PORT_CLOSE();
    PKT_BUFF_FREE(&Tx_Pkt_Buff);
    PKT_BUFF_FREE(&Rx_Pkt_Buff);
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        int count = 0;
        if (!FB_DEVICE_QUAN(&count)) {
            return fail("ERROR, Switch_FB, Read adb quan fail!", false);
        }
        // Compares with the previous poll, not with the start. If the counts run 2, 1, 2, the last
        // step from 1 to 2 ends the wait.
        if (count == previous + 1) {
            break;
        }
        // Worked out after the count, so a device that shows up in the last poll is still
        // accepted. The limit is 50 seconds from the reset.
        const int64_t remaining = 50 - (plat::Wall_Seconds() - start);
        Send_Status_Text(plat::Format("Switch fastboot, detect adb (%d) ...... %d", count,
                                      static_cast<int>(remaining)));
        if (remaining <= 0) {
            return fail("FAIL, Switch_FB, Detect adb device time out!", true);
        }
        plat::Sleep_Ms(700);
        previous = count;
    }
    Send_Status_Text("Switch fastboot mode completely");
    return true;
}

bool CDL_QCMM::Switch_DM() {
    Send_Status_Text("Switch dm mode ......");
    // The port list is taken while the module is still in fastboot, so the DM port that appears
    // after the reboot is not yet in it.
    std::fill(std::begin(Com_Snapshot_List), std::end(Com_Snapshot_List), 0);
    Com_Snapshot_Cnt = 0;
    if (!Get_Com_Port_List(Com_Snapshot_List, &Com_Snapshot_Cnt)) {
        m_csError_Info = "FAIL, Get_Reg_Com_Port_List, Read reg fail!";
        return false;
    }
    FB_REBOOT();  // the port wait decides
    // m_iCom_Port is both the port expected and the place for the port found; the parameters are
    // loaded again after it.
    if (!Update_USB_DL_Port(m_iCom_Port, &m_iCom_Port)) {
        return false;
    }
    Load_Com_Params();
    Send_Status_Text("Switch dm mode completely");
    return true;
}

bool CDL_QCMM::FB_DL_2() {
    Send_Status_Text("Find fastboot mode ......");
    std::lock_guard<std::recursive_mutex> find(g_CS_FB_Find);
    if (!FB_DEVICE()) {
        m_csError_Info = "ERROR, FB_DL_2, Detect adb fail!";
        return false;
    }
    // The lock stays held through the return to the DM port, so another channel's search does not
    // start while this module is still in fastboot.
    return FB_DL_ALL() && Switch_DM();
}

// With switch_first the module is sent from its DM port into fastboot inside the lock; without it
// the module must be there already.
bool CDL_QCMM::FB_DL_Wait(bool switch_first) {
    Send_Status_Text("Wait for fastboot download ......");
    std::lock_guard<std::recursive_mutex> wait(g_CS_FB_Wait);
    g_FB_Busy = 1;
    // The result is stored rather than returned at once, so that the busy flag is cleared on
    // failure as well as on success, and before the lock is released.
    const bool ok = (!switch_first || Switch_FB()) && FB_DL_2();
    g_FB_Busy = 0;
    return ok;
}

int CDL_QCMM::DL_FW_Fastboot() {
    const int64_t start = plat::Wall_Seconds();
    bool dm_road = false;
    for (;;) {
        plat::Sleep_Ms(900);
        const int64_t elapsed = plat::Wall_Seconds() - start;
        Send_Status_Text(
            plat::Format("INIT & Detect adb port ...... %ds", static_cast<int>(elapsed)));
        // Tested before the device query, so after 10 seconds the DM road is taken without another
        // look.
        if (elapsed >= 10) {
            dm_road = true;
            break;
        }
        // A device seen while another channel is busy may be that channel's module, so polling
        // goes on instead of claiming it.
        if (FB_DEVICE() && g_FB_Busy == 0) {
            break;
        }
    }

    if (dm_road) {
        Load_Com_Params();
        // A port that is already present skips both the 25 second confirmation and the settling
        // pause.
        if (!Is_Com_Port_Exist(m_iCom_Port)) {
            if (!Confirm_Dynamic_Com_Port(m_iCom_Port, 25)) {
                Send_Status_Text(m_csError_Info);
                QC_ERROR_CODE = QC_ERR_FB_DM_PORT_WAIT;
                return 1;
            }
            plat::Sleep_Ms(6500);
        }
        if (OP_FLAG_BACKUP_QCN_B && !BACKUP_QCN(Qcn_B)) {
            return 1;
        }
        if (OP_FLAG_RESTORE_QCN_A && !RESTORE_QCN(Qcn_B, Qcn_A)) {
            // A failed restore ends the job only when no download is to follow.
            if (!OP_FLAG_DOWNLOAD) {
                return 1;
            }
            Send_Status_Text("");
        }
        if (OP_FLAG_DOWNLOAD) {
            // The first call reports success as 0, the second as true. The switch to fastboot is
            // requested because the module is still on its DM port.
            if (DL_FW_V1_Pre_FB() != 0 || !FB_DL_Wait(true)) {
                return 1;
            }
        }
    } else {
        // A module in fastboot has no known COM port yet; Switch_DM fills in the number after the
        // reboot.
        m_iCom_Port = -1;
        // FB_DL_FILE divides the bytes done by the total, so both must be set before the transfer
        // starts.
        DL_Done_Bytes = 0;
        uint64_t total = 0;
        for (const FW_FILE_ITEM& item : Image_Slot) {
            total += item.Enabled ? static_cast<uint64_t>(item.Size) : 0;
        }
        total += static_cast<uint64_t>(Partition.Size);
        if (OP_FLAG_CEFS && Cefs.Enabled) {
            total += static_cast<uint64_t>(Cefs.Size);
        }
        total += static_cast<uint64_t>(Image_Slot[1].Size);
        for (const FW_FILE_ITEM& item : Yaffs2_Item) {
            total += item.Enabled ? static_cast<uint64_t>(item.Size) : 0;
        }
        for (const FW_FILE_ITEM& item : Img_Item) {
            total += item.Enabled ? static_cast<uint64_t>(item.Size) : 0;
        }
        total += Yaffs_Head_AA.Enabled ? static_cast<uint64_t>(Yaffs_Head_AA.Size) : 0;
        total += Yaffs_Head_AB.Enabled ? static_cast<uint64_t>(Yaffs_Head_AB.Size) : 0;
        DL_Total_Bytes = total;
        if (!FB_DL_Wait(false)) {
            return 1;
        }
    }

    if (Run_Post_FB && !DL_FW_V1_Post_FB()) {
        Send_Status_Text(m_csError_Info);
        return 1;
    }
    if (OP_FLAG_RESTORE_QCN_B) {
        // After a download or a post step the port is looked for again and given 3 seconds to
        // settle; otherwise the restore uses the port already known.
        if (OP_FLAG_DOWNLOAD || Run_Post_FB) {
            if (!Update_USB_DL_Port(m_iCom_Port, &m_iCom_Port)) {
                return 1;
            }
            Load_Com_Params();
            plat::Sleep_Ms(3000);
        }
        if (!RESTORE_QCN(Qcn_B, Qcn_A)) {
            return 1;
        }
    }
    return 0;
}
