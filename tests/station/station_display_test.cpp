// The display handlers of the channel messages, as a table of message x channel x layout, and
// the progress, timer and mode messages.
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "common/channel_messages.h"
#include "platform/text.h"
#include "station/station_window.h"
#include "tests/station/station_fixture.h"
#include "tests/support/screen_shots.h"

namespace {

using Station_Display_Test = Station_Test;

std::string Status(CDlg_FW_Multi& s, int n) {
    return s.Wnd().ch[n - 1].status->text().toStdString();
}
std::string Barcode(CDlg_FW_Multi& s, int n) {
    return s.Wnd().ch[n - 1].barcode->text().toStdString();
}
std::string Caption(CDlg_FW_Multi& s, int n) {
    return s.Wnd().ch[n - 1].start->text().toStdString();
}

struct Text_Case {
    uint32_t msg;
    int lparam;
    bool four;
    std::vector<int> changed;  // the channels whose field shows the text
};

TEST_F(Station_Display_Test, Text_Messages_Reach_The_Channels_Their_Rules_Allow) {
    Open_Station();
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<Text_Case> cases = {
        {WM_DL_STATUS_TEXT, 3, false, {3}},         {WM_DL_STATUS_TEXT, 0, false, all},
        {WM_DL_STATUS_TEXT, 0, true, {1, 2, 3, 4}}, {WM_DL_STATUS_TEXT, 6, true, {}},
        {WM_DL_STATUS_TEXT, 10, false, {10}},       {WM_DL_STATUS_TEXT, 11, false, {}},
        {WM_DL_STATUS_TEXT, -1, false, {}},         {WM_DL_STATUS_TEXT_MAPPED, 2, false, {2}},
        {WM_DL_STATUS_TEXT_MAPPED, 0, false, {}},   {WM_DL_STATUS_TEXT_MAPPED, 7, true, {}},
        {WM_DL_BARCODE_TEXT, 4, false, {4}},        {WM_DL_BARCODE_TEXT, 0, false, {}},
        {WM_DL_BARCODE_TEXT, 5, true, {}},          {WM_DL_PORT_CAPTION, 2, false, {2}},
        {WM_DL_PORT_CAPTION, 0, false, all},        {WM_DL_PORT_CAPTION, 0, true, {1, 2, 3, 4}},
        {WM_DL_PORT_CAPTION, 8, true, {}},
    };
    int round = 0;
    for (const Text_Case& c : cases) {
        station->Set_Four_Ch_Layout(c.four);
        for (int n = 1; n <= 10; ++n) {
            station->Wnd().ch[n - 1].status->setText("-");
            station->Wnd().ch[n - 1].barcode->setText("-");
            station->Wnd().ch[n - 1].start->setText("-");
        }
        const std::string text = "T" + std::to_string(++round);
        station->Msg_Target().Send_Message(c.msg, plat::Text_Param(text), c.lparam);
        for (int n = 1; n <= 10; ++n) {
            const bool want = std::find(c.changed.begin(), c.changed.end(), n) != c.changed.end();
            std::string shown;
            std::string expected = want ? text : "-";
            if (c.msg == WM_DL_BARCODE_TEXT) {
                shown = Barcode(*station, n);
            } else if (c.msg == WM_DL_PORT_CAPTION) {
                shown = Caption(*station, n);
                if (want) {
                    expected = "Start Port:" + text;
                }
            } else {
                shown = Status(*station, n);
            }
            EXPECT_EQ(shown, expected) << "msg " << c.msg << " lParam " << c.lparam << " four "
                                       << c.four << " channel " << n;
        }
    }
    // On the mapped platform a key of the map stands for its channel, and the text also goes to
    // that channel's log.
    station->Set_Four_Ch_Layout(false);
    station->Station_Platform_Code = 9;
    station->m_Port_Data_Map[4711] = PORT_DATA{6, 0};
    const std::string mapped = "mapped text";
    station->Msg_Target().Send_Message(WM_DL_STATUS_TEXT_MAPPED, plat::Text_Param(mapped), 4711);
    EXPECT_EQ(Status(*station, 6), mapped);
    EXPECT_NE(station->Wnd().ch[5].log->toPlainText().toStdString().find(" <--> mapped text"),
              std::string::npos);
}

TEST_F(Station_Display_Test, Result_Colours_Go_To_The_Channel_Or_All_And_Ignore_Unknown_Results) {
    Open_Station();
    auto send = [&](int result, int channel) {
        station->Msg_Target().Send_Message(WM_DL_RESULT_COLOR, result, channel);
    };
    send(DL_COLOR_PASS, 9);
    EXPECT_EQ(station->m_clrStatus_Text[8], 0xD90000u);
    EXPECT_EQ(station->Wnd().ch[8].block, nullptr);  // channels 9 and 10 have no block
    send(DL_COLOR_PASS, 3);
    EXPECT_EQ(station->m_clrStatus_Text[2], 0xD90000u);
    EXPECT_EQ(station->m_clrStatus_Block[2], 0x00FF00u);
    EXPECT_EQ(station->Wnd().ch[2].block->palette().color(QPalette::Window), QColor(0, 0xFF, 0));
    EXPECT_EQ(station->Wnd().ch[2].status->palette().color(QPalette::Text), QColor(0, 0, 0xD9));
    send(DL_COLOR_FAIL, 0);
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(station->m_clrStatus_Text[n], 0x0000FFu) << n;
        EXPECT_EQ(station->m_clrStatus_Block[n], 0x0000FFu) << n;
    }
    send(DL_COLOR_IDLE, -5);
    EXPECT_EQ(station->m_clrStatus_Block[7], 0xFFFFFFu);
    send(3, 2);
    send(DL_COLOR_PASS, 11);
    EXPECT_EQ(station->m_clrStatus_Text[1], 0u);
    // The four-channel rule does not hold back colours.
    station->Set_Four_Ch_Layout(true);
    send(DL_COLOR_FAIL, 7);
    EXPECT_EQ(station->m_clrStatus_Block[6], 0x0000FFu);
}

