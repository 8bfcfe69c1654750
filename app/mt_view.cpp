/*
 * Owns the tool's pages and brings them up in two stages. OnInitialUpdate fills the tab, gives
 * both dialogs their file paths, reads the console switch and loads the NV library; a single-shot
 * timer then leads to OnTimer, which runs the example page's start-up steps and, in console mode,
 * starts the work without a click. Afterwards the view mainly forwards menu commands to the
 * multi-channel dialog and log messages to a text pane.
 */
#include "app/mt_view.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>

#include "common/channel_messages.h"
#include "common/globals.h"
#include "gui/rich_edit.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"

CMTView::CMTView(QWidget* parent) : QWidget(parent), m_Tab(new QTabWidget(this)), m_Log_View(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_Tab);
    m_Log_View.hide();
    m_Timer.setSingleShot(true);
    connect(&m_Timer, &QTimer::timeout, this, &CMTView::OnTimer);
    connect(m_Tab, &QTabWidget::currentChanged, this, &CMTView::OnTcnSelchangeTab);
    m_Target = std::make_unique<Qt_Msg_Target>(
        this,
        [this](uint32_t msg, plat::WPARAM w, plat::LPARAM l) { return On_Message(msg, w, l); });
}

CMTView::~CMTView() {
    // Closed while the members are still alive, because its callback captures this.
    m_Target->Close();
    m_Timer.stop();
    // The page goes with the view, not with the tab control that shows it.
    if (m_Tab->indexOf(&m_Dlg_Example) >= 0) {
        m_Tab->removeTab(m_Tab->indexOf(&m_Dlg_Example));
    }
    // removeTab does not delete the page, and the parent set in Create_Tab_Page is cut separately
    // here.
    m_Dlg_Example.setParent(nullptr);
}

// The order matters: Init_Paths sets the console flag, m_csEco_Ini and the log file path, which
// the steps after it use. The timer is started last, so OnTimer finds all of this done.
void CMTView::OnInitialUpdate() {
    Create_Tab_Page();
    Init_Tab();
    Init_Paths();
    if (m_Dlg_Example.m_iConsole_Flag == 1) {
        m_Dlg_Example.Write_Console("DL INIT...\r\n");
    }
    Load_Window_Name();
    Init_Nv_Library();
    m_Timer.start(plat::Real_Ms(200));
}

void CMTView::Create_Tab_Page() {
    m_Dlg_Example.setParent(m_Tab);
}

void CMTView::Init_Tab() {
    // clear and addTab can emit currentChanged, which would run OnTcnSelchangeTab in the middle of
    // the set-up. With the signals blocked that slot does not show the page, so it is shown
    // explicitly below.
    m_Tab->blockSignals(true);
    m_Tab->clear();
    m_Tab->addTab(&m_Dlg_Example, QStringLiteral("Upgrade FW"));
    m_Tab->setCurrentIndex(0);
    m_Tab->blockSignals(false);
    m_Dlg_Example.show();
}

void CMTView::Init_Paths() {
    std::error_code ec;
    // The error_code form gives an empty path on failure where the other form would throw.
    m_csTool_Dir = std::filesystem::current_path(ec);
    plat::Set_Tool_Dir(m_csTool_Dir);
    std::time_t now = std::time(nullptr);
    std::tm start{};
    localtime_r(&now, &start);
    m_Paths = Build_Tool_Paths(m_csTool_Dir, start);

    m_Dlg_Example.m_csMain_Config_Ini = m_Paths.main_config_ini;
    m_Dlg_Example.m_csParams_Main_Ini = m_Paths.params_main_ini;
    m_Dlg_Example.m_csTool_Dir = m_csTool_Dir;
    m_Dlg_Example.Set_Log_File_Path(m_Paths.debug_log_file);

    m_Dlg_FW_Multi.m_csMulti_Config_Ini = m_Paths.multi_config_ini;
    m_Dlg_FW_Multi.m_csSettings_Multi_Config_Ini = m_Paths.multi_config_ini;
    m_Dlg_FW_Multi.m_csParams_Main_Ini = m_Paths.params_main_ini;
    m_Dlg_FW_Multi.m_csTool_Dir = m_csTool_Dir;
    m_Dlg_FW_Multi.m_csTongji_Ini = m_Paths.tongji_ini;
    for (int n = 0; n < CDlg_FW_Multi::CHANNEL_COUNT; ++n) {
        m_Dlg_FW_Multi.m_csCh_Log_Path[n] = m_Paths.channel_log[n];
    }
    m_Dlg_FW_Multi.m_csOrg_Log_Path = m_Paths.org_log;
    m_Dlg_FW_Multi.Set_Engine_Paths(m_csTool_Dir, m_Paths.params_main_ini);
    m_csEco_Ini = m_Paths.eco_ini;

    // No channel holds an emergency-download port yet.
    for (int n = 1; n <= 4; ++n) {
        // The keys are QD_1 to QD_4; a failed write is reported and the remaining keys are still
        // tried.
        std::string key = plat::Format("QD_%d", n);
        if (!plat::Write_Profile_String(m_Paths.params_main_ini, "FIREHOSE", key, "0")) {
            std::fprintf(stderr, "FAIL, write %s of [FIREHOSE] in %s\n", key.c_str(),
                         m_Paths.params_main_ini.c_str());
        }
    }

    // A missing entry gives 0, and only the value 1 turns console mode on.
    m_Dlg_Example.m_iConsole_Flag =
        plat::Get_Profile_Int(m_Paths.main_config_ini, "Main", "NALVIO_CMD", 0);
    if (m_Dlg_Example.m_iConsole_Flag == 1) {
        // The terminal the tool was started from is its console.
        m_Dlg_Example.m_hConsole_Out = stdout;
        m_Dlg_Example.m_hConsole_In = stdin;
        m_Dlg_Example.m_hConsole_Err = stderr;
        m_Dlg_Example.Read_Console_Params();
    }
}

