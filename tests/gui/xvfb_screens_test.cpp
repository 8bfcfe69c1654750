// The password prompt as a person meets it, opened modal and typed into, taken again on a real X
// server (a private Xvfb) and looked at there: a prompt that never drew comes out one colour.
#include <gtest/gtest.h>

#include "tests/gui/qt_test_app.h"
#include "tests/support/xvfb_run.h"

TEST(Xvfb_Screens, The_Password_Prompt_Draws_And_Takes_A_Code_On_An_X_Server) {
    Test_App();
    xvfb::Check_Screens("gui", "Password_Prompt.*", {"dlg_password_shown.png"});
}
