#include "common/process_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "common/globals.h"
#include "platform/process.h"
#include "sim/tools/standin_install.h"

namespace {

namespace fs = std::filesystem;

class ProcessHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "process_helpers.XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ProcessHelpers, KillByNameMatchesTheWholeFileNameIgnoringCase) {
    fs::path loader = standin::Install(dir, "fh_loader.exe", "hang\n");
    fs::path server = standin::Install(dir, "QSaharaServer.exe", "hang\n");
    plat::Child_Process a, b, other;
    ASSERT_TRUE(a.Start(loader, {}));
    ASSERT_TRUE(b.Start(loader, {}));
    ASSERT_TRUE(other.Start(server, {}));

    EXPECT_TRUE(Find_Process_By_Name("FH_LOADER.EXE"));
    EXPECT_FALSE(Find_Process_By_Name("fh_loader"));

    // The true result does not mean that something ended, so the child's state is checked as well.
    EXPECT_TRUE(Kill_Process_By_Name("fh_loader"));  // no extension: nothing ends
    EXPECT_TRUE(a.Running());

    EXPECT_TRUE(Kill_Process_By_Name("FH_LOADER.EXE"));
    EXPECT_FALSE(a.Running());
    EXPECT_FALSE(b.Running());
    EXPECT_TRUE(other.Running());
    EXPECT_FALSE(Find_Process_By_Name("fh_loader.exe"));
    EXPECT_TRUE(Find_Process_By_Name("qsaharaserver.exe"));
    EXPECT_TRUE(Kill_Process_By_Name("qsaharaserver.exe"));
    EXPECT_FALSE(other.Running());
}

TEST_F(ProcessHelpers, LookupsWaitForTheProcessLock) {
    std::unique_lock<std::recursive_mutex> held(g_CS_Process);
    // The lookup needs its own thread: the mutex is recursive and would let the holding thread
    // straight in.
    auto lookup = std::async(std::launch::async, [] { return Find_Process_By_Name("x.exe"); });
    EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must come before get(), which would otherwise wait forever.
    held.unlock();
    EXPECT_FALSE(lookup.get());
}

}  // namespace
