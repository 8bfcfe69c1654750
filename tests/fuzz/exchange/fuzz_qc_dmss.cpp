// The DMSS exchanges against a scripted module: the no-op, the download-port pings, the switches
// to download mode, the boot loader's parameters, GO, a general frame exchange, and the HEX
// programmer download (its HEX text from the input too), alone or after the parameters that give
// its block size. Input: operation, options, HEX text length (16 bits) and text, the script.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/exchange/exchange_support.h"

namespace {

constexpr int kChips[] = {CHIP_6695, CHIP_6270, CHIP_9X15, CHIP_9X07};

}  // namespace

FUZZ_INIT_EXCHANGE_TARGET()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t operation = in.Byte() % 10;
    const uint8_t options = in.Byte();
    const std::vector<uint8_t> hex_text = in.Bytes(in.U16() % 16384);
    const uint16_t argument = in.U16();
    fuzz::Engine engine;
    CDL_QCMM& qc = engine.qc;
    qc.QC_CHIP_TYPE = kChips[options & 3];
    qc.Block_512_Mode = (options >> 2) & 1;
    qc.DLOAD_PORT = (options & 8) != 0 ? 2 : 1;
    fuzz::module::Load_Script(in);

    switch (operation) {
        case 0:
            (void)qc.Send_Dmss_Cmd_No_OP();
            break;
        case 1: {
            int dl_type = -5;
            int dload_port = -5;
            if (qc.Ping_DLoad_Port(&dl_type, &dload_port)) {
                fuzz::Check(dload_port == 1 || dload_port == 2, "ping gave no download port");
                fuzz::Check(dl_type == -5 || dl_type == 1 || dl_type == 2, "ping gave a bad type");
            }
            break;
        }
        case 2:
            (void)qc.Switch_To_DL_Mode();
            break;
        case 3:
            (void)qc.Switch_To_DL_Mode_Uart();
            break;
        case 4: {
            int dl_type = -5;
            if (qc.Ping_Downloader(&dl_type)) {
                fuzz::Check(dl_type == 1 || dl_type == 2, "downloader ping gave a bad type");
            }
            break;
        }
        case 5: {
            uint32_t max_write = 0xDEADBEEF;
            if (qc.READ_DMSS_HW_INFO(&max_write)) {
                fuzz::Check(max_write <= 0xFFFF, "a write size wider than its two bytes");
                fuzz::Check(qc.Rx_Pkt_Buff.Data_Length == 8, "parameters of the wrong length");
            }
            break;
        }
        case 6:
            (void)qc.Send_Dmss_Cmd_Go(argument, static_cast<uint16_t>(argument * 31));
            break;
        case 7:
        case 9: {
            HEX_FILE_ITEM programmer{"hex_n", fuzz::Scratch_File("programmer.hex", hex_text), 0};
            uint32_t block_size = 1 + argument % 2048;
            if (operation == 9 && !qc.READ_DMSS_HW_INFO(&block_size)) {
                break;
            }
            (void)qc.DL_Hex_File(programmer, block_size);
            break;
        }
        case 8: {
            // Any request; the reply code, the shortest frame and the number of frames vary.
            fuzz::Check(qc.Make_Nop_Pkt(), "no-op frame");
            PKT_BUFF out;
            if (qc.Send_Cmd_Wait_Rsp(qc.Tx_Pkt_Buff, static_cast<uint8_t>(argument),
                                     (argument >> 8) % 64, 1 + (options >> 4) % 4, &out, 2)) {
                fuzz::Check(out.ucp_Buff != nullptr && out.Data_Length + 2 < out.Total_Size,
                            "a reply frame without room for its zero bytes");
                // (The codes of the flag and the escape are no command a module sends.)
                const uint8_t code = static_cast<uint8_t>(argument);
                fuzz::Check(code == 0x7D || code == 0x7E || out.ucp_Buff[0] == code,
                            "a reply frame of another command");
            }
            PKT_BUFF_FREE(&out);
            break;
        }
    }
    return 0;
}
