/*
 * Plays a scenario file line by line to imitate a tool's output, timing and exit code.
 * Run_Scenario skips blank and # lines and hands the others to one Runner, which carries the exit
 * code and the stop flag from line to line. Run_Line picks the action by the first word; text for
 * output and the log path pass through Expand, which fetches ${...} values from the Context.
 * Reading stops at the end of the file or once a line sets done, by exit or by an error, the
 * latter with code 97.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/tools/standin.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

// Exit code of a scenario that cannot be run as written, so that a typo fails the test loudly.
constexpr int kBad_Scenario = 97;

// An unknown name gives an empty string, not an error. ARGS and ARGC have to be tested before the
// ARG prefix, which would otherwise take them as a number and yield nothing.
std::string Variable(const Context& context, std::string_view name) {
    if (name == "ARGS") {
        std::string joined;
        for (const std::string& arg : context.args) {
            joined += (joined.empty() ? "" : " ") + arg;
        }
        return joined;
    }
    if (name == "ARGC") {
        return std::to_string(context.args.size());
    }
    if (name == "NAME") {
        return context.tool_name;
    }
    if (name == "CWD") {
        std::error_code ec;
        return fs::current_path(ec).string();
    }
    if (name.starts_with("ARG")) {
        size_t index = std::strtoul(std::string(name.substr(3)).c_str(), nullptr, 10);
        // Counted from 1: ARG1 is args[0]. strtoul gives 0 for text without digits, so ARG0 and
        // ARGx both come out empty, as does an index past the end.
        return index >= 1 && index <= context.args.size() ? context.args[index - 1] : "";
    }
    if (name.starts_with("ENV:")) {
        const char* value = std::getenv(std::string(name.substr(4)).c_str());
        return value != nullptr ? value : "";
    }
    return "";
}

// Escapes (\n \r \t \\ \xHH) and variables (${NAME}); a variable's value is taken as it is.
std::string Expand(const Context& context, std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            if (e == 'n') {
                out += '\n';
            } else if (e == 'r') {
                out += '\r';
            } else if (e == 't') {
                out += '\t';
            } else if (e == 'x' && i + 2 < text.size() && plat::Hex_Digit(text[i + 1]) >= 0 &&
                       plat::Hex_Digit(text[i + 2]) >= 0) {
                // \x41 gives 4 * 16 + 1 = 65, the letter A; i then skips both digits. With fewer
                // than two hex digits the x falls through to the plain case below.
                out += static_cast<char>(plat::Hex_Digit(text[i + 1]) * 16 +
                                         plat::Hex_Digit(text[i + 2]));
                i += 2;
            } else {
                // An escape without a meaning of its own loses just its backslash, so \${NAME}
                // prints ${NAME} instead of the variable.
                out += e;
            }
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += text.substr(i);
                break;
            }
            out += Variable(context, text.substr(i + 2, close - i - 2));
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Splits "command rest" at the first blank.
void Split_Command(std::string_view line, std::string& command, std::string_view& rest) {
    // Just one blank is taken off, so a second blank after print becomes part of the text. rest
    // points into line and must not outlive it.
    size_t blank = line.find_first_of(" \t");
    command = plat::To_Lower(line.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
}

bool Append_Args(const Context& context, const fs::path& file) {
    std::string text;
    for (const std::string& arg : context.args) {
        text += arg + "\n";
    }
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // One write on an O_APPEND descriptor adds the whole list at the end, even when several tools
    // log to one file; a short write counts as failure.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

struct Runner {
    Context& context;
    std::string where;  // "file:line" for messages
    int exit_code = 0;
    bool done = false;

    int Fail(const std::string& why) {
        Err("standin: " + where + ": " + why + "\n");
        exit_code = kBad_Scenario;
        done = true;
        return exit_code;
    }

    void Run_Line(std::string_view line) {
        std::string command;
        std::string_view rest;
        Split_Command(line, command, rest);
        if (command == "print") {
            Out(Expand(context, rest) + "\n");
        } else if (command == "write") {
            Out(Expand(context, rest));
        } else if (command == "stderr") {
            Err(Expand(context, rest) + "\n");
        } else if (command == "sleep") {
            char* end = nullptr;
            std::string ms(plat::To_Lower(rest));
            long long value = std::strtoll(ms.c_str(), &end, 10);
            // end still at the start means no digits were read. Text after the number is ignored,
            // so "50ms" waits 50 ms.
            if (end == ms.c_str() || value < 0) {
                Fail("sleep needs milliseconds");
                return;
            }
            plat::Sleep_Ms(value);
        } else if (command == "hang") {
            for (;;) {
                pause();
            }
        } else if (command == "exit") {
            std::string code(rest);
            char* end = nullptr;
            long value = std::strtol(code.c_str(), &end, 10);
            if (end == code.c_str()) {
                Fail("exit needs a code");
                return;
            }
            exit_code = static_cast<int>(value);
            done = true;
        } else if (command == "log") {
            fs::path file = Expand(context, rest);
            // A relative name is placed beside the scenario file, since the working directory
            // depends on who started the tool.
            if (file.is_relative()) {
                file = context.scenario.parent_path() / file;
            }
            if (!Append_Args(context, file)) {
                Fail("cannot append to " + file.string());
            }
        } else if (command == "echo_stdin") {
            char buffer[4096];
            ssize_t n;
            // Copies bytes unchanged until end of input or a read error, so it blocks for as long
            // as the writer keeps the pipe open.
            while ((n = read(0, buffer, sizeof(buffer))) > 0) {
                Out(std::string_view(buffer, static_cast<size_t>(n)));
            }
        } else if (command == "args") {
            for (const std::string& arg : context.args) {
                Out(arg + "\n");
            }
        } else if (command == "behaviour") {
            std::vector<std::string> words = Words(rest);
            Behaviour behaviour = words.empty() ? nullptr : Find_Behaviour(words[0]);
            if (behaviour == nullptr) {
                Fail("no behaviour named " + (words.empty() ? std::string() : words[0]));
                return;
            }
            words.erase(words.begin());
            // Does not set done: lines after it still run, and its code stands until an exit, an
            // error or another behaviour replaces it.
            exit_code = behaviour(context, words);
        } else if (command == "when_arg") {
            size_t blank = rest.find_first_of(" \t");
            size_t next = rest.find_first_not_of(" \t", blank);
            if (blank == std::string_view::npos || next == std::string_view::npos) {
                Fail("when_arg needs a text and a command");
                return;
            }
            std::string word(rest.substr(0, blank));
            std::string_view inner = rest.substr(next);
            // A plain, case-sensitive substring test that runs the command at most once, however
            // many arguments match: "when_arg burn exit 3" ends with 3 for --burn=1. The inner
            // command may be another when_arg, which then requires both texts.
            for (const std::string& arg : context.args) {
                if (arg.find(word) != std::string::npos) {
                    Run_Line(inner);
                    break;
                }
            }
        } else {
            Fail("unknown command " + command);
        }
    }
};

}  // namespace

int Run_Scenario(Context& context) {
    std::ifstream in(context.scenario, std::ios::binary);
    if (!in) {
        Err("standin: cannot read " + context.scenario.string() + "\n");
        return kBad_Scenario;
    }
    Runner runner{context, "", 0, false};
    std::string line;
    int number = 0;
    while (!runner.done && std::getline(in, line)) {
        // Skipped lines count too, so that the number in a message matches the file.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        runner.where = context.scenario.string() + ":" + std::to_string(number);
        runner.Run_Line(std::string_view(line).substr(start));
    }
    return runner.exit_code;
}

}  // namespace standin
