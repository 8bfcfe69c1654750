// Stand-in for the external updater Update/Tool_Update.exe: reads the hand-off file beside it
// (Tool_Update.ini) as the updater would, and records what it found, with its working folder and
// its arguments, in Tool_Update.record beside it, one "name=value" a line, for the test to read.
#include <unistd.h>

#include <fstream>

#include "platform/profile.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

int Run_Tool_Update(standin::Context& context, const std::vector<std::string>& /*words*/) {
    fs::path folder = fs::absolute(context.argv0).parent_path();
    fs::path ini = folder / "Tool_Update.ini";
    std::error_code ec;
    std::ofstream record(folder / "Tool_Update.record.part", std::ios::binary | std::ios::trunc);
    record << "cwd=" << fs::current_path(ec).string() << "\n";
    record << "argc=" << context.args.size() << "\n";
    record << "ini_found=" << (fs::is_regular_file(ini, ec) ? 1 : 0) << "\n";
    static const char* const keys[][2] = {{"SQL", "IP_Addr"},   {"SQL", "F_NAME"},
                                          {"PATH", "EXE_Path"}, {"PATH", "EXE_Name"},
                                          {"PATH", "Setting"},  {"EXE", "Folder"}};
    for (const auto& key : keys) {
        record << key[0] << "." << key[1] << "=" << plat::Get_Profile_String(ini, key[0], key[1])
               << "\n";
    }
    record.close();
    // Renamed into place, so that a reader never sees half a record.
    fs::rename(folder / "Tool_Update.record.part", folder / "Tool_Update.record", ec);
    return ec ? 1 : 0;
}

const bool registered = standin::Register_Behaviour("Tool_Update.exe", &Run_Tool_Update);

}  // namespace
