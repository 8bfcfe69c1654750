/*
 * Turns a name into a lock file inside a per-user private folder and holds an exclusive flock on
 * it. The kernel ties the lock to the open descriptor, so it also ends when the process dies, and
 * a leftover file alone blocks nobody. An empty path signals an unusable folder and makes the
 * acquire fail.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {

std::filesystem::path Runtime_Dir() {
    std::filesystem::path dir;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && *xdg == '/') {
        dir = std::filesystem::path(xdg) / "nalvio";
    } else {
        dir = std::filesystem::path("/tmp") / ("nalvio-" + std::to_string(getuid()));
    }
    // An existing entry is accepted here only because the lstat check below still has to approve
    // it; lstat also refuses a symbolic link.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st {};
    // A folder someone else owns or may write to could be used to steal or fake our locks.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return dir;
}

std::filesystem::path Named_Lock::Path_For(const std::string& name) {
    std::string file;
    for (char c : name) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
        if (safe) {
            file.push_back(c);
        } else {
            // '%' is itself escaped, so different names never share a file: "Global\{a}" becomes
            // "Global%5c%7ba%7d.lock".
            static const char* hex = "0123456789abcdef";
            // Without the cast, a byte above 0x7F could give a negative index.
            unsigned char u = static_cast<unsigned char>(c);
            file.push_back('%');
            file.push_back(hex[u >> 4]);
            file.push_back(hex[u & 0xF]);
        }
    }
    std::filesystem::path dir = Runtime_Dir();
    if (dir.empty()) {
        return {};
    }
    return dir / (file + ".lock");
}

Named_Lock::~Named_Lock() {
    Release();
}

bool Named_Lock::Try_Acquire(const std::string& name) {
    m_Exists = false;
    if (m_Fd >= 0) {
        return true;
    }
    std::filesystem::path path = Path_For(name);
    if (path.empty()) {
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close, which may overwrite it.
        m_Exists = (errno == EWOULDBLOCK);
        close(fd);
        return false;
    }
    m_Fd = fd;
    return true;
}

void Named_Lock::Release() {
    if (m_Fd >= 0) {
        flock(m_Fd, LOCK_UN);
        close(m_Fd);
        m_Fd = -1;
    }
}

}  // namespace plat
