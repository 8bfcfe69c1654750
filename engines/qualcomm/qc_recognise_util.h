// What the package recognisers share: the tests on an upper-cased file name, the entries they
// fill, and the files of one folder level in listing order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/dir_listing.h"
#include "engines/qualcomm/qc_package_items.h"

namespace qc_recognise {

inline bool Holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Removes every occurrence of word from text.
inline void Remove_All(std::string& text, std::string_view word) {
    for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos)) {
        text.erase(pos, word.size());
    }
}

inline FW_FILE_ITEM Fresh_Item(const char* name = "") {
    FW_FILE_ITEM item;
    item.Name = name;
    return item;
}

inline void Fill(FW_FILE_ITEM& item, const std::string& name, const std::filesystem::path& path) {
    item.Name = name;
    item.Path = path;
    item.Enabled = true;
}

// The names of the regular files (and links to them) of folder, in listing order; nothing below.
inline std::vector<std::string> Files_Of(const std::filesystem::path& folder) {
    std::vector<Dir_Entry> entries;
    List_Dir_Sorted(folder, entries);
    std::vector<std::string> files;
    for (const Dir_Entry& entry : entries) {
        if (entry.kind == Dir_Entry_Kind::File || entry.kind == Dir_Entry_Kind::Link_To_File) {
            files.push_back(entry.name);
        }
    }
    return files;
}

}  // namespace qc_recognise