// The information values, the second firmware caption, the read-only fields and the counters
// are drawn in blue.
TEST_F(Station_Display_Test, The_Information_Texts_Are_Blue) {
    Open_Station();
    const Station_Window& w = station->Wnd();
    const QColor blue(0, 0, 0xFF);
    for (const QLabel* label : {w.fw_caption_2, w.work_num, w.line_num, w.mo_value, w.oc_value,
                                w.db_fw_value, w.ch[0].pass, w.ch[9].fpy}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), blue);
    }
    for (const QLineEdit* field : w.info_fields) {
        EXPECT_EQ(field->palette().color(QPalette::Text), blue);
    }
}

TEST_F(Station_Display_Test, Reset_Channel_Zero_Empties_Every_Row) {
    Open_Station();
    for (int n = 1; n <= 10; ++n) {
        std::string t = "x";
        station->Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(t), n);
        station->Msg_Target().Send_Message(WM_DL_BARCODE_TEXT, plat::Text_Param(t), n);
        station->Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, 40, n);
        station->Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_PASS, n);
        station->Set_Ch_Time_Text(n, "5 s");
    }
    station->Reset_Channel(0);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(Status(*station, n), "");
        EXPECT_EQ(Barcode(*station, n), "");
        EXPECT_EQ(station->Wnd().ch[n - 1].time->text().toStdString(), "");
        EXPECT_EQ(station->Wnd().ch[n - 1].progress->value(), 0);
        EXPECT_EQ(station->m_iProgress_Last[n - 1], 0);
        EXPECT_EQ(station->m_clrStatus_Text[n - 1], 0u);
        EXPECT_EQ(station->m_clrStatus_Block[n - 1], 0xFFFFFFu);
    }
}

