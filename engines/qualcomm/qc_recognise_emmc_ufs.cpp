// The recognisers of the eMMC families (chip types 4, 5, 6 and 9) and the UFS families (11 and
// 15): a firehose programmer, rawprogram and patch XMLs, optional images and a provisioning XML,
// each in its fixed image slot; the package folder becomes the firehose tools' search path.
#include <string>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_fh_slots.h"
#include "engines/qualcomm/qc_recognise_util.h"
#include "platform/text.h"

using qc_recognise::Fill;
using qc_recognise::Fresh_Item;
using qc_recognise::Holds;
using qc_recognise::Remove_All;

namespace {

// Scans the folder of a chosen file and sorts its contents into numbered image slots by words in
// the upper-cased names. The LOAD_FW_FILE_ methods differ only in the Firehose_Family they hand to
// Load_Firehose_Package, which clears the old entries, scans, then checks that a programmer, a
// rawprogram and a patch 0 were found. The result lives in the CDL_QCMM object itself; after a
// false return it may be partly filled and must not be used as a package. A new family needs a new
// table and, for XML files, rules pairing a word with a slot.
struct Xml_Rule {
    const char* word;
    int slot;
};

struct Firehose_Family {
    const char* programmer_ext;  // ".MBN" or ".ELF"
    const char* programmer_word;
    std::vector<Xml_Rule> xml_rules;  // each tested, none excluding the next
    // Accepts one .XQCN file. A family that sets this also needs full_reset, because the duplicate
    // test reads Qcn_A.Enabled and only Full_Reset clears it.
    bool xqcn;
    // When false, Model_Path_Flag is left as an earlier load set it.
    bool model_flag;
    // When false, only Cefs, the Img_Item entries and the first FH_SLOT_CNT image slots are
    // cleared; the programmers, partitions, QCN and yaffs entries keep their contents.
    bool full_reset;
};

// Clears the streaming entries as well as the firehose ones, so that a package loaded earlier for
// another family leaves nothing behind in them. FW_Folder is not touched.
void Full_Reset(CDL_QCMM& qc) {
    qc.Enprg = Fresh_Item();
    qc.Nprg = Fresh_Item();
    qc.Partition = Fresh_Item("partition_nand");
    qc.Partition_2 = Fresh_Item("partition-2");
    qc.Cefs = Fresh_Item("0:EFS2");
    qc.Qcn_A = Fresh_Item("XQCN-A");
    for (FW_FILE_ITEM& item : qc.Image_Slot) {
        item = Fresh_Item();
    }
    for (FW_FILE_ITEM& item : qc.Yaffs2_Item) {
        item = Fresh_Item();
    }
    for (FW_FILE_ITEM& item : qc.Img_Item) {
        item = Fresh_Item();
    }
    qc.Yaffs_Head_AA = Fresh_Item("yaffs_head.aa");
    qc.Yaffs_Head_AB = Fresh_Item("yaffs_head.ab");
    qc.Partition_Xml_Path.clear();
}

bool Load_Firehose_Package(CDL_QCMM& qc, const Firehose_Family& family,
                           const std::filesystem::path& chosen_file) {
    if (family.full_reset) {
        Full_Reset(qc);
    } else {
        qc.Cefs = Fresh_Item("0:EFS2");
        for (FW_FILE_ITEM& item : qc.Img_Item) {
            item = Fresh_Item();
        }
        // Every slot this family fills starts empty, so that files of an earlier package are
        // never sent with this package's search path.
        for (int slot = 0; slot < FH_SLOT_CNT; ++slot) {
            qc.Image_Slot[slot] = Fresh_Item();
        }
    }
    // Records the text, shows it and yields false, so that a failing step can end with a single
    // return.
    auto fail = [&qc](const std::string& text) {
        qc.m_csError_Info = text;
        qc.Send_Status_Text(text);
        return false;
    };
    // A bare name such as "prog.mbn" has no folder part to scan and is refused. The old entries
    // have been cleared by then.
    if (!chosen_file.has_parent_path()) {
        return fail("Error, Get mbn file directory fail!");
    }
    const std::filesystem::path folder = chosen_file.parent_path();
    if (family.model_flag) {
        // The word is looked for in the whole folder path, so a parent folder that carries it
        // counts too.
        qc.Model_Path_Flag = Holds(plat::To_Upper(folder.string()), "FV227XVW") ? 1 : 0;
    }
    for (const std::string& file : qc_recognise::Files_Of(folder)) {
        const std::filesystem::path path = folder / file;
        std::string name = plat::To_Upper(file);
        if (Holds(name, family.programmer_ext)) {
            Remove_All(name, family.programmer_ext);
            if (Holds(name, family.programmer_word)) {
                Fill(qc.Image_Slot[FH_PROGRAMMER], file, path);
            }
        }
        if (Holds(name, ".XML")) {
            Remove_All(name, ".XML");
            // There is no break after a match: a name holding two of the words fills both slots,
            // so the words of one table have to be chosen so that they do not overlap by accident.
            for (const Xml_Rule& rule : family.xml_rules) {
                if (Holds(name, rule.word)) {
                    Fill(qc.Image_Slot[rule.slot], file, path);
                }
            }
        }
        if (Holds(name, ".IMG")) {
            Remove_All(name, ".IMG");
            if (Holds(name, "FS_IMAGE")) {
                Fill(qc.Image_Slot[FH_FS_IMAGE], file, path);
            }
        }
        if (Holds(name, ".BIN")) {
            Remove_All(name, ".BIN");
            if (Holds(name, "ZERO")) {
                Fill(qc.Image_Slot[FH_ZERO], file, path);
            }
        }
        if (family.xqcn && Holds(name, ".XQCN")) {
            // A second .XQCN ends the load, whereas a second match for an image slot simply fills
            // that slot again.
            if (qc.Qcn_A.Enabled) {
                return fail("ERROR, There are more than 1 qcn file!");
            }
            qc.Qcn_A.Path = path;
            qc.Qcn_A.Enabled = true;
        }
    }
    // Only these three slots are compulsory. The FS image, zero file, provisioning XML and
    // higher-numbered rawprogram and patch files may be absent without an error.
    if (!qc.Image_Slot[FH_PROGRAMMER].Enabled) {
        return fail("FAIL, No firehose file!");
    }
    if (!qc.Image_Slot[FH_RAWPROGRAM].Enabled) {
        return fail("FAIL, No rawprogram file!");
    }
    if (!qc.Image_Slot[FH_PATCH0].Enabled) {
        return fail("FAIL, No patch0 file!");
    }
    // Set only on success, so a failed load leaves the previous search path in place.
    qc.FW_Folder = folder;
    return true;
}

const std::vector<Xml_Rule> kEmmc_Xml = {{"RAWPROGRAM_", FH_RAWPROGRAM}, {"PATCH0", FH_PATCH0}};

// The UFS families' XMLs: rawprogram 0 to 5 (the family names the first and the fifth), patch 0
// to 5 and the provisioning XML.
std::vector<Xml_Rule> Ufs_Xml_Rules(const char* rawprogram_0, const char* rawprogram_4) {
    // Files 1 to 5 take consecutive slots, number n going to the base slot plus n - 1: PATCH3
    // lands in FH_PATCH_1 + 2. The slot numbering must keep five places in a row after each base.
    return {
        {rawprogram_0, FH_RAWPROGRAM},        {"PATCH0", FH_PATCH0},
        {"RAWPROGRAM1", FH_RAWPROGRAM_1},     {"RAWPROGRAM2", FH_RAWPROGRAM_1 + 1},
        {"RAWPROGRAM3", FH_RAWPROGRAM_1 + 2}, {rawprogram_4, FH_RAWPROGRAM_1 + 3},
        {"RAWPROGRAM5", FH_RAWPROGRAM_1 + 4}, {"PATCH1", FH_PATCH_1},
        {"PATCH2", FH_PATCH_1 + 1},           {"PATCH3", FH_PATCH_1 + 2},
        {"PATCH4", FH_PATCH_1 + 3},           {"PATCH5", FH_PATCH_1 + 4},
        {"PROVISION_SAMSUNG", FH_PROVISION},
    };
}

// Here the first file has no number after UNSPARSE: "rawprogram_unsparse.xml" fills FH_RAWPROGRAM
// and "rawprogram4.xml" fills FH_RAWPROGRAM_1 + 3.
const std::vector<Xml_Rule> kSdm660_Xml = Ufs_Xml_Rules("RAWPROGRAM_UNSPARSE", "RAWPROGRAM4");

// The digits matter: "rawprogram_unsparse4.xml" also holds RAWPROGRAM_UNSPARSE, so with that
// shorter word it would fill FH_RAWPROGRAM as well as its own slot.
const std::vector<Xml_Rule> kSdm845_Xml =
    Ufs_Xml_Rules("RAWPROGRAM_UNSPARSE0", "RAWPROGRAM_UNSPARSE4");

}  // namespace

bool CDL_QCMM::LOAD_FW_FILE_EMMC(const std::filesystem::path& chosen_file) {
    static const Firehose_Family family = {".MBN", "FIREHOSE_", kEmmc_Xml, true, false, true};
    return Load_Firehose_Package(*this, family, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_8917(const std::filesystem::path& chosen_file) {
    // Asks for a longer programmer word than the general eMMC family: a name with just FIREHOSE_
    // in it passes there but is ignored here, and the load then ends with no firehose file.
    static const Firehose_Family family = {
        ".MBN", "PROG_EMMC_FIREHOSE_8917_DDR", kEmmc_Xml, true, false, true};
    return Load_Firehose_Package(*this, family, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_SDM660(const std::filesystem::path& chosen_file) {
    static const Firehose_Family family = {".ELF", "FIREHOSE_", kSdm660_Xml, true, true, true};
    return Load_Firehose_Package(*this, family, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_SDM845(const std::filesystem::path& chosen_file) {
    // The one family here without full_reset, which is possible because it takes no .XQCN and so
    // never runs the duplicate test.
    static const Firehose_Family family = {".ELF", "FIREHOSE_", kSdm845_Xml, false, false, false};
    return Load_Firehose_Package(*this, family, chosen_file);
}
