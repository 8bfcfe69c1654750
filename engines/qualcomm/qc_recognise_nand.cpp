// The recognisers of the NAND families (chip types 3, 7, 8, 10, 12, 13 and 14). Such a package is
// written either on the streaming road (streaming programmers, a partition XML and the images it
// lists) or on the firehose road (a firehose programmer with rawprogram and patch XMLs, usually
// in a folder named firehose). The recogniser finds out which, fills the entries of that road and
// remembers the firehose folder for the tools' search path.
#include <string>
#include <vector>

#include "common/package_utils.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_recognise_util.h"
#include "platform/message_box.h"
#include "platform/text.h"

using qc_recognise::Fill;
using qc_recognise::Fresh_Item;
using qc_recognise::Holds;
using qc_recognise::Remove_All;

namespace {

namespace fs = std::filesystem;

enum class Folder_Rule { A, B, C };

struct Nand_Family {
    std::vector<std::string> enprg;  // exact base names of the emergency streaming programmer
    std::vector<std::string> nprg;   // and of the normal one
    Folder_Rule rule;
    bool programmer_sets_mode;  // a FIREHOSE_ programmer makes it a firehose package
    bool road_by_mode;          // the final check follows Firehose_Mode, not the folder found
    bool log_failures;          // the final check's failures also go to the on-screen log
    bool select_sets_mode;      // Firehose_In_Path or Firehose_Select set Firehose_Mode first
    bool carrier_files;         // collects the carrier configuration files beside the package
    bool elf_programmer;        // the 9X05 form: .ELF programmer, EFS2.MBN, no streaming files
    const char* no_enprg;
    const char* no_nprg;
};

// The first sub-folder of folder whose upper-cased name holds FIREHOSE, or empty. The name is
// taken as it is on disk: a folder listed as "Firehose" is not reached as "firehose" here.
fs::path Firehose_Sub_Folder(const fs::path& folder) {
    std::vector<Dir_Entry> entries;
    List_Dir_Sorted(folder, entries);
    for (const Dir_Entry& entry : entries) {
        if (entry.kind == Dir_Entry_Kind::Folder && Holds(plat::To_Upper(entry.name), "FIREHOSE")) {
            return folder / entry.name;
        }
    }
    return {};
}

bool Is_One_Of(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// Drops a separator left at the end of a folder text cut before "firehose".
fs::path Folder_Text(std::string text) {
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool Load_Nand_Package(CDL_QCMM& qc, const Nand_Family& family, const fs::path& chosen_file) {
    qc.Enprg = Fresh_Item();
    qc.Nprg = Fresh_Item();
    qc.Partition = Fresh_Item("partition_nand");
    qc.Partition_2 = Fresh_Item("partition-2");
    qc.Cefs = Fresh_Item("0:EFS2");
    qc.Qcn_A = Fresh_Item("XQCN-A");
    qc.Partition_Complete = Fresh_Item();
    for (FW_FILE_ITEM& item : qc.Image_Slot) {
        item = Fresh_Item();
    }
    if (!family.elf_programmer) {
        for (FW_FILE_ITEM& item : qc.Yaffs2_Item) {
            item = Fresh_Item();
        }
        qc.Yaffs_Head_AA = Fresh_Item("yaffs_head.aa");
        qc.Yaffs_Head_AB = Fresh_Item("yaffs_head.ab");
    }
    for (FW_FILE_ITEM& item : qc.Img_Item) {
        item = Fresh_Item();
    }
    qc.Partition_Xml_Path.clear();

    // log_text: what goes to the on-screen log for the families that log their failures.
    auto fail = [&](const std::string& text, const std::string& log_text = {}) {
        if (!text.empty()) {
            qc.m_csError_Info = text;
        }
        if (family.log_failures && !log_text.empty()) {
            qc.Send_Log_Line(log_text);
        }
        qc.Send_Status_Text(qc.m_csError_Info);
        return false;
    };
    auto please_load = [&]() {
        plat::Message_Box("Please load firehose file", "", plat::MB_Buttons::OK);
        return fail("Please load firehose file");
    };

    if (!chosen_file.has_parent_path()) {
        return fail("Error, Get mbn file directory fail!");
    }
    fs::path folder = chosen_file.parent_path();

    if (family.carrier_files) {
        // The carrier configuration files of an earlier package are forgotten.
        for (FW_FILE_ITEM& item : qc.Mbn_File) {
            item = FW_FILE_ITEM{};
        }
        qc.Mbn_File_Cnt = 0;
    }
    if (family.select_sets_mode && (qc.Firehose_In_Path == 1 || qc.Firehose_Select == 1)) {
        qc.Firehose_Mode = 1;
    }

    // The firehose folder: the chosen folder when its path names one ("firehose", exact case),
    // else a sub-folder whose name holds it.
    const std::string folder_text = folder.string();
    const size_t u = folder_text.find("firehose");
    const bool in_path = u != std::string::npos;
    bool found = false;
    bool extended = false;  // the folder is the sub-folder found below the chosen one
    fs::path firehose_folder;
    auto take_sub_folder = [&](bool sets_mode) {
        const fs::path sub = Firehose_Sub_Folder(folder);
        if (sub.empty()) {
            return false;
        }
        folder = sub;
        firehose_folder = folder;
        found = true;
        extended = true;
        if (sets_mode) {
            qc.Firehose_Mode = 1;
        }
        return true;
    };
    auto take_in_path = [&]() {
        firehose_folder = folder;
        found = true;
    };
    auto selected_rules = [&]() {
        if ((qc.Firehose_Select == 1 && qc.Firehose_Subdir_Enable == 1) ||
            qc.Firehose_In_Path == 1) {
            if (in_path) {
                take_in_path();
            } else {
                take_sub_folder(false);
            }
        } else if (in_path) {
            take_in_path();
        }
    };
    switch (family.rule) {
        case Folder_Rule::A:
            if (qc.Firehose_Select == 0 && qc.Sahara_Only == 1) {
                if (in_path) {
                    folder = Folder_Text(folder_text.substr(0, u));
                    qc.Firehose_Mode = 0;
                }
            } else if (qc.Firehose_Select == 0) {
                if (in_path) {
                    take_in_path();
                } else {
                    take_sub_folder(true);
                }
            } else {
                selected_rules();
            }
            break;
        case Folder_Rule::B:
            if (qc.Firehose_Select == 0) {
                if (!in_path) {
                    return please_load();
                }
                take_in_path();
            } else {
                selected_rules();
            }
            break;
        case Folder_Rule::C:
            if (in_path) {
                take_in_path();
            } else if (!take_sub_folder(false)) {
                return please_load();
            }
            break;
    }

    const char* cefs_word = family.elf_programmer ? "EFS2.MBN" : "CEFS";
    for (const std::string& file : qc_recognise::Files_Of(folder)) {
        const fs::path path = folder / file;
        std::string name = plat::To_Upper(file);
        if (Holds(name, ".XML") && Holds(name, "PARTITION")) {
            qc.Partition_Xml_Path = path;
        }
        Remove_All(name, ".XML");
        if (Holds(name, "RAWPROGRAM_")) {
            Fill(qc.Image_Slot[1], file, path);
        }
        if (Holds(name, "PATCH")) {
            Fill(qc.Image_Slot[2], file, path);
        }
        if (Holds(name, "PARTITION_COMPLETE")) {
            Fill(qc.Partition_Complete, file, path);
        }
        if (Holds(name, cefs_word)) {
            Fill(qc.Cefs, file, path);
        }
        if (family.elf_programmer) {
            if (Holds(name, ".ELF")) {
                Remove_All(name, ".ELF");
                if (Holds(name, "FIREHOSE_")) {
                    Fill(qc.Image_Slot[0], file, path);
                    qc.Firehose_Mode = 1;
                }
            }
            continue;
        }
        if (Holds(name, ".MBN")) {
            Remove_All(name, ".MBN");
            if (Holds(name, "FIREHOSE_")) {
                Fill(qc.Image_Slot[0], file, path);
                if (family.programmer_sets_mode) {
                    qc.Firehose_Mode = 1;
                }
            }
            if (Is_One_Of(name, family.enprg)) {
                Fill(qc.Enprg, name, path);
            }
            if (Is_One_Of(name, family.nprg)) {
                Fill(qc.Nprg, name, path);
            }
        }
        if (Holds(name, ".XQCN")) {
            if (qc.Qcn_A.Enabled) {
                return fail("ERROR, There are more than 1 qcn file!");
            }
            qc.Qcn_A.Path = path;
            qc.Qcn_A.Enabled = true;
        }
    }

    // A firehose package may keep its partition XML, EFS image and streaming programmers in the
    // folder above the firehose folder.
    if (found) {
        fs::path above;
        if (extended) {
            above = folder.parent_path();
        } else if (u > 0) {
            above = Folder_Text(folder_text.substr(0, u - 1));
        }
        if (!above.empty()) {
            for (const std::string& file : qc_recognise::Files_Of(above)) {
                const fs::path path = above / file;
                std::string name = plat::To_Upper(file);
                if (Holds(name, ".XML") && Holds(name, "PARTITION")) {
                    qc.Partition_Xml_Path = path;
                }
                if (Holds(name, cefs_word)) {
                    Fill(qc.Cefs, file, path);
                }
                if (!family.elf_programmer && Holds(name, ".MBN")) {
                    Remove_All(name, ".MBN");
                    if (Is_One_Of(name, family.enprg)) {
                        Fill(qc.Enprg, name, path);
                    }
                    if (Is_One_Of(name, family.nprg)) {
                        Fill(qc.Nprg, name, path);
                    }
                }
            }
        }
        folder = firehose_folder;
    }

    const bool firehose_road =
        family.elf_programmer || (family.road_by_mode ? qc.Firehose_Mode == 1 : found);
    if (firehose_road) {
        if (!qc.Image_Slot[1].Enabled) {
            return fail("FAIL, No rawprogram file!", "FAIL, No rawprogram file!");
        }
        if (!qc.Image_Slot[2].Enabled) {
            return fail("FAIL, No patch0 file!", "FAIL, No patch0 file!");
        }
        qc.FW_Folder = folder;
    } else {
        if (qc.Partition_Xml_Path.empty()) {
            return fail("FAIL, No partition_nand.xml file!", "FAIL, No partition_nand.xml file!");
        }
        if (qc.Enprg.Path.empty()) {
            return fail(family.no_enprg, family.no_enprg);
        }
        if (qc.Nprg.Path.empty()) {
            return fail(family.no_nprg, family.no_nprg);
        }
        if (!qc.Load_Partition_Xml_Data(qc.Partition_Xml_Path, folder)) {
            return fail({}, "FAIL, Load_Partition_Xml_Data");
        }
    }
    if (qc.Cefs.Enabled && !Get_File_Size(qc.Cefs.Path, &qc.Cefs.Size)) {
        qc.Cefs.Enabled = false;  // listed but gone since: written without it
    }
    return true;
}

const Nand_Family k9x07 = {{"ENPRG9X07", "ENPRG9X65"},
                           {"NPRG9X07", "NPRG9X65"},
                           Folder_Rule::A,
                           false,
                           false,
                           true,
                           true,
                           false,
                           false,
                           "FAIL, No ENPRG9x07.mbn file!",
                           "FAIL, No NPRG9x07.mbn file!"};
const Nand_Family k9x06 = {{"ENPRG9X06"},
                           {"NPRG9X06"},
                           Folder_Rule::A,
                           false,
                           false,
                           true,
                           true,
                           true,
                           false,
                           "FAIL, No ENPRG9x07.mbn file!",
                           "FAIL, No NPRG9x07.mbn file!"};
const Nand_Family k9x45 = {{"ENPRG9X45"},
                           {"NPRG9X45"},
                           Folder_Rule::A,
                           true,
                           true,
                           false,
                           true,
                           false,
                           false,
                           "FAIL, No ENPRG9x45.mbn file!",
                           "FAIL, No NPRG9x45.mbn file!"};
const Nand_Family k9x55 = {{"ENPRG9X55"},
                           {"NPRG9X55"},
                           Folder_Rule::B,
                           true,
                           true,
                           false,
                           false,
                           false,
                           false,
                           "FAIL, No ENPRG9x07.mbn file!",
                           "FAIL, No NPRG9x07.mbn file!"};
const Nand_Family k9x05 = {{}, {}, Folder_Rule::C, true, true, false, false, false, true, "", ""};

}  // namespace

bool CDL_QCMM::LOAD_FW_FILE_9X07(const std::filesystem::path& chosen_file) {
    return Load_Nand_Package(*this, k9x07, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_9X06(const std::filesystem::path& chosen_file) {
    return Load_Nand_Package(*this, k9x06, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_9X45(const std::filesystem::path& chosen_file) {
    return Load_Nand_Package(*this, k9x45, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_9X55(const std::filesystem::path& chosen_file) {
    return Load_Nand_Package(*this, k9x55, chosen_file);
}

bool CDL_QCMM::LOAD_FW_FILE_9X05(const std::filesystem::path& chosen_file) {
    return Load_Nand_Package(*this, k9x05, chosen_file);
}
