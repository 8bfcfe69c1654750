// The station tests' common ground: one offscreen QApplication, a private tool folder as the
// working directory with its own device table, a fast program clock, and a station whose
// prompts answer from the test instead of waiting for a person.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "station/dlg_fw_multi.h"
#include "tests/gui/qt_test_app.h"

struct Station_Test : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;
    std::filesystem::path old_tool_dir;
    double old_scale = 1.0;
    std::unique_ptr<CDlg_FW_Multi> station;
    std::vector<Access_Code_Kind> asked_codes;
    bool code_answer = true;
    std::vector<std::filesystem::path> chosen_files;  // answers of the file chooser, in turn
    std::unique_ptr<plat::Recording_Message_Box> boxes;

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Ini() const { return dir / "Multi_Config.ini"; }
    std::filesystem::path Table() const { return dir / "devices.txt"; }
    // A station with the folder's paths and the test's prompts (no window yet).
    void Make_Station();
    // Make_Station, then open (and initialise) its window.
    void Open_Station();
    std::string Read_File(const std::filesystem::path& file) const;
};
