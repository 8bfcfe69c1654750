/*
 * Pins down how two helpers cut the answer out of an AT reply, one returning a single line and the
 * other all the text before OK.
 */
#include "common/at_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(AtReply, ValueIsTheLineBeforeTheFirstOkLine) {
    struct Case {
        const char* reply;
        bool found;
        const char* value;
    } cases[] = {
        {"\r\n867530012345678\r\n\r\nOK\r\n", true, "867530012345678"},
        {"AT+CGSN\r\r\n+CGSN: 867530012345678\r\n\r\nOK\r\n", true, "+CGSN: 867530012345678"},
        {"Revision: ABC\nOK", true, "Revision: ABC"},
        {"a\r\nb\r\nOK\r\nc\r\nOK\r\n", true, "b"},
        {"\r\nOK\r\n", false, ""},     // OK on the first line
        {"\r\nERROR\r\n", false, ""},  // no OK at all
        {"", false, ""},
        {"x\r\n+COPS: OK\r\n", true, "x"},  // a line holding OK counts
    };
    // Empty lines do not count, so the value is found across the blank line before OK. The preset
    // text shows that a failed call leaves the output alone.
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(GET_AT_RSP_VALUE_STRING(c.reply, &out), c.found) << c.reply;
        EXPECT_EQ(out, c.found ? c.value : "untouched");
    }
}

TEST(AtReply, MidIsEverythingBeforeTheFirstOk) {
    std::string error;
    std::string out;
    ASSERT_TRUE(GET_AT_RSP_MID_STRING("\r\nvalue\r\n\r\nOK\r\n", &error, &out));
    EXPECT_EQ(out, "\r\nvalue\r\n\r\n");
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(GET_AT_RSP_MID_STRING("OK", &error, &out));
    // OK at the very start is a success with an empty result, unlike in the line-based helper,
    // which needs a line before it.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(GET_AT_RSP_MID_STRING("\r\nERROR\r\n", &error, &out));
    EXPECT_EQ(error, "ERROR, GET_AT_RSP_MID_STRING, No end key!");
}

}  // namespace
