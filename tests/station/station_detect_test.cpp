// Detect Port of the settings dialog against a device table that changes while it polls.
#include <QLineEdit>
#include <QTimer>
#include <thread>

#include "common/com_sync.h"
#include "common/globals.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/profile.h"
#include "platform/vendor_library.h"
#include "sim/modules/plc_relay.h"
#include "station/dlg_config_multi.h"
#include "tests/station/station_fixture.h"

namespace {

using Station_Detect_Test = Station_Test;

// A device in download mode; tests vary just the USB location. The ids and the interface number
// reappear in the stored port text, which begins with USB\VID_6D3B&PID_0700&MI_00.
plat::Device_Entry Download_Device(const std::string& usb_path) {
    plat::Device_Entry e;
    e.vid = 0x6D3B;
    e.pid = 0x0700;
    e.interface_no = 0;
    e.service = "WinUSB";
    e.friendly_name = "TERVANE USB DOWNLOAD PORT";
    e.usb_path = usb_path;
    return e;
}

TEST_F(Station_Detect_Test, A_Device_That_Appears_While_Polling_Is_Taken_With_Its_Location) {
    // Switches the power cycle off, so polling starts without a relay or a settling time.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "0"));
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    dialog.OnInitDialog();
    dialog.show();
    // Detect takes channel numbers from 1, while the arrays count from 0: channel 2 is
    // ASR_PORT[1].
    dialog.OnBnClickedDetectPort(2);
    EXPECT_EQ(dialog.Detect_Status_Edit(2)->text().toStdString(), "Get USB addresss...");
    EXPECT_TRUE(dialog.Detect_Running(2));
    // Comes up after a few (program) seconds.
    plat::Sleep_Ms(3000);
    ASSERT_TRUE(plat::Device_Table_File_Add(Table(), Download_Device("1-3")));
    ASSERT_TRUE(Pump_Until([&] { return !dialog.Detect_Running(2); }));
    // Gives the event loop another turn after the worker has ended, before the widgets and
    // settings are read.
    Pump_For(std::chrono::milliseconds(20));
    EXPECT_EQ(dialog.Detect_Status_Edit(2)->text().toStdString(), "Get USB addresss Pass");
    const std::string id = plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_2");
    EXPECT_EQ(id.rfind("USB\\VID_6D3B&PID_0700&MI_00\\", 0), 0u) << id;
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_PATH2"), "1-3");
    // The result has to agree in the settings file, the dialog's members and the edit field.
    EXPECT_EQ(dialog.ASR_PORT[1], id);
    EXPECT_EQ(dialog.ASR_PORT_PATH[1], "1-3");
    EXPECT_EQ(dialog.Asr_Port_Edit(2)->text().toStdString(), id);
    // Waits for the worker threads before the dialog goes out of scope.
    dialog.Join_Detect_Threads();
}

TEST_F(Station_Detect_Test, No_Device_For_15_Seconds_Empties_The_Port_And_Its_Location) {
    // Old values are put in first, so that the emptying can be seen.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "ASR_PORT_3", "USB\\OLD"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Multi", "ASR_PORT_PATH3", "9-9"));
    // The power cycle first: no PLC port here, so it fails quickly, then the 5 s settle.
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "1"));
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Asr_Port_Edit(3)->text().toStdString(), "USB\\OLD");
    // Counted in program time, like the waits it measures; the limit given to Pump_Until is a
    // separate one.
    const int64_t start = plat::Wall_Seconds();
    dialog.OnBnClickedDetectPort(3);
    // The dialog answers at once: the wait runs on the worker.
    EXPECT_LT(plat::Wall_Seconds() - start, 2);
    ASSERT_TRUE(Pump_Until([&] { return !dialog.Detect_Running(3); }, std::chrono::seconds(30)));
    Pump_For(std::chrono::milliseconds(20));
    // 15 seconds of polling come after the 5 seconds of settling, so the whole takes at least 20.
    EXPECT_GE(plat::Wall_Seconds() - start, 15 + 5);
    EXPECT_EQ(dialog.Detect_Status_Edit(3)->text().toStdString(),
              "Get USB addresss 超时，请将模块重启再进行获取");
    EXPECT_EQ(dialog.Asr_Port_Edit(3)->text().toStdString(), "");
    // The default "x" tells an empty key from a missing one: a deleted key would return "x".
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_3", "x"), "");
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_PATH3", "x"), "");
    EXPECT_EQ(dialog.ASR_PORT_PATH[2], "");
}

