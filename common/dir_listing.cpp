/*
 * Lists a folder through one open directory descriptor, classifies each name relative to that
 * descriptor, and sorts the result with a comparison that ignores locale and the order readdir
 * happens to give. The file-only listing filters the sorted list in place, so it needs no second
 * sort.
 */
#include "common/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first fstatat looks at the entry itself; only a link reaches the second, which follows it. A
// link to a device or socket therefore ends as Other, just like the device itself.
Dir_Entry_Kind Kind_Of(int dir_fd, const char* name) {
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Dir_Entry_Kind::Other;
    }
    if (S_ISREG(st.st_mode)) {
        return Dir_Entry_Kind::File;
    }
    if (S_ISDIR(st.st_mode)) {
        return Dir_Entry_Kind::Folder;
    }
    if (!S_ISLNK(st.st_mode)) {
        return Dir_Entry_Kind::Other;
    }
    if (fstatat(dir_fd, name, &st, 0) != 0) {
        return Dir_Entry_Kind::Link_Dangling;
    }
    if (S_ISREG(st.st_mode)) {
        return Dir_Entry_Kind::Link_To_File;
    }
    if (S_ISDIR(st.st_mode)) {
        return Dir_Entry_Kind::Link_To_Folder;
    }
    return Dir_Entry_Kind::Other;
}

}  // namespace

// Compares the folded bytes as unsigned, so bytes above 127 sort after ASCII. Folding to upper
// case puts "ab" before "a_", since B is 66 and the underscore 95. A shorter name precedes its
// extensions, and the last byte comparison puts "A" before "a", so different names never tie.
bool Dir_Name_Less(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char fa = static_cast<unsigned char>(Fold(a[i]));
        unsigned char fb = static_cast<unsigned char>(Fold(b[i]));
        if (fa != fb) {
            return fa < fb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

bool List_Dir_Sorted(const std::filesystem::path& folder, std::vector<Dir_Entry>& entries) {
    entries.clear();
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) {
            continue;
        }
        // Kind_Of uses fd while dir is open; after fdopendir the stream owns the descriptor, and
        // closedir closes both.
        entries.push_back({d->d_name, Kind_Of(fd, d->d_name)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Dir_Entry& x, const Dir_Entry& y) { return Dir_Name_Less(x.name, y.name); });
    return true;
}

std::vector<Dir_Entry> List_Files_Sorted(const std::filesystem::path& folder) {
    std::vector<Dir_Entry> entries;
    List_Dir_Sorted(folder, entries);
    std::erase_if(entries, [](const Dir_Entry& entry) { return !Is_File(entry); });
    return entries;
}
