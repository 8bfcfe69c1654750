// The menu command "Update Tool" of the main window, end to end: the FTP server with a newer
// archive, the user's answer, the stand-in updater and the close of the main window.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <chrono>

#include "app/main_frame.h"
#include "app/mt_view.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/vendor_library.h"
#include "sim/tools/standin_install.h"
#include "tests/app/ftp_test_server.h"
#include "tests/gui/qt_test_app.h"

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

    std::vector<bool> checked;
    QObject::connect(frame.View(), &CMTView::Tool_Update_Checked,
                     [&](bool handed_over) { checked.push_back(handed_over); });
    {
        plat::Recording_Message_Box boxes(plat::ID_NO);
        update->trigger();
        ASSERT_TRUE(Pump_Until([&] { return !checked.empty(); }, std::chrono::seconds(20)));
        ASSERT_EQ(boxes.Texts(),
                  std::vector<std::string>{"There is an new version, do you want to updated?"});
        EXPECT_EQ(checked, std::vector<bool>{false});
        Pump_For(std::chrono::milliseconds(50));
        EXPECT_TRUE(frame.isVisible());
        EXPECT_FALSE(fs::exists(m_Tool / "Update" / "Tool_Update.ini"));
    }
    {
        plat::Recording_Message_Box boxes(plat::ID_YES);
        update->trigger();
        ASSERT_TRUE(Pump_Until([&] { return checked.size() == 2; }, std::chrono::seconds(20)));
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(checked[1]);
        EXPECT_TRUE(Pump_Until([&] { return !frame.isVisible(); }));
    }
    EXPECT_TRUE(fs::exists(m_Tool / "Update" / "Tool_Update.ini"));
    EXPECT_TRUE(Pump_Until([&] { return fs::exists(record); }));
    EXPECT_NE(ftp_test::Read_File(record).find("PATH.EXE_Path=" + m_Tool.string() + "\n"),
              std::string::npos);
}

// A server that takes the connection and never says a word: the window is drawn and keeps
// answering while the check waits for it, the check's result still arrives (nothing found, no
// box), and a window closed in the middle of a check goes at once.
class Silent_Ftp_Server {
  public:
    Silent_Ftp_Server() {
        m_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Connections complete in the kernel's backlog; nobody ever accepts or answers them.
        if (m_Fd < 0 || bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_Fd, 8) != 0 ||
            getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_Port = ntohs(address.sin_port);
    }
    ~Silent_Ftp_Server() {
        if (m_Fd >= 0) {
            close(m_Fd);
        }
    }
    int Port() const { return m_Port; }

  private:
    int m_Fd = -1;
    int m_Port = 0;
};

TEST_F(Update_Tool_Command, A_Silent_Server_Never_Stops_The_Window) {
    // At this pace a login waits 5 s for the server's greeting before its limit (10 s of
    // program time) ends it.
    plat::Set_Time_Scale(0.5);
    Silent_Ftp_Server silent;
    ASSERT_NE(silent.Port(), 0);
    Write_File(m_Tool / "Multi_Config.ini",
               "[FTP]\nServer=127.0.0.1\nPort=" + std::to_string(silent.Port()) + "\n");
    plat::Recording_Message_Box boxes(plat::ID_YES);

    {
        CMainFrame frame;
        frame.View()->OnInitialUpdate();
        frame.show();
        std::vector<bool> checked;
        QObject::connect(frame.View(), &CMTView::Tool_Update_Checked,
                         [&](bool handed_over) { checked.push_back(handed_over); });
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);

        const auto started = std::chrono::steady_clock::now();
        frame.Find_Action("Update Tool")->trigger();
        const auto command_took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(frame.View()->Tool_Update_Check_Running());
        EXPECT_TRUE(checked.empty());
        // A second command while the first check runs starts nothing.
        EXPECT_FALSE(frame.View()->Check_Tool_Update());
        // The window is drawn and its timers run while the server keeps silent.
        EXPECT_TRUE(Pump_Until([&] { return ticks >= 20; }, std::chrono::seconds(3)));
        EXPECT_TRUE(frame.isVisible());
        EXPECT_TRUE(checked.empty()) << "the request ended before its limit";
        EXPECT_LT(command_took, std::chrono::seconds(1));

        ASSERT_TRUE(Pump_Until([&] { return !checked.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(checked, std::vector<bool>{false});
        EXPECT_FALSE(frame.View()->Tool_Update_Check_Running());
        EXPECT_TRUE(boxes.Texts().empty());  // no connection: the command ends silently
    }
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->View()->OnInitialUpdate();
        frame->show();
        frame->Find_Action("Update Tool")->trigger();
        Pump_For(std::chrono::milliseconds(100));
        ASSERT_TRUE(frame->View()->Tool_Update_Check_Running());
        // The request is aborted instead of waited out (5 s).
        const auto closing = std::chrono::steady_clock::now();
        frame.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

}  // namespace
