// The stand-in tool: one program that plays every external tool the engines run. It acts by the
// name it was started under and by a scenario file (see docs/standins.md). Behaviours that need
// more than a scenario can say register themselves under a tool name from their own .cpp file:
//
//   static const bool registered = standin::Register_Behaviour("fh_loader.exe", &Run_Fh_Loader);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct Context {
    std::filesystem::path argv0;     // as started (made a path when it came by PATH)
    std::string tool_name;           // file name of argv0, as spelt
    std::vector<std::string> args;   // the arguments, argv[0] excluded
    std::filesystem::path scenario;  // the scenario file, empty when there is none
};

// A behaviour returns the tool's exit code. words are what followed its name on the scenario's
// "behaviour" line (empty when it runs because no scenario was found).
using Behaviour = int (*)(Context& context, const std::vector<std::string>& words);

// Names compare ignoring case; a second registration of a name is refused.
bool Register_Behaviour(std::string_view name, Behaviour behaviour);
Behaviour Find_Behaviour(std::string_view name);

// Unbuffered output, so that a reader on the pipe sees every line when it is written.
void Out(std::string_view text);
void Err(std::string_view text);

// Runs a scenario file; returns the exit code.
int Run_Scenario(Context& context);

}  // namespace standin
