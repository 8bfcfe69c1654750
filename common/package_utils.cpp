#include "common/package_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "common/dir_listing.h"
#include "common/text_helpers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t k_Unpack_Limit_Ms = 600000;  // ten minutes for 7z, listing and unpacking
constexpr const char* k_Temp_Package = "TempPackage";

std::mutex g_7z_Lock;
fs::path g_System_7z = "/usr/bin/7z";

bool Lstat(const fs::path& path, struct stat* st) {
    return lstat(path.c_str(), st) == 0;
}

// "dir/" would make the system resolve a link named dir: the deletes take the name itself.
fs::path Without_Trailing_Slash(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool Is_Gone(const fs::path& path) {
    struct stat st;
    return !Lstat(path, &st) && errno == ENOENT;
}

// Gives the owner the rights to list and empty a folder, so that a folder without those
// rights can still be deleted.
void Make_Folder_Deletable(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
        fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    }
}

int Open_Sub_Folder(int parent_fd, const char* name) {
    int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A folder without read or search rights: the entry was seen as a real folder just
        // before, so changing its mode is what the delete was asked to do.
        fchmodat(parent_fd, name, S_IRWXU, 0);
        fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd;
}

// Deletes every entry of the folder open as fd without following any link; true when all went.
bool Empty_Folder_Fd(int fd) {
    Make_Folder_Deletable(fd);
    int list_fd = dup(fd);
    if (list_fd < 0) {
        return false;
    }
    DIR* dir = fdopendir(list_fd);
    if (dir == nullptr) {
        close(list_fd);
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) {
            names.emplace_back(d->d_name);
        }
    }
    closedir(dir);

    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = Open_Sub_Folder(fd, name.c_str());
            if (sub < 0) {
                ok = false;
                continue;
            }
            bool emptied = Empty_Folder_Fd(sub);
            close(sub);
            if (!emptied || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

bool Is_Link_Mode(const std::string& attributes) {
    // "Attributes = _ lrwxrwxrwx": the Unix mode that 7z shows after the Windows letters.
    std::istringstream words(attributes);
    std::string word;
    while (words >> word) {
        if (word.size() == 10 && word[0] == 'l') {
            return true;
        }
    }
    return false;
}

// A name that would place a file outside the unpack folder, in either separator.
bool Is_Escaping_Name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') {
        return true;
    }
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        return true;  // "C:..." - a drive path from a Windows archive
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The name as the unpacker places it, so that two spellings of one entry compare equal: either
// separator, no empty parts (leading, repeated or trailing separators) and no "." parts.
std::string Normal_Entry_Name(const std::string& name) {
    std::string normal;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!normal.empty()) {
                normal += '/';
            }
            normal += part;
        }
        start = end + 1;
    }
    return normal;
}

bool Lies_Below(const std::string& path, const std::string& link) {
    return path.size() > link.size() && path.compare(0, link.size(), link) == 0 &&
           path[link.size()] == '/';
}

// Reads the technical listing ("7z l -slt"): true when no entry would be written outside the
// unpack folder and none lies below a link entry (which could carry later entries out). Names are
// compared in their normal form; a hard-link entry counts as a link (to what it names, which may
// itself be a link), and what it names must not lie below a link either.
bool Listing_Is_Safe(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    bool in_entries = false;
    std::vector<std::string> paths;
    std::set<std::string> links;
    std::string current;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!in_entries) {
            in_entries = line == "----------";
            continue;
        }
        if (line.empty()) {
            continue;
        }
        size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            // Only "Key = Value" lines belong to entries; anything else may be the rest of a
            // name with a line break in it, which cannot be checked.
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, " =") == 0) {
                continue;  // a key with an empty value
            }
            return false;
        }
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 3);
        if (key == "Path") {
            if (Is_Escaping_Name(value)) {
                return false;
            }
            current = Normal_Entry_Name(value);
            paths.push_back(current);
        } else if (key == "Attributes" && Is_Link_Mode(value)) {
            links.insert(current);
        } else if (key == "Symbolic Link" && !value.empty()) {
            links.insert(current);
        } else if (key == "Hard Link" && !value.empty()) {
            if (Is_Escaping_Name(value)) {
                return false;
            }
            links.insert(current);
            paths.push_back(Normal_Entry_Name(value));
        }
    }
    if (!in_entries || links.count("") != 0) {
        return false;  // a link in place of the unpack folder itself
    }
    for (const std::string& path : paths) {
        for (const std::string& link : links) {
            if (Lies_Below(path, link)) {
                return false;
            }
        }
    }
    return true;
}

