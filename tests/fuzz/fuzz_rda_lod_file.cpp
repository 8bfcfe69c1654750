// LOD files: the parser and the five header readers on any file. Whatever the input, the parse
// must end within the file, and a file it takes must describe blocks that fit in it: at most
// 200 blocks, one FCS value per 8,192 words of each block, every block's address line and data
// lines inside the file's size.
#include <fstream>

#include "engines/rda/dl_rda.h"
#include "tests/fuzz/support/fuzz_support.h"

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::Scratch_Dir() / "fuzz.lod";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CDL_RDA engine;
    LOD_FILE_INFO info;
    info.csName = "FW";
    info.csPath = file;
    if (engine.Load_Lod_File(&info)) {
        fuzz::Check(info.uFile_Size == size, "file size");
        fuzz::Check(info.uBlock_Quan >= 1 && info.uBlock_Quan <= LOD_MAX_BLOCKS, "block count");
        fuzz::Check(info.iLine_Type == 1 || info.iLine_Type == 2, "line type");
        const uint64_t L = info.Record_Length();
        uint64_t bytes = 0;
        uint32_t fcs = 0;
        for (uint32_t k = 0; k < info.uBlock_Quan; ++k) {
            fuzz::Check(info.uBlock_Dwords[k] <= LOD_MAX_BLOCK_DWORDS, "block size");
            bytes += info.uSkip[k] + (L + 1) + L * info.uBlock_Dwords[k];
            fcs += (info.uBlock_Dwords[k] + 8191) / 8192;
        }
        // The last data line may be a short record of its own at the end of the file.
        fuzz::Check(bytes <= size + L, "blocks beyond the file");
        fuzz::Check(fcs == info.uFCS_Quan && fcs <= LOD_MAX_FCS, "fcs count");
    }
    int value = 0;
    engine.Load_Lod_File_Params(file);
    engine.Get_Lod_File_XCV_MODEL_Params(file);
    engine.Get_Lod_File_FS_ROOT_BASE_Params(file, &value);
    engine.Get_Lod_File_FS_ROOT_SIZE_Params(file);
    engine.Get_Lod_File_BOOT_SECTOR_Params(file, &value);
    return 0;
}
