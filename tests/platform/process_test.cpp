/*
 * Runs small scripted tools as child processes and checks what reaches them, what comes back and
 * who cleans up after them. The scripts are installed into a fresh folder per test, and the
 * program clock is sped up so that long timeouts pass quickly. Some tests go through the one-call
 * run, others drive a child object through start, read, wait and kill. Several also fork a process
 * directly, to show that the tracking leaves children it did not start alone.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "sim/tools/standin_install.h"
#include "tests/support/own_children.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// Gives each test its own folder and a clock scale of 0.02, so a 20000 ms limit lasts 0.4 s of
// real time. The old scale is put back afterwards because it is shared by the whole process.
class Process : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "process_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // Links in the temporary path are resolved here, since a child reports its working
        // directory in resolved form and the test compares the two as strings.
        dir = fs::canonical(tmpl);
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        plat::Set_Time_Scale(old_scale);
        fs::remove_all(dir);
    }

    // Splits at line feeds and keeps empty lines, but a final line feed adds no extra entry:
    // "a\n\nb\n" gives "a", "" and "b". A last line without a line feed is kept too, because
    // substr clamps the oversized length that npos produces.
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t lf = text.find('\n', pos);
            lines.push_back(text.substr(pos, lf - pos));
            pos = lf == std::string::npos ? text.size() : lf + 1;
        }
        return lines;
    }

    fs::path dir;
    double old_scale = 1.0;
};

TEST_F(Process, ArgumentsReachTheToolUnchangedAndRunNothingElse) {
    fs::path tool = standin::Install(dir, "echo_tool");
    // Each entry would be split, expanded or executed if a shell saw it. The touch commands leave
    // a file behind when run, which the checks at the end look for.
    const std::vector<std::string> args = {
        "has space",
        "quote\"d",
        "it's",
        "semi;colon",
        "$(touch " + (dir / "dollar").string() + ")",
        "`touch " + (dir / "backquote").string() + "`",
        "",
        "*",
        "a\\b",
        "$HOME",
        "x && touch " + (dir / "and").string(),
        "| cat",
    };
    plat::Run_Result r = plat::Run_Tool(tool, args, 20000);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    // The empty argument has to come back as an empty line, so a dropped argument shows up as well
    // as a changed one.
    EXPECT_EQ(Lines(r.output), args);
    EXPECT_FALSE(fs::exists(dir / "dollar"));
    EXPECT_FALSE(fs::exists(dir / "backquote"));
    EXPECT_FALSE(fs::exists(dir / "and"));
}

TEST_F(Process, WorkingDirectoryAndPathAreTheChildsOnly) {
    fs::path work = dir / "work dir";
    fs::create_directories(work);
    fs::path bin = dir / "bin";
    // The tool prints its own view of the folder, PATH and clock scale, one per line, so the three
    // lines can be checked by index.
    standin::Install(bin, "where_tool",
                     "print ${CWD}\nprint ${ENV:PATH}\nprint ${ENV:NALVIO_TIME_SCALE}\n");
    std::string our_path = std::getenv("PATH");
    std::string our_cwd = fs::current_path().string();

    plat::Process_Options options;
    options.working_dir = work;
    options.path_prepend = {bin};
    // A bare name is looked up on the child's PATH.
    plat::Run_Result r = plat::Run_Tool("where_tool", {}, 20000, options);
    ASSERT_TRUE(r.started) << r.error;
    std::vector<std::string> lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines[0], work.string());
    EXPECT_EQ(lines[1], bin.string() + ":" + our_path);
    EXPECT_EQ(std::strtod(lines[2].c_str(), nullptr), 0.02);  // the child runs at our pace
    // Both values were copied before the run; the options must change the child's environment and
    // folder without touching this process.
    EXPECT_EQ(std::getenv("PATH"), our_path);
    EXPECT_EQ(fs::current_path().string(), our_cwd);

    // The program itself exists, so only the missing working directory can make this start fail,
    // and the error has to name it.
    options.working_dir = dir / "missing";
    plat::Child_Process child;
    EXPECT_FALSE(child.Start(bin / "where_tool", {}, options));
    EXPECT_NE(child.Error().find("missing"), std::string::npos) << child.Error();
}

TEST_F(Process, ExitCodesAndStartFailures) {
    // 0 and 255 are the ends of the range an exit status can carry.
    for (int code : {0, 1, 3, 42, 255}) {
        fs::path tool = standin::Install(dir, "exit_tool", "exit " + std::to_string(code) + "\n");
        plat::Run_Result r = plat::Run_Tool(tool, {}, 20000);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, code);
    }
    plat::Run_Result missing = plat::Run_Tool(dir / "no_such_tool.exe", {}, 1000);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error.find("no_such_tool.exe"), std::string::npos);
    EXPECT_FALSE(plat::Run_Tool("no_such_tool_on_path.exe", {}, 1000).started);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is run. It has no execute permission, which makes the start fail although the file exists.
    std::ofstream(dir / "plain.txt") << "text";
    EXPECT_FALSE(plat::Run_Tool(dir / "plain.txt", {}, 1000).started);
}

TEST_F(Process, OutputComesAsItIsWrittenAndTheChildIsReaped) {
    fs::path tool =
        standin::Install(dir, "slow_tool", "print one\nsleep 2000\nstderr two\nexit 5\n");
    plat::Child_Process child;
    ASSERT_TRUE(child.Start(tool, {}));
    char buffer[256];
    int n = child.Read(buffer, sizeof(buffer), 20000);
    // The first read has to return while the tool is still sleeping; a reader that waited for the
    // end of the output would deliver both lines together.
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "one\n");
    EXPECT_TRUE(child.Running());
    std::string rest;
    // A positive result is data, 0 a timeout and -1 the end of the output. The loop stops on
    // either of the last two, so the check after it tells a finished tool from a silent one.
    while ((n = child.Read(buffer, sizeof(buffer), 20000)) > 0) {
        rest.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(rest, "two\n");  // stderr comes on the same pipe
    int code = -1;
    ASSERT_TRUE(child.Wait_Exit(20000, &code));
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(child.Running());
    int status = 0;
    EXPECT_EQ(waitpid(child.Pid(), &status, WNOHANG), -1);  // already reaped: no zombie
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Process, ASilentToolHitsItsDeadlineInProgramTime) {
    fs::path tool = standin::Install(dir, "silent_tool", "hang\n");
    auto start = Steady::now();
    plat::Run_Result r = plat::Run_Tool(tool, {}, 10000);  // 10 s of program time: 0.2 s real
    auto real_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, -1);
    // 10000 ms at scale 0.02 is 200 ms; the bound sits slightly lower to allow for rounding. The
    // upper bound is loose so that a busy machine does not fail the test.
    EXPECT_GE(real_ms, 190);
    EXPECT_LT(real_ms, 3000);
    EXPECT_FALSE(plat::Find_Tracked_By_Name("silent_tool"));

    plat::Child_Process child;
    ASSERT_TRUE(child.Start(tool, {}));
    char buffer[16];
    start = Steady::now();
    // 5000 ms of program time is 100 ms real. A timeout returns 0, and the child stays alive for
    // the next steps.
    EXPECT_EQ(child.Read(buffer, sizeof(buffer), 5000), 0);
    real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
    EXPECT_GE(real_ms, 99);
    int code = 0;
    EXPECT_FALSE(child.Wait_Exit(500, &code));
    child.Kill();
    // The zero timeout requires that the child's end can be collected as soon as Kill returns.
    ASSERT_TRUE(child.Wait_Exit(0, &code));
    // Death by a signal is reported the way shells do it, as 128 plus the signal number: 128 + 9 =
    // 137 for SIGKILL.
    EXPECT_EQ(code, 128 + SIGKILL);
}

TEST_F(Process, KillByNameEndsOnlyOurOwnChildren) {
    fs::path tool = standin::Install(dir, "fh_loader.exe", "hang\n");
    plat::Child_Process ours;
    ASSERT_TRUE(ours.Start(tool, {"--port=/dev/null"}));

    // The same program, started by someone else.
    pid_t stranger = fork();
    // A bare fork and exec bypasses the child class, so this process runs the same program file
    // without being tracked.
    if (stranger == 0) {
        execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(stranger, 0);

    // Names match whole and without regard to case. The extension counts, and a mere ending such
    // as "loader.exe" is not enough.
    EXPECT_TRUE(plat::Find_Tracked_By_Name("FH_LOADER.EXE"));
    EXPECT_FALSE(plat::Find_Tracked_By_Name("fh_loader"));
    EXPECT_FALSE(plat::Find_Tracked_By_Name("loader.exe"));
    // Without the extension nothing matches, and nothing failed.
    EXPECT_TRUE(plat::Kill_Tracked_By_Name("fh_loader"));
    EXPECT_TRUE(ours.Running());

    EXPECT_TRUE(plat::Kill_Tracked_By_Name("FH_LOADER.EXE"));
    EXPECT_FALSE(ours.Running());
    EXPECT_FALSE(plat::Find_Tracked_By_Name("fh_loader.exe"));
    int code = 0;
    ASSERT_TRUE(ours.Wait_Exit(0, &code));
    EXPECT_EQ(code, 128 + SIGKILL);

    int status = 0;
    // With WNOHANG, 0 means the child exists and has not ended; had it been killed, its pid would
    // come back instead.
    EXPECT_EQ(waitpid(stranger, &status, WNOHANG), 0) << "the stranger was touched";
    // Signal 0 delivers nothing and only tests that the process exists.
    EXPECT_EQ(::kill(stranger, 0), 0);
    ::kill(stranger, SIGKILL);
    waitpid(stranger, &status, 0);
}

// A child its owner let go (still running, or already ended but not reaped) and a detached child
// whose owner went away are reaped as they end, by nobody's wait; a child that someone else
// started is left for its own owner to reap.
TEST_F(Process, ChildrenLetGoAreReapedAsTheyEndAndNoOtherIsTouched) {
    // This child ends at once and stays a zombie until the test waits for it at the end. A reaper
    // that waited for any child, rather than for known pids, would take its exit status away.
    pid_t stranger = fork();
    if (stranger == 0) {
        _exit(7);
    }
    ASSERT_GT(stranger, 0);

    fs::path lingering = standin::Install(dir, "lingering.exe", "print done\nsleep 300\n");
    fs::path quick = standin::Install(dir, "quick.exe", "exit 0\n");
    for (int round = 0; round < 5; ++round) {
        plat::Child_Process running;
        ASSERT_TRUE(running.Start(lingering, {}));
        char buffer[64];
        // Waiting for the first output makes sure the tool is really running when it is let go.
        ASSERT_GT(running.Read(buffer, sizeof(buffer), 20000), 0);
        running.Release();

        plat::Child_Process ended;
        ASSERT_TRUE(ended.Start(quick, {}));
        while (ended.Read(buffer, sizeof(buffer), 20000) > 0) {
        }
        ended.Release();  // its output has ended: it is a zombie or about to be one

        plat::Process_Options options;
        options.detached = true;
        auto detached = std::make_unique<plat::Child_Process>();
        ASSERT_TRUE(detached->Start(quick, {}, options));
        // Destroying the owner of a detached child must neither end the child nor leave it as a
        // zombie.
        detached.reset();
    }
    std::vector<test_support::Own_Child> left =
        test_support::Wait_Children_Gone(std::chrono::seconds(20), {stranger});
    for (const test_support::Own_Child& child : left) {
        ADD_FAILURE() << "child " << child.pid << " (" << child.name << ") left in state "
                      << child.state;
    }
    EXPECT_FALSE(plat::Find_Tracked_By_Name("lingering.exe"));
    int status = 0;
    EXPECT_EQ(waitpid(stranger, &status, 0), stranger) << "someone else's child was reaped";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST_F(Process, TheChildGetsNoDescriptorOfOurs) {
    int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    // dup2 clears close-on-exec on the new descriptor, so 60 would pass to the child unless the
    // start code closes it.
    ASSERT_EQ(dup2(leaked, 60), 60);
    close(leaked);
    plat::Run_Result r = plat::Run_Tool("/bin/ls", {"/proc/self/fd"}, 20000);
    close(60);
    ASSERT_TRUE(r.started) << r.error;
    // 0-2 are the child's own; ls lists one more, the folder it is reading.
    std::vector<std::string> fds = Lines(r.output);
    EXPECT_LE(fds.size(), 4u) << r.output;
    for (const std::string& fd : fds) {
        EXPECT_LE(std::atoi(fd.c_str()), 3) << r.output;
    }
}

// Words with special characters are wrapped in single quotes. A single quote inside closes the
// quoting, adds an escaped quote and opens it again, so it's becomes 'it'\''s'; an empty argument
// becomes ''.
TEST(Process_Command_Line, QuotesWhatAShellWouldTakeApart) {
    struct Case {
        const char* exe;
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"/opt/tool/fh_loader.exe",
         {"--port=/dev/ttyUSB0", "--noprompt"},
         "/opt/tool/fh_loader.exe --port=/dev/ttyUSB0 --noprompt"},
        {"/a b/x", {"it's", ""}, "'/a b/x' 'it'\\''s' ''"},
        {"x", {"$(rm -rf /)", "a;b", "`c`", "d\"e"}, "x '$(rm -rf /)' 'a;b' '`c`' 'd\"e'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Quote_Command_Line(c.exe, c.args), c.expected);
    }
    plat::Child_Process child;
    child.Start("/bin/true", {"a b"});
    EXPECT_EQ(child.Command_Line(), "/bin/true 'a b'");
}

}  // namespace
