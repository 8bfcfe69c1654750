/*
 * Sends messages through a DL_OBJ_HEAD to a recording target and checks what arrives. The head
 * supplies the owner to send to and the channel index, which travels in lParam so that one owner
 * can tell its channels apart.
 */
#include "common/dl_obj_head.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/channel_messages.h"

namespace {

TEST(DL_OBJ_HEAD, SendersReachTheOwnerWithTheChannel) {
    plat::Recording_Target owner;
    owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
    DL_OBJ_HEAD head;
    EXPECT_EQ(head.m_iStop_Flag.load(), -1);
    EXPECT_FALSE(head.m_bDL_Busy.load());
    // The owner pointer is still null here, so the sender has to check it before use.
    Send_Status_Msg(head, "no owner yet");  // nothing to send to, and no crash
    head.m_hWnd_Owner = &owner;
    head.m_iClass_Idx = 3;
    Send_Status_Msg(head, "status");
    Send_Log_Msg(head, "file");
    Send_Tool_Log_Msg(head, "log");
    const auto records = owner.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].msg, WM_DL_STATUS_TEXT);
    EXPECT_EQ(records[0].text, "status");
    EXPECT_EQ(records[1].msg, WM_DL_LOG_FILE);
    EXPECT_EQ(records[2].msg, WM_DL_LOG_LINE);
    for (const auto& r : records) {
        EXPECT_EQ(r.lParam, 3);
    }
}

// Truncation keeps the bar from showing full too early: 0.9999 becomes 999.9 and is sent as 999,
// not 1000. NaN and infinity are sent as 0; they need their own check, since converting them to an
// integer is undefined in C++.
TEST(DL_OBJ_HEAD, ProgressIsSentInThousandthsTruncated) {
    plat::Recording_Target owner;
    DL_OBJ_HEAD head;
    head.m_hWnd_Owner = &owner;
    head.m_iClass_Idx = 1;
    const std::pair<double, intptr_t> cases[] = {
        {0.5, 500}, {1.0, 1000},       {0.9999, 999},
        {0.0, 0},   {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& [fraction, pos] : cases) {
        // Drops the record of the previous case, so that exactly one message per call can be
        // checked.
        owner.Clear();
        Send_Progress_Msg(head, fraction);
        ASSERT_EQ(owner.Records().size(), 1u);
        EXPECT_EQ(owner.Records()[0].msg, WM_DL_PROGRESS_POS);
        EXPECT_EQ(static_cast<intptr_t>(owner.Records()[0].wParam), pos) << fraction;
    }
}

}  // namespace
