// Port discovery against a device table that changes as program time goes by.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "common/serial_port_list.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace {

// The table from program time from_ms on (the last step that has begun holds).
struct Table_Step {
    // Offset in program milliseconds from the latest Timeline() call. Steps have to be listed in
    // ascending order, because the provider keeps the last match in list order, not the one with
    // the largest offset.
    int64_t from_ms;
    std::vector<plat::Device_Entry> entries;
};

// The friendly name carries the port number, as in "USB Serial Port (COM9)" for com 9. The USB
// ids, interface and location keep their defaults, so a test of the DM port lookup needs Usb_Port
// instead.
plat::Device_Entry Port(int com, const std::string& desc = "USB Serial Port") {
    plat::Device_Entry e;
    e.com_port = com;
    e.device_path = "/dev/null";
    e.description = desc;
    e.friendly_name = desc + " (COM" + std::to_string(com) + ")";
    return e;
}

// Entries with the same ids and interface still differ in usb_path: com 21 gives "1-21" and com 24
// gives "1-24".
plat::Device_Entry Usb_Port(int com, uint16_t vid, uint16_t pid, int mi) {
    plat::Device_Entry e = Port(com, "Module DM Port");
    e.vid = vid;
    e.pid = pid;
    e.interface_no = mi;
    e.location = "USB 1-2:1." + std::to_string(mi);
    e.usb_path = "1-" + std::to_string(com);
    return e;
}

std::vector<plat::Device_Entry> Ports(const std::vector<int>& coms) {
    std::vector<plat::Device_Entry> entries;
    for (int com : coms) {
        entries.push_back(Port(com));
    }
    return entries;
}

// Calls on qc look up ports through the provider installed in SetUp, which answers from steps and
// the time since start_ms. A test therefore sets the snapshot and the timeline first, then makes
// one blocking call, then checks the result, the elapsed program time and the status texts that
// owner recorded.
class Port_Discovery : public ::testing::Test {
  protected:
    void SetUp() override {
        // A table file named by the environment would stand in front of ours.
        if (const char* file = getenv("NALVIO_DEVICE_TABLE")) {
            // Copied into a string before the unsetenv, which may invalidate the pointer getenv
            // returned.
            old_table = file;
        }
        unsetenv("NALVIO_DEVICE_TABLE");
        old_scale = plat::Time_Scale();
        // Set before any Timeline() call, so that start_ms and the ticks later compared with it
        // are taken at the same scale.
        plat::Set_Time_Scale(0.05);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
        qc.QC_CHIP_TYPE = CHIP_9X07;
        // The lambda captures this and reads the fixture's members on each lookup. Until a test
        // calls Timeline(), steps is empty and the table has no ports.
        plat::Set_Device_Table_Provider([this] {
            std::lock_guard<std::mutex> guard(lock);
            const int64_t now = static_cast<int64_t>(plat::Tick_Ms()) - start_ms;
            std::vector<plat::Device_Entry> entries;
            for (const Table_Step& step : steps) {
                // No break here: a later step that has begun replaces the earlier list as a whole
                // and does not add to it. With steps at 0, 4000 and 6000, a lookup at 4500 gets
                // the list of 4000.
                if (step.from_ms <= now) {
                    entries = step.entries;
                }
            }
            return entries;
        });
    }
    void TearDown() override {
        // Taken out first, since the provider refers to members of this fixture and must not be
        // called once they are gone.
        plat::Set_Device_Table_Provider(nullptr);
        if (!old_table.empty()) {
            setenv("NALVIO_DEVICE_TABLE", old_table.c_str(), 1);
        }
        plat::Set_Time_Scale(old_scale);
    }
    // The timeline starts now.
    void Timeline(std::vector<Table_Step> timeline) {
        // Steps and start time change under one lock, so a lookup on another thread cannot pair
        // the new steps with the old start.
        std::lock_guard<std::mutex> guard(lock);
        steps = std::move(timeline);
        start_ms = static_cast<int64_t>(plat::Tick_Ms());
    }
    // Sets the ports that count as already known. The zero fill removes what a longer snapshot of
    // an earlier case left behind; coms must not be longer than Com_Snapshot_List.
    void Snapshot(const std::vector<int>& coms) {
        std::fill(std::begin(qc.Com_Snapshot_List), std::end(qc.Com_Snapshot_List), 0);
        std::copy(coms.begin(), coms.end(), qc.Com_Snapshot_List);
        qc.Com_Snapshot_Cnt = static_cast<int>(coms.size());
    }
    // Compares the whole text against what was recorded since the last owner.Clear(), so a check
    // that a status was not sent needs a Clear() before the call.
    bool Has_Status(const std::string& text) const {
        for (const auto& r : owner.Records_Of(WM_DL_STATUS_TEXT)) {
            if (r.text == text) {
                return true;
            }
        }
        return false;
    }
    bool Has_Status_Starting(const std::string& text) const {
        for (const auto& r : owner.Records_Of(WM_DL_STATUS_TEXT)) {
            if (r.text.starts_with(text)) {
                return true;
            }
        }
        return false;
    }
    // Counts from Timeline(), not from the call under test, so the timeline should be started
    // right before that call.
    int64_t Elapsed_Ms() const { return static_cast<int64_t>(plat::Tick_Ms()) - start_ms; }

