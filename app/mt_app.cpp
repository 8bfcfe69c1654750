#include "app/mt_app.h"

#include <QApplication>
#include <cstdio>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/mt_view.h"
#include "common/globals.h"
#include "platform/message_box.h"

namespace {
const char* const kApp_Title = "Nalvio_ZURA_V1.0";
}

CMTApp::CMTApp() = default;

CMTApp::~CMTApp() {
    ExitInstance();
}

bool CMTApp::Take_Instance_Lock(plat::Named_Lock& lock) {
    if (lock.Try_Acquire(g_App_Title)) {
        return true;
    }
    if (lock.Exists()) {
        plat::Message_Box("应用程序不可以重复启动", g_App_Title, plat::MB_Buttons::OK,
                          plat::MB_Icon::Stop);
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
    if (!Take_Instance_Lock(m_Instance_Lock)) {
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
