// What the library loads: a scatter file or a file list (for which a scatter file is built from
// the application's template pair in the dl_src tree), and the module and flash names read from
// the loaded image names.
#include <cstring>
#include <fstream>

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "common/text_helpers.h"
#include "engines/mediatek/dl_mtk.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload reports a failed copy as false instead of throwing, and a file already
// at the target is replaced.
bool Copy_Replacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// A line of a file list names a file beside the list, never one elsewhere.
bool Plain_File_Name(const std::string& name) {
    // Both separators are refused on every platform. An empty name passes, so callers deal with
    // that case themselves.
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// The files are read in binary mode, where getline removes only the line feed. "a.bin\r" becomes
// "a.bin".
std::string Strip_Line_End(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

bool Is_Digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Kind 1 means a file list, whose first byte is the start of a file name. Any byte other than an
// ASCII letter or digit, such as '#' or the first byte of a UTF-8 byte order mark, gives kind 0, a
// scatter file.
int Scat_Kind_Of_First_Byte(unsigned char byte) {
    return ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z'))
               ? 1
               : 0;
}

bool CDL_MTK::JUDGE_SCAT_FILE(const fs::path& path, int* kind) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems, hence the separate test.
    if (!in || fs::is_directory(path, ec)) {
        m_csError_Info =
            plat::Format("FAIL, JUDGE_SCAT_FILE, Open %s file failed!", path.string().c_str());
        return false;
    }
    char byte = 0;
    in.read(&byte, 1);
    // An empty file sets the eof and fail bits but not bad, so it gets past this test. Its byte
    // counts as 0, which makes it kind 0.
    if (in.bad()) {
        m_csError_Info = "FAIL, JUDGE_SCAT_FILE, Read scat file failed!";
        return false;
    }
    if (in.gcount() == 0) {
        byte = 0;
    }
    *kind = Scat_Kind_Of_First_Byte(static_cast<unsigned char>(byte));
    m_csScat_File = path;
    return true;
}

// The step name only goes into the error texts, so each caller reports under its own name. After a
// failure the vector may hold the lines accepted so far.
bool CDL_MTK::Read_App_File_Lines(const fs::path& list_path, const char* step,
                                  std::vector<std::string>* lines) {
    std::ifstream in(list_path, std::ios::binary);
    if (!in) {
        m_csError_Info = plat::Format("FAIL, %s, Open app file fail!", step);
        return false;
    }
    lines->clear();
    std::string line;
    // A last line without a line end is still delivered.
    while (std::getline(in, line)) {
        line = Strip_Line_End(line);
        if (line.empty()) {
            continue;
        }
        if (!Plain_File_Name(line)) {
            m_csError_Info =
                plat::Format("ERROR, %s, File name %s is not allowed!", step, line.c_str());
            return false;
        }
        lines->push_back(line);
    }
    return true;
}

// Builds the work folder for one application and returns the path of the scatter written there.
// The list is read again by each later step.
bool CDL_MTK::Prepare_App_Scat(const fs::path& list_path, const std::string& application,
                               fs::path* scatter_path) {
    const fs::path work = m_csBase_Dir / "dl_src" / "temp_download";
    const fs::path source = m_csBase_Dir / "dl_src" / application;
    // Every line is checked before the work folder is touched or anything is copied.
    std::vector<std::string> lines;
    // The name becomes a folder below dl_src, so it must not lead elsewhere. An empty one would
    // select dl_src itself.
    if (!Plain_File_Name(application) || application.empty()) {
        m_csError_Info = plat::Format(
            "ERROR, Prepare_App_Scat, Application name %s is not allowed!", application.c_str());
        return false;
    }
    if (!Read_App_File_Lines(list_path, "COPY_APP_FILE", &lines)) {
        return false;
    }
    // The error is not looked at here: if the folder could not be made, writing into it fails
    // later with its own message.
    std::error_code ec;
    fs::create_directories(work, ec);
    Del_Dir_Files(work);
    // The order matters: the application's own files go in first, so a listed image of the same
    // name replaces them, and the scatter is written last.
    return Copy_Dir_Files(source, work) && COPY_APP_FILE(list_path, work) &&
           SETUP_APP_SCAT_FILE(list_path, source, work, scatter_path);
}

bool CDL_MTK::Copy_Dir_Files(const fs::path& source, const fs::path& target) {
    std::vector<Dir_Entry> entries;
    if (!List_Dir_Sorted(source, entries)) {
        // A missing application folder shows up as the missing template head.
        return true;
    }
    for (const Dir_Entry& entry : entries) {
        if (!Is_File(entry)) {
            continue;
        }
        // The test ignores case and looks anywhere in the name, so "notes.txt.bak" is skipped too.
        // The template pair is among the skipped files, as it is read straight from the source
        // folder.
        const std::string upper = plat::To_Upper(entry.name);
        if (upper.find(".TXT") != std::string::npos || upper.find(".CFG") != std::string::npos) {
            continue;
        }
        if (!Copy_Replacing(source / entry.name, target / entry.name)) {
            m_csError_Info = plat::Format("ERROR, Copy file %s fail!", entry.name.c_str());
            return false;
        }
    }
    return true;
}

bool CDL_MTK::COPY_APP_FILE(const fs::path& list_path, const fs::path& target) {
    std::vector<std::string> lines;
    if (!Read_App_File_Lines(list_path, "COPY_APP_FILE", &lines)) {
        return false;
    }
    std::string folder;
    // The images are taken from the folder of the list, not from the application folder.
    if (!Get_Chosen_File_Dir(list_path, &folder)) {
        m_csError_Info = "ERROR, COPY_APP_FILE, Get app file directory fail!";
        return false;
    }
    for (const std::string& line : lines) {
        if (!Copy_Replacing(fs::path(folder) / line, target / line)) {
            m_csError_Info =
                plat::Format("ERROR, COPY_APP_FILE, Copy app file %s fail!", line.c_str());
            return false;
        }
    }
    return true;
}

// Writes the head template, one entry per listed image, then the tail template. With the lines
// a.bin and b.bin, two "- file:" entries stand between the contents of 1.cfg and 2.cfg.
bool CDL_MTK::SETUP_APP_SCAT_FILE(const fs::path& list_path, const fs::path& source,
                                  const fs::path& work, fs::path* scatter_path) {
    std::string kind = "cfg";
    // The extension found for the head also decides the tail and the output name: a head 1.txt
    // needs 2.txt and gives scat.txt.
    std::ifstream head(source / "1.cfg", std::ios::binary);
    if (!head) {
        kind = "txt";
        // A successful open clears the fail state left by the first attempt.
        head.open(source / "1.txt", std::ios::binary);
    }
    if (!head) {
        m_csError_Info = "FAIL, SETUP_APP_SCAT_FILE, Open 1 file fail!";
        return false;
    }
    const fs::path out_path = work / ("scat." + kind);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out) {
        m_csError_Info = "FAIL, SETUP_APP_SCAT_FILE, Open new scat file fail!";
        return false;
    }
    std::string line;
    while (std::getline(head, line)) {
        out << Strip_Line_End(line) << "\r\n";
    }
    std::vector<std::string> lines;
    if (!Read_App_File_Lines(list_path, "SETUP_APP_SCAT_FILE", &lines)) {
        return false;
    }
    for (const std::string& name : lines) {
        // The indentation is part of the output and has to fit the list that the head template
        // opens.
        out << "    - file: " << name << "\r\n";
    }
    std::ifstream tail(source / ("2." + kind), std::ios::binary);
    if (!tail) {
        m_csError_Info = "FAIL, SETUP_APP_SCAT_FILE, Open 2 file fail!";
        return false;
    }
    while (std::getline(tail, line)) {
        out << Strip_Line_End(line) << "\r\n";
    }
    // Closing flushes the buffer, so a write error such as a full disk shows in the test below,
    // before the path is handed out.
    out.close();
    if (!out) {
        m_csError_Info = "FAIL, SETUP_APP_SCAT_FILE, Open new scat file fail!";
        return false;
    }
    *scatter_path = out_path;
    return true;
}

