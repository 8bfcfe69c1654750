/*
 * Checks the FTP client CFtp against a test server on the loopback address, and the listing
 * parsers and the UTF-8 conversion on fixed text. A client is used in a fixed order: fill in
 * server, port, user and password, connect, enter a folder, then list it, which leaves names and
 * sizes in two vectors that match index by index. Most client tests share one server and one
 * folder tree, while each gets a fresh client. Tests that stop the server, or need one without
 * MLSD, start their own. The expected names and sizes are shared, so both ways of listing must
 * give the same result.
 */
#include "app/ftp_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/clock.h"
#include "tests/app/ftp_test_server.h"

namespace {

using ftp_test::Write_File;
namespace fs = std::filesystem;

// Given to both the server and the client. The password is also searched for in the error texts,
// which must not repeat it.
const char* const kUser = "updater";
const char* const kPassword = "s3cret";

// A folder with plain files, an empty file, a 5,000,000,000-byte file (sparse), names in Chinese
// and in two letter cases, and sub-folders (one named like an archive).
void Fill_List_Folder(const fs::path& dir) {
    // a.zip and A.ZIP are two files only on a file system that tells letter case apart; elsewhere
    // the second write would replace the first and the expected lists would not match.
    Write_File(dir / "a.zip", "aa");
    Write_File(dir / "A.ZIP", "AAAA");
    Write_File(dir / "b.zip", "");
    Write_File(dir / "TOOL_V1.2.3.zip", "123");
    Write_File(dir / "工具_V2.0.1.zip", "工具");
    Write_File(dir / "name with blanks.zip", "x");
    fs::create_directories(dir / "c");
    Write_File(dir / "c" / "inner.zip", "inner");
    // With this name only the entry's type can keep it out of the file list; a check of the
    // extension would let it in.
    fs::create_directories(dir / "Sub_V9.9.9.zip");
    // resize_file needs an existing file, so the comma expression writes an empty one first and
    // then yields its path. The size is above 4,294,967,295: cut to 32 bits it would read
    // 705,032,704.
    fs::resize_file((Write_File(dir / "big.bin", ""), dir / "big.bin"), 5000000000ULL);
}

// One server and one folder tree serve the whole suite, so tests here must not stop the server or
// change its files. Its log is shared as well: a test that counts exact entries clears it first.
class Ftp_Client_Test : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The folders are filled before the server
    // starts on them.
    static void SetUpTestSuite() {
        s_Dir = new ftp_test::Temp_Dir();
        Fill_List_Folder(s_Dir->Path() / "root" / "list");
        fs::create_directories(s_Dir->Path() / "root" / "empty");
        s_Server = new ftp_test::Server(s_Dir->Path() / "root", kUser, kPassword);
        ASSERT_TRUE(s_Server->Start());
    }
    // The server goes first, while the folder it serves still exists.
    static void TearDownTestSuite() {
        delete s_Server;
        delete s_Dir;
        s_Server = nullptr;
        s_Dir = nullptr;
    }
    void SetUp() override {
        // The port is read through this pointer below, so a missing server has to end the test
        // here.
        ASSERT_NE(s_Server, nullptr);
        m_Ftp.m_csServer = "127.0.0.1";
        m_Ftp.m_iPort = s_Server->Port();
        m_Ftp.m_csUser_Name = kUser;
        m_Ftp.m_csPassword = kPassword;
    }

    static ftp_test::Temp_Dir* s_Dir;
    static ftp_test::Server* s_Server;
    // GoogleTest builds a new fixture object for each test, so no connection, current folder or
    // listing carries over from one test to the next.
    CFtp m_Ftp;
};

ftp_test::Temp_Dir* Ftp_Client_Test::s_Dir = nullptr;
ftp_test::Server* Ftp_Client_Test::s_Server = nullptr;

// Names in byte order: capitals come before small letters, "b.zip" before "big.bin" because '.' is
// below 'i', and the Chinese name last because its UTF-8 bytes are above ASCII. The comparisons
// are exact, so the order of a listing counts too.
const std::vector<std::string> kAll_Files = {
    "A.ZIP",   "TOOL_V1.2.3.zip",      "a.zip",          "b.zip",
    "big.bin", "name with blanks.zip", "工具_V2.0.1.zip"};
// Sizes as decimal text, each at the index of its name in kAll_Files. The last is 6 because the
// file holds two Chinese characters of three UTF-8 bytes each.
const std::vector<std::string> kAll_Sizes = {"4", "3", "2", "0", "5000000000", "1", "6"};

