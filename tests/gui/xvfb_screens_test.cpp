// The password prompt as a person meets it, opened modal and typed into, taken again on a real X
// server (a private Xvfb) and looked at there: a prompt that never drew comes out one colour.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/gui/qt_test_app.h"
#include "tests/support/screen_shots.h"
#include "tests/support/xvfb_run.h"

namespace fs = std::filesystem;

TEST(Xvfb_Screens, The_Password_Prompt_Draws_And_Takes_A_Code_On_An_X_Server) {
    Test_App();
    if (shots::On_X_Server()) {
        GTEST_SKIP() << "already on an X server";
    }
    xvfb::Session x;
    if (x.Display().empty()) {
        GTEST_SKIP() << x.Why();
    }
    const fs::path dir = fs::path(NALVIO_BINARY_DIR) / "screenshots" / "xvfb" / "gui";
    fs::remove_all(dir);
    const int status = xvfb::Run_Self(x.Display(), "Password_Prompt.*", dir);
    std::ifstream log(dir / "run.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    const QImage image(QString::fromStdString((dir / "dlg_password_shown.png").string()));
    for (const std::string& fault : shots::Faults(image)) {
        ADD_FAILURE() << "dlg_password_shown.png: " << fault;
    }
}
