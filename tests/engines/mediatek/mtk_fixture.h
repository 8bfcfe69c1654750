// An engine on a folder of its own: the stand-in libraries of the tool folder, scenario files
// for the boot-ROM and META stand-ins, a recording owner, a private device table, time scaled.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/channel_messages.h"
#include "engines/mediatek/dl_mtk.h"
#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace mtk_test {

namespace fs = std::filesystem;

// Gives every test a fresh CDL_MTK engine that works in a scratch folder instead of with real
// hardware. SetUp points the environment at scenario files and a device table in that folder,
// writes them empty, and only then creates the engine. A test scripts the libraries through Brom,
// Meta and Set_Ports, runs the engine, and reads the outcome from the logs in the folder and from
// the messages the owner recorded. TearDown undoes the process-wide settings.
class Mtk_Test : public ::testing::Test {
  public:
    void SetUp() override {
        // The process id keeps parallel test processes apart and the counter keeps tests of one
        // process apart: the first two tests of process 4242 get nalvio_mtk_4242_0 and
        // nalvio_mtk_4242_1.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              plat::Format("nalvio_mtk_%d_%d", static_cast<int>(getpid()), counter++);
        fs::remove_all(dir);
        fs::create_directories(dir);
        m_Old_Tool_Dir = plat::Tool_Dir();
        plat::Set_Tool_Dir(NALVIO_TOOL_DIR);
        m_Old_Scale = plat::Time_Scale();
        // The sleep_for calls in the tests are not scaled by this; they wait in real time.
        plat::Set_Time_Scale(0.02);
        setenv("NALVIO_BROM_SCENARIO", (dir / "brom.scenario").c_str(), 1);
        setenv("NALVIO_META_SCENARIO", (dir / "meta.scenario").c_str(), 1);
        setenv("NALVIO_DEVICE_TABLE", (dir / "devices.txt").c_str(), 1);
        Brom({});
        Meta({});
        Set_Ports({});
        owner.Set_Text_Messages({WM_DL_STATUS_TEXT, WM_DL_LOG_LINE, WM_DL_CONSOLE_TEXT});
        engine = std::make_unique<CDL_MTK>();
        // The engine keeps a plain pointer, so the owner must outlive it. TearDown resets the
        // engine first, and the member order gives the same guarantee.
        engine->m_hWnd_Owner = &owner;
        engine->m_iClass_Idx = 1;
        engine->m_csBase_Dir = dir;
    }
    void TearDown() override {
        engine.reset();
        unsetenv("NALVIO_BROM_SCENARIO");
        unsetenv("NALVIO_META_SCENARIO");
        unsetenv("NALVIO_DEVICE_TABLE");
        plat::Set_Time_Scale(m_Old_Scale);
        plat::Set_Tool_Dir(m_Old_Tool_Dir);
        // The error_code overload keeps a folder that can't be deleted from throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The boot-ROM stand-in's scenario; its log and record always go to brom.log / brom.record.
    void Brom(const std::vector<std::string>& lines) {
        // Each call replaces the whole scenario, so Brom({}) cancels a failure set earlier. The
        // log and the record are not touched; a test that needs an empty log removes it itself.
        std::ofstream out(dir / "brom.scenario", std::ios::trunc);
        out << "log " << (dir / "brom.log").string() << "\n";
        out << "record " << (dir / "brom.record").string() << "\n";
        for (const std::string& line : lines) {
            out << line << "\n";
        }
    }
    // The META stand-in's scenario; its log and dump go to meta.log / meta.dump.
    void Meta(const std::vector<std::string>& lines) {
        std::ofstream out(dir / "meta.scenario", std::ios::trunc);
        out << "log " << (dir / "meta.log").string() << "\n";
        out << "dump " << (dir / "meta.dump").string() << "\n";
        for (const std::string& line : lines) {
            out << line << "\n";
        }
    }
    void Set_Ports(const std::vector<int>& ports) {
        std::vector<plat::Device_Entry> entries;
        // The list replaces the whole table, so a port left out is gone. Port 3 gets the path
        // /dev/pts/103.
        for (int com : ports) {
            plat::Device_Entry e;
            e.com_port = com;
            e.device_path = "/dev/pts/" + std::to_string(100 + com);
            e.description = "Simulated port";
            entries.push_back(e);
        }
        // A failed ASSERT returns from this helper only, which is also why it must return void; a
        // test body that called it runs on.
        ASSERT_TRUE(plat::Write_Device_Table_File(dir / "devices.txt", entries));
    }

    fs::path Write_File(const fs::path& name, const std::string& text) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned. Binary mode keeps "\r\n" as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read_File(const fs::path& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        // A missing file reads as an empty string, so a check that some text is absent also holds
        // when the file was never made.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Lines(const fs::path& name) const {
        std::vector<std::string> lines;
        std::istringstream in(Read_File(name));
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    bool Has_Line(const fs::path& name, const std::string& line) const {
        for (const std::string& l : Lines(name)) {
            // The whole line must be equal: "DA_Destroy 1" does not match "DA_Destroy 12".
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> Texts(uint32_t msg) const {
        std::vector<std::string> texts;
        for (const auto& r : owner.Records_Of(msg)) {
            texts.push_back(r.text);
        }
        return texts;
    }
    std::vector<int> Steps() const {
        std::vector<int> steps;
        for (const auto& r : owner.Records_Of(WM_DL_PROGRESS_STEP)) {
            steps.push_back(static_cast<int>(r.wParam));
        }
        return steps;
    }
    std::string Last_Status() const {
        const std::vector<std::string> texts = Texts(WM_DL_STATUS_TEXT);
        return texts.empty() ? std::string() : texts.back();
    }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text) {
        for (const std::string& t : texts) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }

    // A package with a scatter file (first byte '#') naming the images that exist.
    fs::path Scatter_Package(const std::string& folder, const std::vector<std::string>& images,
                             const std::vector<std::string>& missing = {}) {
        std::string text = "############ scatter\n";
        for (const std::string& image : images) {
            // The entry name is the upper-cased stem, so boot.bin is listed as BOOT.
            text += "- partition_name: " + plat::To_Upper(fs::path(image).stem().string()) +
                    "\n  file: " + image + "\n";
            Write_File(fs::path(folder) / image, "image " + image);
        }
        for (const std::string& image : missing) {
            // Listed in the scatter file but never written, which makes the library fail on that
            // entry.
            text += "- partition_name: " + plat::To_Upper(fs::path(image).stem().string()) +
                    "\n  file: " + image + "\n";
        }
        return Write_File(fs::path(folder) / "scatter.txt", text);
    }
    // The agent and a package loaded as the page loads them.
    void Load_Package(const fs::path& scatter) {
        ASSERT_TRUE(engine->Load_DA(Write_File("MTK_AllInOne_DA.bin", "DA")))
            << engine->m_csError_Info;
        // The kind stored here decides how LOAD_BIN_FILE treats the entries, so it must be set
        // before that call.
        ASSERT_TRUE(engine->JUDGE_SCAT_FILE(scatter, &engine->m_iScat_Kind));
        ASSERT_TRUE(engine->Load_Scat(scatter)) << engine->m_csError_Info;
        ASSERT_TRUE(engine->LOAD_BIN_FILE()) << engine->m_csError_Info;
    }

    fs::path dir;
    plat::Recording_Target owner;
    plat::Recording_Message_Box boxes;
    std::unique_ptr<CDL_MTK> engine;

  private:
    fs::path m_Old_Tool_Dir;
    double m_Old_Scale = 1.0;
};

}  // namespace mtk_test