// Detect takes none of the dialog's edits into the settings: a Cancel after it drops them.
TEST_F(Station_Detect_Test, Detect_Leaves_The_Dialogs_Other_Edits_To_Ok) {
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "0"));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "MO_Name", "MO-1"));
    ASSERT_TRUE(plat::Device_Table_File_Add(Table(), Download_Device("1-2")));
    CDlg_Config_Multi dialog;
    dialog.m_csIni_Path = Ini();
    dialog.OnInitDialog();
    // Changes the edit field alone; the member MO_Name keeps the value read from the settings
    // until the dialog is accepted.
    dialog.findChild<QLineEdit*>("MO_Name")->setText("MO-2");
    dialog.OnBnClickedDetectPort(1);
    ASSERT_TRUE(Pump_Until([&] { return !dialog.Detect_Running(1); }, std::chrono::seconds(30)));
    Pump_For(std::chrono::milliseconds(20));
    EXPECT_EQ(dialog.Detect_Status_Edit(1)->text().toStdString(), "Get USB addresss Pass");
    // Storing the detected port must not carry the typed MO-2 along.
    EXPECT_EQ(dialog.MO_Name, "MO-1");
    dialog.Join_Detect_Threads();
}

TEST_F(Station_Detect_Test, With_Plc_Power_Control_The_Path_Is_Power_Cycled_Before_Polling) {
    constexpr int kRelayCom = 54;
    plat::Set_Tool_Dir(dir);
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "PLC_PORT", std::to_string(kRelayCom)));
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "1"));
    // The PLC port is one object shared by the whole process and guarded by its lock. It is closed
    // before the relay starts, so that it is opened anew, and again at the end, so that later
    // tests do not find it open.
    auto close_port = [] {
        std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
        g_PLC_Com().Close_Com_Port();
    };
    close_port();
    sim::Plc_Relay relay(kRelayCom, Table());
    ASSERT_TRUE(relay.Start());
    // The device is there from the start, so the detection depends on the power cycle being
    // finished and not on a late arrival.
    ASSERT_TRUE(plat::Device_Table_File_Add(Table(), Download_Device("2-1")));
    {
        // The inner scope destroys the dialog, which joins its worker, before the relay's commands
        // are read.
        CDlg_Config_Multi dialog;
        dialog.m_csIni_Path = Ini();
        dialog.OnInitDialog();
        dialog.OnBnClickedDetectPort(4);
        ASSERT_TRUE(
            Pump_Until([&] { return !dialog.Detect_Running(4); }, std::chrono::seconds(30)));
        Pump_For(std::chrono::milliseconds(20));
        EXPECT_EQ(dialog.Detect_Status_Edit(4)->text().toStdString(), "Get USB addresss Pass");
    }
    const auto commands = relay.Commands();
    // At least two commands are needed for front and back to be different entries.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.front().channel, 4);
    EXPECT_EQ(commands.front().command, 0x1C);
    EXPECT_EQ(commands.back().command, 0x1A);
    // Off for about 2 s of program time.
    EXPECT_GE(commands.back().tick_ms - commands.front().tick_ms, 1900u);
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_PATH4"), "2-1");
    close_port();
}

TEST_F(Station_Detect_Test,
       A_Detection_That_Ends_After_The_Dialog_Closed_Still_Reaches_The_Station) {
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "0"));
    Open_Station();
    CDlg_Config_Multi& cfg = station->Cfg_Dlg();
    // OnBnClickedSettings blocks while the dialog is open, so a timer starts the detection and
    // cancels the dialog from inside it.
    QTimer::singleShot(50, &cfg, [&] {
        cfg.OnBnClickedDetectPort(1);
        cfg.reject();
    });
    station->OnBnClickedSettings();  // returns at once after Cancel
    // Cancel closes the dialog but leaves the worker polling; the device is added after this
    // check.
    EXPECT_TRUE(cfg.Detect_Running(1));
    ASSERT_TRUE(plat::Device_Table_File_Add(Table(), Download_Device("3-2")));
    ASSERT_TRUE(Pump_Until([&] { return !cfg.Detect_Running(1); }));
    Pump_For(std::chrono::milliseconds(20));
    // The station's own copy is updated although the dialog was cancelled before the result came.
    EXPECT_EQ(station->m_csASR_Port_Path[0], "3-2");
    EXPECT_EQ(station->m_csASR_Port[0].rfind("USB\\VID_6D3B", 0), 0u) << station->m_csASR_Port[0];
    // The station's next save keeps them.
    station->Save_Multi_Ini();
    EXPECT_EQ(plat::Get_Profile_String(Ini(), "Multi", "ASR_PORT_PATH1"), "3-2");
}

TEST_F(Station_Detect_Test, Closing_The_Dialog_Ends_A_Running_Detection) {
    ASSERT_TRUE(plat::Write_Profile_String(Ini(), "Main", "Pow_Flag", "0"));
    // Held by pointer so that the test can destroy it while the worker is still polling.
    auto dialog = std::make_unique<CDlg_Config_Multi>();
    dialog->m_csIni_Path = Ini();
    dialog->OnInitDialog();
    dialog->OnBnClickedDetectPort(1);
    // Lets the worker get into its polling loop, so that the destructor meets a running detection.
    plat::Sleep_Ms(500);
    dialog.reset();  // joins the worker without waiting out the 15 s
    // Reaching this line is the result: the destructor returned and the worker was joined.
    SUCCEED();
}

}  // namespace
