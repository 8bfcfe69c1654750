/*
 * Builds the fixed-size main window around one view and turns menu commands into calls on that
 * view, except About, which goes to the application class. The view exists before the menus are
 * built. The Sahara mark is not decided here but read back from the view whenever its menu opens.
 */
#include "app/main_frame.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "app/mt_app.h"
#include "app/mt_view.h"
#include "platform/text.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_View(new CMTView(this)) {
    setCentralWidget(m_View);
    Build_Menus();
    statusBar()->setSizeGripEnabled(false);
    statusBar()->showMessage(QStringLiteral("Ready"));
    // CustomizeWindowHint drops the default title-bar hints, so the wanted ones are named; the
    // maximise bit is masked out last in case windowFlags() brought it in. This belongs before the
    // first show, since setWindowFlags hides a visible window.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                    Qt::WindowCloseButtonHint | Qt::WindowTitleHint) &
                   ~Qt::WindowMaximizeButtonHint);
    setFixedSize(1100, 700);
    move(130, 10);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::Build_Menus() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About This Tool"), this, [] { CMTApp::OnAppAbout(); });
    help->addAction(QStringLiteral("Update DLL"))->setEnabled(false);

    QMenu* reset = menuBar()->addMenu(QStringLiteral("Statistical Reset"));
    // Each action captures path by value and so keeps its own number: the third reads "3Path
    // Statistical Reset" and passes 3.
    for (int path = 1; path <= 10; ++path) {
        reset->addAction(QString::fromStdString(plat::Format("%dPath Statistical Reset", path)),
                         this, [this, path] { m_View->OnStatisticalReset(path); });
    }

    QMenu* config = menuBar()->addMenu(QStringLiteral("Configuration"));
    m_Sahara_Only =
        config->addAction(QStringLiteral("Sahara Only"), this, [this] { m_View->OnSaharaOnly(); });
    m_Sahara_Only->setCheckable(true);
    // A checkable action flips its own mark when triggered; setting it again before each opening
    // keeps it equal to the view's state.
    connect(config, &QMenu::aboutToShow, this,
            [this] { m_Sahara_Only->setChecked(m_View->OnUpdateSaharaOnly()); });
    config->addSeparator();
    config->addAction(QStringLiteral("Export configuration"), this,
                      [this] { m_View->OnExportConfiguration(); });
    config->addAction(QStringLiteral("Import configuration"), this,
                      [this] { m_View->OnImportConfiguration(); });
    config->addSeparator();
    config->addAction(QStringLiteral("Write Flash"), this, [this] { m_View->OnWriteFlash(); });
    config->addAction(QStringLiteral("DL Unlock"), this, [this] { m_View->OnDlUnlock(); });
    config->addAction(QStringLiteral("Manual Load Firmware"), this,
                      [this] { m_View->OnManualLoadFirmware(); });

    QMenu* station = menuBar()->addMenu(QStringLiteral("Station"));
    station->addAction(QStringLiteral("Multi Ports DL"), this, [this] { m_View->OnOpenStation(); });

    QMenu* update = menuBar()->addMenu(QStringLiteral("Update"));
    update->addAction(QStringLiteral("Update DLL"))->setEnabled(false);
    update->addAction(QStringLiteral("Update Tool"), this, [this] { m_View->OnUpdateTool(); });
}

QAction* CMainFrame::Find_Action(const QString& text) const {
    // Searches the direct entries of each top-level menu, not submenus. The text must match
    // exactly, including the & marker, and the first match wins: "Update DLL" stands in two menus
    // and gives the one under Help.
    for (QAction* menu : menuBar()->actions()) {
        if (menu->menu() == nullptr) {
            continue;
        }
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}
