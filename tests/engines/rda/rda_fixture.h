// The LOD engine on a fresh folder of its own: a private device table and runtime folder, the
// owner's messages and the message boxes recorded, time scaled. The own road runs against a
// simulated LOD module on a pseudo-terminal; the library road against the stand-in library.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/channel_messages.h"
#include "engines/rda/dl_rda.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "sim/modules/lod/lod_module.h"
#include "sim/modules/lod/lod_package.h"
#include "sim/modules/pty_port.h"

namespace rda_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives each engine test a world of its own and puts the process back afterwards. Scoped_Env
// changes an environment variable for its lifetime; SetUp uses it to point the runtime folder and
// device table into a new temporary folder, then scales time and connects the engine to the
// recording owner. A test may next call Make_Module and, after it, Open_Engine_Port, which takes
// the port number and baud rate set there. Other helpers write input files and read back recorded
// texts.
class Scoped_Env {
  public:
    Scoped_Env(const char* name, const std::string& value) : m_Name(name) {
        const char* old = std::getenv(name);
        // An unset variable and an empty one both leave m_Old empty; this flag tells whether to
        // restore or to unset.
        m_Had = old != nullptr;
        m_Old = m_Had ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~Scoped_Env() {
        if (m_Had) {
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        } else {
            unsetenv(m_Name.c_str());
        }
    }
    Scoped_Env(const Scoped_Env&) = delete;
    Scoped_Env& operator=(const Scoped_Env&) = delete;

  private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

// Polls in real time, unaffected by the time scale, so limit_ms counts true milliseconds.
inline bool Eventually(const std::function<bool()>& condition, int64_t limit_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            // One last look after the deadline, so a change during the final sleep still counts.
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class Rda_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // With the process id this keeps tests in one process and in parallel processes apart, as
        // in nalvio_rda_4711_0 and nalvio_rda_4711_1.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              plat::Format("nalvio_rda_%d_%d", static_cast<int>(getpid()), counter++);
        fs::remove_all(dir);
        fs::create_directories(dir / "run");
        // The folder named by XDG_RUNTIME_DIR must be open to its owner alone.
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_Env.push_back(std::make_unique<Scoped_Env>("XDG_RUNTIME_DIR", (dir / "run").string()));
        m_Env.push_back(
            std::make_unique<Scoped_Env>("NALVIO_DEVICE_TABLE", (dir / "devices.txt").string()));
        m_Old_Scale = plat::Time_Scale();
        plat::Set_Time_Scale(0.05);
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_FILE, WM_DL_LOG_LINE});
        engine.m_hWnd_Owner = &owner;
        engine.m_iClass_Idx = 1;
    }
    void TearDown() override {
        // The module was built on *port, so it goes first; the variables are restored before the
        // folder they point into is removed.
        module.reset();
        port.reset();
        plat::Set_Time_Scale(m_Old_Scale);
        m_Env.clear();
        std::error_code ec;
        // The error_code form does not throw, so a file that cannot be removed does not fail the
        // test.
        fs::remove_all(dir, ec);
    }

    // A module on COM port com with the given configuration; the engine set to that port.
    void Make_Module(sim::Lod_Module_Config config = {}, int com = 23) {
        plat::Device_Entry id;
        id.com_port = com;
        id.description = "Simulated LOD port";
        port = std::make_unique<sim::Pty_Port>(id);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(port->Appear());
        module = std::make_unique<sim::Lod_Module>(*port, config);
        engine.m_iCom_Port = com;
        engine.m_iBaud_Rate = 921600;
    }
    // The engine's port opened as the own road opens it, with the receive buffer allocated.
    void Open_Engine_Port() {
        // Frees the buffer of an earlier opening before a new one is allocated.
        PKT_BUFF_FREE(&engine.m_Rx_Pkt);
        PKT_BUFF_CALLOC(4096, &engine.m_Rx_Pkt);
        engine.m_Com.m_iCom_Port = engine.m_iCom_Port;
        engine.m_Com.m_iBaud_Rate = engine.m_iBaud_Rate;
        engine.m_Com.m_iFlow_Mode = 2;
        engine.m_Com.m_ucXon_Char = 0x11;
        engine.m_Com.m_ucXoff_Char = 0x13;
        ASSERT_TRUE(engine.m_Com.Open_Com_Port()) << engine.m_Com.m_csError_Info;
    }

    fs::path Write_Lod(const fs::path& name, const sim::Lod_File_Spec& spec) {
        const fs::path path = dir / name;
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(sim::Write_Lod_File(path, spec));
        return path;
    }
    fs::path Write_Text(const fs::path& name, const std::string& text) {
        // An absolute name replaces dir in this join, so callers may pass either a relative name
        // or a path already below dir.
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        // Replaces any former content, and the temporary stream closes at the end of the
        // statement, so a reader that comes next sees the whole text.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }
    std::string Last_Status() const {
        const auto texts = Texts(WM_DL_STATUS_TEXT);
        return texts.empty() ? std::string() : texts.back();
    }
    bool Has_Text(uint32_t msg, const std::string& text) const {
        for (const std::string& t : Texts(msg)) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }

    fs::path dir;
    plat::Recording_Target owner;
    plat::Recording_Message_Box boxes;
    // Declared after owner, to which it is given a pointer, so it is destroyed first.
    CDL_RDA engine;
    std::unique_ptr<sim::Pty_Port> port;
    std::unique_ptr<sim::Lod_Module> module;

  private:
    std::vector<std::unique_ptr<Scoped_Env>> m_Env;
    double m_Old_Scale = 1.0;
};

// The package of the own road: a firmware LOD of the given blocks for the chip 8809 and a small
// ramrun LOD, both parsed into the engine as the page's preparation does.
struct Own_Package {
    sim::Lod_File_Spec fw;
    sim::Lod_File_Spec ramrun;
    fs::path fw_path;
    fs::path ramrun_path;
};

inline sim::Lod_File_Spec Fw_Spec(std::vector<sim::Lod_Block> blocks) {
    sim::Lod_File_Spec spec;
    spec.header = {"#$MODE=FLSH_SPI32M", "#$XCV_MODEL=XCV_8809", "#$FS_ROOT_BASE=0x0",
                   "#$BOOT_SECTOR=0x0"};
    spec.blocks = std::move(blocks);
    return spec;
}

inline sim::Lod_File_Spec Ramrun_Spec() {
    sim::Lod_File_Spec spec;
    spec.header = {"#$MODE=RAMRUN"};
    spec.blocks = {{0x81C00000, sim::Lod_Words(1500, 7), ""},
                   {0x81C08000, sim::Lod_Words(20, 8), "#gap\n"}};
    return spec;
}

}  // namespace rda_test
