// What closing the station window does, the Settings command and the panel lock.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <regex>

#include "app/mt_view.h"
#include "platform/profile.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Shutdown_Test = Station_Test;

// The folder is relative to the working directory. With the error code passed in, a missing folder
// gives an empty list instead of an exception.
std::vector<std::string> Log_Files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("log", ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order. Once sorted, names with the same time stamp stand in
    // channel order, which lets a test match names[n - 1] against channel n.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Station_Shutdown_Test,
       Closing_In_Mode_0_Saves_Four_Channel_Logs_And_The_Settings_But_No_Rtf) {
    Open_Station();
    station->Wnd().ch[0].log->setPlainText("line one");
    // Index 2 is channel 3, so this count has to turn up under PASS_3.
    station->m_iPASS_Num[2] = 4;
    station->Wnd().close();
    const auto names = Log_Files();
    // This must stop the test on a mismatch, because the loop reads names[0] to names[3].
    ASSERT_EQ(names.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        // Six numbers joined by dashes, then the word log and the channel number:
        // 1-2-3-4-5-6-log1.txt matches for channel 1 and fails for channel 2.
        EXPECT_TRUE(std::regex_match(names[n - 1], std::regex(R"(\d+-\d+-\d+-\d+-\d+-\d+-log)" +
                                                              std::to_string(n) + R"(\.txt)")))
            << names[n - 1];
    }
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "PASS_3"), "4");
    EXPECT_TRUE(station->m_csRtf_Saved.empty());
    EXPECT_TRUE(station->m_Buf_Scratch.empty());
    // The station object itself goes later without shutting down twice.
    station.reset();
    EXPECT_EQ(Log_Files().size(), 4u);
}

TEST_F(Station_Shutdown_Test, Closing_In_Another_Mode_Saves_The_Main_Log_As_Rtf) {
    // The keys go in before the station opens, since it takes its settings from the file at
    // start-up.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "OP_Robot_Multi", "2"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "1"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "PLC_PORT", "5"));
    Open_Station();
    // A line break, two characters outside ASCII and a pair of braces give the RTF writer one of
    // each thing it has to escape.
    station->Wnd().main_log->setPlainText(QString::fromUtf8("first\n下载 {ok}"));
    station->Wnd().close();
    ASSERT_FALSE(station->m_csRtf_Saved.empty());
    EXPECT_TRUE(std::regex_match(station->m_csRtf_Saved.filename().string(),
                                 std::regex(R"(\d+-\d+-\d+-\d+-\d+-\d+-log\.rtf)")));
    const std::string rtf = Read_File(station->m_csRtf_Saved);
    EXPECT_NE(rtf.find("first\\par"), std::string::npos);
    // RTF gives a character as a signed 16-bit number. The first is U+4E0B, 19979; the second is
    // U+8F7D, 36733, which is above 32767 and so becomes 36733 - 65536 = -28803. The question mark
    // is the fallback for readers without Unicode, and the braces are escaped because they delimit
    // groups.
    EXPECT_NE(rtf.find("\\u19979?\\u-28803? \\{ok\\}\\par"), std::string::npos) << rtf;
    // The PLC port is closed and said so (in the main log, as no log view is set).
    EXPECT_NE(station->Wnd().main_log->toPlainText().toStdString().find("PLC Port(5) Close Pass"),
              std::string::npos);
}

