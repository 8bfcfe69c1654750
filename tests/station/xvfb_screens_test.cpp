// The pictures of the station window, its settings dialog and its password prompt taken again on a
// real X server (a private Xvfb), and looked at for what went wrong there: a window that never drew
// (one colour), a text cut at the left, a window larger than a 1366 x 768 screen.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/station/station_fixture.h"
#include "tests/support/screen_shots.h"
#include "tests/support/xvfb_run.h"

namespace fs = std::filesystem;

TEST(Xvfb_Screens, Station_And_Its_Settings_Draw_On_An_X_Server) {
    Test_App();
    if (shots::On_X_Server()) {
        GTEST_SKIP() << "already on an X server";
    }
    xvfb::Session x;
    if (x.Display().empty()) {
        GTEST_SKIP() << x.Why();
    }
    const fs::path dir = fs::path(NALVIO_BINARY_DIR) / "screenshots" / "xvfb" / "station";
    fs::remove_all(dir);
    const int status = xvfb::Run_Self(
        x.Display(), "Station_Screenshot_Test.*:Station_Password_Screen_Test.*", dir);
    std::ifstream log(dir / "run.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    for (const char* name : {"station_ten_channels.png", "station_four_channels.png",
                             "station_settings.png", "station_password.png"}) {
        const QImage image(QString::fromStdString((dir / name).string()));
        for (const std::string& fault : shots::Faults(image)) {
            ADD_FAILURE() << name << ": " << fault;
        }
    }
}
