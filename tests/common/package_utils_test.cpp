/*
 * Runs the package helpers against real files: ExactZipPackage unpacks an archive into TempPackage
 * in a tool folder, BrowseDirectory lists what came out, and the delete helpers clear folders. The
 * fixture gives each test a fresh temporary folder with the tool folder and a neighbouring outside
 * folder side by side, so a test can compare both with what they should hold afterwards. A derived
 * fixture puts a shell script in place of 7z, which lets a test choose exit codes, links and
 * running time. The path of the system's 7z and the time scale outlive a single test, so whatever
 * changes them has to put them back.
 */
#include "common/package_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/dir_listing.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/common/tar_builder.h"
#include "tests/common/zip_builder.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the content is written out
// before the next call looks at the file. An existing file is replaced, not appended to.
void Write_File(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// fails when the file is missing.
std::string Read_File(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every name under a folder, relative, links not followed: what a tree holds.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing root gives an empty list, not an error, so callers can compare it directly with
    // the names they expect.
    if (!fs::exists(fs::symlink_status(root, ec))) {
        return names;
    }
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        names.push_back(fs::relative(it->path(), root).string());
    }
    // Directory iteration has no fixed order; sorting lets the result be compared with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Since tool and outside are both children of root, an entry that climbs out of the tool folder
// still lands inside root, where the checks can see it and TearDown removes it.
struct Package_Test : ::testing::Test {
    fs::path root;
    fs::path tool;     // a tool folder without 7z.exe: the system's 7z unpacks
    fs::path outside;  // what no archive may touch
    plat::Recording_Message_Box boxes;

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this must be a modifiable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/nalvio_pkg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        tool = root / "tool";
        outside = root / "outside";
        fs::create_directories(tool);
        // The name and the content of this file are the reference that Expect_Outside_Untouched
        // compares with later.
        Write_File(outside / "keep.txt", "keep");
    }
    void TearDown() override {
        std::error_code ec;
        // Removing entries of root needs write permission on it. Errors go to ec, so a cleanup
        // that fails does not throw out of TearDown.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // Runs the real 7z to pack the content of folder into archive.
    void Pack(const fs::path& archive, const fs::path& folder, bool store_links = false) {
        std::vector<std::string> args = {"a", "-tzip"};
        // With -snl 7z stores a symbolic link as a link. The case with a link to an outside folder
        // needs the link itself in the archive.
        if (store_links) {
            args.push_back("-snl");
        }
        args.push_back(archive.string());
        // 7z matches the star itself, which makes entry names start inside folder: a.txt and not
        // src/a.txt.
        args.push_back((folder / "*").string());
        plat::Run_Result r = plat::Run_Tool("/usr/bin/7z", args, 60000);
        // A fatal failure here leaves only Pack; the calling test goes on with whatever archive
        // exists.
        ASSERT_TRUE(r.started) << r.error;
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    // The tool folder holds only what the unpack is meant to leave (no half-done folder).
    void Expect_Tool_Folder(const std::vector<std::string>& expected) {
        // The names come in the order of List_Dir_Sorted, so expected has to be in that order too,
        // for example 7z.exe before TempPackage. Only the top level is compared.
        std::vector<Dir_Entry> entries;
        ASSERT_TRUE(List_Dir_Sorted(tool, entries));
        std::vector<std::string> names;
        for (const Dir_Entry& e : entries) {
            names.push_back(e.name);
        }
        EXPECT_EQ(names, expected);
    }

    // Covers the two places an escaping entry can reach: the absolute entry names root/evil, while
    // ../evil seen from a folder directly under tool is tool/evil. With symlink_status a dangling
    // link of that name would count as well.
    void Expect_Outside_Untouched() {
        EXPECT_EQ(Tree(outside), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(Read_File(outside / "keep.txt"), "keep");
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "evil")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(tool / "evil")));
    }
};

