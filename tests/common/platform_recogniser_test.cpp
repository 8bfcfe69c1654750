/*
 * Checks how Judge_Platform_Code derives a platform code and sub-type from a chosen firmware file:
 * its name, its folder, the files beside it and sometimes the Module Type text. Each case creates
 * its files in a folder of its own and passes a Fake_Dialog, which supplies the tool folder and
 * that text and records what is set on it. Further tests cover the search for bootloader files and
 * the folder added to the path of child processes.
 */
#include "common/platform_recogniser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_Unchanged = 99;  // the sub-type a case starts from

// Plays the dialog's part: tool_dir and module_type_text are answers a test sets beforehand,
// sub_type and list_shown are what it reads afterwards.
struct Fake_Dialog : Platform_Recogniser_Host {
    fs::path tool_dir;
    std::string module_type_text;
    int sub_type = k_Unchanged;
    int list_shown = 0;

    fs::path Recogniser_Tool_Dir() const override { return tool_dir; }
    std::string Show_Module_Type_Text() override {
        ++list_shown;
        return module_type_text;
    }
    void Set_Platform_Sub_Type(int value) override { sub_type = value; }
};

// One row of the table. A sub_type of k_Unchanged means that the recogniser must not set one; a
// row with ok false expects -1 for both numbers.
struct Recogniser_Case {
    const char* path;                // relative to the case's folder
    // A name with a slash creates a folder: scatter.cfg_bootloader_dir/x tests that a folder of a
    // matching name does not count as a bootloader file.
    std::vector<const char*> files;  // files made beside it (the chosen file is made too)
    std::string ptable;              // content of ptable.bin beside the file, when not empty
    const char* module_type;         // the Module Type list's text
    bool ok;
    int code;
    int sub_type;
    bool list_shown;
};

// Sixteen zero bytes come first, so the digits begin at offset 16. "9501" gives 20 bytes, while
// "9" gives only 17 and tests a table that ends early.
std::string Ptable(const char* digits_at_16) {
    return std::string(16, '\0') + digits_at_16;
}

