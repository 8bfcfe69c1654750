// The page's status line shows the start of a text longer than the box, also once the bold
// result font is on it, and holds the whole text as its tool tip.
#include <gtest/gtest.h>

#include <QFont>
#include <QLineEdit>

#include "app/dlg_example.h"
#include "app/main_frame.h"
#include "app/mt_view.h"
#include "gui/status_line.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/screen_shots.h"

namespace {

QFont Bold_Result_Font() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

TEST(Status_Line, A_Long_Text_Shows_Its_Start_And_The_Tool_Tip_Holds_All_Of_It) {
    Test_App();
    CMainFrame frame;
    frame.View()->OnInitialUpdate();
    CDlg_Example& page = frame.View()->Dlg_Example();
    shots::Show_And_Draw(frame);
    auto* box = frame.findChild<QLineEdit*>(QStringLiteral("edit_Status"));
    ASSERT_NE(box, nullptr);
    const QString text = QStringLiteral(
        "Do not remove USB or terminate the downloading process before it completes. "
        "Do not remove USB or terminate the downloading process before it completes.");
    ASSERT_GT(QFontMetrics(Bold_Result_Font()).horizontalAdvance(text), box->width());

    // The check sees a long text put in plainly: its end shows, its start is cut.
    box->setText(text);
    shots::Pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(shots::Cut_At_The_Left(frame).empty());

    page.OnStatusText(text.toStdString());
    shots::Pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(shots::Cut_At_The_Left(frame).empty());
    box->setFont(Bold_Result_Font());
    shots::Pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(shots::Cut_At_The_Left(frame).empty());
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->toolTip(), text);

    page.OnStatusText("PASS");
    EXPECT_EQ(box->toolTip(), QStringLiteral("PASS"));
    Show_Status_Line(box, QString());
    EXPECT_TRUE(box->toolTip().isEmpty());
}

}  // namespace
