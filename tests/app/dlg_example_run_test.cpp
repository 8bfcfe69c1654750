// The download run of the single-port page: a whole HEX-family download against the simulated
// module, Start's refusals, the guard against another process's download, the tools killed
// after a run, reloads refused while a run goes on and a page closed in the middle of one.
#include <sys/wait.h>
#include <QPushButton>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <mutex>

#include "app/mt_view.h"
#include "common/channel_messages.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "sim/modules/pty_port.h"
#include "sim/modules/qualcomm/qc_hex_package.h"
#include "sim/modules/qualcomm/qc_module.h"
#include "tests/app/dlg_example_fixture.h"

namespace {

using page_test::Page_Test;
namespace fs = std::filesystem;

// Qt's warnings while it lives; a widget or timer touched off the GUI thread shows up here.
class Qt_Warnings {
  public:
    Qt_Warnings() { m_Previous = qInstallMessageHandler(&Qt_Warnings::Handle); }
    ~Qt_Warnings() { qInstallMessageHandler(m_Previous); }
    static std::vector<std::string> Take() {
        std::lock_guard<std::mutex> guard(Lock());
        return std::exchange(Texts(), {});
    }

  private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            std::lock_guard<std::mutex> guard(Lock());
            Texts().push_back(text.toStdString());
        }
    }
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    QtMessageHandler m_Previous = nullptr;
};

struct Run_Test : Page_Test {
    static constexpr int kCom = 41;
    sim::Qc_Hex_Package package;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::Qc_Module> module;

    void TearDown() override {
        page.reset();
        module.reset();
        port.reset();
        Page_Test::TearDown();
    }

    fs::path Hex_Package(const std::string& chip = "6695") {
        sim::Qc_Hex_Package_Options options;
        options.chip = chip;
        options.image_size = 2000;
        EXPECT_TRUE(sim::Write_Qc_Hex_Package(m_Dir / ("pkg_" + chip), options, &package));
        return package.chosen_file;
    }
    // A module in running firmware on COM 41, the only port of the table.
    void Start_Module() {
        plat::Device_Entry id;
        id.com_port = kCom;
        id.description = "Simulated DM port";
        port = std::make_unique<sim::Pty_Port>(id);
        module = std::make_unique<sim::Qc_Module>(*port, sim::Qc_Module_Config{},
                                                  sim::Qc_Mode::Firmware);
        ASSERT_TRUE(module->Wait_Mode(sim::Qc_Mode::Firmware, 2000));
    }
    void Start_Up_With(const fs::path& fw_path) {
        Write_File("MainConfig.ini",
                   "[Main]\nBR_Main=4\nScat_Cfg_File_Path=" + fw_path.string() + "\n");
        Make_Page();
        page->Init_FW_File();
    }
    std::vector<std::string> Log_Lines() {
        page->Close_Log_File();
        std::vector<std::string> lines;
        std::istringstream in(Read_File("Debug_Log_File.log"));
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(" <--> ");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 6));
        }
        return lines;
    }
    bool Logged(const std::string& text) {
        const std::vector<std::string> lines = Log_Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // A tracked child under a vendor tool's name, so that the kills after a run can be seen.
    std::unique_ptr<plat::Child_Process> Tool_Named(const std::string& name) {
        fs::create_symlink("/bin/sleep", m_Dir / name);
        auto child = std::make_unique<plat::Child_Process>();
        EXPECT_TRUE(child->Start(m_Dir / name, {"30"}));
        return child;
    }
};