// Cuts at the first dot, not the last: "fw\ABC.1.bin" gives "ABC". Both kinds of slash end the
// folder part.
bool Get_File_Title(const std::string& path, std::string* title) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    *title = dot == std::string::npos ? name : name.substr(0, dot);
    return true;
}

// Takes the module name and flash vendor from the first image whose title carries a marker; later
// images are not looked at.
bool CDL_MTK::Check_Bin_Name() {
    bool found = false;
    // The count is capped at the size of the entry array, so the loop cannot run past it.
    const int count = std::min<int>(m_usRom_Count, mtk::kMax_Rom_Entries);
    for (int a = 0; a < count && !found; ++a) {
        // strnlen bounds the read in case the path fills its array without a terminator.
        std::string path(m_RomInfoEx[a].file_path,
                         strnlen(m_RomInfoEx[a].file_path, sizeof m_RomInfoEx[a].file_path));
        std::string title;
        Get_File_Title(MultiByte_To_Wide(path), &title);
        m_csModule_Name.clear();
        m_iFlash_Vendor = 0;
        found = Get_Module_Flash_Name(title, &m_csModule_Name, &m_iFlash_Vendor);
    }
    if (!found) {
        m_csError_Info = "Error, Bin file does not have module name and flash name!";
        return false;
    }
    // A token that starts with its marker, such as "R01A01", matches but leaves nothing in front
    // of it for the module name.
    if (m_csModule_Name.empty()) {
        m_csError_Info = "Error, Bin file does not have module name!";
        return false;
    }
    return true;
}

