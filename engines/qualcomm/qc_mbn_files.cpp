// The carrier files of a package: their collection when the package is loaded, and the paced
// upload of one file over the AT port after the module's CONNECT.
#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_mbn_list.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {
constexpr size_t kMbn_Chunk = 350;
constexpr int64_t kMbn_Chunk_Pause_Ms = 200;
}  // namespace

bool CDL_QCMM::Collect_Mbn_Files(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        entries.push_back(*it);
    }
    if (ec) {
        return false;
    }
    // Listing order is by name, so that the files kept past the limit are the same everywhere.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // A linked folder could lead out of the package or round in a circle.
        if (entry.is_symlink(ec)) {
            if (entry.is_directory(ec)) {
                continue;
            }
        }
        if (entry.is_directory(ec)) {
            if (!name.empty() && name[0] != '.') {
                Collect_Mbn_Files(entry.path());
            }
            continue;
        }
        if (!entry.is_regular_file(ec) || Mbn_File_Cnt >= QC_MBN_FILE_CNT) {
            continue;
        }
        FW_FILE_ITEM& item = Mbn_File[Mbn_File_Cnt];
        item.Name = name;
        item.Path = folder;
        item.Size = static_cast<int64_t>(entry.file_size(ec));
        item.Enabled = true;
        ++Mbn_File_Cnt;
    }
    return true;
}

bool CDL_QCMM::Send_Mbn_Pkt_Data_Ext(const std::filesystem::path& file, int mode) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        return false;
    }
    uint64_t sent = 0;
    auto write_failed = [this] {  // the port's own text is "FATL, WriteFile Error = %d"
        m_csError_Info = "FAIL, Send_Mbn_Pkt_Data_Ext Data Err";
        return false;
    };
    do {
        std::vector<char> chunk(kMbn_Chunk);
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        size_t got = static_cast<size_t>(in.gcount());
        if (in.bad()) {
            return false;
        }
        if (got == 0 && sent < size) {
            // The file shrank under us: the module would wait for bytes that never come.
            m_csError_Info = "FAIL, Send_Mbn_Pkt_Data_Ext, File read short!";
            return false;
        }
        chunk.resize(got);
        if (mode == 0) {
            if (got > 0 && !AT_Com.Write_Byte_Sync(reinterpret_cast<const uint8_t*>(chunk.data()),
                                                   static_cast<uint32_t>(got))) {
                return write_failed();
            }
        } else {
            std::vector<uint8_t> bytes;
            int count = 0;
            while (Hex_Text_To_Bytes(std::string_view(chunk.data(), chunk.size()), &bytes,
                                     &count) != 0) {
                char one = 0;
                if (!in.get(one)) {
                    m_csError_Info = "FAIL, Send_Mbn_Pkt_Data_Ext, Odd hex digits!";
                    return false;
                }
                chunk.push_back(one);
                ++got;
            }
            if (count > 0 && !AT_Com.Write_Byte_Sync(bytes.data(), static_cast<uint32_t>(count))) {
                return write_failed();
            }
        }
        sent += got;
        plat::Sleep_Ms(kMbn_Chunk_Pause_Ms);
        const double percent = size == 0 ? 100.0 : static_cast<double>(sent) * 100.0 / size;
        Send_Status_Text(plat::Format("Send MBN File %.1f%%", percent));
    } while (sent < size);
    return true;
}
