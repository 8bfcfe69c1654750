// The runner every engine's tool steps stand on: limits, verdicts, split text and the ending of
// the tool's own process group.
#include "platform/tool_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/tools/standin_install.h"

namespace {

namespace fs = std::filesystem;

class Tool_Runner_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tool_runner_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        old_scale = plat::Time_Scale();
        // Limits of a few seconds last a few hundred milliseconds: room for a tool that starts
        // slowly on a busy machine or under the sanitizers.
        plat::Set_Time_Scale(0.05);
    }
    void TearDown() override {
        plat::Set_Time_Scale(old_scale);
        fs::remove_all(dir);
    }
    plat::Tool_Step Step(const std::string& scenario, int64_t limit_s = 5) {
        plat::Tool_Step step;
        step.exe = standin::Install(dir, "tool.exe", scenario);
        step.limit_s = limit_s;
        step.read_size = 16;
        return step;
    }
    // Judges on the accumulated text: "error:" fails, "all done" passes.
    plat::Tool_Outcome Run(const plat::Tool_Step& step, plat::Tool_Text* text) {
        plat::Tool_Runner runner;
        return runner.Run(step, [&](const std::string& chunk) {
            text->Append(chunk);
            if (text->Has("error:")) {
                return plat::Tool_Verdict::Fail;
            }
            return text->Has("all done") ? plat::Tool_Verdict::Pass : plat::Tool_Verdict::Running;
        });
    }
    fs::path dir;
    double old_scale = 1.0;
};

TEST_F(Tool_Runner_Test, VerdictsAndLimits) {
    struct Case {
        const char* scenario;
        plat::Tool_Outcome outcome;
    };
    const Case cases[] = {
        {"print starting\nsleep 200\nprint ALL DONE\n", plat::Tool_Outcome::Passed},
        {"print Error: bad port\nprint all done\n", plat::Tool_Outcome::Failed},
        // A phrase split between two reads of 16 bytes is still found.
        {"write 0123456789abcdeALL\nsleep 300\nprint  DONE\n", plat::Tool_Outcome::Passed},
        {"print nothing useful\nexit 0\n", plat::Tool_Outcome::Timed_Out},
        {"hang\n", plat::Tool_Outcome::Timed_Out},
    };
    for (const Case& c : cases) {
        plat::Tool_Text text;
        EXPECT_EQ(Run(Step(c.scenario, 8), &text), c.outcome) << c.scenario;
    }
}

TEST_F(Tool_Runner_Test, SilentToolEndsAtItsLimitAndIsKilled) {
    plat::Tool_Step step = Step("hang\n", 3);
    plat::Tool_Runner runner;
    const uint64_t begin = plat::Tick_Ms();
    EXPECT_EQ(runner.Run(step, [](const std::string&) { return plat::Tool_Verdict::Running; }),
              plat::Tool_Outcome::Timed_Out);
    const uint64_t spent = plat::Tick_Ms() - begin;
    EXPECT_GE(spent, 2000u);  // whole seconds: between limit - 1 and the limit
    EXPECT_LT(spent, 30000u);
    EXPECT_FALSE(plat::Find_Tracked_By_Name("tool.exe"));
}

TEST_F(Tool_Runner_Test, AnExitedToolWaitsOutItsLimitWithoutSpinning) {
    plat::Tool_Step step = Step("print bye\nexit 3\n", 4);
    plat::Tool_Runner runner;
    const clock_t cpu0 = clock();
    EXPECT_EQ(runner.Run(step, [](const std::string&) { return plat::Tool_Verdict::Running; }),
              plat::Tool_Outcome::Timed_Out);
    EXPECT_TRUE(runner.Output_Ended());
    int code = -1;
    EXPECT_TRUE(runner.Exited(&code));
    EXPECT_EQ(code, 3);
    // 200 ms of real time at this scale; a busy loop would burn all of it.
    EXPECT_LT(static_cast<double>(clock() - cpu0) / CLOCKS_PER_SEC, 0.1);
}

