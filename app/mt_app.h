// The application: one instance at a time (a named lock called by the window title), then the main
// window with its view, brought up in the order the view's start-up needs.
#pragma once

#include <memory>

#include "platform/named_lock.h"

class CMainFrame;

class CMTApp {
  public:
    CMTApp();
    ~CMTApp();
    CMTApp(const CMTApp&) = delete;
    CMTApp& operator=(const CMTApp&) = delete;

    // False when the tool must end: another instance runs (after telling the user so).
    bool InitInstance();
    void ExitInstance();

    // Takes the single-instance lock named by the title; false, with the message box
    // "应用程序不可以重复启动", when another instance holds it. In console mode the text goes to
    // stderr in place of the box, which nobody could answer there.
    static bool Take_Instance_Lock(plat::Named_Lock& lock, bool console = false);
    static void OnAppAbout();

    bool Second_Instance() const { return m_iSecond_Instance == 1; }
    CMainFrame* Main_Frame() const { return m_Frame.get(); }

  private:
    int m_iSecond_Instance = 0;
    plat::Named_Lock m_Instance_Lock;
    std::unique_ptr<CMainFrame> m_Frame;
};