TEST_F(Package_Test, UnpacksSubFoldersSpacesAndNonAsciiNamesIntoTempPackage) {
    fs::path src = root / "src";
    Write_File(src / "a.txt", "alpha");
    Write_File(src / "sub" / "deeper" / "b.bin", "beta");
    Write_File(src / "with space" / "ü ñ 固件.bin", "gamma");
    fs::path archive = root / "my fw ü.zip";
    Pack(archive, src);

    // The stale entry proves that the unpack empties the list. It does not fill it; that is left
    // to BrowseDirectory further down.
    std::vector<fs::path> list = {"stale entry"};
    fs::path temp;
    EXPECT_EQ(ExactZipPackage(archive, list, temp, tool), 1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(temp, tool / "TempPackage");
    EXPECT_EQ(Read_File(temp / "with space" / "ü ñ 固件.bin"), "gamma");
    Expect_Tool_Folder({"TempPackage"});
    EXPECT_TRUE(boxes.Texts().empty());

    // The walk goes depth first, so b.bin two levels below sub comes before the file in "with
    // space".
    ASSERT_TRUE(BrowseDirectory(temp, list));
    EXPECT_EQ(list, (std::vector<fs::path>{temp / "a.txt", temp / "sub" / "deeper" / "b.bin",
                                           temp / "with space" / "ü ñ 固件.bin"}));
}

// A successful unpack merges into an existing TempPackage: a.txt is replaced, sub/b.bin is added
// and sub/left.bin, which the archive does not name, stays. A failed run removes the folder
// instead.
TEST_F(Package_Test, UnpackOverwritesWhatTempPackageHolds) {
    Write_File(tool / "TempPackage" / "a.txt", "old");
    Write_File(tool / "TempPackage" / "sub" / "left.bin", "left");
    fs::path archive = root / "fw.zip";
    test_zip::Write(archive.string(), test_zip::Build({test_zip::File("a.txt", "new"),
                                                       test_zip::File("sub/b.bin", "b")}));
    std::vector<fs::path> list;
    fs::path temp;
    ASSERT_EQ(ExactZipPackage(archive, list, temp, tool), 1);
    EXPECT_EQ(Read_File(temp / "a.txt"), "new");
    EXPECT_EQ(Tree(temp), (std::vector<std::string>{"a.txt", "sub", "sub/b.bin", "sub/left.bin"}));
    Expect_Tool_Folder({"TempPackage"});
}

// The target a.bin is read from the link's own folder, so it means sub/a.bin and stays within the
// package. BrowseDirectory then lists the link under its own name, next to the file it points to.
TEST_F(Package_Test, LinkInsideThePackageIsKept) {
    fs::path archive = root / "fw.zip";
    test_zip::Write(archive.string(), test_zip::Build({test_zip::File("sub/a.bin", "a"),
                                                       test_zip::Link("sub/alias.bin", "a.bin")}));
    std::vector<fs::path> list;
    fs::path temp;
    ASSERT_EQ(ExactZipPackage(archive, list, temp, tool), 1);
    EXPECT_EQ(fs::read_symlink(temp / "sub" / "alias.bin"), "a.bin");
    ASSERT_TRUE(BrowseDirectory(temp, list));
    EXPECT_EQ(list, (std::vector<fs::path>{temp / "sub" / "a.bin", temp / "sub" / "alias.bin"}));
}

// Every failed unpack gives 0, writes nothing outside TempPackage, and leaves neither
// TempPackage (not even one from before) nor a half-done folder behind. An archive whose listing
// names an entry that would land outside is refused before 7z unpacks anything; 7z's own refusal
// of what its listing cannot show stays behind that.
TEST_F(Package_Test, FailedUnpacksLeaveNothingBehind) {
    // One way to fail. make builds the archive at the path it is given and receives the fixture as
    // an argument, so that lambdas without captures can still use root, outside and Pack.
    struct Case {
        const char* what;
        std::function<void(Package_Test&, const fs::path&)> make;
        // True demands that 7z was run for the listing alone. False leaves the log unchecked, so
        // it does not say which step has to refuse the archive.
        bool refused_by_listing = false;
        const char* extension = ".zip";  // 7z takes the archive type from the name
    };
    // The returned function keeps its own copy of the entries, because it runs in the loop long
    // after the argument is gone. The zip helper's Write serves here to put the tar bytes on disk.
    auto tar = [](std::vector<test_tar::Entry> entries) {
        return [entries](Package_Test&, const fs::path& archive) {
            test_zip::Write(archive.string(), test_tar::Build(entries));
        };
    };
    const std::string out = outside.string();
    const std::vector<Case> cases = {
        {"data that fails its CRC",
         [](Package_Test&, const fs::path& archive) {
             test_zip::Builder b;
             b.Add(test_zip::File("good.bin", "good"));
             b.Add(test_zip::File("damaged.bin", std::string(4096, 'x')));
             std::string bytes = b.Bytes();
             // Entries count from 0, so this changes one byte, 100 into the 4096 of damaged.bin,
             // and its stored CRC no longer matches. good.bin before it is whole, so 7z may have
             // written a file by the time it fails.
             bytes[b.Data_Offset(1) + 100] = 'y';
             test_zip::Write(archive.string(), bytes);
         }},
        {"a truncated archive",
         [](Package_Test& t, const fs::path& archive) {
             fs::path src = t.root / "big";
             std::string text;
             // Makes varied text that does not compress to almost nothing: it begins 0,7919,5831,
             // because 2 * 7919 = 15838 and 15838 % 10007 = 5831. The largest product, 19999 *
             // 7919 = 158372081, fits in an int.
             for (int i = 0; i < 20000; ++i) {
                 text += std::to_string(i * 7919 % 10007) + ",";
             }
             Write_File(src / "one.bin", text);
             Write_File(src / "two.bin", text + text);
             t.Pack(archive, src);
             // A zip keeps its central directory at the end, so cutting off the second half takes
             // the directory away too.
             fs::resize_file(archive, fs::file_size(archive) / 2);
         }},
        {"not an archive at all",
         [](Package_Test&, const fs::path& archive) { Write_File(archive, "plain text"); }},
        {"a missing archive", [](Package_Test&, const fs::path&) {}},
        {"an entry ../evil",
         [](Package_Test&, const fs::path& archive) {
             // The harmless ok.bin comes first: a refusal from the listing means that not even
             // this entry is unpacked.
             test_zip::Write(archive.string(), test_zip::Build({test_zip::File("ok.bin", "ok"),
                                                                test_zip::File("../evil", "x")}));
         },
         true},
        {"an entry sub/../../evil",
         [](Package_Test&, const fs::path& archive) {
             // One step down and two up: the name reduces to ../evil, although it does not begin
             // with the dots.
             test_zip::Write(archive.string(),
                             test_zip::Build({test_zip::File("sub/../../evil", "x")}));
         },
         true},
        {"an absolute entry",
         [](Package_Test& t, const fs::path& archive) {
             // The name is the full path of root/evil, one of the places Expect_Outside_Untouched
             // looks at.
             test_zip::Write(archive.string(),
                             test_zip::Build({test_zip::File((t.root / "evil").string(), "x")}));
         },
         true},
        {"a link to an outside folder, stored by 7z",
         [](Package_Test& t, const fs::path& archive) {
             fs::path src = t.root / "linked";
             Write_File(src / "a.bin", "a");
             // From root/linked the target is root/outside. From tool/TempPackage the same text
             // would mean tool/outside, which is still out of the package.
             fs::create_directory_symlink("../outside", src / "out");
             t.Pack(archive, src, true);
         }},
        {"a link out followed by an entry below it",
         [](Package_Test& t, const fs::path& archive) {
             // The order matters: once the link out exists, writing out/evil would go through it
             // into the outside folder.
             test_zip::Write(archive.string(),
                             test_zip::Build({test_zip::Link("out", t.outside.string()),
                                              test_zip::File("out/evil", "x")}));
         },
         true},
        {"a relative link that climbs out",
         [](Package_Test&, const fs::path& archive) {
             // Counted from tool/TempPackage/sub, the three steps up lead to TempPackage, tool and
             // root, so the link would reach the real keep.txt.
             test_zip::Write(
                 archive.string(),
                 test_zip::Build({test_zip::Link("sub/up", "../../../outside/keep.txt")}));
         }},
        {"a link d, then ./d/pwn.txt",
         tar({test_tar::Link("d", out), test_tar::File("./d/pwn.txt", "x")}), true, ".tar"},
        {"a link ./d, then d/pwn.txt",
         tar({test_tar::Link("./d", out), test_tar::File("d/pwn.txt", "x")}), true, ".tar"},
        {"a link d, a hard link h to d, then h/pwn.txt",
         tar({test_tar::Link("d", out), test_tar::Hard_Link("h", "d"),
              test_tar::File("h/pwn.txt", "x")}),
         true, ".tar"},
        {"a hard link to a name below a link",
         tar({test_tar::Link("d", out), test_tar::Hard_Link("h", "d/keep.txt")}), true, ".tar"},
        {"a zip link d/, then d//./pwn.txt",
         [](Package_Test& t, const fs::path& archive) {
             // Both names have to be reduced before they are compared: without the empty and "."
             // parts, d/ is d and d//./pwn.txt is d/pwn.txt, a file below the link.
             test_zip::Write(archive.string(),
                             test_zip::Build({test_zip::Link("d/", t.outside.string()),
                                              test_zip::File("d//./pwn.txt", "x")}));
         },
         true},
        {"a zip link d, then d\\pwn.txt",
         [](Package_Test& t, const fs::path& archive) {
             // The stored name holds a single backslash. Read as a separator, it puts pwn.txt
             // below the link d.
             test_zip::Write(archive.string(),
                             test_zip::Build({test_zip::Link("d", t.outside.string()),
                                              test_zip::File("d\\pwn.txt", "x")}));
         },
         true},
        {"a link in place of the folder itself",
         tar({test_tar::Link("./", out), test_tar::File("pwn.txt", "x")}), true, ".tar"},
    };
    // 7z as the system's, with every run's command word written down.
    const fs::path log = root / "7z.log";
    // The script appends its first argument to the log and then becomes the real 7z with the same
    // arguments, so output and exit code are those of 7z.
    Write_File(root / "bin" / "7z",
               "#!/bin/sh\necho \"$1\" >> '" + log.string() + "'\nexec /usr/bin/7z \"$@\"\n");
    fs::permissions(root / "bin" / "7z", fs::perms::owner_all);
    // Kept so that it can be put back after the loop. A failed check does not skip that step,
    // because the fatal ones sit in helpers and leave only the helper.
    const fs::path system = System_7z_Path();
    Set_System_7z_Path(root / "bin" / "7z");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        fs::path archive = root / (std::string("case") + c.extension);
        // Cases with the same extension share one archive name. Without this the missing-archive
        // case would find the file of the case before it.
        fs::remove(archive);
        c.make(*this, archive);
        // Each case starts with a TempPackage from before, so the empty tool folder expected below
        // also proves that the old one was removed.
        Write_File(tool / "TempPackage" / "from_before.bin", "old");

        std::vector<fs::path> list = {"stale"};
        fs::path temp;
        EXPECT_EQ(ExactZipPackage(archive, list, temp, tool), 0);
        EXPECT_TRUE(list.empty());
        Expect_Tool_Folder({});
        Expect_Outside_Untouched();
        if (c.refused_by_listing) {
            // A single l line means one listing run and no run that unpacks.
            EXPECT_EQ(Read_File(log), "l\n");
        }
    }
    Set_System_7z_Path(system);
}