TEST_F(Ftp_Client_Test, ListsPlainFilesWithTheirSizesAndUtf8Names) {
    ASSERT_TRUE(m_Ftp.Connect()) << m_Ftp.Last_Error();
    EXPECT_TRUE(m_Ftp.Connected());
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("list")) << m_Ftp.Last_Error();
    ASSERT_TRUE(m_Ftp.List_Files("", ""));
    // Folders (c, Sub_V9.9.9.zip) are left out; 5,000,000,000 bytes keep their real size.
    EXPECT_EQ(m_Ftp.m_saFile_Name, kAll_Files);
    EXPECT_EQ(m_Ftp.m_saFile_Size, kAll_Sizes);
    m_Ftp.Disconnect();
    EXPECT_FALSE(m_Ftp.Connected());
    // A listing without a connection fails and also empties the names, so the result of the
    // earlier listing cannot be taken for a new one.
    EXPECT_FALSE(m_Ftp.List_Files("", ""));
    EXPECT_TRUE(m_Ftp.m_saFile_Name.empty());
}

TEST_F(Ftp_Client_Test, FilterAndExclude) {
    struct Case {
        const char* filter;
        const char* exclude;
        std::vector<std::string> names;
    };
    // The filter keeps names that contain it. With filter ".zip" and exclude "b.zip", big.bin and
    // A.ZIP lack the filter text in that letter case and b.zip is excluded, which leaves four of
    // the seven files.
    const Case cases[] = {
        {"_V", "", {"TOOL_V1.2.3.zip", "工具_V2.0.1.zip"}},
        {"_v", "", {}},  // the filter is case-sensitive
        {"",
         "a.zip",
         {"A.ZIP", "TOOL_V1.2.3.zip", "b.zip", "big.bin", "name with blanks.zip",
          "工具_V2.0.1.zip"}},  // the exclude too
        {".zip", "b.zip", {"TOOL_V1.2.3.zip", "a.zip", "name with blanks.zip", "工具_V2.0.1.zip"}},
        {"工具", "", {"工具_V2.0.1.zip"}},
        {"",
         "工具_V2.0.1.zip",
         {"A.ZIP", "TOOL_V1.2.3.zip", "a.zip", "b.zip", "big.bin", "name with blanks.zip"}},
        {"inner", "", {}},  // files of sub-folders are not listed
    };
    ASSERT_TRUE(m_Ftp.Connect()) << m_Ftp.Last_Error();
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("/list/"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("filter '") + c.filter + "' exclude '" + c.exclude + "'");
        // List_Files returns true only if at least one name is left, so a filter that matches
        // nothing gives false even though the connection works. One client runs all the cases, so
        // each call must also replace the names and sizes of the call before.
        EXPECT_EQ(m_Ftp.List_Files(c.filter, c.exclude), !c.names.empty());
        EXPECT_EQ(m_Ftp.m_saFile_Name, c.names);
        EXPECT_EQ(m_Ftp.m_saFile_Size.size(), c.names.size());
    }
}

TEST_F(Ftp_Client_Test, EmptyFolderListsNothing) {
    ASSERT_TRUE(m_Ftp.Connect());
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("empty"));
    // The same false as for a listing without a connection: the return value alone does not tell
    // an empty folder from a failure.
    EXPECT_FALSE(m_Ftp.List_Files("", ""));
    EXPECT_TRUE(m_Ftp.m_saFile_Name.empty());
}

TEST_F(Ftp_Client_Test, FolderThatCannotBeEnteredReconnectsOnce) {
    ASSERT_TRUE(m_Ftp.Connect());
    // Cleared after the first login, so the count below holds only logins made by Set_Current_Dir
    // itself.
    s_Server->Clear_Log();
    EXPECT_FALSE(m_Ftp.Set_Current_Dir("/no/such/folder/"));
    EXPECT_EQ(s_Server->Count("LOGIN"), 1) << s_Server->Log();  // the one reconnect
    // One attempt before the reconnect and one after it; then the client gives up instead of
    // trying again without end.
    EXPECT_EQ(s_Server->Count("CWD no"), 2) << s_Server->Log();
    // The reconnect succeeded: the client is still usable.
    EXPECT_TRUE(m_Ftp.Connected());
    EXPECT_TRUE(m_Ftp.Set_Current_Dir("list"));
    EXPECT_TRUE(m_Ftp.List_Files("_V", ""));
}

TEST_F(Ftp_Client_Test, RelativeFolderIsTakenFromTheCurrentOne) {
    ASSERT_TRUE(m_Ftp.Connect());
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("/list"));
    // With no leading slash the name is added to the current folder: "/list" and "c" give
    // "/list/c".
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("c"));
    EXPECT_EQ(m_Ftp.Current_Dir(), "/list/c");
    ASSERT_TRUE(m_Ftp.List_Files("", ""));
    EXPECT_EQ(m_Ftp.m_saFile_Name, std::vector<std::string>{"inner.zip"});
}

