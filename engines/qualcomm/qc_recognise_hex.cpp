// The recogniser of the DMSS programmer families (chip types 0 to 2) and its two name
// classifiers. A package folder is taken one level deep, in listing order; each file is known by
// words in its upper-cased name.
#include <string>
#include <string_view>
#include <vector>

#include "common/dir_listing.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/text.h"

namespace {

// Fills the programmer, partition, image and file-system entries of a CDL_QCMM from the files
// beside a chosen one. LOAD_FW_FILE_HEX first resets the entries, then tests each name for its
// extension, strips that and classifies the rest, partly through the Get_..._Index methods. The
// two .HEX files can only be told apart once both are known, so they are collected during the scan
// and assigned after it. Failures leave their text in m_csError_Info and return false, with the
// entries filled so far still in place.
bool Holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Removes every occurrence of word from text.
void Remove_All(std::string& text, std::string_view word) {
    // The search resumes at pos because the rest of the text has moved down to it. The word must
    // not be empty: an empty one is found every time and removes nothing, so the loop would not
    // end.
    for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos)) {
        text.erase(pos, word.size());
    }
}

// Characters of a UTF-8 text (continuation bytes are not counted).
size_t Char_Count(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx. For é, stored as C3 A9, C3 masks to C0 and is
        // counted while A9 masks to 80 and is not, giving 1.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Only the name is set. The duplicate tests below depend on Enabled being false in a fresh item.
FW_FILE_ITEM Fresh_Item(const char* name) {
    FW_FILE_ITEM item;
    item.Name = name;
    return item;
}

void Fill(FW_FILE_ITEM& item, const std::string& name, const std::filesystem::path& path) {
    item.Name = name;
    item.Path = path;
    item.Enabled = true;
}

struct Hex_Candidate {
    std::string name;  // upper case, extension removed
    std::filesystem::path path;
};

}  // namespace