// Relies on the copy in the tool folder being preferred to the system's 7z, so the script is what
// ExactZipPackage starts.
struct Stand_In_7z_Test : Package_Test {
    // A 7z.exe in the tool folder that lists a harmless archive, writes a part of a file into
    // its output folder and then behaves as the scenario says.
    void Install(const std::string& then) {
        fs::path exe = tool / "7z.exe";
        // For the command l the script prints a listing with one entry and ends. Otherwise it
        // takes the output folder from the -o argument (-o/tmp/x gives /tmp/x), writes a.bin there
        // and goes on with then, which can use $out and decides the exit code.
        Write_File(
            exe,
            "#!/bin/sh\n"
            "case \"$1\" in l) printf -- '----------\\nPath = a.bin\\nSize = 9\\n'; exit 0;; "
            "esac\n"
            "for a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
            "echo partial > \"$out/a.bin\"\n" +
                then + "\n");
        fs::permissions(exe, fs::perms::owner_all);
    }
    void TearDown() override {
        // Reset here and not in the test body, so that a test that stops early cannot leave later
        // tests with a changed clock. The base TearDown has to be called by name, since this one
        // overrides it.
        plat::Set_Time_Scale(1.0);
        Package_Test::TearDown();
    }
};

// Only a run that ends with 0 and leaves no link out of the folder is an unpack.
TEST_F(Stand_In_7z_Test, OnlyAWholeRunWithinTheFolderCounts) {
    struct Case {
        std::string then;
        int result;
    };
    // Exit 1, which 7z uses for warnings, counts as a failure like the others. The link sub/up
    // climbs three levels to root/outside and is refused, while the chain c.bin to b.bin to a.bin
    // ends inside the folder and is accepted.
    const std::vector<Case> cases = {
        {"exit 0", 1},
        {"exit 1", 0},
        {"exit 2", 0},
        {"exit 255", 0},
        {"ln -s '" + outside.string() + "' \"$out/abs\"; exit 0", 0},
        {"mkdir \"$out/sub\"; ln -s ../../../outside \"$out/sub/up\"; exit 0", 0},
        {"ln -s a.bin \"$out/b.bin\"; ln -s b.bin \"$out/c.bin\"; exit 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        Install(c.then);
        // The content need not be a zip, because the script never opens the archive.
        Write_File(root / "fw.zip", "zip");
        std::vector<fs::path> list;
        fs::path temp;
        EXPECT_EQ(ExactZipPackage(root / "fw.zip", list, temp, tool), c.result);
        if (c.result == 1) {
            EXPECT_EQ(Read_File(tool / "TempPackage" / "a.bin"), "partial\n");
            Expect_Tool_Folder({"7z.exe", "TempPackage"});
            // Clears the way for the next case, which expects to find only 7z.exe if it fails.
            Del_Dir_Tree(tool / "TempPackage");
        } else {
            Expect_Tool_Folder({"7z.exe"});
        }
        Expect_Outside_Untouched();
    }
}

TEST_F(Stand_In_7z_Test, RunEndedAtItsTenMinuteLimitIsAFailedUnpack) {
    // exec turns the shell into sleep, so ending the started process ends the sleep as well. The
    // 60 seconds are real time, far beyond the scaled limit.
    Install("exec sleep 60");
    Write_File(root / "fw.zip", "zip");
    plat::Set_Time_Scale(0.0005);  // ten minutes of program time in 300 ms
    std::vector<fs::path> list;
    fs::path temp;
    uint64_t start = plat::Tick_Ms();
    EXPECT_EQ(ExactZipPackage(root / "fw.zip", list, temp, tool), 0);
    // Tick_Ms counts program time, so about 600000 is expected. The 10000 of slack are 5 ms of
    // real time at this scale.
    EXPECT_GE(plat::Tick_Ms() - start, 590000u);
    Expect_Tool_Folder({"7z.exe"});
}

TEST_F(Stand_In_7z_Test, ToolFolderCopyIsPreferredAndMustBeStartable) {
    Install("exit 0");
    EXPECT_EQ(Find_7z_Program(tool), tool / "7z.exe");
    // Without the execute right the copy cannot be started. The result is then -1, distinct from
    // the 0 of a failed unpack, and the system's 7z is not used in its place.
    fs::permissions(tool / "7z.exe", fs::perms::owner_read | fs::perms::owner_write);
    Write_File(root / "fw.zip", "zip");
    std::vector<fs::path> list;
    fs::path temp;
    EXPECT_EQ(ExactZipPackage(root / "fw.zip", list, temp, tool), -1);
    Expect_Tool_Folder({"7z.exe"});
}

// With no 7z in either place nothing is started, so the earlier TempPackage stays, unlike after a
// failed run. The list is emptied all the same. fw.zip is never made, yet the only box is the one
// about 7z.
TEST_F(Package_Test, Missing7zShowsTheBoxAndStartsNothing) {
    fs::path system = System_7z_Path();
    Set_System_7z_Path(root / "no-7z");
    Write_File(tool / "TempPackage" / "x.bin", "x");
    std::vector<fs::path> list = {"stale"};
    fs::path temp;
    EXPECT_EQ(ExactZipPackage(root / "fw.zip", list, temp, tool), 0);
    Set_System_7z_Path(system);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"there is no 7z.exe , please check"});
    EXPECT_TRUE(fs::exists(tool / "TempPackage" / "x.bin"));
}

