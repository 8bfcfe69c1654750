// The station's engine target: positions and status lines of worker threads posted, an unchanged
// percent dropped, a status line not yet shown replaced by the newer one; the GUI thread's own
// messages and every other message sent as they came.
#include <gtest/gtest.h>

#include <thread>

#include "common/channel_messages.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "station/station_engine_target.h"
#include "station/station_run_messages.h"

namespace {

TEST(Station_Engine_Target, Worker_Positions_And_Status_Lines_Are_Posted_And_Thinned) {
    plat::Recording_Target window;
    window.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE});
    Station_Engine_Target target(window);
    std::thread worker([&] {
        target.Send_Message(WM_DL_PROGRESS_POS, 0, 3);
        target.Send_Message(WM_DL_PROGRESS_POS, 9, 3);   // still 0 %
        target.Send_Message(WM_DL_PROGRESS_POS, 10, 3);  // 1 %
        target.Send_Message(WM_DL_PROGRESS_POS, 10, 4);  // another channel
        target.Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param("first"), 3);
        target.Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param("second"), 3);
        target.Send_Message(WM_DL_LOG_LINE, plat::Text_Param("a log line"), 3);
    });
    worker.join();
    const auto positions = window.Records_Of(WM_DL_PROGRESS_POS);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_TRUE(positions[0].posted);
    EXPECT_EQ(positions[1].wParam, 10u);
    EXPECT_EQ(positions[2].lParam, 4);
    // One post for the two lines; the window takes the newer.
    const auto waiting = window.Records_Of(WM_ST_STATUS_LATEST);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].lParam, 3);
    std::string text;
    ASSERT_TRUE(target.Take_Status(3, &text));
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(target.Take_Status(3, &text));
    EXPECT_TRUE(window.Records_Of(WM_DL_STATUS_TEXT).empty());
    const auto logs = window.Records_Of(WM_DL_LOG_LINE);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_FALSE(logs[0].posted);

    // A new run shows its first position even when it repeats the last percent.
    target.Reset(3);
    std::thread([&] { target.Send_Message(WM_DL_PROGRESS_POS, 10, 3); }).join();
    EXPECT_EQ(window.Records_Of(WM_DL_PROGRESS_POS).size(), 4u);

    // On the window's own thread nothing changes: sent at once, every one.
    window.Clear();
    target.Send_Message(WM_DL_PROGRESS_POS, 10, 3);
    target.Send_Message(WM_DL_STATUS_TEXT, plat::Text_Param("now"), 3);
    const auto records = window.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].posted);
    EXPECT_EQ(records[1].text, "now");
}

}  // namespace
