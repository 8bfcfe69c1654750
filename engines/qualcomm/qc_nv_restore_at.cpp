// The NV restore over AT commands from a .ykd file: record by record, with the item's
// parameters asked of the module once per item, since the file keeps neither the data length
// nor whether the item is indexed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_file_ptr.h"
#include "engines/qualcomm/qc_nv_at_job.h"
#include "engines/qualcomm/qc_ykd.h"
#include "platform/text.h"

// Reads fixed-size records from the file one after another and writes each to the module as hex
// text. A record is decoded in two steps: its item number comes first, then the module's
// parameters for that item tell whether to take an index from it and how many data bytes to keep.
// Those parameters are held over to the following records of the same item. Any failure or a stop
// ends the job at once, and the records written before it stay in the module.
bool CDL_QCMM::RESTORE_QCN_IN_AT(FW_FILE_ITEM entry) {
    File_Ptr file;
    auto fail = [this, &file](const std::string& text, int code) {
        return Fail_Nv_At_Job(*this, file, text, code);
    };

    Send_Progress(0);
    Set_Com_Baud(115200);
    if (!COM_PORT_OPEN()) {
        return fail(plat::Format("%s, RESTORE_QCN_IN_AT", Get_Com_Err_Text().c_str()), 1062);
    }
    int max_len = 0;
    int max_item = 0;
    if (!Read_Nv_Max_Item_Max_Len_In_AT(&max_len, &max_item)) {
        return fail({}, 0);
    }
    // Also the divisor of the progress value below, so zero must not get past here.
    if (max_item <= 0) {
        return fail(plat::Format("ERROR, RESTORE_QCN_IN_AT, Max item(%d) is wrong!", max_item),
                    1063);
    }
    if (max_len <= 0) {
        return fail(plat::Format("ERROR, RESTORE_QCN_IN_AT, Max len(%d) is wrong!", max_len), 1064);
    }
    file.reset(std::fopen(entry.Path.c_str(), "rb"));
    if (!file) {
        return fail(
            plat::Format("FAIL, RESTORE_QCN_IN_AT, Open %s.ykd file failed!", entry.Name.c_str()),
            1065);
    }

    // No record can carry -1, so the first one always asks for its parameters.
    int previous_item = -1;
    int third = 0;
    int fourth = 0;
    for (;;) {
        if (m_iStop_Flag > 0) {
            return fail("Operation has been stopped!", 0);
        }
        uint8_t bytes[YKD_RECORD_SIZE];
        const size_t got = std::fread(bytes, 1, YKD_RECORD_SIZE, file.get());
        // Zero bytes mean either a read error or the end of the file, and ferror tells them apart.
        // A file with no records therefore ends in success with nothing written.
        if (got == 0 && std::ferror(file.get()) != 0) {
            return fail("FAIL, RESTORE_QCN_IN_AT, Read ykd file failed!", 1066);
        }
        if (got == 0) {
            break;
        }
        // A short tail is refused whole, so no part of an incomplete record reaches the module.
        if (got != YKD_RECORD_SIZE) {
            return fail(plat::Format("FAIL, RESTORE_QCN_IN_AT, Read ykd file byte(%d) is wrong!",
                                     static_cast<int>(got)),
                        1067);
        }
        if (bytes[0] != YKD_RECORD_MARK) {
            return fail(plat::Format("FAIL, RESTORE_QCN_IN_AT, YKD file head byte(0x%X) is wrong!",
                                     bytes[0]),
                        1068);
        }
        const YKD_NV_RECORD record = YKD_NV_RECORD::Decode(bytes);
        const int item = record.Item;
        // The backup writes the records of an indexed item next to each other, so they share one
        // query. Items in the order 10, 10, 11, 10 would take three.
        if (item != previous_item) {
            if (!Read_Nv_Item_Params_In_AT(item, &third, &fourth)) {
                return fail({}, 0);
            }
            previous_item = item;
        }
        const bool indexed = third != 0;
        // A plain record has no index to read, so 0 is used for it.
        const int index = indexed ? record.Index() : 0;
        bool cut = false;
        const std::vector<uint8_t> data = record.Data(indexed, fourth, &cut);
        if (cut) {
            // The module's item is longer than a record can hold: write what was kept.
            Send_Log_Line(
                plat::Format("WARNING, RESTORE_QCN_IN_AT, Item(%d) index(%d) len(%d) "
                             "is cut to %d!",
                             item, index, fourth, static_cast<int>(data.size())));
        }
        if (!Write_Nv_Item_Data_In_AT(Bytes_To_Hex_Text(data), item, index)) {
            return fail({}, 0);
        }
        // Follows the item number, not the position in the file, so it stands still during the
        // records of one indexed item.
        Send_Progress(static_cast<double>(item) / max_item);
    }

    file.reset();
    COM_PORT_CLOSE();
    Send_Status_Text("Restore nv data to module successfully");
    return true;
}
