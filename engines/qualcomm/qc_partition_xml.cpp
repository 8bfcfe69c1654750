// The partition XML of a NAND streaming package (partition_nand.xml), read as the module's
// tools write it: line by line as plain text, each line of interest cut at '<' and '>'. A
// partition name line is followed, on a later line, by the image file it takes.
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "common/text_helpers.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/file_names.h"
#include "platform/message_box.h"

namespace {

constexpr int kMax_Tokens = 8;  // a line with this many tokens or more is refused

bool Holds(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// An image file name (without "/") that would lead outside the package folder.
bool Leaves_Folder(const std::string& name) {
    return Holds(name, "..") || Holds(name, "\\") || (name.size() >= 2 && name[1] == ':');
}

bool Sequential_Chip(int chip) {
    return chip == CHIP_9X07 || chip == CHIP_9X45 || chip == CHIP_9X65 || chip == CHIP_9X55 ||
           chip == CHIP_SDX55;
}

}  // namespace

bool CDL_QCMM::Load_Partition_Xml_Data(const std::filesystem::path& xml_path,
                                       const std::filesystem::path& folder) {
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        plat::Message_Box(text, "", plat::MB_Buttons::OK);
        return false;
    };
    std::ifstream in(xml_path, std::ios::binary);
    if (!in) {
        return fail("ERROR, Load_Partition_Xml_Data, Open xml file fail!");
    }
    const bool sequential = Sequential_Chip(QC_CHIP_TYPE);
    std::string partition;
    std::string image;
    int filled = 0;
    std::optional<FW_FILE_ITEM> held_sbl;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!Holds(line, "type=\"string\">")) {
            continue;
        }
        std::string tokens[kMax_Tokens];
        int count = 0;
        Split_Str_To_Array("<>", line, std::span<std::string>(tokens), &count);
        if (count >= kMax_Tokens) {
            return fail("ERROR, Load_Partition_Xml_Data, Buff overload fail!");
        }
        bool decoded = false;
        for (int t = 0; t < count && !decoded; ++t) {
            const std::string next = t + 1 < count ? tokens[t + 1] : std::string();
            if (Holds(tokens[t], "name length=")) {
                partition = next;
                decoded = true;
            } else if (Holds(tokens[t], "img_name type=")) {
                image = next;
                decoded = true;
            }
        }
        if (!decoded) {
            return fail("ERROR, Load_Partition_Xml_Data, Decode data fail!");
        }
        // An empty image element yields its own closing tag, which holds "/" and is no file;
        // no name with "/" ever makes an entry.
        if (partition.empty() || image.empty() || Holds(image, "/")) {
            continue;
        }
        if (Leaves_Folder(image)) {
            return fail("ERROR, Load_Partition_Xml_Data, Decode data fail!");
        }
        FW_FILE_ITEM entry;
        entry.Name = partition;
        // Found as Windows finds it: the package may spell the file in another case.
        entry.Path = plat::Resolve_Name_Ignore_Case(folder, image);
        entry.Enabled = true;
        const std::string file = image;
        partition.clear();
        image.clear();
        if (Holds(file, "PARTITION")) {
            Partition = entry;
        } else if (Holds(file, "CEFS")) {
            Cefs = entry;
        } else if (sequential && filled < QC_IMAGE_SLOT_CNT) {
            if (entry.Name == "0:SBL") {
                held_sbl = entry;  // written after all the others
            } else {
                Image_Slot[filled++] = entry;
            }
        } else {
            int slot = 0;
            if (!Get_Image_Index(entry.Name, &slot)) {
                return fail(m_csError_Info);
            }
            Image_Slot[slot] = entry;
        }
    }
    if (held_sbl) {
        if (filled >= QC_IMAGE_SLOT_CNT) {
            // No slot is left after the others for the boot loader that must come last.
            return fail("ERROR, Load_Partition_Xml_Data, Buff overload fail!");
        }
        Image_Slot[filled] = *held_sbl;
    }
    return true;
}
