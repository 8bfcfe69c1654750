// What the Qualcomm download tools do when no scenario says otherwise: a short, successful run
// that checks the files it is pointed at, so that a demo through the assembled tool folder goes
// its whole way. Tests script the tools with scenarios instead.
//
//   QSaharaServer.exe -p <port> -s 13:<programmer>
//   fh_loader.exe --port=<port> (--sendxml=<a,b,...> --search_path=<folder> | --reset |
//                 --setactivepartition=N) ...
//   Imgpush.exe -pushimage <image>
//   Portflip.exe -p <mode>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/tools/standin.h"

namespace {

namespace fs = std::filesystem;

// The value of "--name=value" among the arguments, or empty.
std::string Option(const standin::Context& context, const std::string& name) {
    // The "=" belongs to the prefix, so --port does not match --portable=1, and an option written
    // without "=" is passed over. --port=COM5 gives COM5; an empty value looks the same as an
    // absent option.
    const std::string prefix = "--" + name + "=";
    for (const std::string& arg : context.args) {
        if (arg.starts_with(prefix)) {
            return arg.substr(prefix.size());
        }
    }
    return {};
}

// Finds both the bare switch and its valued form: --setactivepartition=1 counts as
// --setactivepartition, while --resetall does not count as --reset.
bool Has_Arg(const standin::Context& context, const std::string& word) {
    for (const std::string& arg : context.args) {
        if (arg == word || arg.starts_with(word + "=")) {
            return true;
        }
    }
    return false;
}

// The argument after word, or empty.
std::string After(const standin::Context& context, const std::string& word) {
    for (size_t i = 0; i + 1 < context.args.size(); ++i) {
        if (context.args[i] == word) {
            return context.args[i + 1];
        }
    }
    return {};
}

// Empty pieces are dropped, so "a,,b," gives a and b. The last piece ends at the text's size,
// which moves pos to size + 1 and ends the loop.
std::vector<std::string> Split_Commas(const std::string& text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > pos) {
            parts.push_back(text.substr(pos, comma - pos));
        }
        pos = comma + 1;
    }
    return parts;
}

bool Is_File(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

int Run_Sahara(standin::Context& context, const std::vector<std::string>&) {
    const std::string port = After(context, "-p");
    std::string image = After(context, "-s");
    standin::Out("Binary build date: stand-in\n");
    // A missing -s leaves image empty, so the prefix test refuses it too, and the substr(3) below
    // has three characters to drop: 13:a.mbn becomes a.mbn.
    if (port.empty() || !image.starts_with("13:")) {
        standin::Out("ERROR: usage: -p <port> -s 13:<programmer>\n");
        return 1;
    }
    image = image.substr(3);
    standin::Out("Opening port " + port + "\n");
    if (!Is_File(image)) {
        standin::Out("ERROR: could not open file " + image + "\n");
        return 1;
    }
    plat::Sleep_Ms(200);
    standin::Out("File transferred successfully\n");
    standin::Out("Sahara protocol completed\n");
    return 0;
}

// Checks the port first, then takes one of two ways: with --sendxml the files and the progress are
// played; without it --reset or --setactivepartition goes straight to the closing line. Given
// both, the switch adds no output.
int Run_Loader(standin::Context& context, const std::vector<std::string>&) {
    if (Option(context, "port").empty()) {
        standin::Out("ERROR: no --port given\n");
        return 1;
    }
    const std::string xmls = Option(context, "sendxml");
    if (!xmls.empty()) {
        const fs::path folder = Option(context, "search_path");
        for (const std::string& name : Split_Commas(xmls)) {
            // Without --search_path the folder is empty and the name is taken against the working
            // directory. The first missing file ends the run, after the "Sending" lines of those
            // before it.
            if (!Is_File(folder / name)) {
                standin::Out("ERROR: cannot find " + name + " in " + folder.string() + "\n");
                return 1;
            }
            standin::Out("Sending " + name + "\n");
        }
        // Eleven steps from 0 to 100 with 50 ms ahead of each, about 550 ms in all. The width of 6
        // pads the number, so 0.00 gets two leading blanks and 100.00 none.
        for (int percent = 0; percent <= 100; percent += 10) {
            plat::Sleep_Ms(50);
            standin::Out(plat::Format("{percent files transferred %6.2f%%}\n",
                                      static_cast<double>(percent)));
        }
    } else if (!Has_Arg(context, "--reset") && !Has_Arg(context, "--setactivepartition")) {
        standin::Out("ERROR: nothing to do\n");
        return 1;
    }
    standin::Out("{All Finished Successfully}\n");
    return 0;
}

int Run_Imgpush(standin::Context& context, const std::vector<std::string>&) {
    const std::string image = After(context, "-pushimage");
    // With no -pushimage the path is empty, which is no regular file, so that case ends here too.
    if (!Is_File(image)) {
        standin::Out("Failed to open image " + image + "\n");
        return 1;
    }
    plat::Sleep_Ms(200);
    standin::Out("Done sending the image\n");
    return 0;
}

int Run_Portflip(standin::Context& context, const std::vector<std::string>&) {
    const std::string mode = After(context, "-p");
    // Any mode that is not empty is accepted and echoed; there is no list of known modes.
    if (mode.empty()) {
        standin::Out("Portflip: error: no mode\n");
        return 1;
    }
    standin::Out("Port mode " + mode + " OK\n");
    return 0;
}

// The chain stops at the first refused name, so the tools after it would not be registered either.
const bool registered = standin::Register_Behaviour("QSaharaServer.exe", &Run_Sahara) &&
                        standin::Register_Behaviour("fh_loader.exe", &Run_Loader) &&
                        standin::Register_Behaviour("Imgpush.exe", &Run_Imgpush) &&
                        standin::Register_Behaviour("Portflip.exe", &Run_Portflip);

}  // namespace
