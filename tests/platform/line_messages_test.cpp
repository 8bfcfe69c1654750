// The line's messages to the station over the local socket: the datagram form, the same-user
// rule and what is done with datagrams that are no messages.
#include "platform/line_messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;

TEST(Line_Messages, ParseAndFormat) {
    struct Case {
        const char* datagram;
        bool ok;
        uint32_t msg;
        int64_t lparam;
        const char* text;
    };
    // A message number is decimal or hexadecimal with 0x, so bare FBB is refused, as is
    // 99999999999, which does not fit in 32 bits. One blank ends the second number; what follows
    // is text and keeps its own blanks, also at the end.
    const Case cases[] = {
        {"0xFBB 3 861234567890123;SN1", true, 0xFBB, 3, "861234567890123;SN1"},
        {"4028 0", true, 4028, 0, ""},
        {"0xfbc 0 mo with  two blanks ", true, 0xFBC, 0, "mo with  two blanks "},
        {"0xFBE -1 ", true, 0xFBE, -1, ""},
        {"0xFBB", false, 0, 0, ""},
        {"0xFBB x text", false, 0, 0, ""},
        {"FBB 1", false, 0, 0, ""},
        {" 1 2", false, 0, 0, ""},
        {"0x 1", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {"99999999999 1", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        plat::Line_Message m;
        ASSERT_EQ(plat::Parse_Line_Message(c.datagram, &m), c.ok) << c.datagram;
        if (c.ok) {
            EXPECT_EQ(m.msg, c.msg);
            EXPECT_EQ(m.lParam, c.lparam);
            EXPECT_EQ(m.text, c.text);
            plat::Line_Message back;
            // Fields are compared and not the datagrams, because one number can be written in two
            // ways: 4028 is 0xFBC.
            ASSERT_TRUE(plat::Parse_Line_Message(plat::Format_Line_Message(m), &back));
            EXPECT_EQ(back.msg, m.msg);
            EXPECT_EQ(back.lParam, m.lParam);
            EXPECT_EQ(back.text, m.text);
        }
    }
}

// Opens a receiver on a socket in a new temporary directory, so the tests share no socket with
// each other or with a running station.
class Line_Socket : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "line_socket_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir / "line.sock";
        ASSERT_TRUE(receiver.Open(path)) << receiver.Error();
    }
    void TearDown() override {
        receiver.Close();
        fs::remove_all(dir);
    }
    // Receives the next datagram, waiting a little for it to be queued.
    plat::Line_Receiver::Result Next(plat::Line_Message* m, std::string* why) {
        // Receive returns at once when nothing is queued, so it is tried up to 500 times, 2 ms
        // apart, about a second in all. A refusal ends the wait just as a message does.
        for (int i = 0; i < 500; ++i) {
            plat::Line_Receiver::Result r = receiver.Receive(m, why);
            if (r != plat::Line_Receiver::Result::Nothing) {
                return r;
            }
            usleep(2000);
        }
        return plat::Line_Receiver::Result::Nothing;
    }
    fs::path dir, path;
    plat::Line_Receiver receiver;
};

TEST_F(Line_Socket, MessagesArriveInOrderAndMalformedOnesAreRefused) {
    std::string error;
    ASSERT_TRUE(plat::Send_Line_Message(path, {0xFBC, 0, "MO-42"}, &error)) << error;
    ASSERT_TRUE(plat::Send_Line_Message(path, {0xFBB, 7, "LABEL;TEXT"}, &error)) << error;
    plat::Line_Message m;
    std::string why;
    ASSERT_EQ(Next(&m, &why), plat::Line_Receiver::Result::Message);
    EXPECT_EQ(m.msg, 0xFBCu);
    EXPECT_EQ(m.text, "MO-42");
    ASSERT_EQ(Next(&m, &why), plat::Line_Receiver::Result::Message);
    EXPECT_EQ(m.lParam, 7);

    // A raw datagram that is no message.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // Sent past Send_Line_Message, which would have put the text into the proper form.
    ASSERT_EQ(sendto(fd, "hello", 5, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 5);
    close(fd);
    ASSERT_EQ(Next(&m, &why), plat::Line_Receiver::Result::Refused);
    EXPECT_NE(why.find("hello"), std::string::npos);
    // The refused datagram has been taken off the queue, so it cannot block or repeat itself
    // before later messages.
    EXPECT_EQ(receiver.Receive(&m, &why), plat::Line_Receiver::Result::Nothing);
}

TEST_F(Line_Socket, AnotherUsersDatagramIsRefused) {
    // Only root may switch to another user id, which the child does below.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to send as another user";
    }
    // Let the other user reach the socket at all; the credential check must still refuse it.
    chmod(dir.c_str(), 0777);
    chmod(path.c_str(), 0777);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first: once the user id is given up, the process no longer has the
        // right to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        std::string error;
        // _exit skips destructors and exit handlers, so the child does not tear down the test
        // state it copied from its parent. The exit code tells a failed user switch, 2, from a
        // failed send, 3.
        _exit(plat::Send_Line_Message(path, {0xFBD, 1, ""}, &error) ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The sending itself must succeed, which shows that the refusal below comes from the receiver
    // and not from file permissions.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    plat::Line_Message m;
    std::string why;
    ASSERT_EQ(Next(&m, &why), plat::Line_Receiver::Result::Refused);
    // The reason given names the sender's id.
    EXPECT_NE(why.find("65534"), std::string::npos) << why;
}

}  // namespace
