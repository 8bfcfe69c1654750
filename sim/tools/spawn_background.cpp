// "behaviour spawn_background PROGRAM": starts PROGRAM in the background and goes on, as a tool
// that leaves a helper process of its own behind. The helper's pid goes to stdout as
// "spawned <pid>", so a test can look whether it was ended with the tool.
#include <spawn.h>
#include <unistd.h>

#include <string>

#include "sim/tools/standin.h"

extern char** environ;

namespace {

int Run_Spawn_Background(standin::Context&, const std::vector<std::string>& words) {
    if (words.empty()) {
        standin::Err("spawn_background: no program\n");
        return 97;
    }
    std::string program = words[0];
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        standin::Err("spawn_background: cannot start " + program + "\n");
        return 97;
    }
    standin::Out("spawned " + std::to_string(pid) + "\n");
    return 0;
}

const bool registered = standin::Register_Behaviour("spawn_background", &Run_Spawn_Background);

}  // namespace