// The folder a package search lists: the text before the last separator of either kind, as for
// a path written on Windows, unless a file on disk has a backslash in its own name and that text
// would name another folder.
TEST_F(Package_Test, ChosenFileFolderIsTheTextFolderUnlessANameOnDiskHoldsABackslash) {
    Write_File(root / "pkg" / "PSI.fls", "");
    // On Linux this is one file name inside pkg. Cutting its path at the backslash would give
    // pkg/.., which is root and not the folder the file lies in.
    Write_File(root / "pkg" / "..\\PSI.fls", "");
    Write_File(root / "pkg" / "sub\\PSI.fls", "");
    Write_File(root / "we\\ird" / "PSI.fls", "");
    fs::create_symlink("PSI.fls", root / "pkg" / "..\\link.fls");
    const std::string r = root.string();
    struct Case {
        std::string chosen;
        bool found;
        std::string folder;
    };
    // In we\ird the backslash belongs to a folder and the last separator is a slash, so the text
    // names the right folder. A bare file name has no separator, hence no folder.
    const Case cases[] = {
        {"C:\\fw\\pkg\\PSI.fls", true, "C:\\fw\\pkg"},  // a Windows path, not on disk
        {r + "/pkg/PSI.fls", true, r + "/pkg"},
        {r + "/we\\ird/PSI.fls", true, r + "/we\\ird"},
        {r + "/pkg/..\\gone.fls", true, r + "/pkg/.."},  // not on disk: the text as it stands
        {r + "/pkg/..\\PSI.fls", false, ""},
        {r + "/pkg/sub\\PSI.fls", false, ""},
        {r + "/pkg/..\\link.fls", false, ""},
        {"PSI.fls", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The marker shows that the output string is left alone when the answer is false.
        std::string folder = "untouched";
        EXPECT_EQ(Get_Chosen_File_Dir(c.chosen, &folder), c.found);
        EXPECT_EQ(folder, c.found ? c.folder : "untouched");
    }
}

// The order ignores case: byte order would put C.txt before b.bin. D_out, a link to a folder, is
// neither entered nor listed; the link to a file is listed, and the dangling one is left out.
TEST_F(Package_Test, BrowseDirectoryWalksDepthFirstInNameOrderWithoutFollowingLinks) {
    fs::path dir = root / "pkg";
    Write_File(dir / "b.bin", "b");
    Write_File(dir / "A.bin", "a");
    Write_File(dir / "c" / "z.bin", "z");
    Write_File(dir / "C.txt", "c");
    fs::create_directory_symlink(outside, dir / "D_out");
    fs::create_symlink(dir / "A.bin", dir / "e_alias.bin");
    fs::create_symlink(root / "nothing", dir / "f_dangling");

    // The entry stays at the front: the walk appends to the list, so a caller that wants only this
    // folder must pass an empty one.
    std::vector<fs::path> list = {"kept"};
    ASSERT_TRUE(BrowseDirectory(dir, list));
    EXPECT_EQ(list,
              (std::vector<fs::path>{"kept", dir / "A.bin", dir / "b.bin", dir / "c" / "z.bin",
                                     dir / "C.txt", dir / "e_alias.bin"}));
    EXPECT_FALSE(BrowseDirectory(root / "missing", list));
    EXPECT_FALSE(BrowseDirectory(dir / "b.bin", list));
}

TEST_F(Package_Test, DelDirTreeRemovesReadOnlyEntriesAndOnlyTheLinksToOutside) {
    fs::path dir = root / "tree";
    Write_File(dir / "ro.bin", "r");
    fs::permissions(dir / "ro.bin", fs::perms::owner_read);
    Write_File(dir / "locked" / "inner.bin", "i");
    // An ordinary user cannot unlink inner.bin while its folder lacks the write right, so the
    // delete has to restore that right first.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(outside, dir / "out");
    fs::create_symlink(outside / "keep.txt", dir / "keep_link");

    EXPECT_TRUE(Del_Dir_Tree(dir));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    Expect_Outside_Untouched();
}

// A trailing slash makes the system resolve a link to the folder behind it, so both spellings are
// tried. Del_Dir_Files refuses a link outright; Del_Dir_Tree removes the link itself and leaves
// its target.
TEST_F(Package_Test, DeletesNeverGoThroughTheLinkTheyAreGiven) {
    fs::path link = root / "link";
    fs::create_directory_symlink(outside, link);
    EXPECT_FALSE(Del_Dir_Files(link));
    EXPECT_FALSE(Del_Dir_Files(link.string() + "/"));
    Expect_Outside_Untouched();
    EXPECT_TRUE(Del_Dir_Tree(link.string() + "/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    Expect_Outside_Untouched();
}

// A missing folder counts as deleted, since nothing is left. A regular file is not a folder: the
// answer is false and the file stays.
TEST_F(Package_Test, DelDirTreeReportsWhatIsLeft) {
    EXPECT_TRUE(Del_Dir_Tree(root / "missing"));
    EXPECT_TRUE(Del_Dir_If_Exist(root / "missing"));
    Write_File(root / "file.bin", "f");
    EXPECT_FALSE(Del_Dir_Tree(root / "file.bin"));
    EXPECT_FALSE(Del_Dir_If_Exist(root / "file.bin"));
    EXPECT_TRUE(fs::exists(root / "file.bin"));
    Write_File(root / "gone" / "x" / "y.bin", "y");
    EXPECT_TRUE(Del_Dir_If_Exist(root / "gone"));
    EXPECT_FALSE(fs::exists(root / "gone"));
}

// The link out goes with the rest of the content, but what it points to stays.
TEST_F(Package_Test, DelDirFilesEmptiesTheFolderAndKeepsIt) {
    fs::path dir = root / "work";
    Write_File(dir / "a.bin", "a");
    Write_File(dir / "sub" / "b.bin", "b");
    fs::create_directory_symlink(outside, dir / "out");
    EXPECT_TRUE(Del_Dir_Files(dir));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(Tree(dir).empty());
    Expect_Outside_Untouched();
    EXPECT_FALSE(Del_Dir_Files(""));
}

TEST_F(Package_Test, GetFileSizeTakesRegularFilesOfAnySize) {
    fs::path sparse = root / "sparse.bin";
    int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the file takes almost no disk space. Its 3221225472
    // bytes exceed the 2147483647 that a signed 32-bit size can hold.
    ASSERT_EQ(ftruncate(fd, int64_t{3} << 30), 0);
    close(fd);
    int64_t size = -1;
    EXPECT_TRUE(Get_File_Size(sparse, &size));
    EXPECT_EQ(size, int64_t{3} << 30);

    Write_File(root / "empty.bin", "");
    EXPECT_TRUE(Get_File_Size(root / "empty.bin", &size));
    EXPECT_EQ(size, 0);

    // The marker must survive all three failures below: a folder, a missing file and a FIFO leave
    // the output as it was.
    size = 77;
    EXPECT_FALSE(Get_File_Size(root, &size));
    EXPECT_FALSE(Get_File_Size(root / "missing.bin", &size));
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(Get_File_Size(root / "fifo", &size));  // and does not wait for a writer
    EXPECT_EQ(size, 77);
}

}  // namespace
