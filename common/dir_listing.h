// Folder listings in one fixed order, so that every walk that lets "the last one found win"
// gives the same result on every machine and file system. The order is the one an NTFS folder
// gives: names compared with ASCII letters folded to upper case, ties broken byte by byte.
// Listings never follow a symbolic link; an entry that is a link says so and what it points at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum class Dir_Entry_Kind {
    File,          // a regular file
    Folder,        // a real folder (not a link)
    Link_To_File,  // a symbolic link that resolves to a regular file
    Link_To_Folder,
    Link_Dangling,  // a symbolic link that resolves to nothing
    Other,          // device, fifo, socket
};

struct Dir_Entry {
    std::string name;  // the entry's name alone
    Dir_Entry_Kind kind = Dir_Entry_Kind::Other;
};

// The listing order: true when a comes before b.
bool Dir_Name_Less(std::string_view a, std::string_view b);

// Lists the folder ("." and ".." left out) in the listing order. False when the folder cannot be
// listed (missing, not a folder, no permission). The path given is resolved as the caller wrote
// it; only the entries inside are taken as they are.
bool List_Dir_Sorted(const std::filesystem::path& folder, std::vector<Dir_Entry>& entries);

// True for a regular file and for a link that resolves to one.
inline bool Is_File(const Dir_Entry& entry) {
    return entry.kind == Dir_Entry_Kind::File || entry.kind == Dir_Entry_Kind::Link_To_File;
}

// The files of the folder (regular ones and links to them) in the listing order; none when the
// folder cannot be listed.
std::vector<Dir_Entry> List_Files_Sorted(const std::filesystem::path& folder);
