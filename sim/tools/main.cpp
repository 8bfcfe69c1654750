// The stand-in tool's entry: who am I (the name I was started under) and what do I do (a
// scenario file, a registered behaviour, or by default print my arguments one per line).
#include <unistd.h>

#include <cstdlib>

#include "platform/text.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

// argv[0] as a path: a bare name came by PATH, as a shell would have found it.
fs::path Program_Path(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos) {
            colon = dirs.size();
        }
        fs::path candidate = fs::path(dirs.substr(pos, colon - pos)) / name;
        if (colon > pos && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        pos = colon + 1;
    }
    return name;
}

fs::path Find_Scenario(const fs::path& program, const std::string& name) {
    std::error_code ec;
    fs::path beside = program.string() + ".scenario";
    if (fs::is_regular_file(beside, ec)) {
        return beside;
    }
    const char* dir = std::getenv("NALVIO_STANDIN_SCENARIO_DIR");
    if (dir != nullptr && *dir != '\0') {
        for (const std::string& candidate : {name, plat::To_Lower(name)}) {
            fs::path file = fs::path(dir) / (candidate + ".scenario");
            if (fs::is_regular_file(file, ec)) {
                return file;
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    standin::Context context;
    context.argv0 = Program_Path(argc > 0 ? argv[0] : nullptr);
    context.tool_name = context.argv0.filename().string();
    for (int i = 1; i < argc; ++i) {
        context.args.emplace_back(argv[i]);
    }
    context.scenario = Find_Scenario(context.argv0, context.tool_name);
    if (!context.scenario.empty()) {
        return standin::Run_Scenario(context);
    }
    if (standin::Behaviour behaviour = standin::Find_Behaviour(context.tool_name)) {
        return behaviour(context, {});
    }
    for (const std::string& arg : context.args) {
        standin::Out(arg + "\n");
    }
    return 0;
}
