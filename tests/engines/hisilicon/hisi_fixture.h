// The NB-IoT and burner engine on a tool folder of its own: stand-in tools installed under the
// names the engine runs, a simulated module on a pseudo-terminal registered in a private device
// table, the owner's messages and the message boxes recorded, time scaled.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/hisilicon/dl_hisi.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "sim/modules/hisilicon/nbiot_module.h"
#include "sim/modules/pty_port.h"
#include "sim/tools/standin_install.h"

namespace hisi_test {

namespace fs = std::filesystem;

class Hisi_Test : public ::testing::Test {
  protected:
    static constexpr int kCom = 23;

    void SetUp() override {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              plat::Format("nalvio_hisi_%d_%d", static_cast<int>(getpid()), counter++);
        fs::remove_all(dir);
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        Keep_Env("XDG_RUNTIME_DIR", (dir / "run").string());
        Keep_Env("NALVIO_DEVICE_TABLE", (dir / "devices.txt").string());
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.02);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        engine = std::make_unique<CDL_HiSi>();
        engine->m_hWnd_Owner = &owner;
        engine->m_iClass_Idx = 1;
        engine->m_iCom_Port = kCom;
        engine->m_csTool_Dir = dir / "tool";
    }
    void TearDown() override {
        engine.reset();
        module.reset();
        port.reset();
        plat::Set_Time_Scale(m_Old_Scale);
        for (auto it = m_Env.rbegin(); it != m_Env.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->old.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The module on COM kCom.
    void Start_Module(sim::NbIot_Module_Config config = {}) {
        plat::Device_Entry id;
        id.com_port = kCom;
        id.description = "Simulated NB-IoT AT port";
        port = std::make_unique<sim::Pty_Port>(id);
        module = std::make_unique<sim::NbIot_Module>(*port, config);
    }

    fs::path Channel_Dir(int n = 1) const {
        return engine->m_csTool_Dir / "NB-IoT" / std::to_string(n);
    }
    // The updater of channel n; an empty scenario leaves the stand-in's own behaviour.
    fs::path Install_Updater(const std::string& scenario = "", int n = 1) {
        return standin::Install(Channel_Dir(n) / "UEUpdaterCLI", CDL_HiSi::Updater_Name(n),
                                scenario);
    }
    fs::path Install_Loader(const std::string& scenario = "", int n = 1) {
        fs::create_directories(Channel_Dir(n) / "NV40_H");
        std::ofstream(Channel_Dir(n) / "NV40_H" / "ssb-NV40-H.bin") << "ssb";
        std::ofstream(Channel_Dir(n) / "NV40_H" / "ssb-NV40-R.bin") << "ssb";
        return standin::Install(Channel_Dir(n) / "NV40_H" / "SsbUpdater", CDL_HiSi::Loader_Name(n),
                                scenario);
    }
    fs::path Install_Burner(const std::string& scenario = "", int n = 1) {
        return standin::Install(engine->m_csTool_Dir / "HIS" / std::to_string(n),
                                plat::Format("hiburn%d.exe", n), scenario);
    }
    fs::path Write_File(const fs::path& path, const std::string& text = "data") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A package file, loaded into the engine.
    fs::path Load_Package(const fs::path& relative = "pkg/NB_FW.fwpkg") {
        const fs::path path = Write_File(dir / relative, "FWPKG");
        engine->m_iSub_Type = 16;
        EXPECT_TRUE(engine->Load_FW_By_Platform(path)) << engine->m_csError_Info;
        return path;
    }
    static std::string Read_File(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }
    std::vector<std::string> Statuses() const { return Texts(WM_DL_STATUS_TEXT); }
    std::vector<std::string> Logs() const { return Texts(WM_DL_LOG_LINE); }
    std::vector<std::string> File_Logs() const { return Texts(WM_DL_LOG_FILE); }
    std::vector<intptr_t> Progress() const {
        std::vector<intptr_t> out;
        for (const auto& r : owner.Records_Of(WM_DL_PROGRESS_POS)) {
            out.push_back(static_cast<intptr_t>(r.wParam));
        }
        return out;
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static size_t Count(const std::vector<std::string>& texts, const std::string& text) {
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    static bool Has_Part(const std::vector<std::string>& texts, const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }

    fs::path dir;
    plat::Recording_Target owner;
    plat::Recording_Message_Box boxes;
    std::unique_ptr<CDL_HiSi> engine;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::NbIot_Module> module;

  private:
    struct Saved_Env {
        std::string name;
        std::string old;
        bool had;
    };
    void Keep_Env(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_Env.push_back({name, old != nullptr ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    std::vector<Saved_Env> m_Env;
    double m_Old_Scale = 1.0;
};

}  // namespace hisi_test
