/*
 * Compares the host name with the system's own answer and checks the form of the local IP and MAC
 * address, as their values differ between machines.
 */
#include "common/host_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace {

TEST(HostInfo, NameAddressAndMacComeFromTheHost) {
    char expected[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer, so the last zero stays as terminator even if the name is cut.
    ASSERT_EQ(gethostname(expected, sizeof(expected) - 1), 0);
    std::string name;
    EXPECT_TRUE(Get_Host_Name(&name));
    EXPECT_EQ(name, expected);

    std::string ip;
    if (!Get_Local_IP(&ip)) {
        GTEST_SKIP() << "no adapter with an IPv4 address besides loopback";
    }
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    EXPECT_NE(ip, "0.0.0.0");
    std::string mac;
    ASSERT_TRUE(Get_MAC_By_IP(ip, &mac));
    ASSERT_EQ(mac.size(), 12u);
    for (char c : mac) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << mac;
    }
}

// Loopback, unspecified, empty and foreign addresses all fail, and a failed lookup must leave the
// caller's string as it was.
TEST(HostInfo, AnAddressNoAdapterHasGivesNoMac) {
    for (const char* ip : {"127.0.0.1", "0.0.0.0", "", "203.0.113.254"}) {
        std::string mac = "untouched";
        EXPECT_FALSE(Get_MAC_By_IP(ip, &mac)) << ip;
        EXPECT_EQ(mac, "untouched");
    }
}

}  // namespace
