// The streaming-download exchanges against a scripted module: Hello and the parsing of its
// reply, Close, security mode, the download flag, the partition table (with its override
// resend), the image opens, the stream writes of an image and the reset. Input: operation,
// options, a 16-bit argument, auxiliary bytes (table, image or name; 16-bit length), the script.
#include <algorithm>
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/exchange/exchange_support.h"

namespace {

constexpr int kChips[] = {CHIP_6695, CHIP_6270, CHIP_9X15, CHIP_9X07,
                          CHIP_9X45, CHIP_9X06, CHIP_9X65, CHIP_8909};

// The flows cut the Hello reply's block size to this before streaming.
constexpr uint32_t kFlow_Block_Limit = 1024;

}  // namespace

FUZZ_INIT_EXCHANGE_TARGET()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t operation = in.Byte() % 12;
    const uint8_t options = in.Byte();
    const uint16_t argument = in.U16();
    const std::vector<uint8_t> aux = in.Bytes(in.U16() % 8192);
    fuzz::Engine engine;
    CDL_QCMM& qc = engine.qc;
    qc.QC_CHIP_TYPE = kChips[options & 7];
    qc.OP_FLAG_CEFS = (options >> 3) & 1;
    qc.Cefs.Enabled = (options & 0x10) != 0;
    qc.DL_Total_Bytes = aux.size();
    fuzz::module::Load_Script(in);
    const std::string name(aux.begin(),
                           aux.begin() + static_cast<long>(std::min<size_t>(aux.size(), 64)));

    switch (operation) {
        case 0:
        case 10: {
            uint32_t block_size = 0;
            if (!qc.Send_Stream_Cmd_Hello(1 + argument % 20, (options & 0x20) != 0 ? 3 : 2,
                                          &block_size)) {
                break;
            }
            fuzz::Check(block_size != 0, "Hello accepted a block size of 0");
            fuzz::Check(qc.Rx_Pkt_Buff.Data_Length >= 44, "Hello accepted a short reply");
            if (operation == 10) {
                FW_FILE_ITEM image{"AMSS", fuzz::Scratch_File("image.mbn", aux), 0, true};
                (void)qc.DL_Mbn_File(std::min(block_size, kFlow_Block_Limit), image);
            }
            break;
        }
        case 1:
            (void)qc.Send_Stream_Cmd_Close(1 + argument % 4);
            break;
        case 2:
            (void)qc.Send_Stream_Cmd_Security_Mode(static_cast<uint8_t>(argument));
            break;
        case 3:
            fuzz::Check(qc.Send_Write_DLoad_Flag(static_cast<uint8_t>(argument)),
                        "the download flag failed");
            break;
        case 4: {
            PKT_BUFF table;
            PKT_BUFF_CALLOC(static_cast<uint32_t>(aux.size()) + 8, &table);
            PKT_BUFF_ADD_DATA(static_cast<uint32_t>(aux.size()), &table, aux.data());
            (void)qc.Send_Stream_Cmd_Partition_Table(table, static_cast<uint8_t>(argument & 1));
            PKT_BUFF_FREE(&table);
            break;
        }
        case 5:
            (void)qc.Send_Stream_Cmd_Open_Multi_Image(static_cast<uint8_t>(argument));
            break;
        case 6:
            (void)qc.Send_Stream_Cmd_Open_Multi_Image_Cus_V1(name);
            break;
        case 7:
            (void)qc.Send_Stream_Cmd_Open_Multi_Image_Cus_V2(name);
            break;
        case 8: {
            FW_FILE_ITEM image{"AMSS", fuzz::Scratch_File("image.mbn", aux), 0, true};
            (void)qc.DL_Mbn_File(1 + argument % 4096, image);
            break;
        }
        case 9:
            (void)qc.Send_Stream_Cmd_Reset();
            break;
        case 11: {
            // The partition table as a file, then the images of the slots that name one.
            FW_FILE_ITEM table{"partition", fuzz::Scratch_File("partition.mbn", aux), 0, true};
            qc.Partition = table;
            if (qc.DL_Partition_Table_Fallback()) {
                qc.Image_Slot[argument % QC_IMAGE_SLOT_CNT] =
                    FW_FILE_ITEM{(options & 0x40) != 0 ? "OSBL" : "0:SBL", table.Path, 0, true};
                (void)qc.DL_Mbn_All_File(1 + argument % 512);
            }
            break;
        }
    }
    return 0;
}
