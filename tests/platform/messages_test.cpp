#include "platform/messages.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/message_box.h"

namespace {

TEST(Messages, RecordingTargetCopiesTextsAndAnswers) {
    plat::Recording_Target target;
    target.Set_Text_Messages({0x7FC});
    target.Set_Handler(
        [](uint32_t msg, plat::WPARAM, plat::LPARAM l) { return msg == 0x7FE ? l * 2 : 0; });
    std::string text = "Download...";
    target.Send_Message(0x7FC, plat::Text_Param(text), 1);
    // Changing the string after the send shows that the record holds its own copy of the text, not
    // the pointer passed in wParam.
    text = "changed";
    EXPECT_EQ(target.Send_Message(0x7FE, 500, 21), 42);
    target.Post_Message(0x800, 0, 1);
    auto records = target.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Download...");
    EXPECT_EQ(records[1].wParam, 500u);
    EXPECT_TRUE(records[2].posted);
    EXPECT_EQ(target.Records_Of(0x7FE).size(), 1u);
}

TEST(Messages, HandlerMaySendFromAnyThread) {
    plat::Recording_Target target;
    // Each of the 100 sends of message 1 sends message 2 from inside the handler, giving 200
    // records. A target that held a non-recursive lock while calling its handler would hang here.
    target.Set_Handler([&](uint32_t msg, plat::WPARAM, plat::LPARAM) -> plat::LRESULT {
        if (msg == 1) {
            target.Send_Message(2, 0, 0);  // re-entrant send from the handler
        }
        return 0;
    });
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            target.Send_Message(1, 0, i);
        }
    });
    worker.join();
    EXPECT_EQ(target.Records().size(), 200u);
}

TEST(MessageBox, RecorderAnswersAndRestoresThePreviousHook) {
    {
        plat::Recording_Message_Box outer(plat::ID_OK);
        {
            plat::Recording_Message_Box inner(plat::ID_NO);
            EXPECT_EQ(plat::Message_Box("Sure?", "Tip", plat::MB_Buttons::Yes_No), plat::ID_NO);
            ASSERT_EQ(inner.Boxes().size(), 1u);
            EXPECT_EQ(inner.Boxes()[0].caption, "Tip");
        }
        // The inner recorder is gone by now, so the outer one answers; it lists only this text
        // because "Sure?" went to the inner one.
        EXPECT_EQ(plat::Message_Box("again"), plat::ID_OK);
        EXPECT_EQ(outer.Texts(), std::vector<std::string>{"again"});
    }
    // No hook: the text goes to stderr and the default answer comes back.
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::Message_Box("no gui", "Cap"), plat::ID_OK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no gui"), std::string::npos);
}

}  // namespace