TEST_F(Station_Display_Test, Progress_Steps_In_Percent_Never_Back_And_Never_Past_The_End) {
    Open_Station();
    QProgressBar* bar = station->Wnd().ch[1].progress;
    EXPECT_EQ(bar->maximum(), 100);
    auto step = [&](int percent, int channel = 2) {
        station->Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, percent, channel);
    };
    step(50);
    EXPECT_EQ(bar->value(), 50);
    step(50);
    EXPECT_EQ(bar->value(), 50);
    step(30);  // no step back, but the last percent is 30 now
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(station->m_iProgress_Last[1], 30);
    step(60);
    EXPECT_EQ(bar->value(), 60);
    step(300);  // an end mark
    EXPECT_EQ(bar->value(), 100);
    step(40, 11);
    step(40, 0);
    // Positions come in thousandths.
    station->Msg_Target().Send_Message(WM_DL_PROGRESS_POS, 505, 4);
    EXPECT_EQ(station->Wnd().ch[3].progress->value(), 50);
    station->Msg_Target().Send_Message(WM_DL_PROGRESS_POS, 5000, 4);
    EXPECT_EQ(station->Wnd().ch[3].progress->value(), 100);
    // From a worker thread, too.
    std::thread worker([&] { station->Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, 70, 5); });
    EXPECT_TRUE(Pump_Until([&] { return station->Wnd().ch[4].progress->value() == 70; }));
    worker.join();
}

TEST_F(Station_Display_Test, Mode_Texts_Only_On_The_Qualcomm_Platform_And_The_Clock_Per_Channel) {
    Open_Station();
    station->Msg_Target().Send_Message(WM_DL_MODE_TEXT, DL_MODE_EMERGENCY, 1);
    EXPECT_EQ(Status(*station, 1), "");
    station->Station_Platform_Code = 2;
    station->Msg_Target().Send_Message(WM_DL_MODE_TEXT, DL_MODE_EMERGENCY, 1);
    EXPECT_EQ(Status(*station, 1), "DL-EMERG");
    station->Msg_Target().Send_Message(WM_DL_MODE_TEXT, DL_MODE_NORMAL, 1);
    EXPECT_EQ(Status(*station, 1), "DL-NORMAL");
    station->Msg_Target().Send_Message(WM_DL_MODE_TEXT, 3, 1);
    EXPECT_EQ(Status(*station, 1), "DL-NORMAL");

    station->Start_Ch_Timer(3);
    EXPECT_TRUE(Pump_Until([&] {
        return station->Wnd().ch[2].time->text().endsWith(" s") &&
               station->Wnd().ch[2].time->text() != "0 s";
    }));
    station->Kill_Ch_Timer(3);
    station->OnTimer(11);
    EXPECT_EQ(boxes->Texts().back(), "Error, show time clock index wrong!");

    std::string caption = "FW caption";
    station->Msg_Target().Send_Message(WM_DL_TEXT_1, plat::Text_Param(caption), 0);
    EXPECT_EQ(station->Wnd().fw_caption->text().toStdString(), caption);
    station->Msg_Target().Send_Message(WM_DL_BAR_POS, 42, 0);
    EXPECT_EQ(station->Wnd().overall->value(), 42);
}

}  // namespace

namespace {

TEST_F(Station_Display_Test, A_Check_Box_Of_The_Device_List_Stays_As_It_Was) {
    Open_Station();
    QTreeWidget* list = station->Wnd().dev_list;
    auto* item = new QTreeWidgetItem(list, {"DL Port", "1-2"});
    item->setCheckState(0, Qt::Unchecked);
    item->setCheckState(0, Qt::Checked);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    auto* checked = new QTreeWidgetItem;
    checked->setCheckState(0, Qt::Checked);
    list->addTopLevelItem(checked);
    checked->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(checked->checkState(0), Qt::Checked);
}

}  // namespace

