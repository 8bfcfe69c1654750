/*
 * Tests the queue that keeps copies of status records while a window message carries their
 * address. Post keeps a copy and sends its address to the window; Take hands the copy over when
 * the message is handled.
 */
#include "engines/asr/wtptp_status_queue.h"

#include <gtest/gtest.h>

#include "common/channel_messages.h"

// Keep_Copy returns a plain pointer while the queue stays the owner; Take moves the ownership to
// the caller. A pointer the queue does not hold, even that of the source record, gives null.
TEST(Wtptp_Status_Queue_Test, GivesBackOnlyTheCopiesItStillHolds) {
    Wtptp_Status_Queue queue;
    ASR_STATUS_REC library_record{};
    library_record.iState = 8;
    library_record.iValue = 100;
    ASR_STATUS_REC* posted = queue.Keep_Copy(library_record);
    ASSERT_NE(posted, &library_record);
    EXPECT_FALSE(queue.Empty());

    ASR_STATUS_REC foreign{};
    EXPECT_EQ(queue.Take(&foreign), nullptr);
    EXPECT_EQ(queue.Take(&library_record), nullptr);

    std::unique_ptr<ASR_STATUS_REC> taken = queue.Take(posted);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->iState, 8);
    EXPECT_EQ(taken->iValue, 100);
    EXPECT_TRUE(queue.Empty());
    // A message delivered twice finds nothing the second time.
    EXPECT_EQ(queue.Take(posted), nullptr);

    queue.Keep_Copy(library_record);
    queue.Keep_Copy(library_record);
    queue.Free_All();
    EXPECT_TRUE(queue.Empty());
}

TEST(Wtptp_Status_Queue_Test, RecordTextsEndAtTheirTerminatorOrTheirSize) {
    ASR_STATUS_REC record{};
    const std::u16string device = u"USB\\1-2.3";
    std::copy(device.begin(), device.end(), record.wszDevice);
    EXPECT_EQ(Wtptp_Record_Text(record.wszDevice), "USB\\1-2.3");
    // Fills all 1024 elements and leaves no terminator, so the reader has to stop at the size of
    // the array.
    std::fill(std::begin(record.wszMessage), std::end(record.wszMessage), u'x');
    EXPECT_EQ(Wtptp_Record_Text(record.wszMessage), std::string(1024, 'x'));
}

TEST(Wtptp_Status_Queue_Test, PostedRecordsAreCopiesTheWindowCanTake) {
    Wtptp_Status_Queue queue;
    plat::Recording_Target window;
    ASR_STATUS_REC library_record{};
    library_record.iState = 5;
    library_record.iValue = 42;
    queue.Post(window, 3, library_record);
    const auto posted = window.Records_Of(WM_WTPTP_STATUS);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].posted);
    EXPECT_EQ(posted[0].wParam, 3u);
    auto* copy = reinterpret_cast<ASR_STATUS_REC*>(posted[0].lParam);
    ASSERT_NE(copy, &library_record);
    // The test plays the window's part here: taking the copy makes it responsible for freeing it.
    std::unique_ptr<ASR_STATUS_REC> taken = queue.Take(copy);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->iValue, 42);
}
