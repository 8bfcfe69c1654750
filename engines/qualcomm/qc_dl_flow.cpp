// The serial download of the HEX-programmer families: open the DM port, find the module's
// state, switch running firmware to its boot loader (DIAG or AT+YDL on a UART), load and start
// the programmer over DMSS, then write the partition table and the images by the streaming
// protocol and reset. The same flow runs in three forms: the whole download, and the two
// passes of the fastboot road before and after its fastboot transfer.
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_flow_helpers.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// V1 is the whole download. Pre_FB loads the programmer and writes the partition table and four
// boot images, then leaves without a reset. Post_FB loads the programmer again, writes the
// partition table, Image_Slot[1] and, if wanted, the CEFS file, and resets the module.
enum class Flow { V1, Pre_FB, Post_FB };

// The code a step of the pass before fastboot leaves; the other forms leave the step's own.
void Set_Pre_Code(CDL_QCMM& qc, Flow flow, int code) {
    if (flow == Flow::Pre_FB) {
        qc.QC_ERROR_CODE = code;
    }
}

// Only exact sizes pass. A reported 0x2000 is accepted in the two fastboot passes and later cut to
// 1017, while V1 ends with the block size error.
bool Block_Size_Accepted(Flow flow, uint32_t size) {
    switch (size) {
        case 0x100:
        case 0x200:
        case 0x1000:
        case 0x4000:
            return true;
        case 0x600:
        case 0x2000:
            return flow != Flow::V1;
        default:
            return false;
    }
}

