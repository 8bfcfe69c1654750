// A single-port page on a fresh tool folder of its own: MainConfig.ini and Params_Main.ini
// there, a private device table and runtime folder, message boxes recorded, time scaled. The
// page is made by Make_Page() after the test has written its settings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dlg_example.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/private_folder.h"
#include "tests/support/scoped_env.h"

namespace page_test {

namespace fs = std::filesystem;

using test_support::Scoped_Env;

// Gives a page test its own folder, opens the page on it and reads back what the page shows and
// logs. SetUp() makes the folder and scales time; the test then writes its settings, calls
// Make_Page() or Start_Up_With(), and runs the page if it wants to. File helpers take names
// relative to m_Dir, and Rows() turns the page's table into values that can be compared and
// printed. TearDown() destroys the page while the folder is still held.
struct Row {
    std::string name;
    std::string location;
    bool ticked = false;
    bool operator==(const Row&) const = default;
};
// GoogleTest finds this by argument lookup, so it has to stay in Row's namespace; a failed
// comparison then prints readable rows.
inline void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.name << ", " << row.location << ", " << (row.ticked ? "ticked" : "-") << "}";
}

class Page_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Qt allows no widget before the application object exists.
        Test_App();
        m_Folder = std::make_unique<test_support::Private_Folder>("nalvio_page");
        m_Dir = m_Folder->Path();
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
    }
    void TearDown() override {
        // The page's log and settings lie in the folder, so the page goes before the folder is
        // released.
        page.reset();
        plat::Set_Time_Scale(m_Old_Scale);
        m_Folder.reset();
    }

    // The paths are set after construction, so they take effect from the next call on the page,
    // such as Init_FW_File().
    void Make_Page() {
        page = std::make_unique<CDlg_Example>();
        page->m_csMain_Config_Ini = m_Dir / "MainConfig.ini";
        page->m_csParams_Main_Ini = m_Dir / "Params_Main.ini";
        page->m_csTool_Dir = m_Dir;
        page->Set_Log_File_Path(m_Dir / "Debug_Log_File.log");
        page->m_Console_Exit = [this](int status) { console_exit = status; };
    }

    // The page started up on the package at fw_path, at the fourth baud rate of the list.
    void Start_Up_With(const fs::path& fw_path) {
        // Replaces the whole file, so settings that a test put into MainConfig.ini earlier are
        // lost.
        Write_File("MainConfig.ini",
                   "[Main]\nBR_Main=4\nScat_Cfg_File_Path=" + fw_path.string() + "\n");
        Make_Page();
        page->Init_FW_File();
    }
    // Start pressed, and the run waited for to its end (30 s at the most).
    void Run_To_End() {
        page->OnBnClickedStart();
        ASSERT_TRUE(Pump_Until([&] { return !page->Is_Running(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(page->Wait_Run_End(5000));
    }
    // The lines of the page's log file so far, each without its time stamp.
    std::vector<std::string> Log_Lines() {
        // The log is closed first so that its lines are in the file before it is read.
        page->Close_Log_File();
        std::vector<std::string> lines;
        std::istringstream in(Read_File("Debug_Log_File.log"));
        for (std::string line; std::getline(in, line);) {
            // The separator is 6 characters long: in "12:00 <--> Start" it is found at 5, and the
            // text is taken from 11. A line without it is kept whole.
            const size_t at = line.find(" <--> ");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 6));
        }
        return lines;
    }
    bool Logged(const std::string& text) {
        const std::vector<std::string> lines = Log_Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Creates missing parent folders and replaces an existing file. Binary mode keeps \r\n as
    // written, and the stream closes within the statement, so the content can be read on return.
    fs::path Write_File(const fs::path& name, const std::string& text) {
        const fs::path path = m_Dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A missing file gives an empty string, the same as an empty file.
    std::string Read_File(const fs::path& name) const {
        std::ifstream in(m_Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    template <class T>
    T* Widget(const char* name) const {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        // Not fatal: a wrong name is reported here, and the null pointer still goes back to the
        // caller.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    std::string Status() const { return page->Status_Box()->text().toStdString(); }
    bool Start_Enabled() const { return Widget<QPushButton>("btn_Start")->isEnabled(); }
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        QTableWidget* list = page->File_List();
        for (int r = 0; r < list->rowCount(); ++r) {
            // Both cells of a row must be filled, since item() gives null for an empty one. The
            // tick belongs to the name cell, and a partly checked box counts as unticked.
            rows.push_back({list->item(r, 0)->text().toStdString(),
                            list->item(r, 1)->text().toStdString(),
                            list->item(r, 0)->checkState() == Qt::Checked});
        }
        return rows;
    }
    bool Box_Shown(const std::string& text) const {
        for (const std::string& shown : boxes.Texts()) {
            if (shown == text) {
                return true;
            }
        }
        return false;
    }

    fs::path m_Dir;
    plat::Recording_Message_Box boxes;
    std::unique_ptr<CDlg_Example> page;
    // Stays -1 until the page calls its exit hook, so a real status of 0 can be told from no exit
    // at all.
    int console_exit = -1;

  private:
    std::unique_ptr<test_support::Private_Folder> m_Folder;
    double m_Old_Scale = 1.0;
};

}  // namespace page_test
