/*
 * Tests the simulated serial port and the AT command module that runs on it, using the program's
 * own serial port class as the other end. A port enters the device table when it appears and
 * leaves it when it vanishes, and the program side finds it there by COM number. The module
 * answers commands from a reply table on the simulator side while the test writes and reads on the
 * program side. Real time is measured to catch waits that should have ended early.
 */
#include "sim/modules/pty_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/modules/at_module.h"
#include "tests/platform/pty_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Real_Ms_Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Pty_Port_Test : Pty_Table_Test {
    // Collects until at least the wanted number of bytes has arrived, the port fails or 2 s of
    // real time pass. Each read waits at most 20 ms real at the fixture's scale and may return 0,
    // which just means another round. The result can be longer than asked for or cut short, so
    // callers compare the whole text.
    static std::string Read_Text(plat::Serial_Port& port, size_t want) {
        std::string out;
        uint8_t buf[256];
        auto start = Clock::now();
        while (out.size() < want && Real_Ms_Since(start) < 2000) {
            int n = port.Read(buf, sizeof buf, 1000);
            if (n < 0) {
                break;
            }
            out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        return out;
    }
};

TEST_F(Pty_Port_Test, RegistersVanishesAndAppearsAgainInTheTable) {
    plat::Device_Entry id;
    id.com_port = 17;
    id.vid = 0x2C7C;
    id.pid = 0x0125;
    id.interface_no = 2;
    id.description = "Module AT Port";
    sim::Pty_Port pty(id);
    // Constructing the port registers nothing; it joins the table only when it appears.
    EXPECT_FALSE(pty.Present());
    EXPECT_FALSE(plat::Find_Device(17));

    ASSERT_TRUE(pty.Appear());
    ASSERT_TRUE(pty.Appear());  // already there: nothing changes
    auto entry = plat::Find_Device(17);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->device_path, pty.Slave_Path());
    EXPECT_EQ(entry->vid, 0x2C7C);
    EXPECT_EQ(entry->pid, 0x0125);
    EXPECT_EQ(entry->interface_no, 2);
    // The friendly name is built from the description and the COM number.
    EXPECT_EQ(entry->friendly_name, "Module AT Port (COM17)");

    pty.Vanish();
    EXPECT_FALSE(pty.Present());
    EXPECT_FALSE(plat::Find_Device(17));
    uint8_t b;
    EXPECT_EQ(pty.Read(&b, 1, 100), -1);
    EXPECT_EQ(pty.Write("x"), -1);

    ASSERT_TRUE(pty.Appear());
    entry = plat::Find_Device(17);
    ASSERT_TRUE(entry);
    // The path is compared with the port's current one, since a pseudo-terminal opened anew may
    // get another name.
    EXPECT_EQ(entry->device_path, pty.Slave_Path());
    plat::Serial_Port port;
    ASSERT_TRUE(port.Open(17));
    ASSERT_TRUE(port.Configure({}));
    EXPECT_EQ(pty.Write("back"), 4);
    EXPECT_EQ(Read_Text(port, 4), "back");
}

TEST_F(Pty_Port_Test, WakeAndVanishEndAWaitingRead) {
    plat::Device_Entry id;
    id.com_port = 18;
    sim::Pty_Port pty(id);
    ASSERT_TRUE(pty.Appear());
    uint8_t b;
    // Waking comes first because it leaves the port present for the second round; after vanishing
    // there would be nothing to wait on.
    for (bool vanish : {false, true}) {
        SCOPED_TRACE(vanish);
        std::thread other([&] {
            // The pause makes it likely that the main thread is already inside its read when the
            // wake or vanish happens.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (vanish) {
                pty.Vanish();
            } else {
                pty.Wake();
            }
        });
        auto start = Clock::now();
        // A woken read returns 0 like a timeout, while a vanished port returns -1.
        EXPECT_EQ(pty.Read(&b, 1, 1000000), vanish ? -1 : 0);  // 20 s real if it hung
        EXPECT_LT(Real_Ms_Since(start), 2000);
        other.join();
    }
}

TEST_F(Pty_Port_Test, AtModuleAnswersFromItsTable) {
    plat::Device_Entry id;
    id.com_port = 19;
    sim::Pty_Port pty(id);
    ASSERT_TRUE(pty.Appear());
    // Declared after the port, so the module is destroyed first and does not outlive the port it
    // was given.
    sim::At_Module module(pty);
    module.Set_Reply("AT+CGMR", {"REV01", "OK"});
    // The trailing star matches any ending, so the command AT+YDL=1 below gets this reply.
    module.Set_Reply("AT+YDL=*", {"CONNECT"});
    plat::Serial_Port port;
    ASSERT_TRUE(port.Open(19));
    ASSERT_TRUE(port.Configure({}));

    struct Case {
        const char* command;
        const char* reply;
    };
    // Each reply line has CRLF before and after it, which puts two in a row between REV01 and OK.
    // Plain AT is answered without a table entry, case is ignored, and an unknown command gets
    // ERROR.
    const Case cases[] = {
        {"AT", "\r\nOK\r\n"},
        {"at+cgmr", "\r\nREV01\r\n\r\nOK\r\n"},
        {"AT+YDL=1", "\r\nCONNECT\r\n"},
        {"AT+NOPE", "\r\nERROR\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string line = std::string(c.command) + "\r\n";
        ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(line.data()), line.size(), 1000),
                  static_cast<int>(line.size()));
        EXPECT_EQ(Read_Text(port, std::string(c.reply).size()), c.reply);
    }

    module.Set_Echo(true);
    port.Write(reinterpret_cast<const uint8_t*>("AT\r"), 3, 1000);
    // With echo on, the three bytes sent come back ahead of the six-byte reply, nine in all.
    EXPECT_EQ(Read_Text(port, 9), "AT\r\r\nOK\r\n");

    std::vector<std::string> expected = {"AT", "at+cgmr", "AT+YDL=1", "AT+NOPE", "AT"};
    // Commands are kept in order, as they were typed but without their line ends, including the
    // one that failed.
    EXPECT_EQ(module.Commands(), expected);
}

TEST_F(Pty_Port_Test, AtModuleKeepsRunningAcrossAVanishedPortAndStopsPromptly) {
    plat::Device_Entry id;
    id.com_port = 20;
    sim::Pty_Port pty(id);
    ASSERT_TRUE(pty.Appear());
    auto module = std::make_unique<sim::At_Module>(pty);
    // The module is already running on the port when it goes away and must pick up the new one
    // without being restarted.
    pty.Vanish();
    ASSERT_TRUE(pty.Appear());
    plat::Serial_Port port;
    ASSERT_TRUE(port.Open(20));
    ASSERT_TRUE(port.Configure({}));
    port.Write(reinterpret_cast<const uint8_t*>("AT\r"), 3, 1000);
    EXPECT_EQ(Read_Text(port, 6), "\r\nOK\r\n");

    plat::Set_Time_Scale(1.0);  // a stop that waited for the module's read would take a second
    auto start = Clock::now();
    module.reset();
    EXPECT_LT(Real_Ms_Since(start), 500);
}

}  // namespace
