// A fresh folder of a test's own, with a private runtime folder ("run", owner only) and device
// table ("devices.txt") that the environment points at while the object lives; the folder and
// all in it go with the object.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include "tests/support/fresh_folder.h"
#include "tests/support/scoped_env.h"

namespace test_support {

class Private_Folder {
  public:
    // prefix names the folder under the temporary one, with the process id and a counter.
    explicit Private_Folder(const char* prefix) {
        namespace fs = std::filesystem;
        m_Path = Fresh_Folder(prefix);
        fs::create_directories(m_Path / "run");
        fs::permissions(m_Path / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_Runtime = std::make_unique<Scoped_Env>("XDG_RUNTIME_DIR", (m_Path / "run").string());
        m_Table =
            std::make_unique<Scoped_Env>("NALVIO_DEVICE_TABLE", (m_Path / "devices.txt").string());
    }
    ~Private_Folder() {
        m_Table.reset();
        m_Runtime.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    Private_Folder(const Private_Folder&) = delete;
    Private_Folder& operator=(const Private_Folder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

  private:
    std::filesystem::path m_Path;
    std::unique_ptr<Scoped_Env> m_Runtime;
    std::unique_ptr<Scoped_Env> m_Table;
};

}  // namespace test_support