bool Is_Inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return true;
}

// Every link under folder resolves inside root (relative links only; an absolute link would
// point elsewhere once the tree is moved).
bool Links_Stay_Inside(const fs::path& root, const fs::path& folder) {
    std::vector<Dir_Entry> entries;
    if (!List_Dir_Sorted(folder, entries)) {
        return false;
    }
    for (const Dir_Entry& entry : entries) {
        fs::path path = folder / entry.name;
        switch (entry.kind) {
            case Dir_Entry_Kind::Folder:
                if (!Links_Stay_Inside(root, path)) {
                    return false;
                }
                break;
            case Dir_Entry_Kind::Link_To_File:
            case Dir_Entry_Kind::Link_To_Folder:
            case Dir_Entry_Kind::Link_Dangling: {
                std::error_code ec;
                fs::path target = fs::read_symlink(path, ec);
                if (ec || target.is_absolute()) {
                    return false;
                }
                // Both as written and as resolved now, so that neither a chain of links nor a
                // detour through the folder's own name can lead out.
                fs::path written = (path.parent_path() / target).lexically_normal();
                fs::path resolved = fs::weakly_canonical(path, ec);
                if (ec || !Is_Inside(root, written) || !Is_Inside(root, resolved)) {
                    return false;
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

bool Remove_Entry(const fs::path& path) {
    struct stat st;
    if (!Lstat(path, &st)) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        return Del_Dir_Tree(path);
    }
    return unlink(path.c_str()) == 0;
}

// Moves the unpacked tree into the unpack folder, replacing what is there under the same
// names, as 7z overwrites without asking.
bool Merge_Into(const fs::path& from, const fs::path& to) {
    struct stat st;
    if (!Lstat(to, &st)) {
        return errno == ENOENT && rename(from.c_str(), to.c_str()) == 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        return Remove_Entry(to) && rename(from.c_str(), to.c_str()) == 0;
    }
    std::vector<Dir_Entry> entries;
    if (!List_Dir_Sorted(from, entries)) {
        return false;
    }
    for (const Dir_Entry& entry : entries) {
        fs::path source = from / entry.name;
        fs::path target = to / entry.name;
        if (entry.kind == Dir_Entry_Kind::Folder) {
            if (!Merge_Into(source, target)) {
                return false;
            }
        } else if (!Remove_Entry(target) || rename(source.c_str(), target.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

fs::path Make_Staging_Folder(const fs::path& tool_dir) {
    std::string pattern = (tool_dir / ".TempPackage-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

int64_t Remaining_Ms(uint64_t start) {
    int64_t used = static_cast<int64_t>(plat::Tick_Ms() - start);
    return used >= k_Unpack_Limit_Ms ? 0 : k_Unpack_Limit_Ms - used;
}

}  // namespace

fs::path System_7z_Path() {
    std::lock_guard<std::mutex> guard(g_7z_Lock);
    return g_System_7z;
}

void Set_System_7z_Path(const fs::path& path) {
    std::lock_guard<std::mutex> guard(g_7z_Lock);
    g_System_7z = path;
}

fs::path Find_7z_Program(const fs::path& tool_dir) {
    std::error_code ec;
    fs::path own = tool_dir / "7z.exe";
    if (fs::is_regular_file(own, ec)) {
        return own;
    }
    std::vector<Dir_Entry> entries;
    if (List_Dir_Sorted(tool_dir, entries)) {
        for (const Dir_Entry& entry : entries) {
            if ((entry.kind == Dir_Entry_Kind::File ||
                 entry.kind == Dir_Entry_Kind::Link_To_File) &&
                plat::Iequals(entry.name, "7z.exe")) {
                return tool_dir / entry.name;
            }
        }
    }
    fs::path system = System_7z_Path();
    if (!system.empty() && fs::is_regular_file(system, ec)) {
        return system;
    }
    return {};
}

int ExactZipPackage(const fs::path& archive, std::vector<fs::path>& file_list,
                    fs::path& temp_package, const fs::path& tool_dir) {
    file_list.clear();
    fs::path exe = Find_7z_Program(tool_dir);
    if (exe.empty()) {
        plat::Message_Box("there is no 7z.exe , please check");
        return 0;
    }
    temp_package = tool_dir / k_Temp_Package;
    std::error_code ec;
    fs::path source = fs::absolute(archive, ec);  // never taken for a switch or a list file
    if (ec) {
        source = archive;
    }
    uint64_t start = plat::Tick_Ms();

    plat::Run_Result listing =
        plat::Run_Tool(exe, {"l", "-slt", source.string()}, k_Unpack_Limit_Ms);
    if (!listing.started) {
        Del_Dir_If_Exist(temp_package);
        return -1;
    }
    if (listing.timed_out || listing.exit_code != 0 || !Listing_Is_Safe(listing.output)) {
        Del_Dir_If_Exist(temp_package);
        return 0;
    }

    fs::path staging = Make_Staging_Folder(tool_dir);
    if (staging.empty()) {
        Del_Dir_If_Exist(temp_package);
        return 0;
    }
    int64_t limit = Remaining_Ms(start);
    plat::Run_Result run;
    if (limit > 0) {
        run = plat::Run_Tool(exe, {"x", source.string(), "-o" + staging.string(), "-y"}, limit);
    } else {
        run.started = true;
        run.timed_out = true;
    }
    int result = 0;
    if (!run.started) {
        result = -1;
    } else if (!run.timed_out && run.exit_code == 0) {
        fs::path root = fs::canonical(staging, ec);
        if (!ec && Links_Stay_Inside(root, root) && Merge_Into(staging, temp_package)) {
            result = 1;
        }
    }
    Del_Dir_If_Exist(staging);
    if (result != 1) {
        Del_Dir_If_Exist(temp_package);
        return result;
    }
    struct stat st;
    return (Lstat(temp_package, &st) && S_ISDIR(st.st_mode)) ? 1 : 0;
}

bool Get_Chosen_File_Dir(const fs::path& chosen, std::string* out) {
    std::string folder;
    if (!Get_Upper_Dir(chosen.string(), &folder)) {
        return false;
    }
    struct stat st;
    if (chosen.filename().string().find('\\') != std::string::npos && Lstat(chosen, &st)) {
        return false;
    }
    *out = folder;
    return true;
}

bool BrowseDirectory(const fs::path& folder, std::vector<fs::path>& file_list) {
    std::vector<Dir_Entry> entries;
    if (!List_Dir_Sorted(folder, entries)) {
        return false;
    }
    for (const Dir_Entry& entry : entries) {
        switch (entry.kind) {
            case Dir_Entry_Kind::Folder:
                BrowseDirectory(folder / entry.name, file_list);
                break;
            case Dir_Entry_Kind::File:
            case Dir_Entry_Kind::Link_To_File:
                file_list.push_back(folder / entry.name);
                break;
            default:
                break;  // links to folders are not walked; dangling links and devices are no files
        }
    }
    return true;
}

bool Del_Dir_Tree(const fs::path& path) {
    struct stat st;
    if (path.empty()) {
        return false;
    }
    const fs::path folder = Without_Trailing_Slash(path);
    if (!Lstat(folder, &st)) {
        return errno == ENOENT;
    }
    if (S_ISLNK(st.st_mode)) {
        unlink(folder.c_str());
        return Is_Gone(folder);
    }
    if (!S_ISDIR(st.st_mode)) {
        return false;  // a file is no folder: left alone
    }
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        chmod(folder.c_str(), S_IRWXU);
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        Empty_Folder_Fd(fd);
        close(fd);
    }
    rmdir(folder.c_str());
    return Is_Gone(folder);
}

bool Del_Dir_If_Exist(const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    if (Is_Gone(Without_Trailing_Slash(folder))) {
        return true;
    }
    return Del_Dir_Tree(folder);
}

bool Del_Dir_Files(const fs::path& path) {
    if (path.empty()) {
        return false;
    }
    const fs::path folder = Without_Trailing_Slash(path);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = Empty_Folder_Fd(fd);
    close(fd);
    return ok;
}

bool Get_File_Size(const fs::path& path, int64_t* size) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!ok) {
        return false;
    }
    if (size != nullptr) {
        *size = static_cast<int64_t>(st.st_size);
    }
    return true;
}
