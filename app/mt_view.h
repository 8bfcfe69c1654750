// The main view: the root of the program. It owns the single-port page (the only page of its tab
// control), the station object and the log view for the whole run, builds every path at start-up,
// and brings the single-port page up through a one-shot timer once the event loop runs.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/dlg_example.h"
#include "app/ftp_client.h"
#include "app/log_view.h"
#include "app/tool_paths.h"
#include "app/tool_update.h"
#include "app/update_check_worker.h"
#include "gui/qt_msg_target.h"
#include "platform/vendor_library.h"
#include "station/dlg_fw_multi.h"

class QTabWidget;
class QTextEdit;

class CMTView : public QWidget {
    Q_OBJECT
  public:
    explicit CMTView(QWidget* parent = nullptr);
    ~CMTView() override;

    // The view's first update: the page, the paths, the window name, the NV library, the timer.
    void OnInitialUpdate();
    void Create_Tab_Page();
    void Init_Tab();
    void Init_Paths();
    void Load_Window_Name();
    void Init_Nv_Library();
    // The start-up timer's body; runs once.
    void OnTimer();

    // Menu commands.
    void OnSaharaOnly();
    bool OnUpdateSaharaOnly() const { return m_iSahara_Only == 1; }
    void OnStatisticalReset(int path);  // 1..10
    void OnExportConfiguration();
    void OnImportConfiguration();
    void OnWriteFlash();
    void OnDlUnlock();
    void OnManualLoadFirmware();
    // Opens the production station's window (made and initialised on first use).
    void OnOpenStation();
    void OnUpdateTool();
    // The self-update check behind "Update Tool": the FTP search runs on a worker, the boxes and
    // the hand-off on the GUI thread when it is done, which Tool_Update_Checked then tells. False
    // when a check is still running (nothing new is started).
    bool Check_Tool_Update();
    bool Tool_Update_Check_Running() const { return m_Update_Check.Running(); }
    bool Start_Tool_Update();  // true when the updater was started
    void OnTcnSelchangeTab(int page);

    // WM_VIEW_LOG_TEXT: the text on the log pane, with a line end when crlf is 1.
    void OnLogText(const std::string& text, plat::LPARAM crlf);
    plat::Msg_Target& Msg_Target() { return *m_Target; }

    CDlg_Example& Dlg_Example() { return m_Dlg_Example; }
    CDlg_FW_Multi& Station() { return m_Dlg_FW_Multi; }
    logview& Log_View() { return m_Log_View; }
    QTabWidget* Tab() const { return m_Tab; }
    const Tool_Paths& Paths() const { return m_Paths; }
    int Timer_Runs() const { return m_iTimer_Runs; }
    bool Nv_Library_Initialised() const { return m_bNvpack_Init; }

  signals:
    // A check has ended on the GUI thread; handed_over: the updater was started.
    void Tool_Update_Checked(bool handed_over);

  private:
    void Tool_Update_Search_Done(const Update_Check_Result& result);
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);

    std::filesystem::path m_csTool_Dir;
    QTextEdit* m_pLog_Pane = nullptr;  // nothing sets it; WM_VIEW_LOG_TEXT is then dropped
    QTabWidget* m_Tab;                 // child widget, deleted after the pages below
    CDlg_Example m_Dlg_Example;
    CDlg_FW_Multi m_Dlg_FW_Multi;
    std::filesystem::path m_csEco_Ini;
    int m_iSahara_Only = 0;
    logview m_Log_View;
    CFtp m_Ftp;                                 // the self-update's FTP client
    Update_Check_Worker m_Update_Check{m_Ftp};  // after m_Ftp: joined before the client goes
    std::string m_csLocal_Version;              // kept between checks
    TOOL_UPDATE_INFO m_Tool_Update_Info;        // the hand-off record for the updater
    Tool_Paths m_Paths;
    QTimer m_Timer;
    int m_iTimer_Runs = 0;
    plat::Vendor_Library m_Nvpack;
    bool m_bNvpack_Init = false;
    std::unique_ptr<Qt_Msg_Target> m_Target;
};
