// Firmware packages unpacked with the real 7z: the input makes a zip archive of files, folders
// and links with any names and link targets (a name with "..", an absolute name, a link followed
// by entries below it). Whatever the archive holds, nothing may be written outside the tool
// folder's TempPackage, and a TempPackage left behind means a whole, safe unpack. Slow (7z runs
// twice per input), so it runs on few inputs per second.
#include <string>
#include <vector>

#include "common/package_utils.h"
#include "tests/common/zip_builder.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Every path under root, links not followed.
std::vector<fs::path> Tree(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
         !ec && it != end; it.increment(ec)) {
        out.push_back(it->path());
    }
    return out;
}

bool Under(const fs::path& path, const fs::path& folder) {
    const std::string p = path.lexically_normal().string();
    const std::string f = folder.lexically_normal().string();
    return p == f || p.compare(0, f.size() + 1, f + "/") == 0;
}

}  // namespace

FUZZ_INIT_SILENT_MESSAGE_BOXES()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    std::vector<test_zip::Entry> entries;
    while (!in.Empty() && entries.size() < 12) {
        const uint8_t kind = in.Byte() % 3;
        std::string name = in.Short_Text(60);
        std::string body = in.Short_Text(60);
        if (kind == 0) {
            entries.push_back(test_zip::File(std::move(name), std::move(body)));
        } else if (kind == 1) {
            entries.push_back(test_zip::Folder(std::move(name)));
        } else {
            entries.push_back(test_zip::Link(std::move(name), std::move(body)));
        }
    }

    // root/: the archive, the tool folder, and a folder beside it that nothing may touch.
    const fs::path root = fuzz::Scratch_Dir() / "package";
    fuzz::Reset_Dir(root);
    const fs::path tool = root / "tool" / "inner";
    fs::create_directories(tool);
    fs::create_directories(root / "beside");
    const fs::path archive = root / "fw.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out << test_zip::Build(entries);
    }
    const std::vector<fs::path> before = Tree(root);

    std::vector<fs::path> files{"stale"};
    fs::path temp;
    const int result = ExactZipPackage(archive, files, temp, tool);
    fuzz::Check(files.empty(), "the file list was not emptied");
    fuzz::Check(result == 1 || result == 0 || result == -1, "unpack result");
    fuzz::Check(temp == tool / "TempPackage", "TempPackage path");
    std::error_code ec;
    const bool kept = fs::symlink_status(temp, ec).type() == fs::file_type::directory;
    fuzz::Check(kept == (result == 1), "TempPackage left behind without a whole unpack");

    for (const fs::path& path : Tree(root)) {
        if (Under(path, temp)) {
            // A link inside must resolve inside.
            if (fs::is_symlink(fs::symlink_status(path, ec))) {
                const fs::path target = fs::weakly_canonical(path, ec);
                fuzz::Check(!ec && Under(target, fs::canonical(temp, ec)),
                            "a link of the package points out of it");
            }
            continue;
        }
        bool known = false;
        for (const fs::path& old : before) {
            known = known || old == path;
        }
        if (!known) {
            fuzz::Fail("the unpack wrote outside TempPackage: " + path.string());
        }
    }
    if (result == 1) {
        std::vector<fs::path> listed;
        fuzz::Check(BrowseDirectory(temp, listed), "TempPackage cannot be listed");
        fuzz::Check(Del_Dir_Tree(temp), "TempPackage cannot be deleted");
    }
    return 0;
}
