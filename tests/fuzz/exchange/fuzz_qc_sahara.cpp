// The Sahara exchanges against a scripted module: the download-port ping, the detection of a
// Sahara boot loader and the transfer of a programmer image piece by piece at the offsets and
// lengths the module asks for (the image from the input), and a single read-data query.
// Input: operation, options, image bytes (16-bit length), the script.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/exchange/exchange_support.h"

FUZZ_INIT_EXCHANGE_TARGET()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t operation = in.Byte() % 5;
    const uint8_t options = in.Byte();
    const std::vector<uint8_t> image = in.Bytes(in.U16() % 16384);
    fuzz::Engine engine;
    CDL_QCMM& qc = engine.qc;
    const std::filesystem::path path = fuzz::Scratch_File("programmer.mbn", image);
    qc.Enprg = FW_FILE_ITEM{"ENPRG", path, 0, true};
    qc.Nprg =
        FW_FILE_ITEM{"NPRG", (options & 1) != 0 ? path : fuzz::Scratch_Dir() / "none.mbn", 0, true};
    fuzz::module::Load_Script(in);

    switch (operation) {
        case 0: {
            int status = -1;
            if (qc.Ping_DLoad_Port_V2(&status)) {
                fuzz::Check(status >= 0 && status <= 4, "ping status outside its table");
            }
            break;
        }
        case 1:
            if (qc.DL_FW_SAHARA_ALL()) {
                fuzz::Check(qc.DL_Emerg_Norm_TYPE >= 0, "Sahara done without a mode");
            }
            break;
        case 2:
            (void)qc.Detect_And_DL_SA();
            break;
        case 3: {
            uint32_t command = 0, image_id = 0, offset = 0, length = 0;
            const std::vector<uint8_t> packet(image.begin(),
                                              image.begin() + std::min<long>(image.size(), 64));
            if (qc.Query_SA_Read_Data(packet.data(), static_cast<uint32_t>(packet.size()),
                                      1 + options % 4, &command, &image_id, &offset, &length)) {
                fuzz::Check(command == 3 || command == 4, "a command the query does not know");
            }
            break;
        }
        case 4:
            // A transfer that starts from a request the module made before.
            (void)qc.DL_SA_Image(1 + (options & 1), (options >> 3) * 64u,
                                 static_cast<uint32_t>(image.size()) >> (options & 7));
            break;
    }
    return 0;
}
