#include "app/tool_update.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "sim/tools/standin_install.h"
#include "station/dlg_fw_multi.h"
#include "tests/app/ftp_test_server.h"

namespace {

namespace fs = std::filesystem;
using ftp_test::Read_File;
using ftp_test::Write_File;

const char* const kUser = "updater";
// Also searched for in the hand-off file, where it must not appear.
const char* const kPassword = "pa55-w0rd";
// The local version is cut from this title: V1.0, filled up to V1.0.0.
const char* const kTitle = "Nalvio_ZURA_V1.0";

TEST(Compare_Version_Test, Table) {
    struct Case {
        const char* local;
        const char* remote;
        bool newer;
    };
    // Both sides must split into exactly three pieces, which are compared as numbers from the
    // left; any other count gives false. 1.2.3.EXE has four pieces and is refused, while 1..2.3
    // loses its empty piece and counts as 1, 2, 3. In the last row the number is far too large for
    // an integer type, yet it must still rank above 0.
    const Case cases[] = {
        {"1.0.4", "1.0.5", true},
        {"V1.0.4", "V1.0.5", true},
        {"v1.0.4", "V2.0.0", true},  // every V goes, whatever its case
        {"1.0.4", "1.0.4", false},   // equal
        {"1.0.5", "1.0.4", false},
        {"1.9.9", "2.0.0", true},
        {"2.0.0", "1.9.9", false},
        {"1.2.9", "1.3.0", true},
        {"1.2.3", "1.02.3", false},  // leading zeros: 1, 2, 3
        {"1.2.2", "1.02.3", true},
        {"1.0", "1.0.5", false},  // two pieces are never compared
        {"1.0.0", "1.2.3.EXE", false},
        {"1.0.0", "1..2.3", true},  // empty pieces are skipped
        {"1.0.0", "1.2.3.4.5.6", false},
        {"1.0.0", " 1. 2.x", true},  // leading blanks, then digits; none read as 0
        {"1.0.0", "", false},
        {"", "1.0.0", false},
        {"0.0.1", "0.0.-1", false},
        {"1.0.0", "1.0.99999999999999999999", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compare_Version(c.local, c.remote), c.newer)
            << "local '" << c.local << "' remote '" << c.remote << "'";
    }
}

TEST(Compare_Version_Test, VersionsFromTitlesAndArchiveNames) {
    // Missing pieces are filled with zeros, so V2 becomes V2.0.0, but a piece that is not a plain
    // number stays as it is, as in V1.0beta.
    const std::pair<const char*, const char*> titles[] = {
        {"Nalvio_ZURA_V1.0", "V1.0.0"},
        {"Nalvio_ZURA_V2", "V2.0.0"},
        {"X_V1.2.3", "V1.2.3"},
        {"X_V1.0beta", "V1.0beta"},
        {"Nalvio_ZURA", "Nalvio_ZURA"},  // no capital V: the whole title
        {"X_V", "V"},
    };
    for (const auto& [title, version] : titles) {
        EXPECT_EQ(Local_Version_From_Title(title), version) << title;
    }
    // The filling matters here: a bare V1.0 has two pieces and would never compare as older than
    // anything.
    EXPECT_TRUE(Compare_Version(Local_Version_From_Title(kTitle), "V1.0.1"));
    EXPECT_FALSE(Compare_Version(Local_Version_From_Title(kTitle), "V1.0.0"));

    // The version starts at the V of "_V", so the V inside the upper-cased NALVIO is passed over
    // and TOOL-V1.2.3.zip has no version. Every .ZIP is taken out, not just the last:
    // V1.ZIP.2.ZIP.3 becomes V1.2.3. An .EXE ending stays and later counts as a fourth piece.
    const std::pair<const char*, std::optional<std::string>> names[] = {
        {"TOOL_V1.2.3.zip", "V1.2.3"},
        {"tool_v1.2.3.zip", "V1.2.3"},  // upper-cased before the search
        {"TOOL_V1.2.3.EXE", "V1.2.3.EXE"},
        {"A_B_V1.ZIP.2.ZIP.3", "V1.2.3"},
        {"TOOL-V1.2.3.zip", std::nullopt},
        {"Nalvio_ZURA_V1.0.7.zip", "V1.0.7"},
    };
    for (const auto& [name, version] : names) {
        EXPECT_EQ(Archive_Version(name), version) << name;
    }
    EXPECT_EQ(Remote_Update_Dir("pub"), "pub/Tools/FW_Download_And_Format/");
    // An empty root still gives a path with a leading slash, so it starts at the server's top
    // folder.
    EXPECT_EQ(Remote_Update_Dir(""), "/Tools/FW_Download_And_Format/");
}

// The tool folder of a test: Multi_Config.ini, Update/, and the folder it stands for restored
// afterwards; the password in the environment while the test runs.
class Tool_Dir_Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Read before Set_Tool_Dir below replaces it; TearDown needs the old value.
        m_Saved_Tool_Dir = plat::Tool_Dir();
        m_Tool = m_Dir.Path() / "tool";
        fs::create_directories(m_Tool / "Update");
        plat::Set_Tool_Dir(m_Tool);
        setenv(kFtp_Password_Env, kPassword, 1);
        m_Scale = plat::Time_Scale();
        // Program time runs at a fiftieth of its length: a wait of 1000 ms takes 20 ms.
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        plat::Set_Time_Scale(m_Scale);
        unsetenv(kFtp_Password_Env);
        plat::Set_Tool_Dir(m_Saved_Tool_Dir);
    }
    // Writes no password key, so a login can only get the password from the environment. The port
    // is a parameter because the server's port is known only at run time.
    void Write_Ftp_Settings(int port, const std::string& root_dir) {
        Write_File(m_Tool / "Multi_Config.ini",
                   "[Main]\r\nAuto_DL_Flag=1\r\n[FTP]\r\nServer=127.0.0.1\r\nPort=" +
                       std::to_string(port) + "\r\nUser_Name=" + kUser +
                       "\r\nRoot_Dir=" + root_dir + "\r\n");
    }

    ftp_test::Temp_Dir m_Dir;
    fs::path m_Tool;
    fs::path m_Saved_Tool_Dir;
    double m_Scale = 1.0;
};

