#include "app/mt_app.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/mt_view.h"
#include "common/globals.h"
#include "platform/message_box.h"
#include "platform/profile.h"

namespace {
const char* const kApp_Title = "Nalvio_ZURA_V1.0";
const char* const kSecond_Instance_Text = "应用程序不可以重复启动";

// The console switch of MainConfig.ini in the tool folder (the working directory), read before
// the view reads it at its first update.
bool Console_Mode_Set() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return !ec && plat::Get_Profile_Int(dir / "MainConfig.ini", "Main", "NALVIO_CMD", 0) == 1;
}
}  // namespace

CMTApp::CMTApp() = default;

CMTApp::~CMTApp() {
    ExitInstance();
}

bool CMTApp::Take_Instance_Lock(plat::Named_Lock& lock, bool console) {
    if (lock.Try_Acquire(g_App_Title)) {
        return true;
    }
    if (lock.Exists()) {
        if (console) {
            // Nobody can answer a box in console mode: the terminal is told and the tool ends.
            std::fprintf(stderr, "%s\n", kSecond_Instance_Text);
            std::fflush(stderr);
        } else {
            plat::Message_Box(kSecond_Instance_Text, g_App_Title, plat::MB_Buttons::OK,
                              plat::MB_Icon::Stop);
        }
        return false;
    }
    // Only another instance's lock keeps the tool from starting; a lock that cannot be made at
    // all (no private runtime folder) leaves it running unguarded, as it says.
    std::fprintf(stderr, "WARNING, the single-instance lock %s cannot be made\n",
                 plat::Named_Lock::Path_For(g_App_Title).c_str());
    return true;
}

bool CMTApp::InitInstance() {
    m_iSecond_Instance = 0;
    g_App_Title = kApp_Title;
    if (!Take_Instance_Lock(m_Instance_Lock, Console_Mode_Set())) {
        m_iSecond_Instance = 1;
        return false;
    }
    m_Frame = std::make_unique<CMainFrame>();
    m_Frame->View()->OnInitialUpdate();
    g_App_Title = kApp_Title;
    m_Frame->setWindowTitle(QString::fromUtf8(kApp_Title));
    m_Frame->show();
    return true;
}

void CMTApp::ExitInstance() {
    m_Frame.reset();
}

void CMTApp::OnAppAbout() {
    CAboutDlg about(QApplication::activeWindow());
    about.DoModal();
}
