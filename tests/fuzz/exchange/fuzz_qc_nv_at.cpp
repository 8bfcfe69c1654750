// The NV exchanges over AT commands against a scripted module: the AT probe, the range, data and
// parameter reads, the write, the two pipelined parsers over bytes already received, and the
// whole backup into a .ykd file and restore from one (the file's bytes from the input).
// Input: operation, options, .ykd bytes (16-bit length), item and index bytes, the script.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_ykd.h"
#include "tests/fuzz/exchange/exchange_support.h"

// The first byte of an input picks one exchange, and the fields after it supply that exchange's
// arguments. Operations 6 and 7 get the remaining bytes as data already queued, while the others
// get them as the module's script. Checks cover the results that can be judged without knowing the
// script: data counts, text lengths and the size of a backup.
FUZZ_INIT_EXCHANGE_TARGET()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t operation = in.Byte() % 10;
    const uint8_t options = in.Byte();
    const std::vector<uint8_t> ykd = in.Bytes(in.U16() % 8192);
    const int item = in.Byte();
    const int index = in.Byte() % 4;
    // Its constructor resets the module, so it has to come before the bytes are queued or the
    // script is loaded.
    fuzz::Engine engine;
    CDL_QCMM& qc = engine.qc;
    if (operation == 6 || operation == 7) {
        // The parsers read what is already there.
        fuzz::module::Queue(in.Rest());
    } else {
        fuzz::module::Load_Script(in);
    }

    switch (operation) {
        case 0:
            (void)qc.Send_AT_In_AT(1 + options % 4);
            break;
        case 1: {
            int max_len = -1, max_item = -1;
            (void)qc.Read_Nv_Max_Item_Max_Len_In_AT(&max_len, &max_item);
            break;
        }
        case 2: {
            std::string text;
            int count = -5;
            if (qc.Read_Nv_Item_Data_In_AT(item, index, &text, &count)) {
                // The count starts at -5, so a success that never sets it fails here; -1 is
                // accepted as well as the text's size.
                fuzz::Check(count == -1 || count == static_cast<int>(text.size()), "data count");
            }
            break;
        }
        case 3: {
            int third = 0, fourth = 0;
            (void)qc.Read_Nv_Item_Params_In_AT(item, &third, &fourth);
            break;
        }
        case 4: {
            const std::string hex = Bytes_To_Hex_Text(ykd.data(), std::min<size_t>(ykd.size(), 128));
            (void)qc.Write_Nv_Item_Data_In_AT(hex, item, index);
            break;
        }
        case 5:
        case 8: {
            FW_FILE_ITEM entry{"qcn_backup", fuzz::Scratch_Dir() / "backup.ykd", 0, true};
            if (qc.BACKUP_QCN_IN_AT(entry)) {
                std::error_code ec;
                // The error_code form reports a missing file through ec instead of throwing, so ec
                // is tested before the size is used. An empty file passes, as 0 is a multiple of
                // the record size.
                const auto bytes = std::filesystem::file_size(entry.Path, ec);
                fuzz::Check(!ec && bytes % YKD_RECORD_SIZE == 0, "a backup of broken records");
            }
            break;
        }
        case 6:
            for (int i = 0; i < 64; ++i) {
                std::string text;
                int got_item = 0, got_index = 0, count = 0;
                const uint32_t before = qc.Sync_Com.m_Pkt_Buff.Data_Length;
                const bool took = qc.Get_AT_Nv_Item_Data(&text, &got_item, &got_index, &count);
                fuzz::Check(text.size() <= 511, "a batch text past its limit");
                // A false return alone doesn't end the loop, since the call may still have changed
                // the buffer. It stops once a call takes nothing, the buffer length is unchanged
                // and the module's queue is empty, or after 64 calls.
                if (!took && qc.Sync_Com.m_Pkt_Buff.Data_Length == before &&
                    fuzz::module::Queued() == 0) {
                    break;
                }
            }
            break;
        case 7:
            for (int i = 0; i < 64; ++i) {
                int first = 0, third = 0, fourth = 0;
                const uint32_t before = qc.Sync_Com.m_Pkt_Buff.Data_Length;
                const bool took = qc.Get_AT_Nv_Item_Params(&first, &third, &fourth);
                // The same stop rule as for the data parser above.
                if (!took && qc.Sync_Com.m_Pkt_Buff.Data_Length == before &&
                    fuzz::module::Queued() == 0) {
                    break;
                }
            }
            break;
        // The operation is a remainder of 10 and 0 to 8 have their own cases, so only 9 gets here.
        case 9:
        default: {
            FW_FILE_ITEM entry{"qcn_restore", fuzz::Scratch_File("restore.ykd", ykd), 0, true};
            (void)qc.RESTORE_QCN_IN_AT(entry);
            break;
        }
    }
    return 0;
}
