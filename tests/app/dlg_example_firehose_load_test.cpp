// Firehose packages on the single-port page: a NAND streaming package and a UFS firehose package
// fill the file list from their recognisers.
#include "common/channel_messages.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
using page_test::Row;
namespace fs = std::filesystem;

// Loads a package into the page without starting a download, then compares the file list and the
// recognised chip with what was put on disk. Each test writes a small package whose files hold
// only dummy text, so recognition has to rest on names, folders and the partition XML. The chosen
// file's path reaches the page through MainConfig.ini, which must be written before Init_FW_File()
// is called.
struct Firehose_Load_Test : Page_Test {
    // Hides the fixture's version: no baud rate is written, and the module types are loaded before
    // the package is.
    void Start_Up_With(const fs::path& fw_path) {
        Write_File("MainConfig.ini", "[Main]\nScat_Cfg_File_Path=" + fw_path.string() + "\n");
        Make_Page();
        page->Load_Module_Types();
        page->Init_FW_File();
    }
};

TEST_F(Firehose_Load_Test, A_Nand_Streaming_Package_Lists_Its_Programmers_And_Images) {
    // The partitions stand here as SBL, MODEM, MIBIB, while the expected rows run MIBIB, MODEM,
    // SBL. That is both alphabetical order and the reverse of the XML, so this data cannot tell
    // the two apart.
    const std::string xml =
        "<partition>\n<name length=\"16\" type=\"string\">0:SBL</name>\n"
        "<img_name type=\"string\">sbl1.mbn</img_name>\n</partition>\n"
        "<partition>\n<name length=\"16\" type=\"string\">0:MODEM</name>\n"
        "<img_name type=\"string\">modem.mbn</img_name>\n</partition>\n"
        "<partition>\n<name length=\"16\" type=\"string\">0:MIBIB</name>\n"
        "<img_name type=\"string\">PARTITION.mbn</img_name>\n</partition>\n";
    Write_File("nand/partition_nand.xml", xml);
    Write_File("nand/sbl1.mbn", "sbl");
    Write_File("nand/modem.mbn", "modem");
    // The XML says PARTITION.mbn. The name must be matched without regard to case, and the row
    // shows the spelling found on disk.
    Write_File("nand/partition.mbn", "table");
    Write_File("nand/NPRG9x07.mbn", "nprg");
    const fs::path chosen = Write_File("nand/ENPRG9x07.mbn", "enprg");
    Start_Up_With(chosen);
    const fs::path folder = chosen.parent_path();
    EXPECT_EQ(page->Platform_Code, 2);
    EXPECT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_9X07);
    // 0 for this streaming package; the NAND package chosen through its firehose programmer below
    // gives 1 with the same chip type.
    EXPECT_EQ(page->m_DL_QCMM.Firehose_Mode, 0);
    // The two programmers are listed in upper case, ENPRG9X07 for ENPRG9x07.mbn, while the
    // location keeps the spelling on disk. The images go by their partition names.
    const std::vector<Row> expected = {
        {"ENPRG9X07", (folder / "ENPRG9x07.mbn").string(), true},
        {"NPRG9X07", (folder / "NPRG9x07.mbn").string(), true},
        {"0:MIBIB", (folder / "partition.mbn").string(), true},
        {"0:MODEM", (folder / "modem.mbn").string(), true},
        {"0:SBL", (folder / "sbl1.mbn").string(), true},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Status(),
              "Do not remove USB or terminate the downloading process before it completes.");
    EXPECT_TRUE(Start_Enabled());
}

TEST_F(Firehose_Load_Test, A_Ufs_Package_Lists_Its_Firehose_Files) {
    Write_File("ufs/rawprogram_unsparse.xml", "<data/>");
    Write_File("ufs/patch0.xml", "<patches/>");
    const fs::path chosen = Write_File("ufs/prog_ufs_firehose_sdm660_ddr.elf", "elf");
    Start_Up_With(chosen);
    const fs::path folder = chosen.parent_path();
    EXPECT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_SDM660);
    EXPECT_EQ(page->m_DL_QCMM.FW_Folder, folder);
    // Without a partition table to name them, the rows carry plain file names: the programmer
    // first, then the rawprogram file, then the patch file.
    const std::vector<Row> expected = {
        {"prog_ufs_firehose_sdm660_ddr.elf", chosen.string(), true},
        {"rawprogram_unsparse.xml", (folder / "rawprogram_unsparse.xml").string(), true},
        {"patch0.xml", (folder / "patch0.xml").string(), true},
    };
    EXPECT_EQ(Rows(), expected);
}

TEST_F(Firehose_Load_Test, A_Nand_Firehose_Package_Lists_The_Files_Of_Its_Firehose_Folder) {
    Write_File("pkg/firehose/rawprogram_nand_p4K_b256K.xml", "<data/>");
    Write_File("pkg/firehose/patch_p4K_b256K.xml", "<patches/>");
    // The streaming programmers beside the firehose folder: the open check of chip type 3 wants
    // them on either road.
    Write_File("pkg/ENPRG9x07.mbn", "enprg");
    Write_File("pkg/NPRG9x07.mbn", "nprg");
    const fs::path chosen = Write_File("pkg/firehose/prog_nand_firehose_9x07.mbn", "programmer");
    Start_Up_With(chosen);
    const fs::path folder = chosen.parent_path();
    const CDL_QCMM& qc = page->m_DL_QCMM;
    EXPECT_EQ(qc.QC_CHIP_TYPE, CHIP_9X07);
    EXPECT_EQ(qc.Firehose_Mode, 1);
    EXPECT_EQ(qc.FW_Folder, folder);
    // The rows draw on two folders: the streaming programmers from the parent of the firehose
    // folder, the other three from the folder itself, which is also FW_Folder.
    const std::vector<Row> expected = {
        {"ENPRG9X07", (folder.parent_path() / "ENPRG9x07.mbn").string(), true},
        {"NPRG9X07", (folder.parent_path() / "NPRG9x07.mbn").string(), true},
        {"prog_nand_firehose_9x07.mbn", chosen.string(), true},
        {"rawprogram_nand_p4K_b256K.xml", (folder / "rawprogram_nand_p4K_b256K.xml").string(),
         true},
        {"patch_p4K_b256K.xml", (folder / "patch_p4K_b256K.xml").string(), true},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(Start_Enabled());
}

}  // namespace