namespace {

// Ten channel workers report at once; the GUI thread alone touches the rows.
TEST_F(Station_Display_Test, Ten_Workers_Reporting_At_Once_Each_Reach_Their_Own_Row) {
    Open_Station();
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int n = 1; n <= 10; ++n) {
        workers.emplace_back([&, n] {
            for (int i = 1; i <= 40; ++i) {
                std::string text = "CH" + std::to_string(n) + " step " + std::to_string(i);
                station->Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), n);
                station->Msg_Target().Send_Message(WM_DL_PROGRESS_STEP, i * 2, n);
                station->Msg_Target().Send_Message(WM_DL_LOG_LINE, plat::Text_Param(text), n);
            }
            station->Msg_Target().Send_Message(WM_DL_RESULT_COLOR, DL_COLOR_PASS, n);
            ++done;
        });
    }
    EXPECT_TRUE(Pump_Until([&] { return done == 10; }, std::chrono::seconds(60)));
    for (auto& t : workers) {
        t.join();
    }
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(Status(*station, n), "CH" + std::to_string(n) + " step 40");
        EXPECT_EQ(station->Wnd().ch[n - 1].progress->value(), 80);
        EXPECT_EQ(station->Wnd().ch[n - 1].log->document()->blockCount(), 41) << n;
        EXPECT_EQ(station->m_clrStatus_Text[n - 1], 0xD90000u);
    }
}

}  // namespace

namespace {

using Station_Screen_Test = Station_Test;

// A failure text longer than a channel's status box shows its start on one line, also in the
// larger result font, and the box's tool tip holds all of it.
TEST_F(Station_Screen_Test, A_Long_Status_Text_Shows_Its_Start_And_The_Tool_Tip_Holds_It) {
    Open_Station();
    shots::Show_And_Draw(station->Wnd());
    const std::string text =
        "FAIL, Sahara_Download, the module did not answer the hello packet within the time "
        "limit; check the USB cable and the port";
    QLineEdit* box = station->Wnd().ch[2].status;
    ASSERT_GT(box->fontMetrics().horizontalAdvance(QString::fromStdString(text)), box->width());
    station->Msg_Target().Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param(text), 3);
    box->setFont(Status_Font());
    shots::Pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(shots::Cut_At_The_Left(station->Wnd()).empty());
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->toolTip().toStdString(), text);
    station->Reset_Channel(3);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(box->toolTip().isEmpty());
}