// One server and one folder tree serve the whole suite; a test selects its scenario through
// Root_Dir alone. Client, station and message boxes are ordinary members, so they start fresh in
// each test.
class Tool_Update_Check_Test : public Tool_Dir_Fixture {
  protected:
    static void SetUpTestSuite() {
        s_Dir = new ftp_test::Temp_Dir();
        const fs::path root = s_Dir->Path() / "root";
        const fs::path newer = root / "newer" / "Tools" / kTool_Update_Folder;
        // Equal to the version in kTitle, so the check has to pass over it and go on.
        Write_File(newer / "Nalvio_ZURA_V1.0.0.zip", "same");
        Write_File(newer / "TOOL_V1.0.5.ZIP", "first newer");
        // Higher than V1.0.5, to show that the check takes the first newer archive and not the
        // highest one.
        Write_File(newer / "TOOL_V2.0.0.ZIP", "newest, but later");
        Write_File(newer / "readme.txt", "no version");
        fs::create_directories(newer / "OLD_V9.9.9.ZIP");  // a folder, never an archive
        const fs::path lower = root / "lower" / "Tools" / kTool_Update_Folder;
        Write_File(lower / "nalvio_v1.1.0.zip", "lower-case v");
        const fs::path older = root / "older" / "Tools" / kTool_Update_Folder;
        // Each entry of this folder fails for a reason of its own: lower, equal, four pieces, two
        // pieces, and a folder whose name alone would win.
        Write_File(older / "TOOL_V0.9.9.ZIP", "older");
        Write_File(older / "TOOL_V1.0.0.ZIP", "equal");
        Write_File(older / "TOOL_V1.2.3.EXE", "four pieces");
        Write_File(older / "TOOL_V1.5.zip", "two pieces");
        fs::create_directories(older / "TOOL_V9.9.9.ZIP");
        fs::create_directories(root / "empty" / "Tools" / kTool_Update_Folder);
        s_Server = new ftp_test::Server(root, kUser, kPassword);
        ASSERT_TRUE(s_Server->Start());
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves.
        delete s_Server;
        delete s_Dir;
        s_Server = nullptr;
        s_Dir = nullptr;
    }

    // Rewrites Multi_Config.ini on each call, so one test can run several checks against different
    // roots.
    Update_Check_Result Check(const std::string& root_dir) {
        Write_Ftp_Settings(s_Server->Port(), root_dir);
        return Check_For_Tool_Update(m_Ftp, m_Station, kTitle, &m_Local_Version);
    }

    static ftp_test::Temp_Dir* s_Dir;
    static ftp_test::Server* s_Server;
    CFtp m_Ftp;
    CDlg_FW_Multi m_Station;
    std::string m_Local_Version;
    // Answers OK to any box and keeps it, so a test can also prove that none was shown.
    plat::Recording_Message_Box m_Boxes{plat::ID_OK};
};

ftp_test::Temp_Dir* Tool_Update_Check_Test::s_Dir = nullptr;
ftp_test::Server* Tool_Update_Check_Test::s_Server = nullptr;