TEST_F(Ftp_Client_Test, WrongPasswordOrNoServerFailsToConnect) {
    struct Case {
        const char* what;
        std::string server;
        int port;
        const char* password;
    };
    const Case cases[] = {
        {"wrong password", "127.0.0.1", s_Server->Port(), "wrong"},
        {"no server on the port", "127.0.0.1", ftp_test::Free_Port(), kPassword},
        {"no server name", "", s_Server->Port(), kPassword},
        {"a name that would change the URL", "127.0.0.1/evil@x", s_Server->Port(), kPassword},
        {"port out of range", "127.0.0.1", 70000, kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each case, so that nothing left from one failed attempt can affect the
        // next.
        CFtp ftp;
        ftp.m_csServer = c.server;
        ftp.m_iPort = c.port;
        ftp.m_csUser_Name = kUser;
        ftp.m_csPassword = c.password;
        EXPECT_FALSE(ftp.Connect());
        EXPECT_FALSE(ftp.Connected());
        EXPECT_FALSE(ftp.Last_Error().empty());
        EXPECT_EQ(ftp.Last_Error().find(kPassword), std::string::npos);
        // After a failed connect the later steps must fail too, not report success or an old
        // listing.
        EXPECT_FALSE(ftp.Set_Current_Dir("list"));
        EXPECT_FALSE(ftp.List_Files("", ""));
    }
    // Shows that the wrong password really reached the server and was turned down there, rather
    // than the client failing earlier.
    EXPECT_GE(s_Server->Count("LOGIN_FAILED"), 1);
}

TEST_F(Ftp_Client_Test, ServerThatNeverAnswersTimesOut) {
    // A socket that listens but never greets: the connect limit ends the attempt.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    // The port in addr is still 0, so the system picks a free one; getsockname below reads back
    // which.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // The system completes TCP connections for a listening socket even if nobody calls accept. The
    // client therefore gets its connection and then waits for a greeting that does not come.
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    // The scale holds beyond this test, so it is kept and put back before the checks that follow.
    double scale = plat::Time_Scale();
    plat::Set_Time_Scale(0.02);
    m_Ftp.m_iPort = ntohs(addr.sin_port);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Ftp.Connect());
    auto took = std::chrono::steady_clock::now() - start;
    plat::Set_Time_Scale(scale);
    close(fd);
    // Measured in real time. At a scale of 0.02, 3 s stand for 150 s of unscaled waiting, so a
    // limit that ignores the scale is likely to show up here.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(m_Ftp.Connected());
}

// A server of its own, stopped and started again under the test.
class Ftp_Client_Drop_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Fill_List_Folder(m_Dir.Path() / "root" / "list");
        ASSERT_TRUE(m_Server.Start());
        m_Ftp.m_csServer = "127.0.0.1";
        m_Ftp.m_iPort = m_Server.Port();
        m_Ftp.m_csUser_Name = kUser;
        m_Ftp.m_csPassword = kPassword;
    }
    // The order of these members matters: the server is built from the folder's path, so the
    // folder comes first. Destruction runs the other way, client, server, then folder.
    ftp_test::Temp_Dir m_Dir;
    ftp_test::Server m_Server{m_Dir.Path() / "root", kUser, kPassword};
    CFtp m_Ftp;
};

TEST_F(Ftp_Client_Drop_Test, DroppedConnectionIsMadeAgain) {
    ASSERT_TRUE(m_Ftp.Connect());
    ASSERT_TRUE(m_Ftp.Set_Current_Dir("list"));
    const int port = m_Server.Port();
    m_Server.Stop();  // the server goes away with the connection
    // It has to be the same port, because the client reconnects with the settings it already
    // holds.
    ASSERT_TRUE(m_Server.Start(port));
    m_Server.Clear_Log();
    EXPECT_TRUE(m_Ftp.Set_Current_Dir("/list")) << m_Ftp.Last_Error();
    // The log was cleared after the restart, so this single login is the one Set_Current_Dir made
    // on finding its old connection gone.
    EXPECT_EQ(m_Server.Count("LOGIN"), 1) << m_Server.Log();
    ASSERT_TRUE(m_Ftp.List_Files("", ""));
    EXPECT_EQ(m_Ftp.m_saFile_Name, kAll_Files);
}

TEST_F(Ftp_Client_Drop_Test, DroppedConnectionWithNoServerLeftFails) {
    ASSERT_TRUE(m_Ftp.Connect());
    m_Server.Stop();
    EXPECT_FALSE(m_Ftp.Set_Current_Dir("list"));
    // Unlike the missing folder above, where the reconnect worked, here the reconnect fails as
    // well and the client ends up unconnected.
    EXPECT_FALSE(m_Ftp.Connected());
    EXPECT_FALSE(m_Ftp.List_Files("", ""));
}

