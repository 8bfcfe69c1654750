// The platform recogniser over generated firmware paths: the input names a package folder, the
// chosen file, the files beside it, the bytes of a ptable.bin and the Module Type list's text.
// The folder is made of empty files with those names, so the neighbour searches see them.
#include <fstream>
#include <string>
#include <vector>

#include "common/platform_recogniser.h"
#include "platform/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Answers the recogniser from the fuzz input and records the sub-type it sets. The start value
// -100 is none of the values checked for below, so a sub-type that was never set can be told from
// one that was.
class Host : public Platform_Recogniser_Host {
  public:
    fs::path Recogniser_Tool_Dir() const override { return fuzz::Scratch_Dir() / "tool"; }
    std::string Show_Module_Type_Text() override {
        ++shown;
        return module_type;
    }
    void Set_Platform_Sub_Type(int sub_type) override { this->sub_type = sub_type; }

    std::string module_type;
    int sub_type = -100;
    int shown = 0;
};

// Works on the whole path, so with no dot in the file name the last dot of a folder counts:
// "a.bin/x" gives "bin/x", which matches nothing.
bool Known_Extension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string ext = plat::To_Lower(path.substr(dot + 1));
    for (const char* known : {"txt", "cfg", "mbn", "elf", "hex", "yaffs2", "img", "lod", "fls",
                              "ubi", "fwpkg", "bat", "zip"}) {
        if (ext == known) {
            return true;
        }
    }
    // The marker may stand anywhere in the path, folder names included, and in any case.
    return ext == "bin" && plat::To_Upper(path).find("BOOTLOADER_NV725") != std::string::npos;
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    Host host;
    host.module_type = in.Short_Text(40);
    const std::string folder_name = fuzz::Entry_Name(in.Short_Text(60));
    const std::string chosen = fuzz::Entry_Name(in.Short_Text(80));
    const std::vector<uint8_t> ptable = in.Bytes(in.Byte() % 32);
    std::vector<std::string> names;
    std::vector<bool> folders;
    // Stops at 24 entries or when the input runs out; names and folders grow together, since an
    // index must mean the same entry in both.
    while (!in.Empty() && names.size() < 24) {
        const uint8_t kind = in.Byte();
        names.push_back(fuzz::Entry_Name(in.Short_Text(80)));
        folders.push_back((kind & 0x80) != 0);
    }

    const fs::path root = fuzz::Scratch_Dir() / "pkg";
    fuzz::Reset_Dir(root);
    const fs::path folder = root / folder_name;
    // Without this bit the chosen path may name a file that does not exist, which the recogniser
    // must also cope with.
    if ((flags & 1) != 0) {
        names.insert(names.begin(), chosen);  // the chosen file itself is there
        folders.insert(folders.begin(), false);
    }
    fuzz::Make_Entries(folder, names, folders);
    // Written after the entries are made, so these bytes replace the content of an empty file of
    // the same name.
    if ((flags & 2) != 0) {
        std::ofstream(folder / "ptable.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(ptable.data()),
                   static_cast<std::streamsize>(ptable.size()));
    }

    const fs::path fw_path = folder / chosen;
    // Starts at -100 so that a failure which leaves the code unwritten does not pass for the
    // required -1.
    int code = -100;
    const bool known = Judge_Platform_Code(fw_path, host, &code);
    fuzz::Check(known == Known_Extension(fw_path.string()), "recognised the wrong extensions");
    if (!known) {
        fuzz::Check(code == -1 && host.sub_type == -1, "a failed recognition kept its code");
    } else {
        fuzz::Check(code == 1 || code == 2 || code == 3 || code == 5 || code == 6 || code == 7 ||
                        code == 10,
                    "a code outside the table");
        // Code 1 may leave the sub-type unset; code 6 below may not, as -100 fails its check.
        if (code == 1 && host.sub_type != -100) {
            fuzz::Check(host.sub_type == 24 || host.sub_type == 25, "MediaTek sub-type");
        }
        if (code == 6) {
            fuzz::Check(host.sub_type == 16 || host.sub_type == 46 || host.sub_type == 51,
                        "HiSilicon sub-type");
        }
    }

    (void)Find_Bootloader_File(fw_path);
    (void)Find_Bootloader_File(folder.string() + "/");
    return 0;
}