// The table of the recogniser; every path is made in a fresh folder (without a dot in it).
const Recogniser_Case k_Cases[] = {
    {"pkg/scatter.txt", {}, "", "", true, 1, k_Unchanged, false},
    {"NV75_fw/scatter.cfg", {}, "", "", true, 1, 24, false},
    {"x_NV595/a.cfg", {}, "", "", true, 1, 24, false},
    {"pkg/nv405x.cfg", {}, "", "", true, 1, 24, false},
    {"pkg/x_bootloader.cfg", {}, "", "MTK_NB", true, 1, 25, false},
    {"pkg/A.CFG", {"pkg/a.cfg_BootLoader.bak"}, "", "MTK_NB", true, 1, 25, false},
    {"pkg/scatter.cfg", {"pkg/BOOTLOADER.bin"}, "", "EC_MTK_NB_V2", true, 1, 24, true},
    {"pkg/scatter.cfg", {"pkg/BOOTLOADER.bin"}, "", "EC_mtk_nb_V2", true, 1, 25, true},
    {"pkg/scatter.cfg", {"pkg/scatter.cfg_bootloader"}, "", "", true, 1, 25, false},
    {"pkg/scatter.cfg", {"pkg/scatter.cfg_bootloader_dir/x"}, "", "MTK_NB", true, 1, 24, true},
    {"pkg/FW.MBN", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/prog_firehose.elf", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/NPRG.hex", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/system.yaffs2", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/boot.img", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/root.ubi", {}, "", "", true, 2, k_Unchanged, false},
    {"pkg/fw.lod", {}, "", "", true, 3, k_Unchanged, false},
    {"pkg/psi.fls", {}, "", "", true, 5, k_Unchanged, false},
    {"pkg/fw.fwpkg", {}, "", "", true, 6, 16, false},
    {"DH35_pkg/update.bat", {}, Ptable("9501"), "", true, 6, 51, false},
    {"pkg/update.bat", {}, Ptable("9500"), "", true, 6, 51, false},
    {"pkg/update.bat", {}, Ptable("9501"), "", true, 6, 46, false},
    {"pkg/update.bat", {}, Ptable("9"), "", true, 6, 46, false},
    {"pkg/update.bat", {}, "", "", true, 6, 46, false},
    {"pkg/fw.zip", {}, "", "", true, 7, k_Unchanged, false},
    {"pkg/BootLoader_nv725_x.BIN", {}, "", "", true, 10, k_Unchanged, false},
    {"bootloader_NV725/app.bin", {}, "", "", true, 10, k_Unchanged, false},
    {"pkg/app.bin", {}, "", "", false, -1, -1, false},
    {"pkg/tool.exe", {}, "", "", false, -1, -1, false},
    {"a.b/firmware", {}, "", "", false, -1, -1, false},
    {"pkg/firmware", {}, "", "", false, -1, -1, false},
    {"pkg/fw.", {}, "", "", false, -1, -1, false},
};

void Touch(const fs::path& path, const std::string& content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

struct Recogniser_Test : ::testing::Test {
    fs::path root;
    void SetUp() override {
        char pattern[] = "/tmp/nalvio_recog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST_F(Recogniser_Test, TableOfPlatformCodesAndSubTypes) {
    int index = 0;
    for (const Recogniser_Case& c : k_Cases) {
        // A numbered folder for each case keeps the files of one from being found as neighbours in
        // the next.
        fs::path dir = root / ("case" + std::to_string(index++));
        fs::path path = dir / c.path;
        SCOPED_TRACE(path.string());
        Touch(path);
        for (const char* file : c.files) {
            Touch(dir / file);
        }
        if (!c.ptable.empty()) {
            Touch(path.parent_path() / "ptable.bin", c.ptable);
        }
        Fake_Dialog dlg;
        dlg.tool_dir = root / "tool";
        dlg.module_type_text = c.module_type;
        int code = 8;  // what an earlier load left
        EXPECT_EQ(Judge_Platform_Code(path, dlg, &code), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(dlg.sub_type, c.sub_type);
        // Only whether the list was shown matters here, not how often.
        EXPECT_EQ(dlg.list_shown > 0, c.list_shown);
    }
}

TEST_F(Recogniser_Test, ThePartitionTableOfABatPackageIsFoundWhateverTheCaseOfItsName) {
    struct Table {
        const char* name;
        const char* digits_at_16;
    };
    struct Case {
        std::vector<Table> tables;
        int sub_type;
    };
    // 9500 gives sub-type 51 and 9501 gives 46, so the result tells which of two tables was read.
    // The last row also expects 46, the value without a table, because PTABLE.BIN.old is another
    // name.
    const Case cases[] = {
        {{{"PTABLE.BIN", "9500"}}, 51},
        {{{"Ptable.Bin", "9500"}}, 51},
        {{{"ptable.bin", "9501"}, {"PTABLE.BIN", "9500"}}, 46},  // the exact spelling wins
        {{{"ptable.bin", "9500"}, {"PTABLE.BIN", "9501"}}, 51},
        // Neither spelled exactly: the first in listing order (PTABLE.BIN before Ptable.bin).
        {{{"Ptable.bin", "9501"}, {"PTABLE.BIN", "9500"}}, 51},
        {{{"PTABLE.BIN.old", "9500"}}, 46},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path dir = root / ("case" + std::to_string(index++));
        const fs::path bat = dir / "update.bat";
        Touch(bat);
        std::string names;
        for (const Table& table : c.tables) {
            Touch(dir / table.name, Ptable(table.digits_at_16));
            names += std::string(table.name) + " ";
        }
        SCOPED_TRACE(names);
        Fake_Dialog dlg;
        dlg.tool_dir = root / "tool";
        int code = 0;
        EXPECT_TRUE(Judge_Platform_Code(bat, dlg, &code));
        EXPECT_EQ(code, 6);
        EXPECT_EQ(dlg.sub_type, c.sub_type);
    }
}

TEST_F(Recogniser_Test, FindBootloaderFileSeesOnlyNamesThatBeginWithTheWholeName) {
    Touch(root / "pkg" / "scatter.cfg");
    Touch(root / "pkg" / "BOOTLOADER.bin");
    fs::create_directories(root / "pkg" / "scatter.cfg_BOOTLOADER_dir");
    // The last part of the path is used as the beginning of a name. BOOTLOADER.bin does not begin
    // with scatter.cfg, and the entry that does is a folder, so nothing is found.
    EXPECT_FALSE(Find_Bootloader_File(root / "pkg" / "scatter.cfg"));
    // With nothing after the last slash every name in the folder qualifies, and BOOTLOADER.bin is
    // found.
    EXPECT_TRUE(Find_Bootloader_File(root.string() + "/pkg/"));
    // The beginning is compared without regard to case: boot matches BOOTLOADER.bin.
    EXPECT_TRUE(Find_Bootloader_File(root / "pkg" / "boot"));
    // The given name contains bootloader itself, but only files found on disk count.
    EXPECT_FALSE(Find_Bootloader_File(root / "missing" / "x_bootloader.cfg"));
}

TEST_F(Recogniser_Test, BatPackagePutsTheToolFolderOnTheChildPathOnce) {
    Touch(root / "pkg" / "update.bat");
    Fake_Dialog dlg;
    dlg.tool_dir = root / "tool";
    const fs::path his = root / "tool" / "HIS" / "1";
    const char* path_before = getenv("PATH");
    // Copied at once, because the pointer from getenv may not stay valid if the environment
    // changes. PATH may also be unset, which gives a null pointer.
    std::string user_path = path_before ? path_before : "";
    int code = -1;
    ASSERT_TRUE(Judge_Platform_Code(root / "pkg" / "update.bat", dlg, &code));
    ASSERT_TRUE(Judge_Platform_Code(root / "pkg" / "update.bat", dlg, &code));
    // After two judged packages this is a third attempt to add the folder, and the list must still
    // hold it once.
    Add_HIS_Env_Path(dlg);
    std::vector<fs::path> dirs = plat::Child_Path_Dirs();
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), his), 1);
    // The folder is meant for child processes only, so the program's own PATH has to read as
    // before.
    const char* path_after = getenv("PATH");
    EXPECT_EQ(path_after ? path_after : "", user_path);
}

}  // namespace