// Only the split can fail. A token without a known flash marker still succeeds, with code 0.
bool CDL_MTK::Get_Module_Flash_Name(const std::string& title, std::string* module, int* code) {
    std::string token;
    if (!Split_Module_Flash_Name(title, module, &token)) {
        return false;
    }
    Get_Flash_Vendor_Code(token, code);
    return true;
}

// Goes through the parts between underscores and stops at the first with a marker.
// "FW_ABC10R01A01S32" gives module "ABC10" and the whole token "ABC10R01A01S32", in which the
// vendor is then searched. The revision is tried before the S marker; otherwise the module would
// be "ABC10R01A01".
bool CDL_MTK::Split_Module_Flash_Name(const std::string& title, std::string* module,
                                      std::string* token) {
    for (int k = 0;; ++k) {
        // Running out of tokens is what ends the loop without a match.
        if (!Get_Token_By_Index(title, "_", k, token)) {
            module->clear();
            token->clear();
            return false;
        }
        const std::string& t = *token;
        // R d d x A d d: a revision such as R01A01 ends the module name.
        for (size_t r = t.find('R'); r != std::string::npos; r = t.find('R', r + 1)) {
            const size_t a = t.find('A', r + 1);
            // The length test comes before the digit tests because the last digit lies five places
            // after the R. Each R is tried, since the module name may hold one: in "MR20R01A01"
            // the first fails and the second gives "MR20".
            if (a == r + 3 && t.size() - r >= 6 && Is_Digit(t[r + 1]) && Is_Digit(t[r + 2]) &&
                Is_Digit(t[a + 1]) && Is_Digit(t[a + 2])) {
                *module = t.substr(0, r);
                return true;
            }
        }
        const size_t s = t.find('S');
        // Needs two digits after the S, so S32, S64 and S128 all qualify.
        if (s != std::string::npos && t.size() - s >= 3 && Is_Digit(t[s + 1]) &&
            Is_Digit(t[s + 2])) {
            *module = t.substr(0, s);
            return true;
        }
    }
}

// Searches for the markers anywhere in the text, with case counting, and reports the result only
// through the code; the return value is true in every case.
bool CDL_MTK::Get_Flash_Vendor_Code(const std::string& text, int* code) {
    struct Marker {
        const char* text;
        int code;
    };
    static constexpr Marker kMarkers[] = {
        {"S32", 1},      {"S64", 1},   {"S128", 1},  {"T32", 2},   {"T64", 2},
        {"T128", 2},     {"N32", 5},   {"N64", 5},   {"N128", 5},  {"NM128", 5},
        {"SPANSION", 4}, {"SP32", 4},  {"SP64", 4},  {"SP128", 4}, {"W32", 6},
        {"W64", 6},      {"MX128", 7}, {"M1024", 8}, {"KH", 7},    {"W128", 6},
    };
    *code = 0;
    if (text.empty()) {
        return true;
    }
    // Table order decides, not the position in the text: "KHS32" gives 1, because S32 is tested
    // before KH.
    for (const Marker& marker : kMarkers) {
        if (text.find(marker.text) != std::string::npos) {
            *code = marker.code;
            return true;
        }
    }
    return true;
}