void CMTView::Load_Window_Name() {
    // This title lasts only until OnInitialUpdate returns: CMTApp::InitInstance then sets
    // g_App_Title back to its own.
    g_App_Title = plat::Get_Profile_String(m_csEco_Ini, "MAIN_WINDOWS", "NAME", "", 4096);
}

void CMTView::Init_Nv_Library() {
    std::string error;
    if (!m_Nvpack.Load("nvpack.dll")) {
        error = m_Nvpack.Error();
    } else if (auto* init = m_Nvpack.Function<int()>("NVPACK_INIT_FIRST")) {
        init();
        // Records that the function was called, whatever it returned.
        m_bNvpack_Init = true;
    } else {
        error = m_Nvpack.Error();
    }
    if (!error.empty()) {
        // The NV library is only initialised here; the tool works on without it.
        std::string line = "FAIL, NVPACK_INIT_FIRST, nvpack.dll: " + error;
        std::fprintf(stderr, "%s\n", line.c_str());
        m_Dlg_Example.Write_Log_File(line);
    }
}

void CMTView::OnTimer() {
    m_Timer.stop();
    ++m_iTimer_Runs;
    m_Dlg_Example.Start_Up_Steps();
    if (m_Dlg_Example.m_iConsole_Flag == 1) {
        // With this as the context object, Qt drops the pending call if the view is destroyed
        // during the wait. The flag is tested again inside because console mode may have ended
        // meanwhile.
        QTimer::singleShot(plat::Real_Ms(4000), this, [this] {
            if (m_Dlg_Example.m_iConsole_Flag != 1) {
                return;
            }
            m_Dlg_Example.Write_Console("DL INIT Pass\r\n");
            window()->showMinimized();
            m_Dlg_Example.OnBnClickedStart();
        });
    }
}

void CMTView::OnSaharaOnly() {
    m_iSahara_Only = m_iSahara_Only == 0 ? 1 : 0;
    // The page receives the new value before its module types and firmware file are loaded again.
    m_Dlg_Example.m_iSahara_Only = m_iSahara_Only;
    m_Dlg_Example.Load_Module_Types();
    m_Dlg_Example.Init_FW_File();
}

void CMTView::OnStatisticalReset(int path) {
    int ts_number = 0;
    // The lookup fills ts_number for the path; when it fails, no statistics are reset.
    if (m_Dlg_FW_Multi.Get_TS_Fix_Option_Idx(path, ts_number)) {
        m_Dlg_FW_Multi.Reset_Statistics_Data(path, ts_number);
    }
}

void CMTView::OnExportConfiguration() {
    m_Dlg_FW_Multi.Export_Config_Ini();
}

void CMTView::OnImportConfiguration() {
    m_Dlg_FW_Multi.Import_Config_Ini();
}

void CMTView::OnWriteFlash() {
    m_Dlg_FW_Multi.OnBnClickedWriteFlash();
}

void CMTView::OnDlUnlock() {
    m_Dlg_FW_Multi.OnBnClickedDlUnlock();
}

void CMTView::OnManualLoadFirmware() {
    m_Dlg_FW_Multi.Manual_Load_Firmware();
}

void CMTView::OnOpenStation() {
    m_Dlg_FW_Multi.Open_Window(this);
}

void CMTView::OnTcnSelchangeTab(int page) {
    // Other indexes, such as the -1 Qt reports when no tab is current, change nothing.
    if (page == 0) {
        m_Dlg_Example.show();
        m_Log_View.hide();
    } else if (page == 1) {
        m_Dlg_Example.hide();
        // The log view is a child of this view and not a tab page, so it is laid over the tab
        // control's area and raised above it.
        m_Log_View.setGeometry(m_Tab->geometry());
        m_Log_View.show();
        m_Log_View.raise();
    }
}

void CMTView::OnLogText(const std::string& text, plat::LPARAM crlf) {
    // Only 1 asks for a line end here, unlike logview::OnLogLine, where any value but 0 does.
    Append_RichEdit_Text(m_pLog_Pane, text, crlf == 1 ? 1 : 0);
}

plat::LRESULT CMTView::On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // A zero wParam carries no text and is ignored.
    if (msg == WM_VIEW_LOG_TEXT && wParam != 0) {
        OnLogText(plat::Param_Text(wParam), lParam);
    }
    // WM_VIEW_NOP_1 to WM_VIEW_NOP_4 are accepted without effect.
    return 0;
}
