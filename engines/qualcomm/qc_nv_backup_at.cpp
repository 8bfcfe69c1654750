// The NV backup over AT commands into a .ykd file. Items are read in batches of 20: the data
// commands of a batch are written back to back and their replies matched to items by the
// module's echo, then the parameters of the items that answered are read the same way, and the
// batch is written out in item order. Only the indexes beyond 0 of an indexed item are read one
// exchange at a time.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_file_ptr.h"
#include "engines/qualcomm/qc_nv_at_job.h"
#include "engines/qualcomm/qc_ykd.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Walks the item numbers from 0 to the module's highest in batches and turns each item that gives
// data into records of the output file. A batch lives in one table: the data pass fills in text
// and count, the parameter pass fills in third and fourth, and the writing loop uses both to
// choose between one plain record and a run of indexed ones. The port must be open and the limits
// read before the file is created, so an earlier failure leaves an existing file at that path
// untouched. Failures leave through one lambda, which hands the file handle to the shared job
// failure routine.
constexpr int kBatch_Size = 20;
// Starting value of third and fourth, kept by an item that answered ERROR, so the parameter pass
// never asks for it.
constexpr int kParam_Not_Wanted = -1;
// Set in both fields when an item gives data. The pass tests fourth alone for it, and a filed
// reply overwrites it.
constexpr int kParam_Waiting = -2;

// One item of the running batch.
struct Batch_Item {
    int item = 0;
    bool answered = false;  // a data reply (or ERROR) has been filed
    int count = 0;          // hex characters of the data text, -1 for ERROR
    std::string text;
    // Zero makes the item plain, with a single record; another value makes it indexed, with a
    // record for each index that answers.
    int third = kParam_Not_Wanted;
    // Data length in bytes, so the hex count has to be twice this value: 5 goes with a count of
    // 10.
    int fourth = kParam_Not_Wanted;
};

// Flushes on every call, so a failure held back by buffering shows at this piece of the record and
// gets its own error code.
bool Write_All(std::FILE* file, const uint8_t* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, file) == count && std::fflush(file) == 0;
}

}  // namespace