TEST_F(Station_Shutdown_Test, Settings_Ok_Saves_The_Whole_Key_Set_And_The_Db_Ip) {
    Open_Station();
    CDlg_Config_Multi& cfg = station->Cfg_Dlg();
    ASSERT_EQ(cfg.OP_Robot_Multi, 0);
    station->m_iPASS_Num[2] = 7;  // a day's counts survive a change of settings
    station->m_iFAIL_Num[2] = 1;
    // The Settings command does not return until the dialog is closed, so the edit and the click
    // on OK are queued beforehand and run from the dialog's own event loop.
    QTimer::singleShot(50, &cfg, [&] {
        cfg.findChild<QLineEdit*>("MO_Name")->setText("MO-55");
        cfg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    station->OnBnClickedSettings();
    EXPECT_EQ(cfg.MO_Name, "MO-55");
    EXPECT_EQ(station->m_csPDB_1, "");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "MO_Name"), "MO-55");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "BR_Multi"), "6");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "PORT_10"), "0");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "Module_Tpye"), "0");
    // The default "x" tells a key stored empty from a key that is absent, which would read back as
    // "x".
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "SQL_DB", "PDB_1", "x"), "");
    EXPECT_EQ(station->m_Robot_Com.baud, 9600);
    EXPECT_EQ(station->m_Robot_Com.rts, 1);
    EXPECT_EQ(station->m_Robot_Com_2.rts, 0);
    EXPECT_EQ(station->m_iPASS_Num[2], 7);
    EXPECT_EQ(station->m_iFAIL_Num[2], 1);

    // A card number out of range keeps the dialog open; Cancel then saves nothing.
    QTimer::singleShot(50, &cfg, [&] {
        // 101 is one above the upper limit, so OK must be refused, and the changed MO_Name beside
        // it must not be stored either.
        cfg.findChild<QLineEdit*>("GPIB_Card_Num")->setText("101");
        cfg.findChild<QLineEdit*>("MO_Name")->setText("MO-66");
        cfg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Queued from within the first timer, so it runs after OK was refused. It finds the dialog
        // still open and then cancels it, which lets the Settings command return.
        QTimer::singleShot(50, &cfg, [&] {
            EXPECT_TRUE(cfg.isVisible());
            cfg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
    });
    station->OnBnClickedSettings();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Main", "MO_Name"), "MO-55");
    EXPECT_NE(std::find(boxes->Texts().begin(), boxes->Texts().end(),
                        "Please enter an integer between 0 and 100."),
              boxes->Texts().end());

    // The database address is saved and kept for the self-update hand-off.
    QTimer::singleShot(50, &cfg, [&] {
        // A number within 0 to 100 is set again, so that this OK is accepted whatever the
        // cancelled run left in the field.
        cfg.findChild<QLineEdit*>("GPIB_Card_Num")->setText("1");
        cfg.findChild<QLineEdit*>("DB_IP")->setText("10.0.0.7");
        cfg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    station->OnBnClickedSettings();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "SQL_DB", "PDB_1"), "10.0.0.7");
    EXPECT_EQ(station->m_csPDB_1, "10.0.0.7");
}

TEST_F(Station_Shutdown_Test, A_Batch_Start_Locks_The_Panel_By_Operation_Mode) {
    struct Case {
        int mode;
        bool start_all;
        bool stop_all;
        bool settings;
        bool start_1;
    };
    // Modes 0, 1 and 7 leave only Stop All and the channel's own Start usable, mode 4 locks all
    // four buttons, and modes 2 and 8 lock none of them.
    for (const Case& c : {Case{0, false, true, false, true}, Case{1, false, true, false, true},
                          Case{7, false, true, false, true}, Case{4, false, false, false, false},
                          Case{2, true, true, true, true}, Case{8, true, true, true, true}}) {
        // Each mode gets a new station, so a button disabled for one case cannot carry over into
        // the next.
        Make_Station();
        station->Wnd();
        station->Cfg_Dlg().OP_Robot_Multi = c.mode;
        station->Enable_Ctrls_By_Phase(3, 0);
        Station_Window& w = station->Wnd();
        EXPECT_EQ(w.start_all->isEnabled(), c.start_all) << c.mode;
        EXPECT_EQ(w.stop_all->isEnabled(), c.stop_all) << c.mode;
        EXPECT_EQ(w.settings->isEnabled(), c.settings) << c.mode;
        EXPECT_EQ(w.ch[0].start->isEnabled(), c.start_1) << c.mode;
        station.reset();
    }
}

TEST_F(Station_Shutdown_Test, The_Main_View_Opens_The_Station_Window) {
    CMTView view;
    view.OnInitialUpdate();
    CDlg_FW_Multi& s = view.Station();
    // Replaced before the station is opened, so that no work number dialog waits for an operator.
    // The station must open even though the prompt returns false.
    s.m_Prompts.work_number = [](QWidget*, const std::filesystem::path&, std::string*,
                                 std::string*) { return false; };
    view.OnOpenStation();
    EXPECT_TRUE(s.Initialised());
    EXPECT_TRUE(s.Wnd().isVisible());
    // Engines are indexed from 0 but know their channel by its number, so index 3 carries 4.
    EXPECT_EQ(s.m_Engines[3].m_QCMM.m_iClass_Idx, 4);
    s.Wnd().close();
    // Opening again after a close must show the window of the same station, which s still refers
    // to.
    view.OnOpenStation();
    EXPECT_TRUE(s.Wnd().isVisible());
}

}  // namespace
