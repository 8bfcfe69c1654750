// The MediaTek engine's readers of outside files: the first-byte test of a scatter file or file
// list, the scatter file built from a file list and an application's template pair, the NV type
// list, and the module and flash names of an image title. Whatever the files hold, nothing is
// copied from outside the file list's folder, the built scatter names exactly the list's lines,
// and the NV table stays within its 50 names of 31 characters.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engines/mediatek/dl_mtk.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The non-empty lines of a file list as the engine takes them (line ends removed).
std::vector<std::string> List_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string list_text = in.Until(0);
    const std::string nv_text = in.Until(0);
    const std::string title = in.Until(0);

    const fs::path root = fuzz::Scratch_Dir() / "mtk";
    fuzz::Reset_Dir(root);
    Write(root / "SECRET.bin", "SECRET");
    Write(root / "fw" / "app.bin", "app");
    Write(root / "fw" / "nv.bin", "nv");
    Write(root / "dl_src" / "APP" / "1.cfg", "head\n");
    Write(root / "dl_src" / "APP" / "2.cfg", "tail\n");
    const fs::path list = root / "fw" / "list.txt";
    Write(list, list_text);

    CDL_MTK engine;
    engine.m_csBase_Dir = root;
    int kind = -1;
    fuzz::Check(engine.JUDGE_SCAT_FILE(list, &kind), "an existing list is judged");
    const unsigned char first = list_text.empty() ? 0 : static_cast<unsigned char>(list_text[0]);
    fuzz::Check(kind == Scat_Kind_Of_First_Byte(first), "the kind follows the first byte");

    fs::path scatter;
    const bool built = engine.Prepare_App_Scat(list, "APP", &scatter);
    const fs::path work = root / "dl_src" / "temp_download";
    std::error_code ec;
    for (fs::recursive_directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
        fuzz::Check(Read(it->path()) != "SECRET", "nothing is copied from outside the list");
    }
    if (built) {
        std::string expected = "head\r\n";
        for (const std::string& line : List_Lines(list_text)) {
            fuzz::Check(line.find('/') == std::string::npos && line != "..",
                        "only plain names are built in");
            expected += "    - file: " + line + "\r\n";
        }
        expected += "tail\r\n";
        fuzz::Check(Read(scatter) == expected, "the built scatter names the list's lines");
    }

    Write(root / "TYPE_1.txt", nv_text);
    if (engine.Load_NV_Type_File(1, root)) {
        fuzz::Check(
            engine.m_iNV_Name_Count >= 0 && engine.m_iNV_Name_Count <= CDL_MTK::kNV_Name_Slots,
            "the NV table holds at most 50 names");
        for (int i = 0; i < engine.m_iNV_Name_Count; ++i) {
            fuzz::Check(engine.m_szNV_Names[i].size() <= CDL_MTK::kNV_Name_Max_Chars,
                        "an NV name holds at most 31 characters");
        }
    }

    std::string module;
    int code = -1;
    if (CDL_MTK::Get_Module_Flash_Name(title, &module, &code)) {
        fuzz::Check(code >= 0 && code <= 8, "a flash vendor code is 0 to 8");
        fuzz::Check(title.find(module) != std::string::npos, "the module is part of the title");
    }
    return 0;
}