// This server does not offer MLSD, so the client has to fall back to LIST. Names, order and sizes
// must equal those of the MLSD listing, so callers need not know which command was used.
TEST(Ftp_Client_List_Test, ServerWithoutMlsdIsListedWithList) {
    ftp_test::Temp_Dir dir;
    Fill_List_Folder(dir.Path() / "root" / "list");
    ftp_test::Server server(dir.Path() / "root", kUser, kPassword, /*no_mlsd=*/true);
    ASSERT_TRUE(server.Start());
    CFtp ftp;
    ftp.m_csServer = "127.0.0.1";
    ftp.m_iPort = server.Port();
    ftp.m_csUser_Name = kUser;
    ftp.m_csPassword = kPassword;
    ASSERT_TRUE(ftp.Connect());
    ASSERT_TRUE(ftp.Set_Current_Dir("list"));
    ASSERT_TRUE(ftp.List_Files("", ""));
    EXPECT_EQ(ftp.m_saFile_Name, kAll_Files);
    EXPECT_EQ(ftp.m_saFile_Size, kAll_Sizes);
    EXPECT_EQ(server.Count("LIST"), 1);
}

// Eight of the eleven lines give an entry; the total, the "." folder and the garbage are skipped.
// Columns cannot simply be counted: "no group" has one fewer, and names may hold blanks. A link
// keeps only the name before " -> " and counts as a file, and a DOS folder has <DIR> where the
// size would be, so its size is 0.
TEST(Ftp_Listing_Test, ListLines) {
    const std::string body =
        "total 12\r\n"
        "-rw-r--r--   1 owner    group        1234 Jan 01 10:00 TOOL_V1.0.5.ZIP\r\n"
        "drwxr-xr-x   2 owner    group        4096 Feb 02  2023 old\r\n"
        "-rw-r--r--   1 owner    group  5000000000 Mar 3 10:00 big file.bin\r\n"
        "lrwxrwxrwx   1 owner    group          11 Apr 04 10:00 latest.zip -> TOOL_V1.zip\r\n"
        "-rw-r--r--   1 1000     12             77 May 05 10:00 numeric owner\r\n"
        "-rw-r--r--   1 owner           88 Jun 06 10:00 no group\r\n"
        "drwxr-xr-x   2 owner    group        4096 Jul 07 10:00 .\r\n"
        "01-02-20  10:00AM       <DIR>          dos folder\r\n"
        "01-02-20  10:00PM                 345 dos file.zip\r\n"
        "garbage line\r\n";
    std::vector<Ftp_Entry> entries = Parse_List_Listing(body);
    struct Expect {
        const char* name;
        uint64_t size;
        bool is_dir;
    };
    const Expect expected[] = {
        {"TOOL_V1.0.5.ZIP", 1234, false},
        {"old", 4096, true},
        {"big file.bin", 5000000000ULL, false},
        {"latest.zip", 11, false},
        {"numeric owner", 77, false},
        {"no group", 88, false},
        {"dos folder", 0, true},
        {"dos file.zip", 345, false},
    };
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_EQ(entries[i].is_dir, expected[i].is_dir);
    }
}

// The cdir and pdir lines stand for the folder itself and its parent and are dropped, as is the
// line without facts. Facts may come in any order and letter case, and a line may end in a bare
// LF. The name starts after the one blank that ends the facts, so the double blank inside a name
// stays.
TEST(Ftp_Listing_Test, MlsdLines) {
    const std::string body =
        "type=cdir;perm=el; .\r\n"
        "type=pdir;perm=el; ..\r\n"
        "type=dir;size=4096;perm=el; sub\r\n"
        "Type=File;Size=5000000000;modify=20240101000000; with  two blanks.zip\r\n"
        "size=3;type=file; 工具.zip\n"
        "no facts here\r\n";
    std::vector<Ftp_Entry> entries = Parse_Mlsd_Listing(body);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "sub");
    EXPECT_TRUE(entries[0].is_dir);
    EXPECT_EQ(entries[1].name, "with  two blanks.zip");
    EXPECT_EQ(entries[1].size, 5000000000ULL);
    EXPECT_FALSE(entries[1].is_dir);
    EXPECT_EQ(entries[2].name, "工具.zip");
    EXPECT_EQ(entries[2].size, 3u);
}

// Valid UTF-8 passes through unchanged, and each byte that is not part of a valid sequence becomes
// one U+FFFD, written EF BF BD. Two bytes of a three-byte character thus give two marks, and the
// three bytes of a surrogate give three. C0 AF is '/' spelled in two bytes and must not turn into
// a real slash.
TEST(Ftp_Listing_Test, Utf8Decoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain.zip", "plain.zip"},
        {"工具_V1.0.1.zip", "工具_V1.0.1.zip"},
        {"\xB9\xA4\xBE\xDF.zip", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.zip"},  // GBK
        {"a\xE5\xB7", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Utf8_To_Wide(in), out);
    }
}

}  // namespace
