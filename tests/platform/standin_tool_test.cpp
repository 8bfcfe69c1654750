// The stand-in tool that every engine test runs in place of a vendor tool: its scenario
// commands must do what docs/standins.md says, or those tests would prove nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/process.h"
#include "sim/tools/standin_install.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own and a shortened time scale. The scale and the
// scenario variable belong to the whole process, so TearDown resets both before it deletes the
// folder with the installed tools.
class Standin : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and dir
        // can be set only after the call.
        std::string tmpl = (fs::temp_directory_path() / "standin_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        plat::Set_Time_Scale(old_scale);
        unsetenv("NALVIO_STANDIN_SCENARIO_DIR");
        fs::remove_all(dir);
    }
    std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    // GoogleTest runs TearDown even when the assertion in SetUp fails, and then this initial value
    // is what gets restored.
    double old_scale = 1.0;
};

TEST_F(Standin, ScenarioCommands) {
    // Mixes CRLF and LF line ends, a comment and an empty line, none of which may show up in the
    // output.
    fs::path tool = standin::Install(dir, "QSaharaServer.exe",
                                     "# a comment\r\n"
                                     "\n"
                                     "print ${NAME} got ${ARGC}: ${ARGS}\n"
                                     "write 50%\\r\\x41\\n\n"
                                     "when_arg -p print port ${ARG2}\n"
                                     "when_arg --absent print never\n"
                                     "log calls.log\n"
                                     "log calls.log\n"
                                     "sleep 1000\n"
                                     "args\n"
                                     "exit 4\n"
                                     "print after the exit\n");
    plat::Run_Result r = plat::Run_Tool(tool, {"-p", "/dev/ttyUSB0"}, 20000);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_code, 4);
    // The write command adds no line end of its own: its text gives "50%", a carriage return, 0x41
    // as "A" and a newline. The --absent line prints nothing since that argument was not passed,
    // and nothing after exit 4 runs.
    EXPECT_EQ(r.output,
              "QSaharaServer.exe got 2: -p /dev/ttyUSB0\n"
              "50%\rA\n"
              "port /dev/ttyUSB0\n"
              "-p\n/dev/ttyUSB0\n");
    // The scenario logs twice, so both copies being there shows that log appends.
    EXPECT_EQ(Read(dir / "calls.log"), "-p\n/dev/ttyUSB0\n-p\n/dev/ttyUSB0\n");
}

TEST_F(Standin, ScenarioFolderIsFoundByNameIgnoringCase) {
    fs::path scenarios = dir / "scenarios";
    fs::create_directories(scenarios);
    // The scenario's name starts in lower case and the tool's in upper case, so an exact match
    // would fail on a case-sensitive file system.
    std::ofstream(scenarios / "imgpush.exe.scenario") << "print from the folder\nexit 2\n";
    setenv("NALVIO_STANDIN_SCENARIO_DIR", scenarios.c_str(), 1);
    fs::path tool = standin::Install(dir / "bin", "Imgpush.exe");
    plat::Run_Result r = plat::Run_Tool(tool, {"x"}, 20000);
    EXPECT_EQ(r.output, "from the folder\n");
    EXPECT_EQ(r.exit_code, 2);

    // A scenario beside the program wins over the folder.
    tool = standin::Install(dir / "bin", "Imgpush.exe", "print beside\n");
    // The variable is still set and the folder still has its scenario, so this output proves the
    // order of the two places.
    EXPECT_EQ(plat::Run_Tool(tool, {}, 20000).output, "beside\n");
}

TEST_F(Standin, WithoutAScenarioItPrintsItsArguments) {
    fs::path tool = standin::Install(dir, "no_behaviour.exe");
    plat::Run_Result r = plat::Run_Tool(tool, {"devices", "-l"}, 20000);
    EXPECT_EQ(r.output, "devices\n-l\n");
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Standin, AMistakeInTheScenarioFailsLoudly) {
    for (const char* scenario : {"prnt typo\n", "sleep soon\n", "behaviour no_such\n"}) {
        fs::path tool = standin::Install(dir, "bad.exe", scenario);
        plat::Run_Result r = plat::Run_Tool(tool, {}, 20000);
        EXPECT_EQ(r.exit_code, 97) << scenario;
        EXPECT_NE(r.output.find("bad.exe.scenario:1"), std::string::npos) << r.output;
    }
}

TEST_F(Standin, EchoesItsInput) {
    fs::path tool = standin::Install(dir, "cat.exe", "echo_stdin\nprint end\n");
    std::ofstream(dir / "input.txt") << "line 1\nline 2\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((dir / "input.txt").c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; it keeps the child from running on into the rest of the
        // test.
        _exit(127);
    }
    // The parent must close its own write end, or the loop below would never see the end of the
    // pipe after the tool exits.
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the tool cannot block on a full pipe while the
    // test waits for it.
    waitpid(pid, &status, 0);
    EXPECT_EQ(text, "line 1\nline 2\nend\n");
}

}  // namespace
