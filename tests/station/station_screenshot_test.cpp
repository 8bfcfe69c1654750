// Pictures of the station in its four- and ten-channel layouts and of its settings dialog, for
// review of the look (build/screenshots/station_*.png).
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>

#include "common/channel_messages.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"
#include "tests/support/screen_shots.h"

namespace {

using Station_Screenshot_Test = Station_Test;

// The width check only catches a picture that came out empty or collapsed; how it looks is left to
// a person. It is an EXPECT, so a bad picture does not stop the later ones.
void Save(QWidget& widget, const char* name) {
    const QImage image = shots::Save(widget, name);
    EXPECT_GE(image.width(), 300) << name;
}

// The state follows n % 3, so ten channels show every case: 1, 4, 7 and 10 pass, 3, 6 and 9 fail,
// and 2, 5 and 8 stay between the two with colour 0.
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
    // The array counts from 0: ch[5] is channel 6, which must be gone, and ch[3] is channel 4, the
    // last one kept.
    EXPECT_FALSE(station->Wnd().ch[5].box->isVisible());
    EXPECT_TRUE(station->Wnd().ch[3].box->isVisible());
    Save(station->Wnd(), "station_four_channels.png");
    CDlg_Config_Multi& cfg = station->Cfg_Dlg();
    // Called directly instead of running the dialog modally, so the test goes straight on to the
    // picture.
    cfg.OnInitDialog();
    Save(cfg, "station_settings.png");
    cfg.hide();
}

}  // namespace
