#include "station/rtf_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(Rtf_Writer, One_Paragraph_A_Line_With_Escapes) {
    const std::string doc =
        Rtf_Document({"plain", "{a\\b}", "下载 ok", "", "emoji \xF0\x9F\x98\x80"});
    EXPECT_EQ(doc.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(doc.find("plain\\par\n"), std::string::npos);
    EXPECT_NE(doc.find("\\{a\\\\b\\}\\par\n"), std::string::npos);
    // U+4E0B U+8F7D as signed 16-bit values.
    EXPECT_NE(doc.find("\\u19979?\\u-28803? ok\\par\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\n\\par\n"), std::string::npos);
    // A character beyond the BMP is its surrogate pair.
    EXPECT_NE(doc.find("emoji \\u-10179?\\u-8704?\\par"), std::string::npos) << doc;
    EXPECT_EQ(doc.back(), '\n');
    EXPECT_EQ(doc[doc.size() - 2], '}');
    for (unsigned char c : doc) {
        EXPECT_LT(c, 0x80);
    }
}

}  // namespace
