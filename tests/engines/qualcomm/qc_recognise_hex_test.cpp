/*
 * Makes package folders and checks how CDL_QCMM recognises packages whose two programmers are .hex
 * files. A table gives the files, the expected chip family, the error text and a check; its runner
 * makes the folder, detects the chip from one file, loads, and then compares either the filled
 * entries or the status text. Detection comes before the load, as it sets the QC_CHIP_TYPE the
 * load works with; the reload test sets that field by hand instead. Further tests cover a second
 * load into the same object, a path without a folder, and the classifiers that turn .yaffs2 and
 * .img names into indexes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "tests/engines/qualcomm/package_folder.h"

namespace {

// The first of files is the path handed to both detection and load, so it also has to lead to the
// right family. check is called after a successful load and is nullptr in the failing entries.
struct Hex_Case {
    const char* what;
    std::vector<std::string> files;
    int chip;           // expected family
    std::string error;  // empty: the load succeeds
    std::function<void(const CDL_QCMM&, const Package_Folder&)> check;
};

// name is what the recogniser reports and file is the spelling on disk. The two can differ in more
// than letter case: appsboot.mbn is reported as APPSBL.
void Expect_Item(const FW_FILE_ITEM& item, const std::string& name, const Package_Folder& folder,
                 const std::string& file) {
    EXPECT_TRUE(item.Enabled) << name;
    EXPECT_EQ(item.Name, name);
    EXPECT_EQ(item.Path, folder / file);
}

// Looks at Enabled alone; an entry that is off may still carry a default name such as partition-2.
void Expect_Off(const FW_FILE_ITEM& item) {
    EXPECT_FALSE(item.Enabled) << item.Name;
}

// The slots expected to be filled, by slot number; all others must be off.
void Expect_Slots(const CDL_QCMM& qc, const Package_Folder& folder,
                  const std::vector<std::tuple<int, std::string, std::string>>& slots) {
    // Marks the listed slots, so the second loop can require every other one to be off. A file
    // that also landed in a wrong slot then shows up, even if its right slot is filled.
    std::vector<bool> filled(QC_IMAGE_SLOT_CNT, false);
    for (const auto& [slot, name, file] : slots) {
        Expect_Item(qc.Image_Slot[slot], name, folder, file);
        filled[slot] = true;
    }
    for (int i = 0; i < QC_IMAGE_SLOT_CNT; ++i) {
        if (!filled[i]) {
            EXPECT_FALSE(qc.Image_Slot[i].Enabled) << "slot " << i;
        }
    }
}

const std::vector<Hex_Case>& Cases() {
    static const std::vector<Hex_Case> cases = {
        {"6695 package",
         {"ENPRG6695.hex", "NPRG6695.hex", "partition.mbn", "dbl.mbn", "fsbl.mbn", "osbl.mbn",
          "amss.mbn", "dsp1.mbn", "dsp2.mbn", "efs2.mbn", "nv.qcn"},
         CHIP_6695,
         "",
         [](const CDL_QCMM& qc, const Package_Folder& f) {
             EXPECT_EQ(qc.Hex_E.Name, "ENPRG6695");
             EXPECT_EQ(qc.Hex_E.Path, f / "ENPRG6695.hex");
             EXPECT_EQ(qc.Hex_N.Name, "NPRG6695");
             EXPECT_EQ(qc.Hex_N.Path, f / "NPRG6695.hex");
             Expect_Item(qc.Partition, "PARTITION", f, "partition.mbn");
             Expect_Off(qc.Partition_2);
             EXPECT_EQ(qc.Partition_2.Name, "partition-2");
             Expect_Item(qc.Cefs, "EFS2", f, "efs2.mbn");
             Expect_Item(qc.Qcn_A, "QCN-A", f, "nv.qcn");
             // Six of the eleven files reach the slots: the two programmers, the partition image,
             // the EFS image and the NV file each have an entry of their own.
             Expect_Slots(qc, f,
                          {{0, "DBL", "dbl.mbn"},
                           {1, "FSBL", "fsbl.mbn"},
                           {2, "OSBL", "osbl.mbn"},
                           {3, "AMSS", "amss.mbn"},
                           {4, "DSP1", "dsp1.mbn"},
                           {5, "DSP2", "dsp2.mbn"}});
             for (const auto& item : qc.Yaffs2_Item)
                 Expect_Off(item);
             for (const auto& item : qc.Img_Item)
                 Expect_Off(item);
             Expect_Off(qc.Yaffs_Head_AA);
             EXPECT_EQ(qc.Yaffs_Head_AA.Name, "yaffs_head.aa");
         }},
        {"6270 package in other letter cases, programmers listed short first",
         {"nprg6270.Hex", "Enprg6270.HEX", "Partition.MBN", "Partition2.Mbn", "sbl1.MBN",
          "appsboot.mbn", "Dsp3.mbn", "cefs.MBN"},
         CHIP_6270,
         "",
         [](const CDL_QCMM& qc, const Package_Folder& f) {
             // The longer of the two names is the ENPRG programmer: ENPRG6270 has 9 characters and
             // NPRG6270 has 8. The order of the files does not matter, but two names of equal
             // length cannot be told apart, which is an error in a later case.
             EXPECT_EQ(qc.Hex_E.Name, "ENPRG6270");
             EXPECT_EQ(qc.Hex_E.Path, f / "Enprg6270.HEX");
             EXPECT_EQ(qc.Hex_N.Name, "NPRG6270");
             EXPECT_EQ(qc.Hex_N.Path, f / "nprg6270.Hex");
             Expect_Item(qc.Partition, "PARTITION", f, "Partition.MBN");
             Expect_Item(qc.Partition_2, "PARTITION2", f, "Partition2.Mbn");
             Expect_Item(qc.Cefs, "CEFS", f, "cefs.MBN");
             Expect_Off(qc.Qcn_A);
             Expect_Slots(
                 qc, f,
                 {{0, "SBL1", "sbl1.MBN"}, {3, "APPSBL", "appsboot.mbn"}, {6, "DSP3", "Dsp3.mbn"}});
         }},
        {"9X15 package with yaffs2, img and yaffs heads",
         {"ENPRG9X15.hex", "NPRG9X15.hex", "partition.mbn", "sbl1.mbn", "sbl2.mbn", "rpm.mbn",
          "appsboot.mbn", "mdm9615-sysfs-rootfs.yaffs2", "mdm9615-usr-image.yaffs2",
          "mdm9615-recovery-image.yaffs2", "mdm9615-x-rootfs-recovery-image.yaffs2",
          "mdm9615-boot.img", "mdm9615-recovery-boot.img", "yaffs_head.aa", "YAFFS_HEAD.AB",
          "halmirune_cfg.mbn", "notes.txt"},
         CHIP_9X15,
         "",
         [](const CDL_QCMM& qc, const Package_Folder& f) {
             EXPECT_EQ(qc.Hex_E.Name, "ENPRG9X15");
             // halmirune_cfg.mbn and notes.txt take no slot and cause no error, unlike system.mbn
             // in a later case, which stops the load.
             Expect_Slots(qc, f,
                          {{0, "SBL1", "sbl1.mbn"},
                           {1, "SBL2", "sbl2.mbn"},
                           {2, "RPM", "rpm.mbn"},
                           {3, "APPSBL", "appsboot.mbn"}});
             Expect_Item(qc.Yaffs2_Item[0], "system", f, "mdm9615-sysfs-rootfs.yaffs2");
             Expect_Item(qc.Yaffs2_Item[1], "userdata", f, "mdm9615-usr-image.yaffs2");
             // The file whose name holds both ROOTFS and RECOVERY fits no entry. It is passed over
             // without an error and must not displace this one.
             Expect_Item(qc.Yaffs2_Item[2], "recoveryfs", f, "mdm9615-recovery-image.yaffs2");
             Expect_Item(qc.Img_Item[0], "boot", f, "mdm9615-boot.img");
             Expect_Item(qc.Img_Item[1], "recovery", f, "mdm9615-recovery-boot.img");
             Expect_Item(qc.Yaffs_Head_AA, "cache", f, "yaffs_head.aa");
             Expect_Item(qc.Yaffs_Head_AB, "cache", f, "YAFFS_HEAD.AB");
             Expect_Off(qc.Cefs);
         }},
        {"the last file listed wins a slot",
         {"ENPRG6695.hex", "NPRG6695.hex", "partition.mbn", "dbl.mbn", "sbl1.mbn", "boot.img",
          "x-boot.img"},
         CHIP_6695,
         "",
         [](const CDL_QCMM& qc, const Package_Folder& f) {
             // dbl.mbn and sbl1.mbn both belong to slot 0. sbl1.mbn comes later in the listing and
             // replaces the first entry without an error.
             Expect_Slots(qc, f, {{0, "SBL1", "sbl1.mbn"}});
             Expect_Item(qc.Img_Item[0], "boot", f, "x-boot.img");
         }},
        {"the same name in two letter cases: upper case is listed first",
         {"ENPRG6695.hex", "NPRG6695.hex", "AMSS.MBN", "amss.mbn"},
         CHIP_6695,
         "",
         [](const CDL_QCMM& qc, const Package_Folder& f) {
             // Upper-case letters sort before lower-case ones in ASCII, so amss.mbn is read last
             // and keeps the slot. This needs a file system that holds both names at once.
             Expect_Slots(qc, f, {{3, "AMSS", "amss.mbn"}});
         }},
        {"files in sub-folders are never seen",
         {"ENPRG6695.hex", "NPRG6695.hex", "sub/XPRG6695.hex", "sub/partition.mbn",
          "sub/system.mbn"},
         CHIP_6695,
         "",
         [](const CDL_QCMM& qc, const Package_Folder&) { Expect_Off(qc.Partition); }},
        {"a third programmer",
         {"ENPRG6695.hex", "NPRG6695.hex", "XNPRG6695.hex"},
         CHIP_6695,
         "Error, There are more than 2 hex file!",
         nullptr},
        {"a missing programmer",
         {"ENPRG6695.hex", "partition.mbn"},
         CHIP_6695,
         "Error, There should be two hex files!",
         nullptr},
        {"programmer names of equal length",
         {"APRG6695.hex", "BPRG6695.hex"},
         CHIP_6695,
         "Error, The name of hex file is wrong!",
         nullptr},
        {"two partition images differing in case",
         {"ENPRG6695.hex", "NPRG6695.hex", "PARTITION.MBN", "partition.mbn"},
         CHIP_6695,
         "ERROR, There are more than 1 partition file!",
         nullptr},
        {"two partition-2 images",
         {"ENPRG6695.hex", "NPRG6695.hex", "PARTITION2.mbn", "partition2.MBN"},
         CHIP_6695,
         "ERROR, There are more than 1 partition-2 file!",
         nullptr},
        {"two EFS images",
         {"ENPRG6270.hex", "NPRG6270.hex", "cefs.mbn", "efs2.mbn"},
         CHIP_6270,
         "ERROR, There are more than 1 efs file!",
         nullptr},
        {"two NV files",
         {"ENPRG6270.hex", "NPRG6270.hex", "a.qcn", "b.QCN"},
         CHIP_6270,
         "ERROR, There are more than 1 qcn file!",
         nullptr},
        {"an image of no slot",
         {"ENPRG6270.hex", "NPRG6270.hex", "system.mbn"},
         CHIP_6270,
         "FAIL, Get SYSTEM.mbn file index error!",
         nullptr},
        {"partition names are exact",
         {"ENPRG6270.hex", "NPRG6270.hex", "PARTITION_B.MBN"},
         CHIP_6270,
         "FAIL, Get PARTITION_B.mbn file index error!",
         nullptr},
        {"an .img without BOOT",
         {"ENPRG9X15.hex", "NPRG9X15.hex", "system.img"},
         CHIP_9X15,
         "FAIL, Get SYSTEM.yaffs2 file index error!",
         nullptr},
    };
    return cases;
}

// Each case gets its own folder, message target and CDL_QCMM, so no state passes from one to the
// next.
TEST(Hex_Recogniser, PackageFolders) {
    for (const Hex_Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Package_Folder folder(c.files);
        plat::Recording_Target owner;
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE});
        CDL_QCMM qc;
        qc.m_hWnd_Owner = &owner;
        qc.QC_MEM_TYPE = MEM_UFS;
        // The dialog's order: detect from the chosen file's folder, then load.
        const std::filesystem::path chosen = folder / c.files[0];
        // ASSERT ends the whole test at the first failure, later cases included; a load without a
        // known chip type would say nothing about the package.
        ASSERT_TRUE(qc.Detect_BB_Chip_Info(chosen));
        EXPECT_EQ(qc.QC_CHIP_TYPE, c.chip);
        EXPECT_EQ(qc.QC_MEM_TYPE, MEM_UFS) << "HEX families keep the flash kind";
        bool ok = qc.LOAD_FW_FILE(chosen);
        // Checked before the split into success and failure, so the chosen path must be stored in
        // both cases.
        EXPECT_EQ(qc.FW_File_Path, chosen);
        if (c.error.empty()) {
            ASSERT_TRUE(ok) << qc.m_csError_Info;
            EXPECT_TRUE(owner.Records().empty());
            c.check(qc, folder);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(qc.m_csError_Info, c.error);
            std::vector<std::string> status;
            for (const auto& r : owner.Records_Of(WM_DL_STATUS_TEXT))
                status.push_back(r.text);
            // The whole list is compared, so the error has to arrive exactly once.
            EXPECT_EQ(status, std::vector<std::string>{c.error});
        }
    }
}

// Loads a full package and then a small one into the same object. Whatever the second folder lacks
// must be switched off, or files of the first package would remain in the set.
TEST(Hex_Recogniser, NewLoadReplacesThePreviousPackage) {
    CDL_QCMM qc;
    Package_Folder first({"ENPRG9X15.hex", "NPRG9X15.hex", "partition.mbn", "partition2.mbn",
                          "cefs.mbn", "nv.qcn", "sbl1.mbn", "boot.img", "rootfs.yaffs2",
                          "yaffs_head.aa"});
    qc.QC_CHIP_TYPE = CHIP_9X15;
    ASSERT_TRUE(qc.LOAD_FW_FILE(first / "partition.mbn")) << qc.m_csError_Info;
    qc.Qcn_B.Enabled = true;  // not the recogniser's entry: kept
    qc.Enprg.Enabled = true;

    Package_Folder second({"ENPRG9X15.hex", "NPRG9X15.hex", "rpm.mbn"});
    ASSERT_TRUE(qc.LOAD_FW_FILE(second / "rpm.mbn")) << qc.m_csError_Info;
    EXPECT_EQ(qc.Hex_E.Path, second / "ENPRG9X15.hex");
    Expect_Off(qc.Partition);
    Expect_Off(qc.Partition_2);
    Expect_Off(qc.Cefs);
    Expect_Off(qc.Qcn_A);
    EXPECT_EQ(qc.Qcn_A.Name, "QCN-A");
    // sbl1.mbn of the first package was in slot 0; only slot 2 may be on now.
    Expect_Slots(qc, second, {{2, "RPM", "rpm.mbn"}});
    Expect_Off(qc.Img_Item[0]);
    Expect_Off(qc.Yaffs2_Item[0]);
    Expect_Off(qc.Yaffs_Head_AA);
    EXPECT_TRUE(qc.Qcn_B.Enabled);
    EXPECT_TRUE(qc.Enprg.Enabled);
}

// A bare file name has no parent path, so there is no folder to list and the load must stop at
// that point. LOAD_FW_FILE_HEX is called directly, so no chip type has to be set first.
TEST(Hex_Recogniser, ChosenPathWithoutFolder) {
    plat::Recording_Target owner;
    owner.Set_Text_Messages({WM_DL_STATUS_TEXT});
    CDL_QCMM qc;
    qc.m_hWnd_Owner = &owner;
    EXPECT_FALSE(qc.LOAD_FW_FILE_HEX("ENPRG6695.hex"));
    EXPECT_EQ(qc.m_csError_Info, "Error, Get mbn file directory fail!");
    ASSERT_EQ(owner.Records().size(), 1u);
    EXPECT_EQ(owner.Records()[0].text, "Error, Get mbn file directory fail!");
}

// Expected results are given as an index, or -1 for a name the classifier must refuse.
// MDM-RECOVERY-IMAGE gives 2, but with ROOTFS added the name is refused. For .img names RECOVERY
// does not lead to a refusal; it moves BOOT from index 0 to 1.
TEST(Hex_Recogniser, NameClassifiers) {
    CDL_QCMM qc;
    struct {
        std::string name;
        int yaffs2;  // -1: not placed
        int img;
    } cases[] = {
        {"MDM-ROOTFS", 0, -1},
        {"MDM-USR-IMAGE", 1, -1},
        {"MDM-RECOVERY-IMAGE", 2, -1},
        {"ROOTFS-RECOVERY-IMAGE", -1, -1},
        {"RECOVERY-USR-IMAGE", -1, -1},
        {"BOOT", -1, 0},
        {"MDM-RECOVERY-BOOT", -1, 1},
        {"SYSTEM", -1, -1},
        {"rootfs", -1, -1},  // names arrive upper-cased
    };
    for (const auto& c : cases) {
        int index = -1;
        // Cleared so that the text compared below must come from this call and not from the
        // previous name.
        qc.m_csError_Info.clear();
        EXPECT_EQ(qc.Get_Yaffs2_Index(c.name, &index), c.yaffs2 >= 0) << c.name;
        if (c.yaffs2 >= 0) {
            EXPECT_EQ(index, c.yaffs2) << c.name;
        } else {
            EXPECT_EQ(qc.m_csError_Info, "FAIL, Get " + c.name + ".yaffs2 file index error!");
        }
        index = -1;
        qc.m_csError_Info.clear();
        EXPECT_EQ(qc.Get_Img_Index(c.name, &index), c.img >= 0) << c.name;
        if (c.img >= 0) {
            EXPECT_EQ(index, c.img) << c.name;
        } else {
            EXPECT_EQ(qc.m_csError_Info, "FAIL, Get " + c.name + ".yaffs2 file index error!");
        }
    }
}

}  // namespace
