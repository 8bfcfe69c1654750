// Pictures of the station in its four- and ten-channel layouts and of its settings dialog, for
// review of the look (build/screenshots/station_*.png).
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>

#include "common/channel_messages.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Screenshot_Test = Station_Test;

std::filesystem::path Shot(const char* name) {
    std::filesystem::path shots = std::filesystem::path(NALVIO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    return shots / name;
}

void Save(QWidget& widget, const char* name) {
    widget.show();
    Pump_For(std::chrono::milliseconds(50));
    QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_GE(image.width(), 300) << name;
    EXPECT_TRUE(image.save(QString::fromStdString(Shot(name).string()))) << name;
}

void Fill(CDlg_FW_Multi& s, int channels) {
    for (int n = 1; n <= channels; ++n) {
        std::string status = n % 3 == 0   ? "FAIL, Rsp reply nothing!"
                             : n % 3 == 1 ? "PASS"
                                          : "DL-EMERG";
        s.Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(status), n);
        s.Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, n * 10, n);
        s.Msg_Target().Send_Message(WM_DL_RESULT_COLOR,
                                    n % 3 == 0   ? DL_COLOR_FAIL
                                    : n % 3 == 1 ? DL_COLOR_PASS
                                                 : 0,
                                    n);
        std::string line = "Download step " + std::to_string(n);
        s.Msg_Target().Send_Message(WM_DL_LOG_LINE, plat::Text_Param(line), n);
        s.Set_Ch_Time_Text(n, std::to_string(n * 7) + " s");
    }
}

TEST_F(Station_Screenshot_Test, Ten_And_Four_Channel_Layouts_And_The_Settings_Dialog) {
    Open_Station();
    Fill(*station, 10);
    Save(station->Wnd(), "station_ten_channels.png");
    station->Set_Four_Ch_Layout(true);
    EXPECT_FALSE(station->Wnd().ch[5].box->isVisible());
    EXPECT_TRUE(station->Wnd().ch[3].box->isVisible());
    Save(station->Wnd(), "station_four_channels.png");
    CDlg_Config_Multi& cfg = station->Cfg_Dlg();
    cfg.OnInitDialog();
    Save(cfg, "station_settings.png");
    cfg.hide();
}

}  // namespace
