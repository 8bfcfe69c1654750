/*
 * Pins down how INI files are read and changed in place, modelled on the Windows profile calls.
 * Reading tests put a prepared text on disk and compare single values, covering blanks, quotes,
 * duplicates, defaults, length limits and integer parsing. Writing tests compare the whole file
 * byte by byte, so that an edit which disturbs comments, spacing or line ends fails. The rest
 * cover file mode, links, refused input and concurrent writers.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/profile_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(Profile, ReadsLikeTheWindowsProfileCalls) {
    // The text starts with a UTF-8 byte order mark, which must not hide the first line. Port
    // appears twice and the section Main returns in lower case at the end, to show that the first
    // match wins for both.
    Put("\xEF\xBB\xBF; settings of the tool\r\n"
        "Orphan=before any section\r\n"
        "[Main]\r\n"
        "Port = 5 \r\n"
        "Name=  \"  spaced  \" \r\n"
        "Single='x'\r\n"
        "Mismatched=\"x'\r\n"
        "Doubled=\"\"q\"\"\r\n"
        "Lone=\"\r\n"
        "Empty=\r\n"
        ";Hidden=1\r\n"
        "NoEquals\r\n"
        "Port=6\r\n"
        "Path=C:\\a=b\r\n"
        "[ Other ]\r\n"
        "Key=other\r\n"
        "[main]\r\n"
        "Late=1\r\n");
    // The default "d" differs from each value in the file, so a result of "d" means the key was
    // not found, while an empty result means it was found empty.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Main", "Port", "d", "5"},             // blanks around '=' and at the end go
        {"MAIN", "port", "d", "5"},             // names ignore case; the first key wins
        {"Main", "Name", "d", "  spaced  "},    // quotes keep the blanks inside them
        {"Main", "Single", "d", "x"},           // single quotes too
        {"Main", "Mismatched", "d", "\"x'"},    // only a matching pair is removed
        {"Main", "Doubled", "d", "\"q\""},      // doubled quotes leave one pair
        {"Main", "Lone", "d", "\""},            // one quote is no pair
        {"Main", "Empty", "d", ""},             // present but empty: not the default
        {"Main", ";Hidden", "d", "d"},          // comment lines are no keys
        {"Main", "Hidden", "d", "d"},           //
        {"Main", "NoEquals", "d", "d"},         // a line without '=' is no key
        {"Main", "Path", "d", "C:\\a=b"},       // the first '=' splits
        {"other", "KEY", "d", "other"},         // blanks inside the brackets go
        {"Main", "Late", "d", "d"},             // only the first section of a name counts
        {"Main", "Orphan", "d", "d"},           // lines before any section belong to none
        {"Missing", "Port", "dflt  ", "dflt"},  // the default loses trailing blanks
        {"Main", "Missing", "", ""},            //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Get_Profile_String(ini, c.section, c.key, c.def), c.expected)
            << c.section << "/" << c.key;
    }
}

TEST_F(Profile, MissingFileGivesDefaultsAndLongValuesAreCut) {
    EXPECT_EQ(plat::Get_Profile_String(dir / "none.ini", "Main", "Port", "7"), "7");
    EXPECT_EQ(plat::Get_Profile_Int(dir / "none.ini", "Main", "Port", 7), 7);
    // Wide holds three characters of two bytes each, so a limit of 2 has to return four bytes.
    Put("[Main]\nLong=" + std::string(5000, 'a') + "\nWide=\xC3\xA4\xC3\xB6\xC3\xBC\n");
    // With no limit given, the 5000 characters are cut to 4096.
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "Long").size(), 4096u);
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "Long", "", 3), "aaa");
    // Characters, not bytes: a character is never cut in half.
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "Wide", "", 2), "\xC3\xA4\xC3\xB6");
}

TEST_F(Profile, ReadsIntegersLikeGetPrivateProfileInt) {
    // Parsing stops at the first character that does not fit, so "102abc" gives 102 and "abc"
    // gives 0. Only an empty value falls back to the default 7. A leading zero does not mean
    // octal, and large numbers wrap to 32 bits: 4294967295 becomes -1.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},   {"  42", 42},   {"+5", 5},          {"-5", -5},
        {"0x1F", 31}, {"0X1f", 31},   {"-0x10", -16},     {"102abc", 102},
        {"abc", 0},   {"", 7},        {"010", 10},        {"0x", 0},
        {"0b101", 0}, {"\"12\"", 12}, {"4294967295", -1}, {"2147483648", INT_MIN},
        {"- 5", 0},   {"12 34", 12},
    };
    std::string text = "[N]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Value i is stored under the key "k" plus i and read back as "K" plus i in section "n",
        // so each case also relies on names ignoring case.
        text += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
    }
    Put(text);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plat::Get_Profile_Int(ini, "n", "K" + std::to_string(i), 7), cases[i].expected)
            << "value \"" << cases[i].value << "\"";
    }
    EXPECT_EQ(plat::Get_Profile_Int(ini, "N", "missing", -3), -3);
}

TEST_F(Profile, WritesKeepEveryOtherByte) {
    const std::string original =
        "; Tool settings\r\n"
        "[Main]\r\n"
        "; port of the module\r\n"
        "Port = 5\r\n"
        "Baud=115200\r\n"
        "\r\n"
        "[FIREHOSE]\r\n"
        "QD_1=0\r\n";
    Put(original);

    ASSERT_TRUE(plat::Write_Profile_String(ini, "main", "PORT", "7"));
    std::string expected = original;
    // Only the value changes: the blanks around the equals sign stay, and so does the file's
    // spelling of the key, although the call used "PORT".
    expected.replace(expected.find("Port = 5"), 8, "Port = 7");
    EXPECT_EQ(Get(), expected);

    ASSERT_TRUE(plat::Write_Profile_String(ini, "Main", "New", "x y"));
    // The match starts at the line end after Baud=115200, and adding 2 steps past it. The new key
    // therefore belongs after the last key of its section and before the blank line that separates
    // the sections.
    expected.insert(expected.find("\r\n\r\n[FIREHOSE]") + 2, "New=x y\r\n");
    EXPECT_EQ(Get(), expected);

    ASSERT_TRUE(plat::Write_Profile_String(ini, "FIREHOSE", "QD_2", "3"));
    // This section is the last one, so its new key goes at the end of the file.
    expected += "QD_2=3\r\n";
    EXPECT_EQ(Get(), expected);

    ASSERT_TRUE(plat::Write_Profile_String(ini, "Added", "Key", "v"));
    expected += "[Added]\r\nKey=v\r\n";
    EXPECT_EQ(Get(), expected);
    EXPECT_EQ(plat::Get_Profile_String(ini, "Added", "Key"), "v");
    EXPECT_EQ(plat::Get_Profile_String(ini, "Main", "New"), "x y");

    // Nothing is left beside the file.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // Only the INI file itself may remain; a temporary or lock file left in the folder would raise
    // the count.
    EXPECT_EQ(entries, 1);
}

// New lines copy the line end found in the file, and CRLF is used when there is none to copy. An
// unfinished last line gets its line end first, otherwise the new key would be glued to the old
// value.
TEST_F(Profile, NewLinesFollowTheFilesLineEnds) {
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    } cases[] = {
        {"[Main]\nA=1", "Main", "[Main]\nA=1\nB=2\n"},                  // no line end at the end
        {"[Main]\nA=1\n\n[X]\n", "main", "[Main]\nA=1\nB=2\n\n[X]\n"},  // before the blank line
        {"[Main]", "Main", "[Main]\r\nB=2\r\n"},                        // no line end at all
        {"[Other]\nA=1", "Main", "[Other]\nA=1\n[Main]\nB=2\n"},        //
        {"", "Main", "[Main]\r\nB=2\r\n"},                              // an empty file
    };
    for (const Case& c : cases) {
        Put(c.before);
        ASSERT_TRUE(plat::Write_Profile_String(ini, c.section, "B", "2"));
        EXPECT_EQ(Get(), c.after) << "from \"" << c.before << "\"";
    }
    fs::remove(ini);
    // A missing file is created, but a missing folder is not, as the failing write below shows.
    ASSERT_TRUE(plat::Write_Profile_String(ini, "S", "K", "V"));
    EXPECT_EQ(Get(), "[S]\r\nK=V\r\n");
    EXPECT_FALSE(plat::Write_Profile_String(dir / "no_dir" / "x.ini", "S", "K", "V"));
}

TEST_F(Profile, WriteKeepsModeAndLinks) {
    Put("[S]\nK=1\n");
    // An unusual mode is set so that a write which replaced the file with a new one of default
    // mode would be noticed.
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    fs::path link = dir / "link.ini";
    fs::create_symlink(ini, link);
    // The write goes through the link and has to change the target; renaming a new file over the
    // link would turn it into a regular file.
    ASSERT_TRUE(plat::Write_Profile_String(link, "S", "K", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(), "[S]\nK=2\n");
    struct stat st {};
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Profile, LineBreaksAreRefused) {
    const std::string original = "[S]\r\nK=1\r\n";
    Put(original);
    // A line break in a value could start a section of its own, as the third case tries. An equals
    // sign in a key or a closing bracket in a section name would read back as a different name,
    // and empty names are refused as well.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "K", "a\rb"}, {"S", "K", "a\nb"}, {"S", "K", "1\r\n[Evil]\r\nX=1"},
        {"S", "K\n", "1"},  {"S\r", "K", "1"},  {"S", "", "1"},
        {"", "K", "1"},     {"S", "A=B", "1"},  {"S]", "K", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(plat::Write_Profile_String(ini, c.section, c.key, c.value))
            << c.section << "/" << c.key;
    }
    // A refused write must leave the file exactly as it was.
    EXPECT_EQ(Get(), original);
}

// Both threads start without a file and add different keys to one section. Each write builds on
// the file's current content, so two overlapping writes without a lock would drop one of the keys.
TEST_F(Profile, TwoThreadsWritingOneFileLoseNothing) {
    const int kKeys = 150;
    auto writer = [&](const char* prefix) {
        for (int i = 0; i < kKeys; ++i) {
            plat::Write_Profile_String(ini, "Multi", prefix + std::to_string(i),
                                       std::to_string(i * 3));
        }
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();
    for (int i = 0; i < kKeys; ++i) {
        // Stored values are i * 3 and never negative, so -1 can only mean a lost key.
        EXPECT_EQ(plat::Get_Profile_Int(ini, "Multi", "A" + std::to_string(i), -1), i * 3);
        EXPECT_EQ(plat::Get_Profile_Int(ini, "Multi", "B" + std::to_string(i), -1), i * 3);
    }
}

}  // namespace