// Returns 0 for success and 1 for failure (the fastboot pass after transfer maps it to bool).
int Run_Serial_Flow(CDL_QCMM& qc, Flow flow) {
    // Only V1 writes log lines; the fastboot passes report through status texts and, before the
    // transfer, through QC_ERROR_CODE.
    const bool logs = flow == Flow::V1;
    auto log = [&](const std::string& text) {
        if (logs) {
            qc.Send_Log_Line(text);
        }
    };
    // Every failure ends here: the port closed and both packet buffers freed.
    auto clean_up = [&]() {
        Close_Flow(qc);
        return 1;
    };
    // Shows whatever m_csError_Info holds, so the failing step must have set it first. The
    // argument matters only in V1, since the other forms do not log.
    auto fail = [&](bool logged) {
        qc.Send_Status_Text(qc.m_csError_Info);
        if (logged && logs) {
            qc.Send_Log_Line(qc.m_csError_Info);
        }
        return clean_up();
    };
    // For errors found by the flow itself: the status line and the stored error text may differ,
    // and the code is kept only in Pre_FB.
    auto fail_with = [&](const std::string& status, const std::string& text, int code) {
        qc.m_csError_Info = text;
        Set_Pre_Code(qc, flow, code);
        qc.Send_Status_Text(status);
        return clean_up();
    };

    // 1-2. Open the port.
    if (flow != Flow::Post_FB) {
        // Post_FB does not go back to 0, because its bar carries on from the first pass.
        qc.Send_Progress(0);
    }
    qc.Send_Status_Text("Open com port......");
    // The object is reused between downloads, so the mode of an earlier loader is cleared here; it
    // is set again only if this loader reports 0x200.
    qc.Block_512_Mode = 0;
    qc.Set_Com_Baud(qc.m_iBaud_Rate);
    if (!qc.COM_PORT_OPEN()) {
        qc.m_csError_Info = plat::Format("%s [1st Open]", qc.Get_Com_Err_Text().c_str());
        Set_Pre_Code(qc, flow, 1001);
        return fail(false);
    }

    // 3. Preset download type.
    switch (qc.CTRL_DL_TYPE) {
        // -1 stands for not known yet and makes steps 5 to 7 switch the module and ask which
        // loader answers. A preset 1 or 2 skips both, so the module must already be in its loader.
        case 0:
            qc.DL_Emerg_Norm_TYPE = -1;
            break;
        case 1:
            qc.DL_Emerg_Norm_TYPE = 1;
            break;
        case 2:
            qc.DL_Emerg_Norm_TYPE = 2;
            break;
        default:
            return flow == Flow::V1
                       ? fail_with("Error, Ctrl dl type is wrong!", "Error, Ctrl dl type is wrong!",
                                   0)
                       : fail_with("Error, Ctrl dl type is wrong!", "Ctrl dl type is wrong", 1002);
    }
    log(plat::Format("CTRL_DL_TYPE=%d", qc.CTRL_DL_TYPE));

    // 4. Port kind.
    qc.DLOAD_PORT = -1;
    switch (qc.CTRL_DLOAD_PORT) {
        case 1:
            qc.DLOAD_PORT = 1;
            break;
        case 2:
            qc.DLOAD_PORT = 2;
            break;
        case 0:
            // The ping also gets the download type by address, so it can replace the value chosen
            // in step 3. With a fixed port kind there is no ping, and an unknown type stays -1 and
            // is handled as running firmware.
            if (!qc.Ping_DLoad_Port(&qc.DL_Emerg_Norm_TYPE, &qc.DLOAD_PORT)) {
                Set_Pre_Code(qc, flow, 1003);
                qc.Send_Status_Text(qc.m_csError_Info);
                log("Ping_DLoad_Port Fail");
                log(qc.m_csError_Info);
                return clean_up();
            }
            log(plat::Format("DLOAD_PORT=%d,DL_Emerg_Norm_TYPE=%d", qc.DLOAD_PORT,
                             qc.DL_Emerg_Norm_TYPE));
            break;
        default:
            return flow == Flow::V1 ? fail_with("Error, Ctrl dload port is wrong!",
                                                "Error, Ctrl dload port is wrong!", 0)
                                    : fail_with("ERROR, Ctrl dload port is wrong!",
                                                "Ctrl dload port is wrong", 1004);
    }

    // 5. Running firmware: into the boot loader.
    if (qc.DL_Emerg_Norm_TYPE == -1) {
        // The switch itself is not taken as proof of a loader: while the type is still -1 after
        // the reopen, Ping_Downloader has to settle it.
        if (qc.DLOAD_PORT == 1) {
            if (!qc.Switch_To_DL_Mode()) {
                Set_Pre_Code(qc, flow, 1006);
                return fail(false);
            }
            if (!qc.Reopen_Com_Port("DIAG Switching", flow == Flow::V1 ? 4500 : 6000)) {
                // The tag in brackets is added to the error text of the reopen and tells which of
                // the flow's opens failed.
                qc.m_csError_Info += " [Diag Open]";
                Set_Pre_Code(qc, flow, 1005);
                return fail(false);
            }
        } else if (flow != Flow::V1) {
            // The fastboot passes switch running firmware over DIAG only. A UART still gets
            // through when the download type is already known, as this branch is then not entered.
            return fail_with("ERROR, dload port does not use uart port!",
                             "Dload port does not use uart port", 1007);
        } else {
            // The switch command goes out at 115200 whatever rate is configured; afterwards the
            // configured rate is restored. Each change of rate is followed by a reopen.
            qc.Set_Com_Baud(115200);
            qc.Reopen_Com_Port("Reopen com to change baudrate......", 0);
            if (!qc.Switch_To_DL_Mode_Uart()) {
                return fail(false);
            }
            qc.Set_Com_Baud(qc.m_iBaud_Rate);
            if (!qc.Reopen_Com_Port("UART Switching", 4000)) {
                qc.m_csError_Info += " [Uart Open]";
                return fail(false);
            }
        }
    }

    // 6-7. Which loader answers.
    if (qc.DL_Emerg_Norm_TYPE == -1 && !qc.Ping_Downloader(&qc.DL_Emerg_Norm_TYPE)) {
        Set_Pre_Code(qc, flow, 1009);
        return fail(false);
    }
    qc.Send_DL_Type();
    if (flow != Flow::V1 && !qc.Send_Dmss_Cmd_No_OP()) {
        Set_Pre_Code(qc, flow, 1011);
        return fail(false);
    }

    // 8. Progress total.
    if (flow != Flow::Post_FB) {
        // This must come before the additions below and in step 11, which all add to
        // DL_Total_Bytes. Post_FB leaves the total alone, because the first pass has already
        // counted the image it writes.
        Start_Download_Total(qc);
        if (flow == Flow::Pre_FB) {
            // What the fastboot road writes afterwards, so that the bar runs on through it.
            qc.DL_Total_Bytes += Enabled_Size(qc.Sbl2_Tmp) + Enabled_Size(qc.Appsbl_Tmp);
            for (const FW_FILE_ITEM& item : qc.Yaffs2_Item) {
                qc.DL_Total_Bytes += Enabled_Size(item);
            }
            for (const FW_FILE_ITEM& item : qc.Img_Item) {
                qc.DL_Total_Bytes += Enabled_Size(item);
            }
            qc.DL_Total_Bytes += Enabled_Size(qc.Yaffs_Head_AA) + Enabled_Size(qc.Yaffs_Head_AB);
            qc.DL_Total_Bytes += Enabled_Size(qc.Image_Slot[1]);
        }
    }

    // 9-10. The loader's block size.
    uint32_t block = 0;
    if (!qc.READ_DMSS_HW_INFO(&block)) {
        Set_Pre_Code(qc, flow, 1012);
        return fail(true);
    }
    log(plat::Format("Max_Block_Size:0x%x", block));
    if (!Block_Size_Accepted(flow, block)) {
        qc.m_csError_Info = plat::Format("ERROR, Flash block size [ 0x%X ] is wrong!", block);
        Set_Pre_Code(qc, flow, 1013);
        return fail(true);
    }
    // A block of 0x100 stays 256 and 0x200 stays 512 with the 512 mode on, while 0x600 and larger
    // sizes are cut to 1017.
    if (block == 0x200) {
        qc.Block_512_Mode = 1;
    } else if (block > 1017) {
        block = 1017;
    }

    // 11. The programmer of the download type.
    if (qc.DL_Emerg_Norm_TYPE == 1) {
        if (flow != Flow::Post_FB) {
            // The programmer can be counted only now that the type is known. A negative Size
            // counts as 0, since casting -1 to uint64_t would give a total near 2^64.
            qc.DL_Total_Bytes += qc.Hex_E.Size > 0 ? static_cast<uint64_t>(qc.Hex_E.Size) : 0;
        }
        if (!qc.DL_Hex_File(qc.Hex_E, block)) {
            Set_Pre_Code(qc, flow, 1015);
            return fail(true);
        }
    } else {
        if (flow != Flow::Post_FB) {
            qc.DL_Total_Bytes += qc.Hex_N.Size > 0 ? static_cast<uint64_t>(qc.Hex_N.Size) : 0;
        }
        if (!qc.DL_Hex_File(qc.Hex_N, block)) {
            Set_Pre_Code(qc, flow, 1014);
            return fail(false);
        }
    }

    // 12. The programmer re-enumerates the port.
    if (!qc.Reopen_Com_Port("Detect", flow == Flow::V1 ? 9000 : 5000)) {
        // The programmer now runs in place of the loader, so from here on the flow speaks the
        // streaming protocol and no longer DMSS.
        qc.m_csError_Info += " [2nd Open]";
        Set_Pre_Code(qc, flow, 1016);
        return fail(true);
    }
    log("COM_PORT_RE_DETECT PASS");

    // 13-15. Streaming Hello, Close, Security mode.
    if (!qc.Send_Stream_Cmd_Hello(flow == Flow::V1 ? 20 : 10, flow == Flow::V1 ? 2 : 3, &block)) {
        Set_Pre_Code(qc, flow, 1017);
        return fail(true);
    }
    log("Send_Stream_Cmd_Hello PASS");
    // Hello gets the block size by address and may change it. The images are written with at most
    // 1024 bytes per packet, so a value of 0x600 becomes 0x400.
    if (block > 0x400) {
        block = 0x400;
    }
    qc.Send_Stream_Cmd_Close(-1);
    // The Close before the session may fail without harm to the flow. Its error text is dropped so
    // that no later failure shows it.
    qc.m_csError_Info.clear();
    if (!qc.Send_Stream_Cmd_Security_Mode(flow == Flow::V1 ? 0 : 1)) {
        Set_Pre_Code(qc, flow, 1018);
        return fail(true);
    }
    log("Send_Stream_Cmd_Security_Mode PASS");

    // 16-20. Partition table and images.
    if (flow == Flow::V1) {
        // Flag 1 goes out before the first write and flag 0 after the images and the CEFS file. A
        // failure in between returns without sending 0.
        qc.Send_Write_DLoad_Flag(1);
        if (!qc.DL_Partition_Table_File(qc.Partition)) {
            return fail(true);
        }
        log("DL_Partition_Table_File PASS");
        if (!qc.DL_Mbn_All_File(block)) {
            return fail(true);
        }
        log("DL_Mbn_All_File PASS");
    } else {
        if (!qc.DL_Partition_Table_Fallback()) {
            Set_Pre_Code(qc, flow, 1019);
            return fail(false);
        }
        if (flow == Flow::Pre_FB) {
            if (!qc.DL_Mbn_Boot_File(static_cast<int>(block))) {
                Set_Pre_Code(qc, flow, 1020);
                return fail(false);
            }
        } else {
            const FW_FILE_ITEM image = qc.Image_Slot[1];
            // Open, write and close must follow in this order for each image; the || chain stops
            // at the first one that fails, so nothing is written to an image that did not open.
            if (!qc.Send_Stream_Cmd_Open_Multi_Image_Cus_V1(image.Name) ||
                !qc.DL_Mbn_File(block, image) || !qc.Send_Stream_Cmd_Close(2)) {
                return fail(false);
            }
        }
    }
    // The CEFS file needs both the operation flag and an enabled package entry. Pre_FB skips it
    // and leaves it to the second pass.
    const bool cefs = qc.OP_FLAG_CEFS && qc.Cefs.Enabled && flow != Flow::Pre_FB;
    if (cefs) {
        if (!qc.DL_Cefs_File(block)) {
            return fail(true);
        }
        log("DL_Cefs_File PASS");
    }
    if (flow == Flow::V1) {
        qc.Send_Write_DLoad_Flag(0);
        // On a UART the flow waits 30 times 200 ms, about 6 seconds, and adds a dot to the status
        // each time. A stop request ends the wait early, and fail then shows the text that
        // Settle_Ms stored.
        if (qc.DLOAD_PORT == 2) {
            std::string text = "Waitting Module Normal";
            for (int i = 0; i < 30; ++i) {
                text += " .";
                qc.Send_Status_Text(text);
                if (!qc.Settle_Ms(200)) {
                    return fail(true);
                }
            }
        }
    }

    // 22-24. Reset, close, result.
    if (flow != Flow::Pre_FB) {
        if (!qc.Send_Stream_Cmd_Reset()) {
            return fail(true);
        }
        log("Send_Stream_Cmd_Reset PASS");
    }
    // Success closes the port and frees the buffers the same way; the 1 that clean_up returns is
    // ignored here.
    clean_up();
    if (flow == Flow::Post_FB) {
        // A set cefs means the file was really written, as a failed write has already returned.
        // The other two forms word the result by download type instead.
        qc.Send_Status_Text(cefs ? "FW download success." : "FW upgrade success.");
    } else {
        qc.Send_Status_Text(qc.DL_Emerg_Norm_TYPE == 1 ? "FW download success."
                                                       : "FW upgrade success.");
    }
    return 0;
}

}  // namespace

