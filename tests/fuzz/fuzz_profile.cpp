// The INI layer over any file: the input gives the file's bytes, then keys to write into it and
// keys to look at. Each written key must read back, keys other than the written one must read as
// before, and all bytes that change must lie on one line of the old file (or be appended after
// it).
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::string Read_All(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\v\f\r";
    size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// What reading a value back gives: blanks around it dropped, then one pair of matching quotes.
std::string Read_Back_Form(std::string_view value) {
    std::string_view v = Trim(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

bool Writable_Name(std::string_view name) {
    return name.find_first_of("\r\n") == std::string_view::npos && !Trim(name).empty();
}

// True when every byte that differs between old and new lies on a single line of old: the
// common front and back of both texts leave at most one line of old in between.
bool Changes_On_One_Line(const std::string& old_text, const std::string& new_text) {
    size_t front = 0;
    while (front < old_text.size() && front < new_text.size() &&
           old_text[front] == new_text[front]) {
        ++front;
    }
    size_t back = 0;
    while (back < old_text.size() - front && back < new_text.size() - front &&
           old_text[old_text.size() - 1 - back] == new_text[new_text.size() - 1 - back]) {
        ++back;
    }
    std::string_view changed(old_text.data() + front, old_text.size() - front - back);
    return changed.find('\n') == std::string_view::npos;
}

struct Probe {
    std::string section;
    std::string key;
};

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const fs::path file = fuzz::Scratch_Dir() / "profile.ini";
    std::error_code ec;
    fs::remove(file, ec);

    // The file as it stands on disk; the first byte says whether there is one at all.
    const bool exists = (in.Byte() & 1) != 0;
    const std::string original = in.Text(in.U16() % 8192);
    if (exists) {
        std::ofstream(file, std::ios::binary) << original;
    }

    std::vector<Probe> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back({in.Short_Text(24), in.Short_Text(24)});
    }

    for (int step = 0; step < 6 && !in.Empty(); ++step) {
        const std::string section = in.Short_Text(32);
        const std::string key = in.Short_Text(32);
        const std::string value = in.Short_Text(200);

        // Reads of any names, before and after, never fail and never exceed their limit.
        std::vector<std::string> before;
        for (const Probe& p : probes) {
            before.push_back(plat::Get_Profile_String(file, p.section, p.key, "<none>"));
            (void)plat::Get_Profile_Int(file, p.section, p.key, -7);
        }
        // A limited read is the front of the whole value, at most 5 characters (UTF-8 lead
        // bytes: stray continuation bytes belong to the character before them).
        const std::string limited = plat::Get_Profile_String(file, section, key, "", 5);
        const std::string whole = plat::Get_Profile_String(file, section, key, "");
        size_t chars = 0;
        for (unsigned char c : limited) {
            chars += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        fuzz::Check(chars <= 5 && whole.compare(0, limited.size(), limited) == 0,
                    "a limited read is not the front of the value");

        const std::string old_text = fs::exists(file) ? Read_All(file) : std::string();
        const bool written = plat::Write_Profile_String(file, section, key, value);
        const bool may_write = value.find_first_of("\r\n") == std::string::npos &&
                               Writable_Name(section) && Writable_Name(key) &&
                               section.find(']') == std::string::npos &&
                               key.find('=') == std::string::npos && Trim(key).front() != '[' &&
                               Trim(key).front() != ';';
        fuzz::Check(written == may_write, "write accepted or refused wrongly");
        const std::string new_text = fs::exists(file) ? Read_All(file) : std::string();
        if (!written) {
            fuzz::Check(new_text == old_text, "a refused write changed the file");
            continue;
        }
        fuzz::Check(plat::Get_Profile_String(file, section, key, "<none>") == Read_Back_Form(value),
                    "the written value does not read back");
        fuzz::Check(Changes_On_One_Line(old_text, new_text), "a write changed other lines");
        for (size_t i = 0; i < probes.size(); ++i) {
            const Probe& p = probes[i];
            if (plat::Iequals(Trim(p.section), Trim(section)) &&
                plat::Iequals(Trim(p.key), Trim(key))) {
                continue;
            }
            fuzz::Check(plat::Get_Profile_String(file, p.section, p.key, "<none>") == before[i],
                        "a write changed another key");
        }
    }
    return 0;
}