// A channel's log pane follows new lines while it shows its end; scrolled up, it stays put.
TEST_F(Station_Screen_Test, A_Log_Pane_Keeps_The_Newest_Line_In_View_Unless_Scrolled_Up) {
    Open_Station();
    shots::Show_And_Draw(station->Wnd());
    QTextEdit* pane = station->Wnd().ch[0].log;
    for (int i = 1; i <= 200; ++i) {
        station->Msg_Target().Send_Message(
            WM_DL_LOG_LINE, plat::Text_Param(plat::Format("line %d of the run", i)), 1);
    }
    shots::Pump(std::chrono::milliseconds(20));
    QScrollBar* bar = pane->verticalScrollBar();
    // Whether the end of the last line holding the text is inside the pane's view (a long line
    // wraps over more rows than a short pane shows).
    auto shown = [&](const char* text) {
        for (QTextBlock block = pane->document()->lastBlock(); block.isValid();
             block = block.previous()) {
            if (block.text().contains(QString::fromUtf8(text))) {
                const QRectF at =
                    pane->document()->documentLayout()->blockBoundingRect(block).translated(
                        0, -bar->value());
                return at.bottom() > 0 && at.bottom() <= pane->viewport()->height() + 1;
            }
        }
        return false;
    };
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(shown("line 200 of the run"));
    EXPECT_FALSE(shown("line 1 of the run"));

    // Scrolled up to read: a new line moves nothing.
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    station->Msg_Target().Send_Message(WM_DL_LOG_LINE, plat::Text_Param("line 201"), 1);
    EXPECT_EQ(bar->value(), kept);
    EXPECT_FALSE(shown("line 201"));

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    station->Msg_Target().Send_Message(WM_DL_LOG_LINE, plat::Text_Param("line 202"), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(shown("line 202"));
}

// When a pane drops its oldest lines, a view scrolled up to read keeps showing the same line at
// the same place, and a view at its end still shows the newest line.
TEST_F(Station_Screen_Test, A_Pane_That_Drops_Its_Oldest_Lines_Keeps_The_View_On_The_Same_Line) {
    Open_Station();
    shots::Show_And_Draw(station->Wnd());
    QTextEdit* up = station->Wnd().ch[0].log;
    QTextEdit* end = station->Wnd().ch[1].log;
    auto send = [&](int channel, int from, int to) {
        for (int i = from; i <= to; ++i) {
            station->Msg_Target().Send_Message(
                WM_DL_LOG_LINE, plat::Text_Param(plat::Format("line %d of the run", i)), channel);
        }
    };
    // Where the line holding the text lies in the pane's view (its top, in pixels).
    auto place = [](QTextEdit* pane, const QString& text) {
        for (QTextBlock block = pane->document()->firstBlock(); block.isValid();
             block = block.next()) {
            if (block.text().endsWith(text)) {
                return static_cast<int>(
                           pane->document()->documentLayout()->blockBoundingRect(block).top()) -
                       pane->verticalScrollBar()->value();
            }
        }
        return -1000000;
    };
    const int full = kChannel_Log_Lines + kChannel_Log_Slack;
    send(1, 1, full);
    send(2, 1, full);
    const QString read = QString("line %1 of the run").arg(full - 5);
    QScrollBar* bar = up->verticalScrollBar();
    bar->setValue(bar->value() + place(up, read));
    ASSERT_EQ(place(up, read), 0);
    ASSERT_LT(bar->value(), bar->maximum());

    send(1, full + 1, full + 1);  // one line more than the pane holds: the oldest go
    send(2, full + 1, full + 1);
    EXPECT_EQ(up->document()->blockCount() - 1, kChannel_Log_Lines);
    EXPECT_EQ(place(up, read), 0);
    EXPECT_EQ(end->verticalScrollBar()->value(), end->verticalScrollBar()->maximum());
    EXPECT_TRUE(end->document()->lastBlock().previous().text().endsWith(
        QString("line %1 of the run").arg(full + 1)));
}

// Every window of the station fits a 1366 x 768 screen, and the station opens in the middle of
// its screen rather than over the main window's corner.
TEST_F(Station_Screen_Test, The_Station_And_Its_Settings_Fit_A_Small_Screen) {
    Open_Station();
    Station_Window& w = station->Wnd();
    shots::Show_And_Draw(w);
    EXPECT_LE(w.frameGeometry().width(), shots::kScreen_Width);
    EXPECT_LE(w.frameGeometry().height(), shots::kScreen_Height);
    EXPECT_LE(w.minimumSizeHint().height(), shots::kScreen_Height - 80);
    // In the middle of the screen, or at its left or top edge where the screen is smaller.
    const QRect room = w.screen()->availableGeometry();
    EXPECT_NEAR(w.x(), room.x() + std::max(0, (room.width() - w.width()) / 2), 1);
    EXPECT_NEAR(w.y(), room.y() + std::max(0, (room.height() - w.height()) / 2), 1);

    CDlg_Config_Multi& cfg = station->Cfg_Dlg();
    cfg.OnInitDialog();
    shots::Show_And_Draw(cfg);
    EXPECT_LE(cfg.frameGeometry().width(), shots::kScreen_Width);
    EXPECT_LE(cfg.frameGeometry().height(), shots::kScreen_Height);
    // Every group is still there, in the dialog's scrolled page.
    EXPECT_NE(cfg.findChild<QScrollArea*>(QStringLiteral("Settings_Scroll")), nullptr);
    EXPECT_NE(cfg.findChild<QCheckBox*>(QStringLiteral("REP_MO_NO_SSB")), nullptr);
    cfg.hide();
}

}  // namespace
