/*
 * Checks that a lock name maps to a file in a private runtime folder and that the lock excludes
 * other processes. The second test needs a real child process, which reports back through its exit
 * status.
 */
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* kName = "Global\\{82F34418-8931-43E4-AF1D-CF59E4EFA80C}-test";

TEST(NamedLock, NamesMapToSafeFilesInAPrivateFolder) {
    std::filesystem::path path = plat::Named_Lock::Path_For(kName);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.parent_path(), plat::Runtime_Dir());
    EXPECT_EQ(path.filename().string().find('\\'), std::string::npos);
    EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(plat::Runtime_Dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Replacing the slash with an underscore alone would give both names one file, and two
    // unrelated locks would block each other.
    EXPECT_NE(plat::Named_Lock::Path_For("a/b"), plat::Named_Lock::Path_For("a_b"));
}

TEST(NamedLock, AnotherProcessHoldingTheLockRefusesIt) {
    plat::Named_Lock lock;
    ASSERT_TRUE(lock.Try_Acquire(kName));
    pid_t child = fork();
    if (child == 0) {
        plat::Named_Lock other;
        bool got = other.Try_Acquire(kName);
        // _exit keeps the forked copy from running the parent's exit handlers and the rest of the
        // tests.
        _exit(!got && other.Exists() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    lock.Release();
    plat::Named_Lock again;
    EXPECT_TRUE(again.Try_Acquire(kName));
}

}  // namespace
