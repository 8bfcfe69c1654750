// Saves pictures of the main window and of each prompt for review of the look
// (build/screenshots/*.png; build/screenshots/xvfb/ when drawn on an X server).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/activate_mbn_op_name.h"
#include "app/main_frame.h"
#include "app/mt_app.h"
#include "app/mt_view.h"
#include "common/channel_messages.h"
#include "gui/dlg_password.h"
#include "gui/work_num.h"
#include "gui/write_flash_id.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/screen_shots.h"

namespace fs = std::filesystem;

namespace {

// An empty image has width 0 and fails the check on 100 pixels. The widget is hidden afterwards so
// that it is off the screen when the next one is drawn.
void Save(QWidget& widget, const char* name) {
    const QImage image = shots::Save(widget, name);
    EXPECT_GE(image.width(), 100) << name;
    widget.hide();
}

}  // namespace

TEST(Screenshots, Main_Window_And_Prompts) {
    Test_App();
    fs::path old_cwd = fs::current_path();
    fs::path dir = fs::temp_directory_path() / plat::Format("nalvio_shots_%d", getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Start-up works on files in the current folder, so the frame gets an empty one. The old
    // folder is kept to return to.
    fs::current_path(dir);
    plat::Set_Time_Scale(0.02);
    {
        // Each window has a block of its own and is gone before the next is built.
        CMainFrame frame;
        frame.setWindowTitle(QStringLiteral("Nalvio_ZURA_V1.0"));
        frame.View()->OnInitialUpdate();
        CDlg_Example& page = frame.View()->Dlg_Example();
        // The range comes first, so that position 1000 below is a full bar.
        page.Set_Progress_Range(0, 1000);
        page.Show_Status_Text("PASS");
        page.OnProgressPos(1000);
        page.OnDeviceText("USB 1-2.3");
        page.OnResultColor(DL_COLOR_PASS);
        Save(frame, "main_window.png");
    }
    {
        CDlg_Password dialog;
        Save(dialog, "dlg_password.png");
    }
    {
        CActivateMbnOpName dialog;
        Save(dialog, "activate_mbn_op_name.png");
    }
    {
        CWorkNum dialog;
        // Called by hand, because the dialog is not run through DoModal here.
        dialog.OnInitDialog();
        Save(dialog, "work_num.png");
    }
    {
        CWriteFlashId dialog;
        Save(dialog, "write_flash_id.png");
    }
    {
        CAboutDlg dialog;
        Save(dialog, "about_dlg.png");
    }
    // The scale holds for the whole process, so later tests need it back at 1. The working folder
    // is left before it is removed.
    plat::Set_Time_Scale(1.0);
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}