int CDL_QCMM::DL_FW_V1() {
    return Run_Serial_Flow(*this, Flow::V1);
}

// Run this before DL_FW_V1_Post_FB: it sets the progress total that the second pass goes on using.
// The port is closed again on return, whatever the result.
int CDL_QCMM::DL_FW_V1_Pre_FB() {
    return Run_Serial_Flow(*this, Flow::Pre_FB);
}

bool CDL_QCMM::DL_FW_V1_Post_FB() {
    return Run_Serial_Flow(*this, Flow::Post_FB) == 0;
}

bool CDL_QCMM::DL_Mbn_Boot_File(int block_size) {
    // Sbl2_Tmp is written where Image_Slot[1] would come, and that slot follows in the second
    // pass. Set_Tool_Path must have run for CHIP_9X15 before, as it fills both temporary entries.
    const FW_FILE_ITEM images[] = {Image_Slot[0], Sbl2_Tmp, Image_Slot[2], Appsbl_Tmp};
    for (const FW_FILE_ITEM& image : images) {
        if (!Send_Stream_Cmd_Open_Multi_Image_Cus_V1(image.Name) ||
            !DL_Mbn_File(static_cast<uint32_t>(block_size), image) || !Send_Stream_Cmd_Close(2)) {
            // The first failure ends the list; images written before it stay in the module.
            return false;
        }
    }
    return true;
}