TEST_F(Tool_Update_Check_Test, FirstNewerArchiveIsFound) {
    Update_Check_Result result = Check("/newer");
    EXPECT_EQ(result.state, Update_Check::Found);
    EXPECT_EQ(result.archive, "TOOL_V1.0.5.ZIP");
    EXPECT_EQ(result.version, "V1.0.5");
    EXPECT_EQ(m_Local_Version, "V1.0.0");
    EXPECT_TRUE(m_Boxes.Boxes().empty());
    // The check closes its connection even when it has found an archive.
    EXPECT_FALSE(m_Ftp.Connected());
    // The settings went through the station into the client; the password came from the
    // environment.
    EXPECT_EQ(m_Station.m_csFtp_Server, "127.0.0.1");
    EXPECT_EQ(m_Station.m_iFtp_Port, s_Server->Port());
    EXPECT_EQ(m_Station.m_csFtp_User_Name, kUser);
    EXPECT_EQ(m_Station.m_csFtp_Password, kPassword);
    EXPECT_EQ(m_Station.m_csFtp_Root_Dir, "/newer");

    // Runs on the same client and station as the check above, so the settings must be read again
    // and the client must be able to connect a second time.
    result = Check("/lower");
    EXPECT_EQ(result.state, Update_Check::Found);
    EXPECT_EQ(result.archive, "nalvio_v1.1.0.zip");
}

TEST_F(Tool_Update_Check_Test, NothingNewerShowsTheBox) {
    Update_Check_Result result = Check("/older");
    EXPECT_EQ(result.state, Update_Check::No_Newer);
    // Fatal on a wrong count, because the next lines index the first box.
    ASSERT_EQ(m_Boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_Boxes.Boxes()[0].text, "No new version found,so no update is required");
    EXPECT_EQ(m_Boxes.Boxes()[0].buttons, plat::MB_Buttons::OK);
}

// Only "nothing newer" is told to the user; an empty or absent folder and a failed connection are
// reported through the state alone.
TEST_F(Tool_Update_Check_Test, ChecksThatEndSilently) {
    struct Case {
        const char* what;
        // Called inside the loop, after the right password has been set again, so it changes just
        // the one thing its case is about.
        std::function<void()> prepare;
        Update_Check state;
    };
    const Case cases[] = {
        {"empty folder", [&] { Write_Ftp_Settings(s_Server->Port(), "/empty"); },
         Update_Check::No_File},
        {"no such folder", [&] { Write_Ftp_Settings(s_Server->Port(), "/nowhere"); },
         Update_Check::No_Folder},
        {"no FTP settings", [&] { Write_File(m_Tool / "Multi_Config.ini", "[Main]\r\n"); },
         Update_Check::No_Connection},
        {"no Multi_Config.ini", [&] { fs::remove(m_Tool / "Multi_Config.ini"); },
         Update_Check::No_Connection},
        {"wrong password",
         [&] {
             // These settings are good, which leaves the password as the only cause of the
             // failure.
             Write_Ftp_Settings(s_Server->Port(), "/newer");
             setenv(kFtp_Password_Env, "wrong", 1);
         },
         Update_Check::No_Connection},
        {"no password",
         [&] {
             Write_Ftp_Settings(s_Server->Port(), "/newer");
             unsetenv(kFtp_Password_Env);
         },
         Update_Check::No_Connection},
        {"no server", [&] { Write_Ftp_Settings(ftp_test::Free_Port(), "/newer"); },
         Update_Check::No_Connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave a wrong password or none behind. Without this line "no server" would
        // run without a password and could fail for that reason instead of the unused port.
        setenv(kFtp_Password_Env, kPassword, 1);
        c.prepare();
        Update_Check_Result result =
            Check_For_Tool_Update(m_Ftp, m_Station, kTitle, &m_Local_Version);
        EXPECT_EQ(result.state, c.state);
        // The recorder lives through the whole loop, so a box from any earlier case would show
        // here too.
        EXPECT_TRUE(m_Boxes.Boxes().empty());
        EXPECT_FALSE(m_Ftp.Connected());
    }
}

// The hand-off: the file the updater reads, and the updater (the stand-in) started from the tool
// folder.
class Tool_Update_Handover_Test : public Tool_Dir_Fixture {
  protected:
    fs::path Record() const { return m_Tool / "Update" / "Tool_Update.record"; }
    fs::path Ini() const { return m_Tool / "Update" / "Tool_Update.ini"; }
    TOOL_UPDATE_INFO m_Info;
};

TEST_F(Tool_Update_Handover_Test, YesWritesTheHandOffAndStartsTheUpdater) {
    standin::Install(m_Tool / "Update", "Tool_Update.exe");
    plat::Recording_Message_Box boxes(plat::ID_YES);
    plat::Child_Process* updater = nullptr;
    ASSERT_EQ(Hand_Over_To_Updater(m_Info, "10.1.2.3", "", kTitle, &updater), Handover::Started);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "There is an new version, do you want to updated?");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Tip");
    EXPECT_EQ(boxes.Boxes()[0].buttons, plat::MB_Buttons::Yes_No);
    EXPECT_EQ(boxes.Boxes()[0].icon, plat::MB_Icon::Information);

    // The file, its keys in their order, and no password in it.
    EXPECT_EQ(m_Info.m_csIni_Path, Ini());
    const std::string text = Read_File(Ini());
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    // Each search starts at the previous hit, so a key that stands before its predecessor is not
    // found and the order is checked along with the presence.
    size_t at = 0;
    for (const char* piece : {"[SQL]", "IP_Addr=10.1.2.3", "F_NAME=", "[PATH]",
                              "EXE_Path=", "EXE_Name=", "Setting=Multi_Config.ini", "[EXE]",
                              "Folder=FW_Download_And_Format"}) {
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in\n" << text;
        at = found;
    }

    // What the updater read, and where it ran.
    ASSERT_NE(updater, nullptr);
    // Starts at a value other than 0, so a code that was never filled in cannot pass for success.
    int exit_code = -1;
    ASSERT_TRUE(updater->Wait_Exit(250000, &exit_code));  // 5 s at the test's time scale
    EXPECT_EQ(exit_code, 0);
    const std::string record = Read_File(Record());
    // The updater gets no arguments and runs in the tool folder, not in Update; everything it
    // knows comes from the ini file. EXE_Name is the window title, with no file ending.
    const std::string expected = "cwd=" + m_Tool.string() +
                                 "\n"
                                 "argc=0\n"
                                 "ini_found=1\n"
                                 "SQL.IP_Addr=10.1.2.3\n"
                                 "SQL.F_NAME=\n"
                                 "PATH.EXE_Path=" +
                                 m_Tool.string() +
                                 "\n"
                                 "PATH.EXE_Name=Nalvio_ZURA_V1.0\n"
                                 "PATH.Setting=Multi_Config.ini\n"
                                 "EXE.Folder=FW_Download_And_Format\n";
    EXPECT_EQ(record, expected);
}

