// One package after another on the single-port page: what the preparation of each package kind
// sets afresh (baud rate, port, Stop, progress range, status, lists), and what it leaves from the
// package before (the baud rate and port that a NB-IoT or ASR package chose and the Load
// button saved, the NB-IoT panel a hot key opened), also while the next package downloads.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

#include "common/channel_messages.h"
#include "platform/process.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

constexpr const char* kKeep_Usb =
    "Do not remove USB or terminate the downloading process before it completes.";

enum class Kind { HiSilicon, Asr, FlashToolCLI, Intel, Qualcomm };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::HiSilicon:
            return "HiSilicon";
        case Kind::Asr:
            return "ASR";
        case Kind::FlashToolCLI:
            return "FlashToolCLI";
        case Kind::Intel:
            return "Intel";
        case Kind::Qualcomm:
            return "Qualcomm";
    }
    return "?";
}

// What a prepared package of the kind shows.
struct Expected {
    int platform;
    int baud_index;  // -1: the saved one
    bool stop_shown;
    int progress_max;
    std::string status;
    bool baud_list_enabled;
    std::string com_text;  // "" : a port number
};

struct Reload_Test : Page_Test {
    static constexpr int kCom = 41;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::Qc_Module> module;
    std::unique_ptr<page_test::Scoped_Env> m_Registry;

    void SetUp() override {
        Page_Test::SetUp();
        m_Registry = std::make_unique<page_test::Scoped_Env>("NALVIO_REGISTRY_FILE",
                                                             (m_Dir / "Registry.txt").string());
    }
    void TearDown() override {
        page.reset();
        module.reset();
        port.reset();
        Page_Test::TearDown();
        m_Registry.reset();
    }
    // The Intel download interface and one serial port, in the page's device table.
    void Devices() {
        Write_File("devices.txt",
                   "com=0\tvid=058B\tpid=0041\tinstance=USB\\VID_058B&PID_0041\\6&1a2b&0&1\n");
        plat::Device_Entry id;
        id.com_port = kCom;
        id.description = "Simulated DM port";
        port = std::make_unique<sim::Pty_Port>(id);
        ASSERT_TRUE(port->Appear());
    }
    void Qualcomm_Module() {
        module = std::make_unique<sim::Qc_Module>(*port, sim::Qc_Module_Config{},
                                                  sim::Qc_Mode::Firmware);
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    fs::path Package(Kind kind) {
        switch (kind) {
            case Kind::HiSilicon:
                return Write_File("nb/NB_FW_B300.fwpkg", "FWPKG");
            case Kind::Asr: {
                const fs::path blf = Write_File("asr_src/fw.blf", "[BLF_Version]\r\n");
                fs::create_directories(m_Dir / "asr");
                const plat::Run_Result run = plat::Run_Tool(
                    "/usr/bin/7z",
                    {"a", "-tzip", (m_Dir / "asr" / "blf.zip").string(), blf.string()}, 20000);
                EXPECT_EQ(run.exit_code, 0) << run.output;
                return m_Dir / "asr" / "blf.zip";
            }
            case Kind::FlashToolCLI:
                Write_File("nv/system_NV725.bin", "system");
                return Write_File("nv/bootloader_NV725.bin", "bootloader");
            case Kind::Intel:
                for (const char* f : {"PSI.fls", "SLB.fls", "MOD_X.fls", "X_MSY.fls"}) {
                    Write_File(fs::path("fls") / f, "image");
                }
                return Write_File("fls/APP_FW.fls", "image");
            case Kind::Qualcomm: {
                sim::Qc_Hex_Package_Options options;
                options.image_size = 2000;
                sim::Qc_Hex_Package package;
                EXPECT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / "qc", options, &package));
                return package.chosen_file;
            }
        }
        return {};
    }
    static Expected Prepared(Kind kind) {
        switch (kind) {
            case Kind::HiSilicon:
                return {6, 0, false, 1000, kKeep_Usb, true, ""};
            case Kind::Asr:
                return {7, 0, false, 100, kKeep_Usb, true, "USB"};
            case Kind::FlashToolCLI:
                return {10, -1, false, 1000, kKeep_Usb, true, ""};
            case Kind::Intel:
                return {5, -1, false, 1000, kKeep_Usb, false, "USB"};
            case Kind::Qualcomm:
                return {2, -1, false, 1000, kKeep_Usb, true, ""};
        }
        return {};
    }
    // The page as the preparation of the kind leaves it; saved is the baud index before it.
    void Expect_Prepared(Kind kind, int saved) {
        SCOPED_TRACE(Name(kind));
        const Expected want = Prepared(kind);
        ASSERT_EQ(page->Platform_Code, want.platform) << Status();
        EXPECT_TRUE(Start_Enabled()) << Status();
        const int baud = want.baud_index < 0 ? saved : want.baud_index;
        EXPECT_EQ(page->m_iBaud_Idx, baud);
        EXPECT_EQ(Widget<QComboBox>("combo_Baud")->currentIndex(), baud);
        EXPECT_EQ(Widget<QComboBox>("combo_Baud")->isEnabled(), want.baud_list_enabled);
        EXPECT_EQ(Widget<QPushButton>("btn_Stop")->isVisibleTo(page.get()), want.stop_shown);
        EXPECT_FALSE(Widget<QPushButton>("btn_Stop")->isEnabled());
        EXPECT_EQ(page->Progress_Bar()->maximum(), want.progress_max);
        EXPECT_EQ(page->Progress_Bar()->value(), 0);
        EXPECT_EQ(Status(), want.status);
        EXPECT_EQ(page->Result_Color(), DL_COLORREF_IDLE);
        EXPECT_EQ(Widget<QPushButton>("btn_Load_FW")->text().toStdString(), "Load FW Files");
        const QComboBox* com = Widget<QComboBox>("combo_Com");
        if (want.com_text.empty()) {
            EXPECT_EQ(com->currentText().toStdString(), std::to_string(kCom));
            EXPECT_TRUE(com->isEnabled());
        } else {
            EXPECT_EQ(com->currentText().toStdString(), want.com_text);
            EXPECT_FALSE(com->isEnabled());
        }
        const int options = kind == Kind::Qualcomm ? 5 : kind == Kind::Intel ? 2 : 0;
        EXPECT_EQ(Widget<QComboBox>("combo_Option")->count(), options);
        // The Get Debug Log box counts for Intel only.
        EXPECT_FALSE(Widget<QCheckBox>("check_Get_Debug_Log")->isVisibleTo(page.get()));
        EXPECT_FALSE(Widget<QComboBox>("combo_Module_Type")->isVisibleTo(page.get()));
    }
};