TEST_F(Run_Test, A_Whole_Download_From_The_Page_Shows_Pass_And_Gives_The_Controls_Back) {
    Qt_Warnings warnings;
    plat::Set_Time_Scale(0.1);  // room for a busy machine between the engine and the module
    Start_Module();
    auto fastboot = Tool_Named("fastboot.exe");
    Start_Up_With(Hex_Package());
    ASSERT_TRUE(Start_Enabled()) << Status();
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, kCom);

    page->OnBnClickedStart();
    EXPECT_TRUE(page->Is_Running());
    EXPECT_TRUE(Pump_Until([&] { return !Widget<QPushButton>("btn_Start")->isEnabled(); }));
    ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(page->Wait_Run_End(5000));

    EXPECT_EQ(page->Last_Result(), 0) << page->m_DL_QCMM.m_csError_Info;
    EXPECT_EQ(Status(), "PASS");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_PASS);
    EXPECT_TRUE(Start_Enabled());
    EXPECT_TRUE(Widget<QPushButton>("btn_Load_FW")->isEnabled());
    EXPECT_TRUE(page->Status_Box()->font().bold());
    const std::string elapsed = page->Elapsed_Box()->text().toStdString();
    EXPECT_NE(elapsed.find(" s"), std::string::npos) << elapsed;
    EXPECT_EQ(page->Log_File_State(), 0);  // closed at the end of the run
    EXPECT_TRUE(Logged("TovickHandle OK-0"));
    EXPECT_TRUE(Logged("Pass,DL_FW_V1"));

    // What reached the module: the images of the package in slot order, then the EFS image.
    sim::Qc_Module_Record record = module->Record();
    std::erase_if(record.images,
                  [](const sim::Qc_Image_Record& r) { return r.size == 0 && !r.closed; });
    const char* names[] = {"DBL", "FSBL", "OSBL", "AMSS", "efs"};
    ASSERT_EQ(record.images.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(record.images[i].data, package.images.at(names[i])) << names[i];
    }
    EXPECT_EQ(record.resets, 1);
    // Chip type 0 leaves no vendor tool to kill; the event of the run is free again.
    EXPECT_TRUE(fastboot->Running());
    plat::Named_Lock lock;
    EXPECT_TRUE(lock.Try_Acquire(CDlg_Example::DL_EVENT_NAME));
    EXPECT_EQ(Qt_Warnings::Take(), std::vector<std::string>{});
}

TEST_F(Run_Test, Start_Refuses_A_Package_That_Failed_To_Load) {
    // An Intel package that its engine refused.
    Start_Up_With(Write_File("intel/fw.fls", "fls"));
    ASSERT_EQ(page->Platform_Code, 5);
    EXPECT_FALSE(Start_Enabled());
    // Even a Start that gets past the disabled button starts nothing.
    Widget<QPushButton>("btn_Start")->setEnabled(true);
    page->OnBnClickedStart();
    EXPECT_FALSE(page->Is_Running());
    EXPECT_EQ(Status(), "ERROR, The firmware package is not prepared, please load it again!");
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);

    // A Qualcomm package that no longer loads: the engine holds a half-filled package.
    const fs::path chosen = Hex_Package();
    Start_Up_With(chosen);
    ASSERT_TRUE(Start_Enabled());
    fs::remove(chosen.parent_path() / "partition.mbn");
    page->Init_FW_File();
    ASSERT_FALSE(Start_Enabled());
    Widget<QPushButton>("btn_Start")->setEnabled(true);
    page->OnBnClickedStart();
    EXPECT_FALSE(page->Is_Running());
    EXPECT_EQ(Status(), "ERROR, The firmware package is not prepared, please load it again!");
    EXPECT_FALSE(Logged("TovickHandle OK-0"));
}

TEST_F(Run_Test, A_Platform_Code_Outside_The_Table_Fails_With_Error_103) {
    Start_Up_With(Hex_Package());
    ASSERT_TRUE(Start_Enabled());
    page->Platform_Code = 4;
    page->OnBnClickedStart();
    ASSERT_TRUE(page->Wait_Run_End(5000));
    EXPECT_EQ(page->Last_Result(), -1);
    EXPECT_TRUE(Box_Shown("ERROR, 103"));
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
    EXPECT_TRUE(Start_Enabled());
}

TEST_F(Run_Test, Another_Process_Holding_The_Download_Event_Refuses_The_Run) {
    Start_Up_With(Hex_Package());
    ASSERT_TRUE(Start_Enabled());

    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::Named_Lock lock;
        const char got = lock.Try_Acquire(CDlg_Example::DL_EVENT_NAME) ? '1' : '0';
        (void)!write(ready[1], &got, 1);
        char any;
        (void)!read(release[0], &any, 1);
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, '1');

    page->OnBnClickedStart();
    EXPECT_FALSE(page->Is_Running());
    const std::string refusal = "other process updating firmware, so we exist-183";
    EXPECT_TRUE(Box_Shown(refusal));
    EXPECT_EQ(Status(), refusal);
    EXPECT_TRUE(Logged(refusal));
    EXPECT_TRUE(Start_Enabled());

    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        close(fd);
    }
    // The other process has ended: the run starts (and fails: no module is there).
    plat::Set_Time_Scale(0.002);
    page->OnBnClickedStart();
    EXPECT_TRUE(page->Is_Running());
    ASSERT_TRUE(page->Wait_Run_End(10000));
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_TRUE(Logged("TovickHandle OK-0"));
    EXPECT_EQ(page->Result_Color(), DL_COLORREF_FAIL);
}

