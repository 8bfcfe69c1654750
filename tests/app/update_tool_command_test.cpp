// The menu command "Update Tool" of the main window, end to end: the FTP server with a newer
// archive, the user's answer, the stand-in updater and the close of the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "app/main_frame.h"
#include "app/mt_view.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/vendor_library.h"
#include "sim/tools/standin_install.h"
#include "tests/app/ftp_test_server.h"
#include "tests/app/qt_test_app.h"

namespace {

namespace fs = std::filesystem;
using ftp_test::Write_File;

class Update_Tool_Command : public ::testing::Test {
  protected:
    void SetUp() override {
        Test_App();
        m_Old_Cwd = fs::current_path();
        m_Old_Title = g_App_Title;
        m_Tool = m_Dir.Path() / "tool";
        fs::create_directories(m_Tool);
        fs::current_path(m_Tool);
        plat::Set_Time_Scale(0.02);
        Write_File(m_Dir.Path() / "root" / "Tools" / "FW_Download_And_Format" / "TOOL_V1.0.1.zip",
                   "new");
        ASSERT_TRUE(m_Server.Start());
        Write_File(m_Tool / "Multi_Config.ini",
                   "[FTP]\nServer=127.0.0.1\nPort=" + std::to_string(m_Server.Port()) +
                       "\nUser_Name=updater\n");
        setenv("NALVIO_FTP_PASSWORD", "pw", 1);
        standin::Install(m_Tool / "Update", "Tool_Update.exe");
    }
    void TearDown() override {
        unsetenv("NALVIO_FTP_PASSWORD");
        plat::Set_Time_Scale(1.0);
        g_App_Title = m_Old_Title;
        fs::current_path(m_Old_Cwd);
        plat::Set_Tool_Dir(m_Old_Cwd);
    }

    ftp_test::Temp_Dir m_Dir;
    fs::path m_Tool;
    ftp_test::Server m_Server{m_Dir.Path() / "root", "updater", "pw"};
    fs::path m_Old_Cwd;
    std::string m_Old_Title;
};

TEST_F(Update_Tool_Command, NoKeepsTheWindowYesHandsOverAndCloses) {
    CMainFrame frame;
    frame.View()->OnInitialUpdate();
    g_App_Title = "Nalvio_ZURA_V1.0";  // as the application sets it after the view's first update
    frame.show();
    QAction* update = frame.Find_Action("Update Tool");
    ASSERT_NE(update, nullptr);
    const fs::path record = m_Tool / "Update" / "Tool_Update.record";

    {
        plat::Recording_Message_Box boxes(plat::ID_NO);
        update->trigger();
        ASSERT_EQ(boxes.Texts(),
                  std::vector<std::string>{"There is an new version, do you want to updated?"});
        Pump_For(std::chrono::milliseconds(50));
        EXPECT_TRUE(frame.isVisible());
        EXPECT_FALSE(fs::exists(m_Tool / "Update" / "Tool_Update.ini"));
    }
    {
        plat::Recording_Message_Box boxes(plat::ID_YES);
        update->trigger();
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(frame.isVisible());  // the close is queued behind the command
        EXPECT_TRUE(Pump_Until([&] { return !frame.isVisible(); }));
    }
    EXPECT_TRUE(fs::exists(m_Tool / "Update" / "Tool_Update.ini"));
    EXPECT_TRUE(Pump_Until([&] { return fs::exists(record); }));
    EXPECT_NE(ftp_test::Read_File(record).find("PATH.EXE_Path=" + m_Tool.string() + "\n"),
              std::string::npos);
}

}  // namespace