TEST_F(Tool_Runner_Test, IdleLimitCountsFromTheLastOutput) {
    // Output every 800 ms for 4.8 s: an idle limit of 4 s never passes, a total one would. Whole
    // seconds make an idle limit of 4 last between 3 and 4 s: the room left covers a late wake-up.
    plat::Tool_Step step = Step(
        "print a\nsleep 800\nprint b\nsleep 800\nprint c\nsleep 800\nprint d\nsleep 800\n"
        "print e\nsleep 800\nprint f\nsleep 800\nprint all done\n",
        4);
    step.limit_kind = plat::Limit_Kind::Idle;
    plat::Tool_Text text;
    EXPECT_EQ(Run(step, &text), plat::Tool_Outcome::Passed);
    step.limit_kind = plat::Limit_Kind::Total;
    plat::Tool_Text text2;
    EXPECT_EQ(Run(step, &text2), plat::Tool_Outcome::Timed_Out);
}

// The hooks where steps differ: the end of the output judged once or ending the step at once, a
// silence judged, and a limit that starts again.
TEST_F(Tool_Runner_Test, TheEndOfTheOutputAndSilencesAreJudgedByTheStep) {
    struct Case {
        const char* name;
        const char* scenario;
        plat::Tool_Verdict at_end;  // Running: no word at the end
        bool end_with_output;
        bool fail_when_quiet;
        plat::Tool_Outcome outcome;
    };
    const Case cases[] = {
        {"last word passes", "print done\nexit 0\n", plat::Tool_Verdict::Pass, false, false,
         plat::Tool_Outcome::Passed},
        {"last word fails", "print done\nexit 0\n", plat::Tool_Verdict::Fail, true, false,
         plat::Tool_Outcome::Failed},
        {"ends with its output", "print done\nexit 0\n", plat::Tool_Verdict::Running, true, false,
         plat::Tool_Outcome::Ended},
        {"waits out its limit", "print done\nexit 0\n", plat::Tool_Verdict::Running, false, false,
         plat::Tool_Outcome::Timed_Out},
        {"a silence fails", "print a\nhang\n", plat::Tool_Verdict::Running, false, true,
         plat::Tool_Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends = 0;
        bool started = false;
        plat::Tool_Judge judge;
        judge.on_started = [&]() { started = true; };
        judge.on_chunk = [](const std::string&) { return plat::Tool_Verdict::Running; };
        judge.on_end = [&]() {
            ++ends;
            return c.at_end;
        };
        if (c.fail_when_quiet) {
            judge.on_quiet = []() { return plat::Tool_Verdict::Fail; };
        }
        judge.end_with_output = c.end_with_output;
        plat::Tool_Runner runner;
        EXPECT_EQ(runner.Run(Step(c.scenario, 3), judge), c.outcome);
        EXPECT_TRUE(started);
        EXPECT_EQ(ends, c.fail_when_quiet ? 0 : 1);
    }

    // A restarted limit counts from the restart: output every 800 ms for 4 s passes a total limit
    // of 3 s that starts again with each line.
    plat::Tool_Runner runner;
    plat::Tool_Judge judge;
    judge.on_chunk = [&](const std::string& chunk) {
        runner.Restart_Limit();
        return chunk.find("all done") != std::string::npos ? plat::Tool_Verdict::Pass
                                                           : plat::Tool_Verdict::Running;
    };
    EXPECT_EQ(runner.Run(Step("print a\nsleep 800\nprint b\nsleep 800\nprint c\nsleep 800\n"
                              "print d\nsleep 800\nprint e\nsleep 800\nprint all done\n",
                              3),
                         judge),
              plat::Tool_Outcome::Passed);
}

TEST(Logged_Args, WordsAreJoinedAndTheLastOnesQuoted) {
    const std::vector<std::string> args = {"-c", "USB1", "/a b/PSI.fls", "/c/SLB.fls"};
    EXPECT_EQ(plat::Logged_Args(args), "-c USB1 /a b/PSI.fls /c/SLB.fls");
    EXPECT_EQ(plat::Logged_Args(args, 2), "-c USB1 \"/a b/PSI.fls\" \"/c/SLB.fls\"");
    EXPECT_EQ(plat::Logged_Args({}), "");
}

TEST_F(Tool_Runner_Test, StopRequestEndsTheStep) {
    plat::Tool_Step step = Step("hang\n", 100);
    int polls = 0;
    step.stop = [&]() { return ++polls > 3; };
    plat::Tool_Runner runner;
    EXPECT_EQ(runner.Run(step, [](const std::string&) { return plat::Tool_Verdict::Running; }),
              plat::Tool_Outcome::Stopped);
}

TEST_F(Tool_Runner_Test, ArgumentsArriveUnchangedAndTheWorkingDirectoryIsTheTools) {
    fs::create_directories(dir / "work dir");
    plat::Tool_Step step = Step("log args.txt\nprint ${CWD}\nprint all done\n");
    const std::vector<std::string> args = {"--search_path=a b\"c;d$e&f", "'x'", "$(id)"};
    step.args = args;
    step.working_dir = dir / "work dir";
    plat::Tool_Text text;
    EXPECT_EQ(Run(step, &text), plat::Tool_Outcome::Passed);
    EXPECT_NE(text.Str().find("work dir"), std::string::npos);
    std::ifstream in(dir / "args.txt");
    std::string line;
    for (const std::string& arg : args) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, arg);
    }
}