bool CDL_QCMM::LOAD_FW_FILE_HEX(const std::filesystem::path& chosen_file) {
    // The reset comes before the first check that can fail, so even a refused folder does not
    // leave an earlier package's entries enabled.
    Hex_E = HEX_FILE_ITEM{"hex_e", {}, 0};
    Hex_N = HEX_FILE_ITEM{"hex_n", {}, 0};
    Partition = Fresh_Item("partition");
    Partition_2 = Fresh_Item("partition-2");
    Cefs = Fresh_Item("cefs");
    Qcn_A = Fresh_Item("QCN-A");
    for (FW_FILE_ITEM& item : Image_Slot) {
        item = FW_FILE_ITEM{};
    }
    for (FW_FILE_ITEM& item : Yaffs2_Item) {
        item = FW_FILE_ITEM{};
    }
    for (FW_FILE_ITEM& item : Img_Item) {
        item = FW_FILE_ITEM{};
    }
    Yaffs_Head_AA = Fresh_Item("yaffs_head.aa");
    Yaffs_Head_AB = Fresh_Item("yaffs_head.ab");

    // The failing step may have written its own text already.
    auto fail = [this](const std::string& text) {
        // An empty text means that an index method has already described the failure in
        // m_csError_Info, which must then not be overwritten.
        if (!text.empty()) {
            m_csError_Info = text;
        }
        Send_Status_Text(m_csError_Info);
        return false;
    };

    if (!chosen_file.has_parent_path()) {
        return fail("Error, Get mbn file directory fail!");
    }
    const std::filesystem::path folder = chosen_file.parent_path();

    std::vector<Hex_Candidate> candidates;
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        const std::filesystem::path path = folder / entry.name;
        std::string name = plat::To_Upper(entry.name);

        if (Holds(name, ".HEX")) {
            // Tested before the push, so a third .HEX ends the scan at once and the list never
            // exceeds two.
            if (candidates.size() == 2) {
                return fail("Error, There are more than 2 hex file!");
            }
            Remove_All(name, ".HEX");
            candidates.push_back({name, path});
        }
        if (Holds(name, ".MBN")) {
            Remove_All(name, ".MBN");
            // PARTITION is compared whole, since PARTITION2 contains it as well. The order of the
            // branches matters: a name holding EFS is settled before Get_Image_Index is asked.
            if (name == "PARTITION") {
                if (Partition.Enabled) {
                    return fail("ERROR, There are more than 1 partition file!");
                }
                Fill(Partition, "PARTITION", path);
            } else if (name == "PARTITION2") {
                if (Partition_2.Enabled) {
                    return fail("ERROR, There are more than 1 partition-2 file!");
                }
                Fill(Partition_2, "PARTITION2", path);
            } else if (Holds(name, "EFS")) {
                if (Cefs.Enabled) {
                    return fail("ERROR, There are more than 1 efs file!");
                }
                Fill(Cefs, name, path);
            } else if (Holds(name, "HALMIRUNE")) {
                // Carried in some packages but never written by these families.
            } else {
                int slot = 0;
                // An .MBN that no branch above claims must be a known image; one unknown name
                // fails the whole package instead of being skipped.
                if (!Get_Image_Index(name, &slot)) {
                    return fail({});
                }
                // APPSBOOT is entered under the name APPSBL. There is no duplicate test here, so
                // if two files give the same slot the later one in the listing stays.
                Fill(Image_Slot[slot], name == "APPSBOOT" ? "APPSBL" : name, path);
            }
        }
        if (Holds(name, ".QCN")) {
            if (Qcn_A.Enabled) {
                return fail("ERROR, There are more than 1 qcn file!");
            }
            Remove_All(name, ".QCN");
            // Only the path and the flag change; the item keeps the name QCN-A from the reset.
            Qcn_A.Path = path;
            Qcn_A.Enabled = true;
        }
        if (Holds(name, ".YAFFS2")) {
            Remove_All(name, ".YAFFS2");
            // The order has to match the numbers from Get_Yaffs2_Index: a name with ROOTFS gives 0
            // and is entered as "system", USR-IMAGE gives 1 and "userdata".
            static const char* const kYaffs2_Names[QC_YAFFS2_ITEM_CNT] = {"system", "userdata",
                                                                          "recoveryfs"};
            int index = 0;
            // An unrecognised .YAFFS2 file is passed over and the scan goes on, unlike an
            // unrecognised .IMG, which fails the load.
            if (Get_Yaffs2_Index(name, &index)) {
                Fill(Yaffs2_Item[index], kYaffs2_Names[index], path);
            }
        }
        if (Holds(name, ".IMG")) {
            Remove_All(name, ".IMG");
            int index = 0;
            if (!Get_Img_Index(name, &index)) {
                return fail({});
            }
            Fill(Img_Item[index], index == 0 ? "boot" : "recovery", path);
        }
        if (Holds(name, ".AA")) {
            Remove_All(name, ".AA");
            Fill(Yaffs_Head_AA, "cache", path);
        }
        if (Holds(name, ".AB")) {
            Remove_All(name, ".AB");
            Fill(Yaffs_Head_AB, "cache", path);
        }
    }

    // More than two were refused during the scan, so this catches a folder with none or one.
    if (candidates.size() != 2) {
        return fail("Error, There should be two hex files!");
    }
    const size_t length_0 = Char_Count(candidates[0].name);
    const size_t length_1 = Char_Count(candidates[1].name);
    // Length is the only thing that tells the two apart, so equal lengths leave no way to choose.
    // ENPRG8200 with 9 characters against NPRG8200 with 8 makes the first one Hex_E, whichever is
    // listed first.
    if (length_0 == length_1) {
        return fail("Error, The name of hex file is wrong!");
    }
    // The emergency programmer carries the longer name (ENPRG... beside NPRG...).
    const Hex_Candidate& longer = length_0 > length_1 ? candidates[0] : candidates[1];
    const Hex_Candidate& shorter = length_0 > length_1 ? candidates[1] : candidates[0];
    Hex_E.Name = longer.name;
    Hex_E.Path = longer.path;
    Hex_N.Name = shorter.name;
    Hex_N.Path = shorter.path;
    return true;
}

// The exclusions keep mixed names out: one holding both RECOVERY-IMAGE and ROOTFS matches no
// branch and is an error. *index is written only on success.
bool CDL_QCMM::Get_Yaffs2_Index(const std::string& name, int* index) {
    if (Holds(name, "ROOTFS") && !Holds(name, "RECOVERY")) {
        *index = 0;
    } else if (Holds(name, "USR-IMAGE") && !Holds(name, "RECOVERY")) {
        *index = 1;
    } else if (Holds(name, "RECOVERY-IMAGE") && !Holds(name, "ROOTFS")) {
        *index = 2;
    } else {
        m_csError_Info = plat::Format("FAIL, Get %s.yaffs2 file index error!", name.c_str());
        return false;
    }
    return true;
}

bool CDL_QCMM::Get_Img_Index(const std::string& name, int* index) {
    // The longer word is tested first because RECOVERY-BOOT also holds BOOT; the other way round,
    // a recovery image would get index 0 and be entered as "boot".
    if (Holds(name, "RECOVERY-BOOT")) {
        *index = 1;
    } else if (Holds(name, "BOOT")) {
        *index = 0;
    } else {
        m_csError_Info = plat::Format("FAIL, Get %s.yaffs2 file index error!", name.c_str());
        return false;
    }
    return true;
}
