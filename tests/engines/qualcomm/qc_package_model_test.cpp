/*
 * Checks how the engine judges a firmware package before anything is sent to a module: it finds
 * the chip family from the file names, runs that family's recogniser, maps image names to slots,
 * and tests the chosen options and the files against each other. The steps build on QC_CHIP_TYPE,
 * which the detection sets and the later ones read; the tests mostly set it by hand to take each
 * step alone. Errors come back in m_csError_Info and as log and status messages, which a recording
 * target collects. Where a table of cases shares one engine, the loop resets what the previous
 * case left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "tests/engines/qualcomm/package_folder.h"

namespace {

struct Package_Model_Test : ::testing::Test {
    plat::Recording_Target owner;
    // Declared after owner and so destroyed before it, which keeps the pointer set in SetUp valid
    // for the engine's whole life.
    CDL_QCMM qc;
    void SetUp() override {
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
    }
    // Returns the texts of one message kind in the order they were recorded, so back() is the
    // latest one.
    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> out;
        for (const auto& r : owner.Records_Of(msg)) {
            out.push_back(r.text);
        }
        return out;
    }
};

// The family comes from the name and the extension together, in either case of letters: the same
// 9x05 name leads to one family as .mbn and another as .elf, and "prg6695.bin" leads to none. The
// HEX families leave the flash kind alone, while the others set NAND, eMMC or UFS.
TEST_F(Package_Model_Test, ChipFamilyFromFileNames) {
    constexpr int kKept = 7;  // flash kind before detection, for the families that keep it
    struct {
        std::vector<std::string> files;
        int chip;  // -1: detection fails
        int mem;
    } cases[] = {
        {{"ENPRG6695.hex", "NPRG6695.hex"}, CHIP_6695, kKept},
        {{"nprg6270.Hex"}, CHIP_6270, kKept},
        {{"NPRG9x15.HEX", "boot.img"}, CHIP_9X15, kKept},
        {{"NPRG9X07.mbn", "ENPRG9X07.mbn"}, CHIP_9X07, MEM_NAND},
        {{"ENPRG9X07.mbn", "NPRG9X07.mbn"}, CHIP_9X07, MEM_NAND},
        {{"prog_emmc_firehose_8909.mbn", "zz.mbn"}, CHIP_8909, MEM_EMMC},
        {{"prog_8909_PRG9X07.mbn"}, CHIP_9X07, MEM_NAND},  // the PRG test comes first
        {{"prog_8917.mbn"}, CHIP_8917, MEM_EMMC},
        {{"prog_8937.mbn"}, CHIP_8937, MEM_EMMC},
        {{"prog_8953.mbn"}, CHIP_8953, MEM_EMMC},
        {{"ENPRG9X45.mbn"}, CHIP_9X45, MEM_NAND},
        {{"prog_nand_9x45.mbn"}, CHIP_9X45, MEM_NAND},
        {{"NPRG9X06.mbn"}, CHIP_9X06, MEM_NAND},
        {{"prog_9x06.mbn"}, CHIP_9X06, MEM_NAND},
        {{"prog_9x65.mbn"}, CHIP_9X65, MEM_NAND},
        {{"NPRG9X65.mbn"}, CHIP_9X65, MEM_NAND},
        {{"prog_9x05.mbn"}, CHIP_9X65, MEM_NAND},  // 9X05 in an .MBN is the 9X65 family
        {{"prog_9x05.elf"}, CHIP_9X05, MEM_NAND},
        {{"prog_sdx24.mbn"}, CHIP_9X65, MEM_NAND},
        {{"prog_sdx24.elf"}, CHIP_9X65, MEM_NAND},
        {{"prog_sdx55.elf"}, CHIP_SDX55, MEM_NAND},
        {{"prog_sdx55.mbn"}, CHIP_SDX55, MEM_NAND},
        {{"prog_9x55.mbn"}, CHIP_9X55, MEM_NAND},
        {{"NPRG9X55.mbn"}, CHIP_9X55, MEM_NAND},
        {{"prog_ufs_firehose_sdm660_ddr.elf"}, CHIP_SDM660, MEM_UFS},
        {{"prog_firehose_sdm845.elf"}, CHIP_SDM845, MEM_UFS},
        // a .HEX without a programmer word is still tested as .MBN
        {{"PRG_8917.HEX.MBN"}, CHIP_8917, MEM_EMMC},
        {{"readme.txt", "prg6695.bin", "_8909.elf"}, -1, kKept},
        {{}, -1, kKept},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that programmers of earlier cases cannot be found.
        Package_Folder folder(c.files);
        // The chosen file itself names no family, so a success proves that the detection looks
        // through its folder and not only at the path it was given.
        folder.Add("chosen.txt");
        // 99 is none of the expected families, so a detection that sets nothing cannot pass, and a
        // failed one is seen to leave the value alone.
        qc.QC_CHIP_TYPE = 99;
        qc.QC_MEM_TYPE = kKept;
        qc.QC_ERROR_CODE = 0;
        owner.Clear();
        bool ok = qc.Detect_BB_Chip_Info(folder / "chosen.txt");
        std::string files = c.files.empty() ? "(empty)" : c.files[0];
        if (c.chip < 0) {
            EXPECT_FALSE(ok) << files;
            EXPECT_EQ(qc.m_csError_Info, "Error, Detect BB chip info fail!");
            EXPECT_EQ(qc.QC_ERROR_CODE, 1076);
            EXPECT_EQ(qc.QC_CHIP_TYPE, 99) << "a failed detection keeps the family";
            EXPECT_EQ(Texts(WM_DL_LOG_LINE),
                      std::vector<std::string>{"Error, Detect BB chip info fail!"});
        } else {
            EXPECT_TRUE(ok) << files;
            EXPECT_EQ(qc.QC_CHIP_TYPE, c.chip) << files;
            EXPECT_EQ(qc.QC_MEM_TYPE, c.mem) << files;
            // Success is silent; only the failure above posts a message, and that is a log line.
            EXPECT_TRUE(owner.Records().empty());
        }
    }
}

// Only files directly in the folder count. A directory with a programmer's name and a programmer
// one level down are both passed over, so the detection ends with 1076 as in an empty folder.
TEST_F(Package_Model_Test, DetectionSkipsFoldersAndNeedsAFolder) {
    Package_Folder folder;
    std::filesystem::create_directories(folder / "NPRG6695.HEX");
    folder.Add("sub/NPRG6270.HEX");
    EXPECT_FALSE(qc.Detect_BB_Chip_Info(folder / "x"));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1076);

    // A bare file name has no directory part to search, which is an error of its own, 1075. A
    // directory that is named but does not exist, as in the last check, counts as one without
    // programmers and gives 1076.
    EXPECT_FALSE(qc.Detect_BB_Chip_Info("NPRG6695.HEX"));
    EXPECT_EQ(qc.m_csError_Info, "Error, Get mbn file directory fail!");
    EXPECT_EQ(qc.QC_ERROR_CODE, 1075);
    EXPECT_EQ(Texts(WM_DL_LOG_LINE).back(), "Error, Get mbn file directory fail!");

    EXPECT_FALSE(qc.Detect_BB_Chip_Info(folder / "missing" / "x.hex"));
    EXPECT_EQ(qc.QC_ERROR_CODE, 1076);
}

// The recognisers are told apart by their first complaint: the NAND one misses its partition xml,
// the UFS one its firehose file. The path is stored before any of them runs, so it is there even
// after a failure.
TEST_F(Package_Model_Test, DispatchStoresPathAndRunsTheFamilysRecogniser) {
    // An empty folder: each family's recogniser ends with its own first missing file.
    qc.QC_CHIP_TYPE = CHIP_9X07;
    // Set beforehand to show that loading a NAND package clears a flag left by an earlier package,
    // and that the UFS family further down does not.
    qc.Firehose_Mode = 1;
    EXPECT_FALSE(qc.LOAD_FW_FILE("/nonexistent-pkg/ENPRG9X07.mbn"));
    EXPECT_EQ(qc.FW_File_Path, "/nonexistent-pkg/ENPRG9X07.mbn");
    EXPECT_EQ(qc.Firehose_Mode, 0);
    EXPECT_EQ(qc.m_csError_Info, "FAIL, No partition_nand.xml file!");
    EXPECT_EQ(Texts(WM_DL_STATUS_TEXT).back(), qc.m_csError_Info);

    qc.QC_CHIP_TYPE = CHIP_SDM660;
    qc.Firehose_Mode = 1;
    EXPECT_FALSE(qc.LOAD_FW_FILE("/nonexistent-pkg/a.elf"));
    EXPECT_EQ(qc.Firehose_Mode, 1) << "eMMC and UFS families keep the firehose flag";
    EXPECT_EQ(qc.m_csError_Info, "FAIL, No firehose file!");

    // Even with this family value, for which the load fails too, the new path replaces the one
    // before.
    qc.QC_CHIP_TYPE = 16;
    EXPECT_FALSE(qc.LOAD_FW_FILE("/nonexistent-pkg/b.mbn"));
    EXPECT_EQ(qc.FW_File_Path, "/nonexistent-pkg/b.mbn");
}

// The HEX families share one small table in which several names lead to one slot, such as DBL and
// SBL1 to 0. The NAND families use names with the prefix "0:" and a longer table, where even the
// empty name has a slot, 45. Both match letter case exactly, and families without a table are
// refused with their number, 13 for 9X05.
TEST_F(Package_Model_Test, ImageIndexByFamily) {
    struct {
        int chip;
        std::string name;
        int slot;  // -1: not found
        std::string error;
    } cases[] = {
        {CHIP_6695, "DBL", 0, ""},
        {CHIP_6695, "SBL1", 0, ""},
        {CHIP_6270, "FSBL", 1, ""},
        {CHIP_6270, "SBL2", 1, ""},
        {CHIP_9X15, "OSBL", 2, ""},
        {CHIP_9X15, "RPM", 2, ""},
        {CHIP_9X15, "AMSS", 3, ""},
        {CHIP_9X15, "APPSBL", 3, ""},
        {CHIP_9X15, "APPSBOOT", 3, ""},
        {CHIP_6695, "DSP1", 4, ""},
        {CHIP_6695, "DSP2", 5, ""},
        {CHIP_6695, "DSP3", 6, ""},
        {CHIP_6695, "dbl", -1, "FAIL, Get dbl.mbn file index error!"},  // exact case
        {CHIP_6695, "0:TZ", -1, "FAIL, Get 0:TZ.mbn file index error!"},
        {CHIP_9X07, "0:TZ", 0, ""},
        {CHIP_9X45, "0:RECOVERYFS", 6, ""},
        {CHIP_9X06, "0:SYSTEM", 8, ""},
        {CHIP_9X65, "0:EFS2APPS", 33, ""},
        {CHIP_9X55, "0:FOTA", 44, ""},
        {CHIP_SDX55, "", 45, ""},
        {CHIP_SDX55, "0:CACHE_DEVCFG", 48, ""},
        {CHIP_9X07, "0:tz", -1, "FAIL, Get image 0:tz index error!"},
        {CHIP_9X07, "DBL", -1, "FAIL, Get image DBL index error!"},
        {CHIP_9X05, "0:TZ", -1, "FAIL, Get image index bb(13) error!"},
        {CHIP_8909, "0:TZ", -1, "FAIL, Get image index bb(4) error!"},
    };
    for (const auto& c : cases) {
        qc.QC_CHIP_TYPE = c.chip;
        // Emptied so that the text of an earlier failure cannot stand in for this one's.
        qc.m_csError_Info.clear();
        // No case expects -7, so a lookup that reports success without writing the slot is caught.
        int slot = -7;
        bool ok = qc.Get_Image_Index(c.name, &slot);
        EXPECT_EQ(ok, c.slot >= 0) << c.chip << " " << c.name;
        if (ok) {
            EXPECT_EQ(slot, c.slot) << c.chip << " " << c.name;
        } else {
            EXPECT_EQ(qc.m_csError_Info, c.error);
        }
    }
    EXPECT_TRUE(owner.Records().empty()) << "the recogniser decides what to show";
}

// ---- Option check ----

struct Option_Case {
    const char* what;
    int chip;
    // Decides for the NAND families whether a partition image is needed: streaming needs it,
    // firehose does not.
    int firehose_mode;
    // The operator's options in the order in which the rows give them; each one demands its own
    // entry in the package.
    uint8_t download, cefs, restore_a, backup_b, restore_b;
    // What the package contains. On the eMMC and UFS families slot 3 stands for the fs_image file
    // and slot 4 for the zero file, as the error texts of those rows show.
    bool partition, slot3, slot4, cefs_entry, qcn_a, qcn_b;
    const char* error;  // nullptr: passes
    // Whether the error is also written to the log; the fs_image and zero errors of the eMMC and
    // UFS families go to the status line only.
    bool logged;
};

// A partition is demanded only when the download option is set, so the row with a backup alone
// passes without one. On the eMMC and UFS families the efs option and the files must agree both
// ways: files without the option fail, and so does the option without the files. 8953 asks for the
// zero file alone.
TEST_F(Package_Model_Test, OptionCheck) {
    const char* kNoPartition = "ERROR, FW does not contain partition file!";
    const char* kNoEfs = "ERROR, FW does not contain efs file!";
    const char* kNoZero = "ERROR, FW does not contain zero file!";
    const Option_Case cases[] = {
        {"hex download without partition", CHIP_6695, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         kNoPartition, true},
        {"hex backup only", CHIP_6695, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, nullptr, false},
        {"nand streaming without partition", CHIP_9X07, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         kNoPartition, true},
        {"nand firehose needs no partition", CHIP_9X07, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr,
         false},
        {"9X05 without partition", CHIP_9X05, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kNoPartition,
         true},
        {"emmc without partition", CHIP_8909, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, false},
        {"emmc fs_image without efs option", CHIP_8909, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
         "ERROR, FW contain fs_image format file!", false},
        {"ufs zero without efs option", CHIP_SDM845, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
         "ERROR, FW contain zero format file!", false},
        {"emmc efs option without fs_image", CHIP_8917, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0,
         "ERROR, FW does not contain fs_image file!", false},
        {"emmc efs option without zero", CHIP_SDM660, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kNoZero,
         false},
        {"8953 efs option needs only zero", CHIP_8953, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr,
         false},
        {"8953 efs option without zero", CHIP_8953, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kNoZero,
         false},
        {"hex efs option without cefs", CHIP_9X15, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, kNoEfs,
         true},
        {"nand firehose efs option without cefs", CHIP_9X06, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         kNoEfs, true},
        {"hex efs option with cefs", CHIP_9X15, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, nullptr, false},
        {"restore qcn-a missing", CHIP_6270, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
         "ERROR, FW does not contain qcn-a file!", true},
        {"backup qcn-b missing", CHIP_6270, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0,
         "ERROR, FW does not contain qcn-b file!", true},
        {"restore qcn-b missing", CHIP_6270, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
         "ERROR, FW does not contain qcn-b file!", true},
        {"everything present", CHIP_6270, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, nullptr, false},
    };
    for (const Option_Case& c : cases) {
        // A new engine for each row, so no flag or entry carries over; only the recording target
        // is shared, and it is cleared.
        CDL_QCMM e;
        e.m_hWnd_Owner = &owner;
        owner.Clear();
        e.QC_CHIP_TYPE = c.chip;
        e.Firehose_Mode = c.firehose_mode;
        e.OP_FLAG_DOWNLOAD = c.download;
        e.OP_FLAG_CEFS = c.cefs;
        e.OP_FLAG_RESTORE_QCN_A = c.restore_a;
        e.OP_FLAG_BACKUP_QCN_B = c.backup_b;
        e.OP_FLAG_RESTORE_QCN_B = c.restore_b;
        e.Partition.Enabled = c.partition;
        e.Image_Slot[3].Enabled = c.slot3;
        e.Image_Slot[4].Enabled = c.slot4;
        e.Cefs.Enabled = c.cefs_entry;
        e.Qcn_A.Enabled = c.qcn_a;
        e.Qcn_B.Enabled = c.qcn_b;
        bool ok = e.Check_FW_File_Option();
        // A row that passes must also stay silent, as any message would reach the operator as a
        // problem.
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.what << ": " << e.m_csError_Info;
            EXPECT_TRUE(owner.Records().empty()) << c.what;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(e.m_csError_Info, c.error) << c.what;
        // Compared as a whole list, so a check that reports a second error after the first one
        // fails here.
        EXPECT_EQ(Texts(WM_DL_STATUS_TEXT), std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(Texts(WM_DL_LOG_LINE),
                  c.logged ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.what;
        // the log line goes before the status line
        if (c.logged) {
            EXPECT_EQ(owner.Records().front().msg, WM_DL_LOG_LINE) << c.what;
        }
    }
}

// ---- Open check ----

struct Load_Check_Test : Package_Model_Test {
    Package_Folder folder;
    // Creates the file and points the entry at it, so an entry made this way can be opened until a
    // test breaks its path.
    void Use(FW_FILE_ITEM& item, const std::string& name, const std::string& file) {
        item.Name = name;
        item.Path = folder.Add(file);
        item.Enabled = true;
    }
    // The HEX programmer entries get a name and a path only, with no enabled flag set here.
    void Use(HEX_FILE_ITEM& item, const std::string& name, const std::string& file) {
        item.Name = name;
        item.Path = folder.Add(file);
    }
    // A complete HEX package of chip type 2 with every optional entry.
    void Fill_Hex_Package() {
        // Called again before each broken case, this also repairs the entries that the case before
        // had spoilt, because each Use assigns a new path.
        qc.QC_CHIP_TYPE = CHIP_9X15;
        // Without this option the open check passes over the EFS image, and the case with a
        // missing one could not fail.
        qc.OP_FLAG_CEFS = 1;
        Use(qc.Image_Slot[0], "SBL1", "sbl1.mbn");
        Use(qc.Image_Slot[3], "APPSBL", "appsboot.mbn");
        Use(qc.Partition, "PARTITION", "partition.mbn");
        Use(qc.Partition_2, "PARTITION2", "partition2.mbn");
        Use(qc.Hex_E, "ENPRG9X15", "ENPRG9X15.hex");
        Use(qc.Hex_N, "NPRG9X15", "NPRG9X15.hex");
        Use(qc.Cefs, "EFS2", "efs2.mbn");
        Use(qc.Sbl2_Tmp, "SBL2", "sbl2_tmp.mbn");
        Use(qc.Appsbl_Tmp, "APPSBL", "appsboot_tmp.mbn");
        Use(qc.Yaffs2_Item[0], "system", "rootfs.yaffs2");
        Use(qc.Img_Item[1], "recovery", "recovery-boot.img");
        Use(qc.Yaffs_Head_AA, "cache", "yaffs_head.aa");
        Use(qc.Yaffs_Head_AB, "cache", "yaffs_head.ab");
    }
};

TEST_F(Load_Check_Test, CompletePackagePassesAndSizesAreMeasured) {
    Fill_Hex_Package();
    // A wrong size from before, which the check has to replace with the one it measures.
    qc.Image_Slot[0].Size = 12345;
    ASSERT_TRUE(qc.Check_FW_File_Load()) << qc.m_csError_Info;
    // The folder's files are as many bytes long as their names, so "sbl1.mbn" must give 8, and the
    // two below 12 and 13.
    EXPECT_EQ(qc.Image_Slot[0].Size, static_cast<int64_t>(std::string("sbl1.mbn").size()));
    EXPECT_EQ(qc.Hex_N.Size, static_cast<int64_t>(std::string("NPRG9X15.hex").size()));
    EXPECT_EQ(qc.Yaffs_Head_AB.Size, static_cast<int64_t>(std::string("yaffs_head.ab").size()));
    EXPECT_TRUE(owner.Records().empty());
}

// 5,000,000,000 does not fit in 32 bits; a size kept in such a field would come back as
// 705,032,704.
TEST_F(Load_Check_Test, ImagesBeyondFourGigabytesKeepTheirSize) {
    Fill_Hex_Package();
    std::filesystem::resize_file(qc.Image_Slot[3].Path, 5'000'000'000LL);  // sparse
    ASSERT_TRUE(qc.Check_FW_File_Load()) << qc.m_csError_Info;
    EXPECT_EQ(qc.Image_Slot[3].Size, 5'000'000'000LL);
}

// The check stops at the first file it cannot open and reports just that one. Most texts carry the
// entry's own name, but the two temporary loaders have fixed ones, SBL2_V2 and APPSBL_V2, whatever
// the entry is called.
TEST_F(Load_Check_Test, FirstUnopenableEntryFails) {
    struct Case {
        const char* what;
        std::function<void(CDL_QCMM&)> break_it;
        std::string error;
        // Differs by kind of entry: the HEX programmers, temporary loaders, yaffs2 files and yaffs
        // heads report to the status line alone.
        bool logged;
    };
    // A generic lambda, because the firmware and the HEX entries are different types that share
    // only the Path member used here.
    auto missing = [](auto& item) { item.Path = "/nonexistent/file"; };
    const Case cases[] = {
        {"image", [&](CDL_QCMM& e) { missing(e.Image_Slot[3]); },
         "FAIL, Load mbn file APPSBL failed!", true},
        {"image before partition",
         [&](CDL_QCMM& e) {
             // Both files are missing, and the expected text names the image, which fixes the
             // order: images are opened before the partition.
             missing(e.Image_Slot[0]);
             missing(e.Partition);
         },
         "FAIL, Load mbn file SBL1 failed!", true},
        {"partition", [&](CDL_QCMM& e) { missing(e.Partition); },
         "FAIL, Load partition file PARTITION failed!", true},
        {"partition disabled still required",
         [&](CDL_QCMM& e) {
             // The new entry is disabled and has no path. Other entries would be skipped in that
             // state, but this family cannot do without a partition; the name is set only to
             // appear in the message.
             e.Partition = FW_FILE_ITEM{};
             e.Partition.Name = "partition";
         },
         "FAIL, Load partition file partition failed!", true},
        {"partition-2", [&](CDL_QCMM& e) { missing(e.Partition_2); },
         "FAIL, Load partition-2 file PARTITION2 failed!", true},
        {"hex_e", [&](CDL_QCMM& e) { missing(e.Hex_E); }, "FAIL, Load ENPRG9X15 file failed!",
         false},
        {"hex_n", [&](CDL_QCMM& e) { missing(e.Hex_N); }, "FAIL, Load NPRG9X15 file failed!",
         false},
        {"cefs", [&](CDL_QCMM& e) { missing(e.Cefs); }, "FAIL, Load cefs file EFS2 failed!", true},
        {"sbl2 temporary", [&](CDL_QCMM& e) { missing(e.Sbl2_Tmp); },
         "FAIL, Load SBL2_V2 file failed!", false},
        {"appsbl temporary", [&](CDL_QCMM& e) { missing(e.Appsbl_Tmp); },
         "FAIL, Load APPSBL_V2 file failed!", false},
        {"yaffs2", [&](CDL_QCMM& e) { missing(e.Yaffs2_Item[0]); },
         "FAIL, Load system file failed!", false},
        {"img", [&](CDL_QCMM& e) { missing(e.Img_Item[1]); }, "FAIL, Load recovery file failed!",
         true},
        {"yaffs head", [&](CDL_QCMM& e) { missing(e.Yaffs_Head_AA); },
         "FAIL, Load cache file failed!", false},
        {"a folder is no file", [&](CDL_QCMM& e) { e.Img_Item[1].Path = folder.Dir(); },
         "FAIL, Load recovery file failed!", true},
    };
    for (const Case& c : cases) {
        Fill_Hex_Package();
        c.break_it(qc);
        owner.Clear();
        EXPECT_FALSE(qc.Check_FW_File_Load()) << c.what;
        EXPECT_EQ(qc.m_csError_Info, c.error) << c.what;
        EXPECT_EQ(Texts(WM_DL_STATUS_TEXT), std::vector<std::string>{c.error}) << c.what;
        // At most one log line, and for the unlogged kinds none.
        EXPECT_EQ(Texts(WM_DL_LOG_LINE).size(), c.logged ? 1u : 0u) << c.what;
    }
}

TEST_F(Load_Check_Test, DisabledOrUnneededEntriesAreNotOpened) {
    Fill_Hex_Package();
    auto missing = [](auto& item) { item.Path = "/nonexistent/file"; };
    missing(qc.Image_Slot[3]);
    // The path stays broken, so the check passes only if the flag is looked at before the file is
    // opened.
    qc.Image_Slot[3].Enabled = false;
    missing(qc.Partition_2);
    qc.Partition_2.Enabled = false;
    missing(qc.Cefs);
    qc.OP_FLAG_CEFS = 0;  // the EFS image is written only with the option
    missing(qc.Enprg);    // the streaming programmers belong to the NAND families
    EXPECT_TRUE(qc.Check_FW_File_Load()) << qc.m_csError_Info;

    // A firehose NAND package has no partition image and no HEX programmers.
    CDL_QCMM nand;
    nand.QC_CHIP_TYPE = CHIP_9X07;
    nand.Firehose_Mode = 1;
    Use(nand.Enprg, "ENPRG", "ENPRG9X07.mbn");
    Use(nand.Nprg, "NPRG", "NPRG9X07.mbn");
    EXPECT_TRUE(nand.Check_FW_File_Load()) << nand.m_csError_Info;
    // The same kind of broken path that did no harm to the HEX package fails here, because the
    // NAND families do open their streaming programmers, even in firehose mode.
    missing(nand.Nprg);
    EXPECT_FALSE(nand.Check_FW_File_Load());
    EXPECT_EQ(nand.m_csError_Info, "FAIL, Load NPRG file failed!");
    // In streaming mode the partition image is required again. NPRG is still missing, yet the
    // partition is reported, so it is opened first; the two spaces in the text surround the
    // entry's empty name.
    nand.Firehose_Mode = 0;
    EXPECT_FALSE(nand.Check_FW_File_Load());
    EXPECT_EQ(nand.m_csError_Info, "FAIL, Load partition file  failed!");
}

}  // namespace