TEST_F(Tool_Runner_Test, AFailedStepEndsWhatTheToolStarted) {
    // The tool leaves a helper of its own running and then fails: the helper goes with it.
    const fs::path helper = standin::Install(dir, "helper.exe", "hang\n");
    plat::Tool_Step step =
        Step("behaviour spawn_background " + helper.string() + "\nsleep 100\nprint error: x\n");
    std::string seen;
    plat::Tool_Runner runner;
    EXPECT_EQ(runner.Run(step,
                         [&](const std::string& chunk) {
                             seen += chunk;
                             return seen.find("error:") != std::string::npos
                                        ? plat::Tool_Verdict::Fail
                                        : plat::Tool_Verdict::Running;
                         }),
              plat::Tool_Outcome::Failed);
    const size_t at = seen.find("spawned ");
    ASSERT_NE(at, std::string::npos) << seen;
    const pid_t pid = std::stoi(seen.substr(at + 8));
    // Killed with the group; once its parent (the tool) is gone it is reaped by init.
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        gone = !stat || text.find(") Z ") != std::string::npos;
        if (!gone) {
            usleep(10000);
        }
    }
    EXPECT_TRUE(gone);
}

// The two ways a step cannot start, told apart: no pipe for the tool's output (the process has
// no file handle left, tried in a child of the test; or the tests' seam), and a tool that cannot
// be started.
TEST_F(Tool_Runner_Test, APipeThatCannotBeMadeIsToldFromAToolThatCannotStart) {
    const plat::Tool_Step step = Step("print all done\n");
    EXPECT_EXIT(
        {
            // Every handle below the limit is in use, so the pipe gets none.
            const int lowest_free = dup(0);
            close(lowest_free);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowest_free);
            setrlimit(RLIMIT_NOFILE, &limit);
            plat::Tool_Runner runner;
            const bool started = runner.Start(step);
            _exit(!started && runner.Pipe_Failed() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");

    plat::Tool_Runner runner;
    plat::Set_Pipe_Fault(true);
    EXPECT_EQ(runner.Run(step, [](const std::string&) { return plat::Tool_Verdict::Pass; }),
              plat::Tool_Outcome::Start_Failed);
    plat::Set_Pipe_Fault(false);
    EXPECT_TRUE(runner.Pipe_Failed());

    plat::Tool_Step missing = step;
    missing.exe = dir / "no_such_tool.exe";
    EXPECT_FALSE(runner.Start(missing));
    EXPECT_FALSE(runner.Pipe_Failed());
    EXPECT_TRUE(runner.Start(step));
    EXPECT_FALSE(runner.Pipe_Failed());
}

TEST(Ansi_Chunk, Utf8SequencesSplitBetweenReadsAreCarried) {
    const std::string text = "percent \xE2\x9C\x93 done \xF0\x9F\x98\x80!";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::string carry;
        std::string out = plat::Ansi_Chunk_To_Utf8(text.substr(0, cut), &carry);
        out += plat::Ansi_Chunk_To_Utf8(text.substr(cut), &carry);
        EXPECT_EQ(out, text) << cut;
        EXPECT_TRUE(carry.empty());
    }
}

TEST(Tool_Text, ReplaceKeepsTheTailSoSplitPhrasesAreFound) {
    plat::Tool_Text text;
    text.Replace("xxxxxxxxxx ALL FINI");
    text.Replace("SHED SUCCESSFULLY");
    EXPECT_TRUE(text.Has("all finished successfully"));
    text.Replace(std::string(500, 'y'));
    text.Replace("z");  // only the tail of what was replaced stays
    EXPECT_FALSE(text.Has("all fini"));
    EXPECT_EQ(text.Str().size(), plat::Tool_Text::kTail + 1);
}

}  // namespace