    std::mutex lock;
    std::string old_table;
    std::vector<Table_Step> steps;
    int64_t start_ms = 0;
    double old_scale = 1.0;
    plat::Recording_Target owner;
    CDL_QCMM qc;
};

TEST_F(Port_Discovery, NewPortsAgainstTheSnapshot) {
    struct Case {
        const char* what;
        int chip;
        std::vector<int> snapshot;
        std::vector<Table_Step> timeline;
        int limit_s;
        std::vector<int> expected;  // empty: the search fails
        const char* status;         // a status text that must have been sent
        int64_t min_ms, max_ms;     // program time the search takes on an idle machine
    };
    // Where a port arrives, the lower bound is its step plus 1500: 5000 gives 6500 and 6000 gives
    // 7500. That leaves time for the new port to be seen in several lists. Where none is found,
    // the bound is limit_s plus 2 s: a limit of 5 gives 7000, and 4 gives 6000.
    const Case cases[] = {
        {"a port there 3 s after the call",
         CHIP_9X07,
         {3, 4},
         {{0, Ports({3, 4, 9})}},
         30,
         {9},
         "Get Port9-1 Pass",
         3000,
         4000},
        {"a port that comes after 5 s, seen in three longer lists",
         CHIP_9X07,
         {3, 4},
         {{0, Ports({3, 4})}, {5000, Ports({3, 4, 12})}},
         30,
         {12},
         "Detect dynamic new com port( 12 ) ...... ",
         6500,
         9500},
        {"a port leaves while another comes",
         CHIP_9X07,
         {3, 4},
         {{0, Ports({3, 4})}, {5000, Ports({3, 12})}},
         30,
         {12},
         nullptr,
         6500,
         9500},
        {"the list shrinks, then a port comes",
         CHIP_8917,
         {3, 4, 5},
         {{0, Ports({3, 4, 5})}, {4000, Ports({3, 4})}, {6000, Ports({3, 4, 15})}},
         30,
         {15},
         nullptr,
         7500,
         11000},
        {"two ports come",
         CHIP_9X07,
         {3},
         {{0, Ports({3})}, {4000, Ports({3, 8, 7})}},
         30,
         {7, 8},
         "Detect dynamic new com port( 7 8 ) ...... ",
         5500,
         9000},
        {"no port comes",
         CHIP_9X07,
         {3},
         {{0, Ports({3})}},
         5,
         {},
         "Detect dynamic new com port ...... 0",
         7000,
         10000},
        // Chip type 5 does not look at the snapshot: a port already there is not new.
        {"chip type 5 and a port there from the start",
         CHIP_8937,
         {3},
         {{0, Ports({3, 9})}},
         4,
         {},
         nullptr,
         6000,
         9000},
        {"chip type 5 and a port that comes",
         CHIP_8937,
         {3},
         {{0, Ports({3, 9})}, {4000, Ports({3, 9, 11})}},
         30,
         {11},
         nullptr,
         5500,
         9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.Clear();
        qc.QC_CHIP_TYPE = c.chip;
        // A marker value, so that the chip type 5 check below can tell an untouched count from one
        // that was written again.
        qc.Dyn_Port_Cnt = 77;
        Snapshot(c.snapshot);
        Timeline(c.timeline);
        int list[QC_PORT_LIST_CNT];
        // Starts at -1 so that the check for 0 after a failed search proves the search itself
        // wrote the count.
        int count = -1;
        const bool found = qc.Get_New_Dynamic_Com_Port(list, &count, c.limit_s);
        const int64_t spent = Elapsed_Ms();
        ASSERT_EQ(found, !c.expected.empty()) << qc.m_csError_Info;
        if (found) {
            // Order matters: in the case with two arrivals the table lists 8 before 7, and the
            // search has to return 7, 8.
            EXPECT_EQ(std::vector<int>(list, list + count), c.expected);
        } else {
            EXPECT_EQ(qc.m_csError_Info, "FAIL, Get_New_Dynamic_Com_Port, Timeout fail!");
            EXPECT_EQ(count, 0);
        }
        if (c.status != nullptr) {
            EXPECT_TRUE(Has_Status_Starting(c.status));
        }
        EXPECT_GE(spent, c.min_ms);
        EXPECT_LE(spent, c.max_ms + 8000);  // room for a loaded machine
        if (c.chip == CHIP_8937) {
            EXPECT_EQ(qc.Dyn_Port_Cnt, 77);  // left alone
        } else {
            EXPECT_GE(qc.Dyn_Port_Cnt, 1);
            // The first port is 3 in each case that gets here, and 3 is also in the snapshot, so
            // this list holds known ports and not just new ones.
            EXPECT_EQ(qc.Dyn_Port_List[0], c.timeline[0].entries[0].com_port);
        }
    }
}

// The table never offers a new port, so a search that ignored the flag would run to its 30 s limit
// and end with the timeout text. The exact text and the 5 s bound tell the two endings apart.
TEST_F(Port_Discovery, NewPortSearchStops) {
    Snapshot({3});
    Timeline({{0, Ports({3})}});
    qc.m_iStop_Flag = 1;
    int list[QC_PORT_LIST_CNT];
    int count = 0;
    EXPECT_FALSE(qc.Get_New_Dynamic_Com_Port(list, &count, 30));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped!");
    EXPECT_LT(Elapsed_Ms(), 5000);
}

// For CHIP_9X15 ports 21 and 24 match; 22 has the right ids but interface 1, and 23 has other ids.
// The same table gives CHIP_SDX55 only port 23, so the ids depend on the chip.
TEST_F(Port_Discovery, DmPortsOfTheUsbEnumeration) {
    Timeline({{0,
               {Usb_Port(21, 0x05C6, 0x9215, 0), Usb_Port(22, 0x05C6, 0x9215, 1),
                Usb_Port(23, 0x6D3B, 0x0125, 0), Usb_Port(24, 0x05C6, 0x9215, 0)}}});
    int list[COM_PORT_LIST_SIZE] = {};
    int count = -1;
    qc.QC_CHIP_TYPE = CHIP_9X15;
    ASSERT_TRUE(qc.Read_Reg_USB_DM_Port(&count, list));
    std::vector<int> ports(list, list + count);
    // Sorted because the test does not depend on the order in which the lookup returns ports.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<int>{21, 24}));
    qc.QC_CHIP_TYPE = CHIP_SDX55;
    ASSERT_TRUE(qc.Read_Reg_USB_DM_Port(&count, list));
    EXPECT_EQ(std::vector<int>(list, list + count), std::vector<int>{23});
    // For these chip values the lookup returns false and leaves count as it was, so a caller has
    // to go by the return value.
    for (int chip : {4, 5, 6, 9, 11, 13, 15}) {
        qc.QC_CHIP_TYPE = chip;
        count = -1;
        EXPECT_FALSE(qc.Read_Reg_USB_DM_Port(&count, list)) << chip;
        EXPECT_EQ(count, -1);
    }
    // A name without "(COM" fails the lookup.
    plat::Device_Entry odd = Usb_Port(25, 0x05C6, 0x9003, 0);
    // Usb_Port had built "Module DM Port (COM25)". The com_port field still holds 25, but that
    // does not rescue the lookup.
    odd.friendly_name = "Module DM Port";
    Timeline({{0, {odd}}});
    qc.QC_CHIP_TYPE = CHIP_6695;
    EXPECT_FALSE(qc.Read_Reg_USB_DM_Port(&count, list));
}

// A single new port is taken even if another was expected: 17 is accepted in place of 5. Among
// several, finding the expected one returns true but leaves the out port at 99, so the caller
// keeps its own number. Otherwise the DM port lookup decides, and it fails for a chip without an
// id.
TEST_F(Port_Discovery, NewDmPortAfterAReboot) {
    struct Case {
        const char* what;
        int chip;
        std::vector<plat::Device_Entry> after;
        int expected;  // the port to be expected
        bool ok;
        int port;  // out port afterwards
    };
    // Against the snapshot {3} both 30 and 31 are new and neither is the expected 5; only 31
    // carries USB ids.
    const std::vector<plat::Device_Entry> two_new = {Port(3), Port(30),
                                                     Usb_Port(31, 0x05C6, 0x9215, 0)};
    const Case cases[] = {
        {"one new port", CHIP_9X07, {Port(3), Port(17)}, 5, true, 17},
        {"the expected port among several", CHIP_9X07, {Port(3), Port(5), Port(6)}, 5, true, 99},
        {"the registry's DM port among several", CHIP_9X15, two_new, 5, true, 31},
        {"no DM id for the chip", CHIP_8909, two_new, 5, false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qc.QC_CHIP_TYPE = c.chip;
        Snapshot({3});
        Timeline({{0, Ports({3})}, {4000, c.after}});
        int port = 99;
        EXPECT_EQ(qc.Update_USB_DL_Port(c.expected, &port), c.ok) << qc.m_csError_Info;
        EXPECT_EQ(port, c.port);
        if (!c.ok) {
            EXPECT_EQ(qc.m_csError_Info, "FAIL, Update_USB_DL_Port, No right port!");
        }
    }
    // No new port at all: the search's own text as status, after 30 s for chip type 3.
    owner.Clear();
    qc.QC_CHIP_TYPE = CHIP_9X07;
    // The snapshot {3} of the last case still stands, so port 3 is not new and the search has to
    // time out. Its 30 s limit plus 2 s gives the 32000 below.
    Timeline({{0, Ports({3})}});
    int port = 99;
    EXPECT_FALSE(qc.Update_USB_DL_Port(5, &port));
    EXPECT_TRUE(Has_Status("FAIL, Get_New_Dynamic_Com_Port, Timeout fail!"));
    EXPECT_GE(Elapsed_Ms(), 32000);
    EXPECT_LT(Elapsed_Ms(), 40000);
}

TEST_F(Port_Discovery, WaitForAPortToLeave) {
    // Leaves after 5 s.
    Timeline({{0, Ports({3, 7})}, {5000, Ports({3})}});
    ASSERT_TRUE(qc.Wait_DM_Port_Gone(7));
    EXPECT_GE(Elapsed_Ms(), 5000);
    EXPECT_TRUE(Has_Status("Wait DM Port normal exist..."));
    // Each poll that still finds the port adds one more dot to the status, so the second poll
    // shows two.
    EXPECT_TRUE(Has_Status("Detect dynamic com port 7 ."));
    EXPECT_TRUE(Has_Status("Detect dynamic com port 7 . ."));
    EXPECT_TRUE(Has_Status("DM Port not exist"));

    // Not there at all: at once.
    owner.Clear();
    Timeline({{0, Ports({3})}});
    ASSERT_TRUE(qc.Wait_DM_Port_Gone(7));
    // The port is looked for before any waiting, so an absent one costs no poll interval.
    EXPECT_LT(Elapsed_Ms(), 1000);
    EXPECT_FALSE(Has_Status("Detect dynamic com port 7 ."));

    // Never leaves: 30 s.
    owner.Clear();
    Timeline({{0, Ports({7})}});
    EXPECT_FALSE(qc.Wait_DM_Port_Gone(7));
    EXPECT_EQ(qc.m_csError_Info, "FAIL, Confirm dynamic com port 7 timeout(N)!");
    EXPECT_TRUE(Has_Status("Query DM port exist"));
    EXPECT_GE(Elapsed_Ms(), 29000);
    // The dots start again every tenth poll.
    EXPECT_TRUE(Has_Status("Detect dynamic com port 7 . . . . . . . . . ."));
    EXPECT_FALSE(Has_Status("Detect dynamic com port 7 . . . . . . . . . . ."));

    owner.Clear();
    // The timeline with port 7 always present is still in force, so only the flag can end this
    // wait early.
    qc.m_iStop_Flag = 1;
    EXPECT_FALSE(qc.Wait_DM_Port_Gone(7));
    EXPECT_EQ(qc.m_csError_Info, "Operation has been stopped!");
}

TEST_F(Port_Discovery, ZuraPortByItsDescription) {
    for (const char* desc : {"Vendor UDE DM Port", "Vendor UDE EDL Port"}) {
        SCOPED_TRACE(desc);
        owner.Clear();
        // Reset for each description, or the 41 found in the first round would satisfy the second.
        qc.ZURA_Port = 0;
        Timeline({{0, Ports({3})}, {3000, {Port(3), Port(41, desc)}}});
        ASSERT_TRUE(qc.Detect_DM_EDL_Port());
        EXPECT_EQ(qc.ZURA_Port, 41);
        EXPECT_TRUE(Has_Status("[INFO] Detect Port......38"));  // passes at 1.1 s and 2.2 s
        EXPECT_FALSE(Has_Status("[INFO] Detect Port......0"));
        EXPECT_GE(Elapsed_Ms(), 3000);
    }
    // The number in the status counts down once per pass. It shows 38 after two passes of 1.1 s,
    // so 0 comes after 40 passes, which is the 44 s checked below.
    owner.Clear();
    qc.ZURA_Port = 0;
    Timeline({{0, Ports({3})}});
    EXPECT_FALSE(qc.Detect_DM_EDL_Port());
    EXPECT_EQ(qc.ZURA_Port, 0);
    EXPECT_TRUE(Has_Status("[INFO] Detect Port......0"));
    EXPECT_GE(Elapsed_Ms(), 44000);
}

}  // namespace
