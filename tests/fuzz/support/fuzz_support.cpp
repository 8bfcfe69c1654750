/*
 * Gives the fuzz targets a scratch folder, ways to fill it, and a reader that cuts the input into
 * values. A target takes Scratch_Dir, empties a folder below it with Reset_Dir, and can pass names
 * through Entry_Name before Make_Entries creates them. The reader keeps one position that only
 * moves forward, so the order of the calls decides what each input byte means. Its bounds rest on
 * Byte, Bytes and Until; the other reads are built on these.
 */
#include "tests/fuzz/support/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/message_box.h"

namespace fuzz {

namespace fs = std::filesystem;

void Silence_Message_Boxes() {
    plat::Set_Message_Box_Handler([](const std::string&, const std::string&, plat::MB_Buttons,
                                     plat::MB_Icon) { return plat::ID_OK; });
}

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        // Memory-backed when the machine has it: the profile writes sync every file they replace.
        std::error_code ec;
        fs::path base = "/dev/shm";
        // The choice falls from /dev/shm to the system's temporary folder and last to /tmp.
        if (access(base.c_str(), W_OK) != 0) {
            base = fs::temp_directory_path(ec);
            if (ec) {
                base = "/tmp";
            }
        }
        // The process id keeps fuzzers running side by side apart. Ids are reused, so a folder
        // left by an earlier process is removed before this one is created.
        dir = base / ("nalvio-fuzz-" + std::to_string(getpid()));
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

const fs::path& Scratch_Dir() {
    // Built on the first call and destroyed at normal exit, so the returned reference holds until
    // then.
    static Scratch scratch;
    return scratch.dir;
}

void Reset_Dir(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
}

// Keeps a name to a single path component: "../a" becomes ".._a". A backslash passes unchanged.
std::string Entry_Name(std::string_view raw) {
    std::string name(raw.substr(0, 120));
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "_";
    }
    return name;
}

std::vector<std::string> Make_Entries(const fs::path& dir, const std::vector<std::string>& names,
                                      const std::vector<bool>& folders) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<std::string> made;
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path path = dir / names[i];
        // symlink_status does not follow links, so a dangling link also counts as taken. A path
        // whose status cannot be read is skipped as well.
        if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
            continue;
        }
        bool ok = false;
        // folders may be shorter than names; the names beyond its end become files.
        if (i < folders.size() && folders[i]) {
            ok = fs::create_directory(path, ec);
        } else {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ok = file != nullptr;
            if (file != nullptr) {
                std::fclose(file);
            }
        }
        if (ok) {
            made.push_back(names[i]);
        }
    }
    return made;
}

// abort runs no destructors, so the scratch folder stays behind after a failed check.
void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

uint8_t Input::Byte() {
    // Past the end the position stays put, which keeps Left from wrapping below zero.
    return m_Pos < m_Size ? m_Data[m_Pos++] : 0;
}

uint16_t Input::U16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed
    // order. Bytes 34 12 give 0x1234.
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t Input::U32() {
    uint32_t low = U16();
    // Without the cast the upper half would be shifted as a signed int.
    return low | (static_cast<uint32_t>(U16()) << 16);
}

std::vector<uint8_t> Input::Bytes(size_t n) {
    // Compared with what is left, since m_Pos + n could wrap for a huge n.
    size_t take = n < Left() ? n : Left();
    std::vector<uint8_t> out(m_Data + m_Pos, m_Data + m_Pos + take);
    m_Pos += take;
    return out;
}

std::string Input::Text(size_t n) {
    std::vector<uint8_t> bytes = Bytes(n);
    return std::string(bytes.begin(), bytes.end());
}

std::string Input::Short_Text(size_t max_length) {
    size_t n = Byte();
    // With a limit of 80, a length byte of 200 takes 80 bytes; the others stay for the next read.
    return Text(n > max_length ? max_length : n);
}

std::string Input::Until(uint8_t separator) {
    std::string out;
    while (m_Pos < m_Size) {
        // The position moves even when the piece is empty, so a loop that runs until Empty comes
        // to an end.
        uint8_t b = m_Data[m_Pos++];
        if (b == separator) {
            break;
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::vector<uint8_t> Input::Rest() {
    return Bytes(Left());
}

}  // namespace fuzz