TEST_F(Reload_Test, Each_Preparation_Sets_Its_Own_Controls_Whatever_Package_Came_Before) {
    Devices();
    const Kind kinds[] = {Kind::HiSilicon, Kind::Asr, Kind::FlashToolCLI, Kind::Intel,
                          Kind::Qualcomm};
    std::map<Kind, fs::path> packages;
    for (Kind kind : kinds) {
        packages[kind] = Package(kind);
    }
    for (Kind first : kinds) {
        for (Kind second : kinds) {
            if (first == second) {
                continue;
            }
            SCOPED_TRACE(std::string(Name(first)) + " then " + Name(second));
            // The baud rate saved before the first package: 115200.
            Write_File("MainConfig.ini",
                       "[Main]\nBR_Main=4\nScat_Cfg_File_Path=" + packages[first].string() + "\n");
            Make_Page();
            page->Init_FW_File();
            Expect_Prepared(first, 4);
            // Load FW Files saves the page's settings before the next package is prepared, the
            // baud rate that the first package chose among them.
            const int before = page->m_iBaud_Idx;
            page->Load_FW_Path(packages[second]);
            Expect_Prepared(second, before);
            page.reset();
        }
    }
}

// After an NB-IoT package with its panel opened, a Qualcomm package keeps the 9600 baud that the
// NB-IoT package chose (the engine downloads at it) and the panel: its flag, controls and
// buttons stay as they were, during the download too; the panel's key does nothing for the
// Qualcomm package. The panel's own settings are not in force for it.
TEST_F(Reload_Test, A_Qualcomm_Package_After_An_Opened_NbIot_Panel_Keeps_Panel_And_Baud_Rate) {
    plat::Set_Time_Scale(0.1);
    Devices();
    Qualcomm_Module();
    Start_Up_With(Package(Kind::HiSilicon));
    ASSERT_EQ(page->Platform_Code, 6);
    page->OnHotKey(3049);  // Alt+Shift+N
    ASSERT_EQ(page->m_ucPanel_N, 1);
    const char* panel[] = {"check_No_Baud_Switch", "check_Write_Kv", "check_Write_Fec",
                           "btn_Read_Version", "btn_Read_IMEI"};
    page->Load_FW_Path(Package(Kind::Qualcomm));
    ASSERT_EQ(page->Platform_Code, 2);
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_iBaud_Idx, 0);
    EXPECT_EQ(Widget<QComboBox>("combo_Baud")->currentText().toStdString(), "9600");
    EXPECT_EQ(page->m_DL_QCMM.m_iBaud_Rate, 9600);
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, kCom);
    page->OnHotKey(3049);
    EXPECT_EQ(page->m_ucPanel_N, 1);
    auto expect_panel = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* name : panel) {
            QWidget* widget = Widget<QWidget>(name);
            EXPECT_TRUE(widget->isVisibleTo(page.get())) << name;
            EXPECT_TRUE(widget->isEnabled()) << name;
        }
    };
    expect_panel("loaded");

    page->OnBnClickedStart();
    ASSERT_TRUE(page->Is_Running());
    ASSERT_TRUE(Pump_Until([&] { return !Widget<QPushButton>("btn_Load_FW")->isEnabled(); }));
    expect_panel("downloading");
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(page->Wait_Run_End(5000));
    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    expect_panel("after the run");
}

}  // namespace
