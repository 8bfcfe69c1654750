// The pictures of the station window, its settings dialog and its password prompt taken again on a
// real X server (a private Xvfb), and looked at for what went wrong there: a window that never drew
// (one colour), a text cut at the left, a window larger than a 1366 x 768 screen.
#include <gtest/gtest.h>

#include "tests/station/station_fixture.h"
#include "tests/support/xvfb_run.h"

TEST(Xvfb_Screens, Station_And_Its_Settings_Draw_On_An_X_Server) {
    Test_App();
    xvfb::Check_Screens("station", "Station_Screenshot_Test.*:Station_Password_Screen_Test.*",
                        {"station_ten_channels.png", "station_four_channels.png",
                         "station_settings.png", "station_password.png"});
}