TEST_F(Tool_Update_Handover_Test, NoWritesAndStartsNothing) {
    // Installed although it must not run: otherwise the missing record below could simply mean
    // that there was no updater to start.
    standin::Install(m_Tool / "Update", "Tool_Update.exe");
    plat::Recording_Message_Box boxes(plat::ID_NO);
    EXPECT_EQ(Hand_Over_To_Updater(m_Info, "10.1.2.3", "", kTitle), Handover::Declined);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(fs::exists(Ini()));
    EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(Tool_Update_Handover_Test, MissingUpdaterIsToldAndTheToolGoesOn) {
    plat::Recording_Message_Box boxes(plat::ID_YES);
    EXPECT_EQ(Hand_Over_To_Updater(m_Info, "", "", kTitle), Handover::Start_Failed);
    // The question comes first, then the failure.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    // rfind with position 0 tests for a prefix; the rest of the text is left open.
    EXPECT_EQ(boxes.Boxes()[1].text.rfind("FAIL, Start_Tool_Update, ", 0), 0u)
        << boxes.Boxes()[1].text;
    EXPECT_EQ(boxes.Boxes()[1].icon, plat::MB_Icon::Stop);
    EXPECT_TRUE(fs::exists(Ini()));  // the hand-off was written before
}

TEST_F(Tool_Update_Handover_Test, WriteIniRewritesKeysInPlace) {
    // Holds a comment, a key to replace and a key that Write_Ini does not own, but no [EXE]
    // section, so that one has to be added.
    Write_File(Ini(), "; kept\r\n[PATH]\r\nEXE_Name=old\r\nOther=kept\r\n");
    m_Info.m_csIni_Path = Ini();
    m_Info.m_csEXE_Name = "Nalvio_ZURA_V1.0";
    m_Info.m_csFolder = "FW_Download_And_Format";
    EXPECT_TRUE(m_Info.Write_Ini());
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "PATH", "EXE_Name"), "Nalvio_ZURA_V1.0");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "PATH", "Other"), "kept");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "EXE", "Folder"), "FW_Download_And_Format");
    EXPECT_NE(Read_File(Ini()).find("; kept"), std::string::npos);

    // Write_Ini does not create a missing folder; it reports failure.
    m_Info.m_csIni_Path = m_Tool / "no such folder" / "Tool_Update.ini";
    EXPECT_FALSE(m_Info.Write_Ini());
}

}  // namespace
