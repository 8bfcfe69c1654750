/*
 * Chooses the only BLF file of a package and checks it in a fixed order: number of files, version,
 * then the RBLI image for erase option 0. The later checks read the file through the path stored
 * in *blf, so the choice has to come first. A refusal may leave a path in *blf, so only a true
 * result makes it usable.
 */
#include <string>

#include "common/globals.h"
#include "engines/asr/blf_checks.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr size_t kBLF_Path_Max = 1023;

// The first ".blf" must also end the path, and case counts: a.blf passes, a.blf.bak and a.BLF do
// not.
bool Is_Blf_File(const std::string& path) {
    const size_t at = path.find(".blf");
    return at != std::string::npos && at + 4 == path.size();
}

}  // namespace

bool Choose_Package_Blf(const std::vector<std::filesystem::path>& files, int erase_option,
                        std::filesystem::path* blf) {
    blf->clear();
    bool found = false;
    for (const std::filesystem::path& file : files) {
        const std::string path = file.string();
        if (!Is_Blf_File(path)) {
            continue;
        }
        if (found) {
            plat::Message_Box("Exist two blf files.\nPlease check!", "Error", plat::MB_Buttons::OK,
                              plat::MB_Icon::Stop);
            return false;
        }
        // The path is cut in UTF-16 units, not UTF-8 bytes, so non-ASCII letters that take several
        // bytes do not use up the limit early.
        found = true;
        *blf = plat::Utf16_To_Utf8(plat::Utf8_To_Utf16(path).substr(0, kBLF_Path_Max));
    }
    if (!found) {
        plat::Message_Box(
            "No blf file is found, this zip file maybe a invalid zip or you downloadmode is not "
            "right , please check it",
            g_App_Title.c_str(), plat::MB_Buttons::OK, plat::MB_Icon::None);
        return false;
    }
    if (!Check_Blf_Version(*blf)) {
        plat::Message_Box("MPMDownloader is not matched with blf version.", g_App_Title.c_str(),
                          plat::MB_Buttons::OK, plat::MB_Icon::None);
        return false;
    }
    if (erase_option == 0) {
        int enabled = 0;
        if (!Check_Reliable_Data(*blf, &enabled)) {
            return false;
        }
        // The question is asked only when the image is enabled, and any answer other than OK
        // refuses the package.
        if (enabled != 0 &&
            plat::Message_Box("You have chosen ReliableData.bin file for Upgrade mode.\r\n It will "
                              "cover MRD area and lose backup data!\t\t\t\t\t\t\t\t\t\t\t \r\n "
                              "it's dangerous",
                              g_App_Title, plat::MB_Buttons::OK_Cancel) != plat::ID_OK) {
            return false;
        }
    }
    return true;
}