TEST_F(Run_Test, The_Tools_Of_The_Chip_Family_Are_Killed_After_Its_Run) {
    // Chip type 2 reads two temporaries of the tool folder beside its package.
    Write_File("QCMM/sbl2_tmp.mbn", "sbl2");
    Write_File("QCMM/appsboot_tmp.mbn", "appsboot");
    auto fastboot = Tool_Named("fastboot.exe");
    auto sahara = Tool_Named("QSaharaServer.exe");
    Start_Up_With(Hex_Package("9X15"));
    ASSERT_EQ(page->m_DL_QCMM.QC_CHIP_TYPE, CHIP_9X15);
    ASSERT_TRUE(Start_Enabled()) << Status();
    page->OnBnClickedStart();
    ASSERT_TRUE(page->Wait_Run_End(10000));
    EXPECT_EQ(page->Last_Result(), 1);
    EXPECT_FALSE(fastboot->Running());
    EXPECT_TRUE(sahara->Running());
}

TEST_F(Run_Test, Reloads_Are_Refused_While_A_Run_Goes_On_And_Closing_Joins_The_Worker) {
    // No module: the run waits for its port, at a pace where the wait would take 12 s.
    plat::Set_Time_Scale(0.2);
    const fs::path chosen = Hex_Package();
    Start_Up_With(chosen);
    ASSERT_TRUE(Start_Enabled());
    page->OnBnClickedStart();
    ASSERT_TRUE(page->Is_Running());
    Pump_For(std::chrono::milliseconds(100));

    const int port = page->m_DL_QCMM.m_iCom_Port;
    page->Init_FW_File();
    page->Load_FW_Path(m_Dir / "other.hex");
    page->m_iConsole_Flag = 1;
    page->m_iConsole_Port = port + 1;
    page->Set_Com_Params();
    page->m_iConsole_Flag = 0;
    page->OnBnClickedStart();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>(2,
                                       "A download is running, the firmware can not be "
                                       "loaded now!"));
    EXPECT_EQ(page->m_csFW_Path, chosen);
    EXPECT_EQ(page->m_DL_QCMM.m_iCom_Port, port);
    EXPECT_TRUE(page->Is_Running());

    const auto closing = std::chrono::steady_clock::now();
    page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
}

TEST_F(Run_Test, Closing_During_A_Download_Ends_The_Worker_Within_Two_Seconds) {
    // Each status starts one of the engine's long pauses: the 5 s check that the port stays, the
    // 12 s of the module's reset and the 15 s the module is given to restart after the images
    // ("FW download success." or "FW upgrade success.").
    for (const std::string prefix : {"Wait port(41) is normal...", "Stream Reset Module", "FW "}) {
        SCOPED_TRACE(prefix);
        plat::Set_Time_Scale(0.25);
        Start_Module();
        Start_Up_With(Hex_Package());
        ASSERT_TRUE(Start_Enabled()) << Status();
        page->OnBnClickedStart();
        ASSERT_TRUE(page->Is_Running());
        ASSERT_TRUE(
            Pump_Until([&] { return Status().rfind(prefix, 0) == 0; }, std::chrono::seconds(60)))
            << Status();
        Pump_For(std::chrono::milliseconds(50));
        ASSERT_TRUE(page->Is_Running());
        const uint64_t closing = plat::Tick_Ms();
        page.reset();
        EXPECT_LE(plat::Tick_Ms() - closing, 2000u);
        module.reset();
        port.reset();
    }
}

TEST_F(Run_Test, The_Sahara_Only_Menu_Does_Not_Reload_The_Package_Under_A_Run) {
    plat::Set_Time_Scale(0.2);
    const fs::path chosen = Hex_Package();
    Write_File("MainConfig.ini", "[Main]\nScat_Cfg_File_Path=" + chosen.string() + "\n");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(m_Dir);
    {
        CMTView view;
        view.OnInitialUpdate();
        view.OnTimer();
        CDlg_Example& dlg = view.Dlg_Example();
        ASSERT_EQ(dlg.Platform_Code, 2);
        dlg.OnBnClickedStart();
        ASSERT_TRUE(dlg.Is_Running());
        view.OnSaharaOnly();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                     "A download is running, the firmware can not be loaded now!"});
        EXPECT_EQ(dlg.m_DL_QCMM.Sahara_Only, 0);  // the package of the run stays as it was
        EXPECT_TRUE(dlg.Is_Running());
    }
    fs::current_path(old_cwd);
}

}  // namespace
