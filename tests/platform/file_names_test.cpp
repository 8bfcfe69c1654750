/*
 * Checks that a file is found in a directory whatever the case of its letters. The directory is
 * emptied and filled anew for each case, so names left from one cannot answer for the next.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(File_Names, FoundIgnoringCaseExactSpellingFirst) {
    std::string tmpl = (fs::temp_directory_path() / "file_names_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    struct Case {
        std::vector<std::string> present;
        const char* wanted;
        const char* found;  // "" none
    };
    // An exact spelling wins. Without one, the fourth case expects PTABLE.bin, which sorts before
    // pTable.bin because capitals come first in ASCII.
    const Case cases[] = {
        {{"PTABLE.BIN"}, "ptable.bin", "PTABLE.BIN"},
        {{"Ptable.Bin"}, "ptable.bin", "Ptable.Bin"},
        {{"PTABLE.BIN", "ptable.bin"}, "ptable.bin", "ptable.bin"},
        {{"pTable.bin", "PTABLE.bin"}, "ptable.bin", "PTABLE.bin"},
        {{"ptable.bin.bak"}, "ptable.bin", ""},
        {{}, "ptable.bin", ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& name : c.present) {
            std::ofstream(dir / name) << "x";
        }
        const fs::path got = plat::Find_Name_Ignore_Case(dir, c.wanted);
        EXPECT_EQ(got.empty() ? std::string() : got.filename().string(), c.found);
        const fs::path resolved = plat::Resolve_Name_Ignore_Case(dir, c.wanted);
        // With no match the search returns an empty path, while the resolving call falls back to
        // the name as it was asked for.
        EXPECT_EQ(resolved.filename().string(), *c.found ? c.found : c.wanted);
    }
    fs::remove_all(dir);
}

}  // namespace
