// Builds small stored (uncompressed) zip archives in memory, with any entry name and Unix mode,
// so that tests can make archives that no archiver would write (names with "..", absolute names,
// links followed by entries below them, damaged data).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_zip {

struct Entry {
    std::string name;
    std::string data;  // a link's target for a link entry
    uint32_t mode = S_IFREG | 0644;
};

inline Entry File(std::string name, std::string data) {
    return {std::move(name), std::move(data), S_IFREG | 0644};
}
inline Entry Folder(std::string name) {
    return {std::move(name), "", S_IFDIR | 0755};
}
inline Entry Link(std::string name, std::string target) {
    return {std::move(name), std::move(target), S_IFLNK | 0777};
}

inline uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

class Builder {
  public:
    void Add(const Entry& entry) {
        uint32_t crc = Crc32(entry.data);
        uint32_t offset = static_cast<uint32_t>(m_Out.size());
        U32(m_Out, 0x04034b50);
        U16(m_Out, 10);      // version needed
        U16(m_Out, 0x0800);  // names in UTF-8
        U16(m_Out, 0);       // stored
        U16(m_Out, 0);       // time
        U16(m_Out, 0x21);    // date 1980-01-01
        U32(m_Out, crc);
        U32(m_Out, static_cast<uint32_t>(entry.data.size()));
        U32(m_Out, static_cast<uint32_t>(entry.data.size()));
        U16(m_Out, static_cast<uint16_t>(entry.name.size()));
        U16(m_Out, 0);
        m_Out += entry.name;
        m_Data_Offsets.push_back(m_Out.size());
        m_Out += entry.data;

        U32(m_Central, 0x02014b50);
        U16(m_Central, (3 << 8) | 30);  // made on Unix, so the mode below counts
        U16(m_Central, 10);
        U16(m_Central, 0x0800);
        U16(m_Central, 0);
        U16(m_Central, 0);
        U16(m_Central, 0x21);
        U32(m_Central, crc);
        U32(m_Central, static_cast<uint32_t>(entry.data.size()));
        U32(m_Central, static_cast<uint32_t>(entry.data.size()));
        U16(m_Central, static_cast<uint16_t>(entry.name.size()));
        U16(m_Central, 0);
        U16(m_Central, 0);
        U16(m_Central, 0);
        U16(m_Central, 0);
        U32(m_Central, (entry.mode << 16) | ((entry.mode & S_IFMT) == S_IFDIR ? 0x10u : 0u));
        U32(m_Central, offset);
        m_Central += entry.name;
        ++m_Count;
    }

    // Where the data of entry i starts in the archive (to damage it).
    size_t Data_Offset(size_t i) const { return m_Data_Offsets.at(i); }

    std::string Bytes() const {
        std::string out = m_Out + m_Central;
        U32(out, 0x06054b50);
        U16(out, 0);
        U16(out, 0);
        U16(out, m_Count);
        U16(out, m_Count);
        U32(out, static_cast<uint32_t>(m_Central.size()));
        U32(out, static_cast<uint32_t>(m_Out.size()));
        U16(out, 0);
        return out;
    }

  private:
    static void U16(std::string& out, uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    static void U32(std::string& out, uint32_t v) {
        U16(out, v & 0xFFFF);
        U16(out, v >> 16);
    }

    std::string m_Out;
    std::string m_Central;
    std::vector<size_t> m_Data_Offsets;
    uint16_t m_Count = 0;
};

inline std::string Build(const std::vector<Entry>& entries) {
    Builder builder;
    for (const Entry& entry : entries) {
        builder.Add(entry);
    }
    return builder.Bytes();
}

inline void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace test_zip
