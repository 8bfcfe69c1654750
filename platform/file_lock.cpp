/*
 * Guards shared files against concurrent updates and replaces them in one step. The lock sits on a
 * separate ".lock" file because the rename gives the data file a new inode, which a lock on the
 * old one would not cover. Write_File_Atomically takes no lock itself, so a caller that reads,
 * changes and writes holds the guard throughout.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace plat {
namespace {

bool Write_All(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero also counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

Lock_File_Guard::Lock_File_Guard(const std::filesystem::path& file) {
    std::string lock = file.string() + ".lock";
    m_Fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd >= 0) {
        flock(m_Fd, LOCK_EX);
    }
}

Lock_File_Guard::~Lock_File_Guard() {
    if (m_Fd >= 0) {
        flock(m_Fd, LOCK_UN);
        close(m_Fd);
    }
}

bool Write_File_Atomically(const std::filesystem::path& file, std::string_view text) {
    // Same folder as the target, since rename cannot cross file systems.
    std::string tmpl = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    struct stat old_stat {};
    bool have_old = stat(file.c_str(), &old_stat) == 0;
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // mkostemp creates 0600; keep the old file's mode, or the usual mode of a new shared file.
    mode_t mode = have_old ? (old_stat.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0 && Write_All(fd, text) && fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false.
    ok = (close(fd) == 0) && ok;
    if (ok && rename(tmpl.c_str(), file.c_str()) == 0) {
        return true;
    }
    unlink(tmpl.c_str());
    return false;
}

}  // namespace plat
