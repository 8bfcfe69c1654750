// Telling a scatter file from a file list, building a scatter file from a file list, the module
// and flash names of the images, and the USB port search.
#include <chrono>
#include <thread>

#include "tests/engines/mediatek/mtk_fixture.h"

namespace mtk_test {
namespace {

// The verdict depends on the first byte alone: a letter or a digit gives 1, and everything else in
// the table gives 0, including a byte order mark, a space and an empty file.
TEST_F(Mtk_Test, The_First_Byte_Tells_A_File_List_From_A_Scatter_File) {
    struct Case {
        std::string text;
        int kind;
    };
    const Case cases[] = {
        {"app.bin\n", 1},
        {"Zz", 1},
        {"9", 1},
        {"#scatter", 0},
        {"\xEF\xBB\xBF"
         "app.bin",
         0},
        {"", 0},
        {" app.bin", 0},
        {"-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The -1 is a value that no case expects, so a call that returns true without writing the
        // kind still fails the check.
        int kind = -1;
        ASSERT_TRUE(engine->JUDGE_SCAT_FILE(Write_File("list.txt", c.text), &kind));
        EXPECT_EQ(kind, c.kind);
        // The call also stores the path on the engine as a side effect, whichever kind it finds.
        EXPECT_EQ(engine->m_csScat_File, dir / "list.txt");
    }
    int kind = -1;
    // A file that cannot be opened is an error with its full path in the text, unlike an empty
    // file, which opens and counts as kind 0.
    EXPECT_FALSE(engine->JUDGE_SCAT_FILE(dir / "none.txt", &kind));
    EXPECT_EQ(engine->m_csError_Info,
              "FAIL, JUDGE_SCAT_FILE, Open " + (dir / "none.txt").string() + " file failed!");
}

// Lays out what the build of a scatter file reads: the folder APP1 with a head (1.cfg), a tail
// (2.cfg) and its own image, and the folder fw, where the list and the listed images lie side by
// side.
struct App_Scat_Test : Mtk_Test {
    void SetUp() override {
        Mtk_Test::SetUp();
        Write_File("dl_src/APP1/1.cfg", "head line 1\nhead line 2\n");
        // The head ends its lines with LF and the tail with CRLF, so an expected result with CRLF
        // throughout shows that the line ends are made uniform.
        Write_File("dl_src/APP1/2.cfg", "tail line\r\n");
        Write_File("dl_src/APP1/bootloader.bin", "boot");
        Write_File("dl_src/APP1/notes.TXT", "skip");
        // This leftover is a marker: it must be gone after a successful build and still be there
        // when a list is refused.
        Write_File("dl_src/temp_download/stale.bin", "old");
        Write_File("fw/app.bin", "app");
        Write_File("fw/nv.bin", "nv");
    }
};

TEST_F(App_Scat_Test, A_File_List_Becomes_A_Scatter_File_Beside_Its_Images) {
    // The mix of line ends and the blank line are deliberate: neither may leave a trace in a file
    // name or add an empty entry.
    const fs::path list = Write_File("fw/list.txt", "app.bin\r\n\r\nnv.bin\n");
    fs::path scatter;
    ASSERT_TRUE(engine->Prepare_App_Scat(list, "APP1", &scatter)) << engine->m_csError_Info;
    const fs::path work = dir / "dl_src" / "temp_download";
    EXPECT_EQ(scatter, work / "scat.cfg");
    // The result is the head, one "- file:" line for each listed name in list order, then the
    // tail.
    EXPECT_EQ(Read_File(scatter),
              "head line 1\r\nhead line 2\r\n    - file: app.bin\r\n    - file: nv.bin\r\n"
              "tail line\r\n");
    EXPECT_EQ(Read_File(work / "app.bin"), "app");
    EXPECT_EQ(Read_File(work / "bootloader.bin"), "boot");
    EXPECT_FALSE(fs::exists(work / "notes.TXT"));
    EXPECT_FALSE(fs::exists(work / "stale.bin"));

    // A txt head pair gives scat.txt.
    fs::remove(dir / "dl_src/APP1/1.cfg");
    // The extension of the head decides that of the tail: with 1.txt in place the remaining 2.cfg
    // is not taken, and the build fails until 2.txt exists.
    Write_File("dl_src/APP1/1.txt", "h\n");
    EXPECT_FALSE(engine->Prepare_App_Scat(list, "APP1", &scatter));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, SETUP_APP_SCAT_FILE, Open 2 file fail!");
    Write_File("dl_src/APP1/2.txt", "t\n");
    ASSERT_TRUE(engine->Prepare_App_Scat(list, "APP1", &scatter));
    EXPECT_EQ(scatter, work / "scat.txt");
}

TEST_F(App_Scat_Test, Lines_That_Reach_Outside_The_List_Folder_Are_Refused_Before_Any_Copy) {
    Write_File("secret.bin", "secret");
    // Only plain names are allowed. Even "a/b.bin", which would stay below the list folder, is
    // refused, as are a backslash, an absolute path and "..".
    for (const std::string& line :
         {std::string("../secret.bin"), std::string(".."), (dir / "secret.bin").string(),
          std::string("sub\\x.bin"), std::string("a/b.bin")}) {
        SCOPED_TRACE(line);
        // A good name stands before the bad one, so the absence of app.bin below proves that the
        // whole list is checked before the first copy.
        const fs::path list = Write_File("fw/list.txt", "app.bin\n" + line + "\n");
        fs::path scatter;
        EXPECT_FALSE(engine->Prepare_App_Scat(list, "APP1", &scatter));
        EXPECT_EQ(engine->m_csError_Info,
                  "ERROR, COPY_APP_FILE, File name " + line + " is not allowed!");
        // The work folder is emptied only after the list has passed, so a refused list leaves the
        // earlier contents alone.
        EXPECT_TRUE(fs::exists(dir / "dl_src/temp_download/stale.bin"));
        EXPECT_FALSE(fs::exists(dir / "dl_src/temp_download/app.bin"));
    }
    fs::path scatter;
    EXPECT_FALSE(
        engine->Prepare_App_Scat(Write_File("fw/list.txt", "app.bin\n"), "../x", &scatter));
}

// A file list named "..\\list.txt" lies in its package folder; read as a Windows path it would
// make the copy take the listed files from the folder above.
TEST_F(App_Scat_Test, A_List_Name_With_A_Backslash_Never_Leads_The_Copy_To_Another_Folder) {
    // The file exists only in the folder above fw, the place that ".." would lead to; a copy of it
    // in the work folder would show that the name was read as a path.
    Write_File("secret.bin", "secret");
    const fs::path list = Write_File("fw/..\\list.txt", "secret.bin\n");
    fs::path scatter;
    EXPECT_FALSE(engine->Prepare_App_Scat(list, "APP1", &scatter));
    EXPECT_EQ(engine->m_csError_Info, "ERROR, COPY_APP_FILE, Get app file directory fail!");
    EXPECT_FALSE(fs::exists(dir / "dl_src/temp_download/secret.bin"));
}

// Each call lacks exactly one piece, first a listed image, then the list, then the module folder,
// so each text can be tied to its cause.
TEST_F(App_Scat_Test, Missing_Pieces_Give_Their_Texts) {
    fs::path scatter;
    EXPECT_FALSE(
        engine->Prepare_App_Scat(Write_File("fw/list.txt", "gone.bin\n"), "APP1", &scatter));
    EXPECT_EQ(engine->m_csError_Info, "ERROR, COPY_APP_FILE, Copy app file gone.bin fail!");
    EXPECT_FALSE(engine->Prepare_App_Scat(dir / "fw/none.txt", "APP1", &scatter));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, COPY_APP_FILE, Open app file fail!");
    EXPECT_FALSE(
        engine->Prepare_App_Scat(Write_File("fw/list.txt", "app.bin\n"), "APP2", &scatter));
    // A missing module folder has no text of its own; it shows up as a head file that cannot be
    // opened.
    EXPECT_EQ(engine->m_csError_Info, "FAIL, SETUP_APP_SCAT_FILE, Open 1 file fail!");
}

TEST(Mtk_Names, Module_And_Flash_Names_From_Image_Titles) {
    struct Case {
        std::string title;
        bool found;
        std::string module;
        int vendor;
    };
    // Titles are split at underscores and a token is cut at its revision. In "ZV75R01A01W32" the
    // revision R01A01 leaves module "ZV75" and the rest, W32, gives vendor 6. "R12A34" counts as
    // found although its module is empty, so a caller has to test for that separately.
    const Case cases[] = {
        {"ZV75R01A01_W32", true, "ZV75", 0},  // the vendor comes from the matching token
        {"ZV75R01A01W32", true, "ZV75", 6},
        {"ZV75R1A01S32", true, "ZV75R1A01", 1},  // no revision: the "S" rule
        {"X_ZV75S01M1024", true, "ZV75", 8},
        {"__ZV25R12A34", true, "ZV25", 0},
        {"boot", false, "", 0},
        {"", false, "", 0},
        {"ABS1", false, "", 0},
        {"R12A34", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The preset "x" must be overwritten even when nothing is found: the failing cases expect
        // an empty module.
        std::string module = "x";
        int vendor = -1;
        EXPECT_EQ(CDL_MTK::Get_Module_Flash_Name(c.title, &module, &vendor), c.found);
        EXPECT_EQ(module, c.module);
        if (c.found) {
            EXPECT_EQ(vendor, c.vendor);
        }
    }
}

TEST(Mtk_Names, Flash_Vendor_Markers_In_Table_Order) {
    // A marker may stand anywhere in the text, and the first hit in table order wins: "XS32W64"
    // holds both S32 and W64 and gives 1, not 6.
    const std::pair<std::string, int> cases[] = {
        {"S64", 1}, {"T128", 2},  {"NM128", 5},   {"SPANSION", 4}, {"SP32", 4},
        {"W64", 6}, {"MX128", 7}, {"M1024", 8},   {"KH", 7},       {"W128", 6},
        {"", 0},    {"Q99", 0},   {"XS32W64", 1},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        int out = -1;
        // An unknown or empty text is no failure: the call still returns true and the code is 0.
        EXPECT_TRUE(CDL_MTK::Get_Flash_Vendor_Code(text, &out));
        EXPECT_EQ(out, code);
    }
    std::string title;
    // Both kinds of path separator are understood, and the title ends at the first dot, not the
    // last, so ".W32" is dropped along with ".bin".
    EXPECT_TRUE(Get_File_Title("C:\\fw\\ZV75R01A01.W32.bin", &title));
    EXPECT_EQ(title, "ZV75R01A01");
    EXPECT_TRUE(Get_File_Title("/pkg/app", &title));
    EXPECT_EQ(title, "app");
}

TEST_F(Mtk_Test, Bin_Names_Give_The_Module_Section_And_The_Flash_Vendor) {
    // The first image has no module name, so the check has to go on to the second one instead of
    // giving up.
    Load_Package(Scatter_Package("pkg", {"boot.bin", "ZV75R01A01S32_app.bin"}));
    ASSERT_TRUE(engine->Check_Bin_Name()) << engine->m_csError_Info;
    EXPECT_EQ(engine->m_csModule_Name, "ZV75");
    EXPECT_EQ(engine->m_iFlash_Vendor, 1);

    Load_Package(Scatter_Package("pkg2", {"boot.bin"}));
    EXPECT_FALSE(engine->Check_Bin_Name());
    EXPECT_EQ(engine->m_csError_Info, "Error, Bin file does not have module name and flash name!");
    // This name has a revision with nothing before it: it counts as found but with an empty
    // module, which has its own error text.
    Load_Package(Scatter_Package("pkg3", {"R01A01.bin"}));
    EXPECT_FALSE(engine->Check_Bin_Name());
    EXPECT_EQ(engine->m_csError_Info, "Error, Bin file does not have module name!");
}

TEST_F(Mtk_Test, The_Port_Search_Sees_A_Port_Arrive_While_Another_Leaves) {
    Set_Ports({3, 4});
    // The delay lets the search take {3, 4} as its starting list. The count stays at two after the
    // change, so comparing counts would miss the new port; the lists themselves must be compared.
    std::thread module([this]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Set_Ports({3, 6});  // 4 left, 6 came in the same step
    });
    int port = 0;
    // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, and
    // that ends the whole program.
    EXPECT_TRUE(Search_Dynamic_Com_Port(engine.get(), &port)) << engine->m_csError_Info;
    module.join();
    EXPECT_EQ(port, 6);
}

TEST_F(Mtk_Test, The_Port_Search_Times_Out_Stops_And_Refuses_Overloaded_Lists) {
    // Port 3 is there from the start and nothing arrives, so the search has to run into its time
    // limit.
    Set_Ports({3});
    int port = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Search_Dynamic_Com_Port(engine.get(), &port));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Search_Dynamic_Com_Port_Timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // The marker text shows that a requested stop ends the search with false but writes no error
    // of its own.
    engine->m_csError_Info = "before";
    engine->m_iStop_Flag = DL_STOP_REQUEST;
    EXPECT_FALSE(Search_Dynamic_Com_Port(engine.get(), &port));
    EXPECT_EQ(engine->m_csError_Info, "before");
    // The request must be taken back, or the next search would end on it before it reached the
    // overload check.
    engine->m_iStop_Flag = -1;

    std::vector<int> many;
    for (int i = 1; i <= 64; ++i) {
        many.push_back(i);
    }
    Set_Ports(many);
    EXPECT_FALSE(Search_Dynamic_Com_Port(engine.get(), &port));
    EXPECT_EQ(engine->m_csError_Info, "FAIL, Get_Com_Port_List_1, com buff 1 overload!");
}

}  // namespace
}  // namespace mtk_test
