// The LOD set of a cfg file: the main LOD and up to seven sub LODs named by the first cfg file
// of the chosen LOD's folder, matched with the folder's LOD files.
#include <fstream>
#include <vector>

#include "common/dir_listing.h"
#include "common/globals.h"
#include "common/package_utils.h"
#include "common/text_helpers.h"
#include "engines/rda/dl_rda.h"
#include "platform/message_box.h"
#include "platform/text.h"

// Clears the list, reads the names from the cfg file, then looks for them in the folder. On each
// early return the count is still 0, which the caller takes to mean that there is no set.
void CDL_RDA::Load_Cfg_Lod_List(const std::filesystem::path& lod_path) {
    for (CFG_LOD_ITEM& item : m_Cfg_Lod_List) {
        item = CFG_LOD_ITEM{};
    }
    m_iCfg_Lod_Quan = 0;
    std::string folder_text;
    if (!Get_Chosen_File_Dir(lod_path, &folder_text)) {
        return;
    }
    // An empty folder text stands for the root directory.
    const std::filesystem::path folder = folder_text.empty() ? "/" : folder_text;
    std::vector<Dir_Entry> entries;
    List_Dir_Sorted(folder, entries);
    // Points into entries, so that vector must stay unchanged until the cfg file has been opened.
    const Dir_Entry* cfg = nullptr;
    for (const Dir_Entry& entry : entries) {
        // The test looks for ".CFG" anywhere in the upper-cased name, so "set.cfg.bak" matches as
        // well. The first match in sorted order is taken.
        if (Is_File(entry) && plat::To_Upper(entry.name).find(".CFG") != std::string::npos) {
            cfg = &entry;
            break;
        }
    }
    if (cfg == nullptr) {
        Send_Status_Text("Can not find cfg file");
        Send_Log_Line("Can not find cfg file");
        return;
    }
    std::ifstream in(folder / cfg->name, std::ios::binary);
    if (!in) {
        m_csError_Info = "ERROR, Open cfg file fail!";
        plat::Message_Box(m_csError_Info, g_App_Title);
        return;
    }
    // The position in this array is the slot in m_Cfg_Lod_List; slot 0 is the main LOD.
    std::array<std::string, LOD_CFG_ITEMS> names;
    int count = 0;
    std::string line;
    // The count is tested first, so reading stops when the slots are full and names[count] stays
    // in range.
    while (count < LOD_CFG_ITEMS && std::getline(in, line)) {
        // The file is read in binary mode, so a CR before the line feed is still there and would
        // spoil the name comparison.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        // A "#" anywhere drops the whole line, also when it follows a file name.
        if (line.empty() || line.find('#') != std::string::npos) {
            continue;
        }
        // The name starts 6 characters after this position: "file: a.lod" gives "a.lod". For a
        // line that is just "file:" the start is held to its length of 5, because substr throws
        // beyond the end; the empty name still takes a slot.
        const size_t at = line.find("file:");
        if (at == std::string::npos) {
            continue;
        }
        // "file:" and the one separator after it.
        names[count] = MultiByte_To_Wide(line.substr(std::min(line.size(), at + 6)));
        Send_Log_Line(plat::Format("Cfg Lod File: %s", names[count].c_str()));
        ++count;
    }
    m_iCfg_Lod_Quan = count;

    struct Match {
        std::string name;
        std::filesystem::path path;
    };
    std::vector<Match> matches;
    entries.clear();
    List_Dir_Sorted(folder, entries);
    for (const Dir_Entry& entry : entries) {
        // Keeps at most as many matches as there are slots.
        if (matches.size() >= LOD_CFG_ITEMS) {
            break;
        }
        if (!Is_File(entry) || plat::To_Upper(entry.name).find(".LOD") == std::string::npos) {
            continue;
        }
        bool named = false;
        for (const std::string& name : names) {
            // The extension test above ignores case, but this comparison is exact: a cfg name
            // "a.lod" does not match a file "A.LOD".
            if (!name.empty() && name == entry.name) {
                named = true;
                break;
            }
        }
        if (named) {
            matches.push_back({entry.name, folder / entry.name});
        } else {
            // Reached for a LOD file of the folder that the cfg file does not name; the file is
            // logged and left out of the set.
            Send_Log_Line(
                plat::Format("Lod_File-%s Not Find,Pleae Check cfg File", entry.name.c_str()));
        }
    }
    // Fills the slots in cfg order, not in folder order. A name without a file leaves its slot
    // cleared with bFind false, so the names after it keep their positions.
    for (int l = 0; l < LOD_CFG_ITEMS; ++l) {
        if (names[l].empty()) {
            continue;
        }
        for (const Match& match : matches) {
            if (match.name == names[l]) {
                m_Cfg_Lod_List[l] = CFG_LOD_ITEM{names[l], match.path, 0, true};
                break;
            }
        }
    }
}
