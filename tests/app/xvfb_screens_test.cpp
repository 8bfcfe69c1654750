// The pictures of the main window, the "Upgrade FW" page, its panels and the prompts taken again on
// a real X server (a private Xvfb), and looked at for what went wrong there: a window that never
// drew (one colour), a text cut at the left, a window larger than a 1366 x 768 screen. The
// password prompt as a person types into it is taken by the gui suite's own run.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/gui/qt_test_app.h"
#include "tests/support/screen_shots.h"
#include "tests/support/xvfb_run.h"

namespace fs = std::filesystem;

TEST(Xvfb_Screens, Main_Window_Page_Panels_And_Prompts_Draw_On_An_X_Server) {
    Test_App();
    if (shots::On_X_Server()) {
        GTEST_SKIP() << "already on an X server";
    }
    xvfb::Session x;
    if (x.Display().empty()) {
        GTEST_SKIP() << x.Why();
    }
    const fs::path dir = fs::path(NALVIO_BINARY_DIR) / "screenshots" / "xvfb" / "app";
    fs::remove_all(dir);
    const int status = xvfb::Run_Self(x.Display(),
                                      "Screenshots.*:Page_Screenshot_Test.*:"
                                      "Hisi_Page_Test.ScreenshotOfEachPanel",
                                      dir);
    std::ifstream log(dir / "run.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    const char* const names[] = {
        "main_window.png",        "dlg_password.png",       "activate_mbn_op_name.png",
        "work_num.png",           "write_flash_id.png",     "about_dlg.png",
        "upgrade_fw_empty.png",   "upgrade_fw_loaded.png",  "upgrade_fw_panel_E.png",
        "upgrade_fw_panel_M.png", "upgrade_fw_panel_D.png", "upgrade_fw_panel_P.png",
        "upgrade_fw_panel_H.png", "upgrade_fw_panel_N.png", "upgrade_fw_panel_A.png",
        "upgrade_fw_panel_T.png"};
    for (const char* name : names) {
        const QImage image(QString::fromStdString((dir / name).string()));
        for (const std::string& fault : shots::Faults(image)) {
            ADD_FAILURE() << name << ": " << fault;
        }
    }
}
