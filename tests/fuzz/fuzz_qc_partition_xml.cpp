// The partition XML reader of the NAND streaming packages over any file text, for each family
// that reads one. Input: one byte choosing the family, then the file's text.
#include <fstream>
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChips[] = {CHIP_9X07, CHIP_9X45, CHIP_9X06, CHIP_9X65, CHIP_9X55, CHIP_SDX55};

// An entry the reader made names a file directly in the package folder.
void Check_Inside(const fs::path& folder, const FW_FILE_ITEM& item) {
    if (!item.Enabled) {
        return;
    }
    fuzz::Check(item.Path.parent_path() == folder, "an image outside the package folder");
    const std::string name = item.Path.filename().string();
    fuzz::Check(name != ".." && name.find('\\') == std::string::npos,
                "an image name that climbs out of the package folder");
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int chip = kChips[in.Byte() % (sizeof(kChips) / sizeof(kChips[0]))];
    const std::vector<uint8_t> text = in.Rest();
    const fs::path folder = fuzz::Scratch_Dir() / "xmlpkg";
    fuzz::Reset_Dir(folder);
    const fs::path xml = folder / "partition_nand.xml";
    std::ofstream(xml, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()),
               static_cast<std::streamsize>(text.size()));

    CDL_QCMM qc;
    qc.QC_CHIP_TYPE = chip;
    if (qc.Load_Partition_Xml_Data(xml, folder)) {
        for (const FW_FILE_ITEM& item : qc.Image_Slot) {
            Check_Inside(folder, item);
        }
        Check_Inside(folder, qc.Partition);
        Check_Inside(folder, qc.Cefs);
    } else {
        fuzz::Check(!qc.m_csError_Info.empty(), "a failed read without its text");
    }
    return 0;
}
