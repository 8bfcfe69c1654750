// The pictures of the main window, the "Upgrade FW" page, its panels and the prompts taken again on
// a real X server (a private Xvfb), and looked at for what went wrong there: a window that never
// drew (one colour), a text cut at the left, a window larger than a 1366 x 768 screen. The
// password prompt as a person types into it is taken by the gui suite's own run.
#include <gtest/gtest.h>

#include "tests/gui/qt_test_app.h"
#include "tests/support/xvfb_run.h"

TEST(Xvfb_Screens, Main_Window_Page_Panels_And_Prompts_Draw_On_An_X_Server) {
    Test_App();
    xvfb::Check_Screens(
        "app", "Screenshots.*:Page_Screenshot_Test.*:Hisi_Page_Test.ScreenshotOfEachPanel",
        {"main_window.png", "dlg_password.png", "activate_mbn_op_name.png", "work_num.png",
         "write_flash_id.png", "about_dlg.png", "upgrade_fw_empty.png", "upgrade_fw_loaded.png",
         "upgrade_fw_panel_E.png", "upgrade_fw_panel_M.png", "upgrade_fw_panel_D.png",
         "upgrade_fw_panel_P.png", "upgrade_fw_panel_H.png", "upgrade_fw_panel_N.png",
         "upgrade_fw_panel_A.png", "upgrade_fw_panel_T.png"});
}
