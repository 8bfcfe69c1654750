// An engine with a tool folder of its own (QCMM/CH<n>/ holding stand-ins under the names the
// engine runs), its owner's messages recorded, at a scaled time.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "sim/tools/standin_install.h"

class Qc_Tool_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qc_tool.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        tool = root / "tool";
        std::filesystem::create_directories(tool);
        old_scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        qc.m_hWnd_Owner = &owner;
        qc.m_iClass_Idx = 1;
        qc.Tool_Folder = tool;
    }
    void TearDown() override {
        // Tools left running after their success phrase, as the download worker would.
        for (const char* name :
             {"QSaharaServer.exe", "fh_loader.exe", "Imgpush.exe", "Portflip.exe"}) {
            plat::Kill_Tracked_By_Name(name);
        }
        plat::Set_Time_Scale(old_scale);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path Channel_Dir(int channel) const {
        return tool / "QCMM" / ("CH" + std::to_string(channel));
    }
    // The stand-in as <tool>/QCMM/CH<channel>/<name>, run by the scenario; its arguments go to
    // args.txt beside it when the scenario begins with "log args.txt".
    void Install(const std::string& name, const std::string& scenario, int channel = 1) {
        standin::Install(Channel_Dir(channel), name, scenario);
    }
    std::vector<std::string> Logged_Args(int channel = 1) const {
        std::vector<std::string> lines;
        std::ifstream in(Channel_Dir(channel) / "args.txt");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }
    bool Has_Text(uint32_t msg, const std::string& text) const {
        for (const std::string& t : Texts(msg)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    bool Has_Text_Holding(uint32_t msg, const std::string& part) const {
        for (const std::string& t : Texts(msg)) {
            if (t.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<int> Progress() const {
        std::vector<int> values;
        for (const auto& r : owner.Records_Of(WM_DL_PROGRESS_POS)) {
            values.push_back(static_cast<int>(r.wParam));
        }
        return values;
    }

    std::filesystem::path root;
    std::filesystem::path tool;
    double old_scale = 1.0;
    plat::Recording_Target owner;
    CDL_QCMM qc;
};