bool CDL_QCMM::BACKUP_QCN_IN_AT(FW_FILE_ITEM entry) {
    File_Ptr file;
    // Takes the file by reference, so the handle it passes on is empty before the open and the
    // live one afterwards.
    auto fail = [this, &file](const std::string& text, int code) {
        return Fail_Nv_At_Job(*this, file, text, code);
    };
    auto stopped = [this]() { return m_iStop_Flag > 0; };

    Send_Progress(0);
    Set_Com_Baud(115200);
    if (!COM_PORT_OPEN()) {
        return fail(plat::Format("%s [Backup qcn in at port open]", Get_Com_Err_Text().c_str()),
                    1035);
    }
    int max_len = 0;
    int max_item = 0;
    if (!Read_Nv_Max_Item_Max_Len_In_AT(&max_len, &max_item)) {
        return fail({}, 0);
    }
    // A record keeps its item in 16 bits: a higher item number could not be restored.
    if (max_item <= 0 || max_item > 0xFFFF) {
        return fail(plat::Format("ERROR, BACKUP_QCN_IN_AT, Max item (%d) is wrong!", max_item),
                    1036);
    }
    if (max_len <= 0) {
        return fail(plat::Format("ERROR, BACKUP_QCN_IN_AT, Max len (%d) is wrong!", max_len), 1037);
    }
    file.reset(std::fopen(entry.Path.c_str(), "wb"));
    if (!file) {
        return fail(
            plat::Format("FAIL, BACKUP_QCN_IN_AT, Create %s.ykd file failed!", entry.Name.c_str()),
            1038);
    }

    // The last batch may be short, and max_item itself is included. With max_item 45 the batches
    // start at 0, 20 and 40, and the last has min(20, 45 - 40 + 1) = 6 items.
    for (int first = 0; first <= max_item; first += kBatch_Size) {
        const int batch_count = std::min(kBatch_Size, max_item - first + 1);
        std::vector<Batch_Item> batch(static_cast<size_t>(batch_count));
        for (int k = 0; k < batch_count; ++k) {
            batch[k].item = first + k;
        }
        // Maps an echoed item number to its slot. With first 40 and 6 items, item 43 gives slot 3,
        // while 39 and 46 give null. The vector is not resized afterwards, so the pointer stays
        // valid for the batch.
        auto in_batch = [&](int item) -> Batch_Item* {
            const int k = item - first;
            return k >= 0 && k < batch_count ? &batch[k] : nullptr;
        };

        // Data pass.
        Clear_Com_Rx_Buffer();
        // Taken once per pass and not renewed by replies, so the whole batch shares the 5 seconds.
        int64_t start = plat::Wall_Seconds();
        // An ERROR reply lowers this as well, so an item the module refuses does not hold up the
        // batch; an item that stays silent ends the backup with the timeout.
        int unanswered = batch_count;
        bool sending = true;
        while (unanswered > 0) {
            if (stopped()) {
                return fail("Operation has been stopped!", 0);
            }
            if (plat::Wall_Seconds() - start >= 5) {
                return fail(plat::Format("FAIL, BACKUP_QCN_IN_AT, Item send(%d), Read item data "
                                         "timeout!",
                                         batch_count),
                            1039);
            }
            // Goes through answered items too: nothing is sent for them, but their turn still
            // collects replies, which may belong to any item of the batch.
            for (int k = 0; k < batch_count && unanswered > 0; ++k) {
                if (sending && !batch[k].answered) {
                    const std::string command = plat::Format("AT+YNVR=%d,%d\r", batch[k].item, 0);
                    WRITE_MULTI_BYTE(reinterpret_cast<const uint8_t*>(command.data()),
                                     static_cast<uint32_t>(command.size()));
                    plat::Sleep_Ms(10);
                }
                std::string text;
                int item = 0;
                int index = 0;
                int count = 0;
                bool took = false;
                // Drains what has arrived before the next command goes out. The count is tested
                // first, so no further reply is taken once the batch is complete.
                while (unanswered > 0 && Get_AT_Nv_Item_Data(&text, &item, &index, &count)) {
                    took = true;
                    Batch_Item* target = in_batch(item);
                    // A reply to a command of another batch, or to an index read, has no place
                    // in this batch's table.
                    if (target == nullptr || index != 0 || target->answered) {
                        continue;
                    }
                    // Only a count of 1 fails here, since one hex character cannot make a byte. 0
                    // is an empty item and -1 an ERROR, and both are filed. A longer odd count
                    // such as 3 fails the later comparison with twice the length.
                    if (count >= 0 && count < 2 && count != 0) {
                        return fail(plat::Format("ERROR, BACKUP_QCN_IN_AT, Item(%d, %d) data "
                                                 "count(%d) is wrong!",
                                                 item, index, count),
                                    1040);
                    }
                    target->answered = true;
                    target->count = count;
                    target->text = std::move(text);
                    --unanswered;
                }
                // The pause comes only when nothing arrived, which keeps the wait from spinning
                // without slowing a stream of replies.
                if (!took) {
                    plat::Sleep_Ms(5);
                }
            }
            // The first round sends and later ones only listen until a second has passed; from
            // then on each round repeats the commands still unanswered. A repeat can bring a
            // second reply for an item, which the answered flag discards.
            sending = plat::Wall_Seconds() - start >= 1;
        }

        // Parameter pass for the items that gave data.
        int waiting = 0;
        for (Batch_Item& b : batch) {
            if (b.count >= 0) {
                b.third = kParam_Waiting;
                b.fourth = kParam_Waiting;
                ++waiting;
            }
        }
        // Kept for the timeout message, because waiting falls as replies are filed. At zero the
        // whole pass is skipped.
        const int wanted = waiting;
        if (wanted > 0) {
            Clear_Com_Rx_Buffer();
            start = plat::Wall_Seconds();
            sending = true;
            while (waiting > 0) {
                if (stopped()) {
                    return fail("Operation has been stopped!", 0);
                }
                if (plat::Wall_Seconds() - start >= 5) {
                    return fail(
                        plat::Format("ERROR, BACKUP_QCN_IN_AT, Read params send(%d) timeout!",
                                     wanted),
                        1041);
                }
                for (int k = 0; k < batch_count && waiting > 0; ++k) {
                    // Passes over ERROR items and those already filed. Unlike in the data pass,
                    // the turn is then skipped without reading, and a waiting item's turn takes at
                    // most one reply.
                    if (batch[k].fourth != kParam_Waiting) {
                        continue;
                    }
                    if (sending) {
                        const std::string command = plat::Format("AT+YNVR=%d\r", batch[k].item);
                        WRITE_MULTI_BYTE(reinterpret_cast<const uint8_t*>(command.data()),
                                         static_cast<uint32_t>(command.size()));
                        plat::Sleep_Ms(10);
                    }
                    int item = 0;
                    int third = 0;
                    int fourth = 0;
                    if (!Get_AT_Nv_Item_Params(&item, &third, &fourth)) {
                        plat::Sleep_Ms(5);
                        continue;
                    }
                    Batch_Item* target = in_batch(item);
                    if (target == nullptr || target->fourth != kParam_Waiting) {
                        continue;
                    }
                    target->third = third;
                    target->fourth = fourth;
                    --waiting;
                    // Checks lengths in item order as far as the first item still waiting. If item
                    // 41 answers before 40, the walk stops at 40 and looks at both once 40
                    // arrives. The last reply lets it reach the end of the batch. A plain item may
                    // have up to 128 bytes, a count of 256.
                    for (const Batch_Item& b : batch) {
                        if (b.fourth == kParam_Waiting) {
                            break;
                        }
                        if (b.count < 0) {
                            continue;
                        }
                        // In 64 bits: the module may name any int as the length.
                        if (int64_t{b.fourth} * 2 != b.count || b.fourth > 128 || b.count > 256) {
                            return fail(plat::Format("ERROR, BACKUP_QCN_IN_AT, Item(%d), "
                                                     "index(%d), P4(%d), HexCnt(%d), Error 1!",
                                                     b.item, 0, b.fourth, b.count),
                                        1042);
                        }
                    }
                }
                sending = plat::Wall_Seconds() - start >= 1;
            }
        }

        // Writing, in item order.
        for (Batch_Item& b : batch) {
            // An item that answered ERROR leaves no record, so a restore from the file does not
            // touch it.
            if (b.count < 0) {
                continue;
            }
            uint8_t bytes[YKD_RECORD_SIZE];
            if (b.third == 0) {
                YKD_NV_RECORD::Plain(static_cast<uint16_t>(b.item), Hex_Text_To_Bytes(b.text))
                    .Encode(bytes);
                // The three head bytes and the block are written apart so that the error code
                // tells which of them failed.
                if (!Write_All(file.get(), bytes, 3)) {
                    return fail("FAIL, BACKUP_QCN_IN_AT, Write head data fail!", 1043);
                }
                if (!Write_All(file.get(), bytes + 3, YKD_BLOCK_SIZE)) {
                    return fail("FAIL, BACKUP_QCN_IN_AT, Write data 1 block fail!", 1044);
                }
                b.text.clear();
                continue;
            }
            // Drops replies left over from the batched passes before the single exchanges begin.
            Clear_Com_Rx_Buffer();
            int index = 0;
            std::string text = std::move(b.text);
            int count = b.count;
            for (;;) {
                // Holds every index to the length given for the item, with a tighter limit than a
                // plain item: 127 bytes with a count of 254 pass, 128 bytes do not.
                if (b.fourth * 2 != count || b.fourth >= 128 || count >= 256) {
                    return fail(plat::Format("ERROR, BACKUP_QCN_IN_AT, Item(%d), index(%d), "
                                             "P4(%d), HexCnt(%d), Error 2!",
                                             b.item, index, b.fourth, count),
                                1045);
                }
                YKD_NV_RECORD::Indexed(static_cast<uint16_t>(b.item), index,
                                       Hex_Text_To_Bytes(text))
                    .Encode(bytes);
                if (!Write_All(file.get(), bytes, 3)) {
                    return fail("FAIL, BACKUP_QCN_IN_AT, Write head data fail!", 1046);
                }
                if (!Write_All(file.get(), bytes + 3, YKD_BLOCK_SIZE)) {
                    return fail("FAIL, BACKUP_QCN_IN_AT, Write data 2 block fail!", 1047);
                }
                ++index;
                if (!Read_Nv_Item_Data_In_AT(b.item, index, &text, &count)) {
                    return fail({}, 0);
                }
                // An ERROR is the normal end of an indexed item: if 0, 1 and 2 give data and 3
                // does not, three records have been written.
                if (count == -1) {
                    break;
                }
                if (count > 256 || count % 2 != 0) {
                    return fail(plat::Format("FAIL, BACKUP_QCN_IN_AT, Nv item %d index %d data "
                                             "count (%d) is wrong!",
                                             b.item, index, count),
                                1048);
                }
            }
        }
        // Counts item numbers gone through, whether or not they produced a record.
        const int next = first + batch_count;
        Send_Progress(static_cast<double>(next) / max_item);
    }

    file.reset();
    COM_PORT_CLOSE();
    Send_Status_Text(plat::Format("Save nv data as %s successfully. %s", entry.Name.c_str(),
                                  entry.Path.string().c_str()));
    return true;
}
