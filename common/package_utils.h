// Firmware package utilities: unpacking an archive into the TempPackage folder with 7z, listing
// every file of a folder tree, deleting trees, and a file's presence and size.
//
// Nothing here follows a symbolic link found inside a folder: walks list a link to a file as a
// file but never descend through a link, and deletes remove the link, never what it points at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vendor_library.h"

// The unpacker: "7z.exe" in the tool folder when it is there, else the system's 7z. Empty when
// neither exists.
std::filesystem::path Find_7z_Program(const std::filesystem::path& tool_dir);
// The system's 7z ("/usr/bin/7z"); tests and systems that keep it elsewhere may change it.
std::filesystem::path System_7z_Path();
void Set_System_7z_Path(const std::filesystem::path& path);

// Unpacks archive into the folder "TempPackage" of the tool folder (its path is stored in
// temp_package) and empties file_list. 1 when the archive was unpacked whole; 0 when 7z is
// missing (after the message box "there is no 7z.exe , please check"), when 7z failed or hit its
// ten-minute limit, or when the archive holds an entry that would land outside the folder;
// -1 when 7z could not be started. 7z writes into a fresh folder beside TempPackage, which is
// checked and then moved into TempPackage; once 7z has been found, any result other than 1
// leaves no TempPackage folder behind (its existence means a whole unpack).
int ExactZipPackage(const std::filesystem::path& archive,
                    std::vector<std::filesystem::path>& file_list,
                    std::filesystem::path& temp_package,
                    const std::filesystem::path& tool_dir = plat::Tool_Dir());

// The folder that a package search lists for a chosen file: the text before its last '/' or
// '\' (Get_Upper_Dir), so that a path written on Windows ("D:\fw\PSI.fls") reads as it always
// has. A file that is on disk under a name holding a backslash lies in the folder before its
// last '/', which that text does not name ("pkg/..\PSI.fls" would list pkg/..): such a name is
// refused, false, as a path without a folder is.
bool Get_Chosen_File_Dir(const std::filesystem::path& chosen, std::string* out);

// Appends the full path of every file in the folder and all its sub-folders to file_list, depth
// first in listing order; false when the folder cannot be listed.
bool BrowseDirectory(const std::filesystem::path& folder,
                     std::vector<std::filesystem::path>& file_list);

// Deletes the folder's content and then the folder (read-only entries included). True when the
// folder is gone afterwards. A path that is itself a symbolic link loses only the link.
bool Del_Dir_Tree(const std::filesystem::path& folder);
// Del_Dir_Tree when the path exists; true when nothing is left at the path.
bool Del_Dir_If_Exist(const std::filesystem::path& folder);
// Deletes everything inside the folder and keeps the folder; nothing for an empty path or a
// path that is a symbolic link. True when the folder is empty afterwards.
bool Del_Dir_Files(const std::filesystem::path& folder);

// True with the size of a regular file that can be opened for reading; false for a folder,
// anything that is not a regular file, or a file that cannot be opened. Callers use it as the
// test for a file's existence.
bool Get_File_Size(const std::filesystem::path& path, int64_t* size);
