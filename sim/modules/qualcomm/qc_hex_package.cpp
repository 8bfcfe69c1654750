/*
 * Builds a seeded firmware package on disk and hands the same bytes back for comparison.
 * Write_Qc_Hex_Package draws each content from one random generator, turns the two programmers
 * into Intel-HEX text through Qc_Intel_Hex and Record, and writes the .mbn images raw. All draws
 * share the generator, so the order and size of the draws decide what every later file holds. The
 * caller's package is filled in only after the last file has been written.
 */
#include "sim/modules/qualcomm/qc_hex_package.h"

#include <fstream>
#include <random>

namespace sim {
namespace {

// One line of Intel-HEX: colon, count, address high byte first, type, data, checksum, CR LF. put()
// writes a byte as two digits and adds it to the sum, so the checksum covers everything after the
// colon.
std::string Record(uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text = ":";
    uint32_t sum = 0;
    auto put = [&](uint8_t b) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
        sum += b;
    };
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address & 0xFF));
    put(type);
    for (size_t i = 0; i < count; ++i) {
        put(data[i]);
    }
    // Makes the sum of all bytes zero modulo 256. The end record 00 0000 01 sums to 1 and gets
    // 0xFF; a sum of 0 gives 0x100, which the cast turns into 0x00.
    const uint8_t check = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    text.push_back(kDigits[check >> 4]);
    text.push_back(kDigits[check & 0x0F]);
    return text + "\r\n";
}

std::vector<uint8_t> Random_Bytes(size_t size, std::mt19937* rng) {
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) {
        b = static_cast<uint8_t>((*rng)());
    }
    return data;
}

bool Write_File(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

std::string Qc_Intel_Hex(const std::vector<uint8_t>& data, uint32_t load_address) {
    std::string text;
    const uint8_t upper[] = {static_cast<uint8_t>(load_address >> 24),
                             static_cast<uint8_t>(load_address >> 16)};
    text += Record(0x04, 0, upper, 2);
    const uint16_t low = static_cast<uint16_t>(load_address & 0xFFFF);
    // 700 bytes make 21 records of 32 bytes and a last one of 28; empty data makes none.
    for (size_t at = 0; at < data.size(); at += 32) {
        const size_t n = std::min<size_t>(32, data.size() - at);
        text += Record(0x00, static_cast<uint16_t>(low + at), data.data() + at, n);
    }
    const uint8_t start[] = {
        static_cast<uint8_t>(load_address >> 24), static_cast<uint8_t>(load_address >> 16),
        static_cast<uint8_t>(load_address >> 8), static_cast<uint8_t>(load_address)};
    text += Record(0x05, 0, start, 4);
    text += Record(0x01, 0, nullptr, 0);
    return text;
}

bool Write_Qc_Hex_Package(const std::filesystem::path& folder,
                          const Qc_Hex_Package_Options& options, Qc_Hex_Package* package) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The optional EFS image is drawn last, so switching it off leaves the other contents as they
    // were for the same seed.
    std::mt19937 rng(options.seed);
    Qc_Hex_Package result;
    result.folder = folder;
    result.emergency_programmer = Random_Bytes(options.programmer_size, &rng);
    result.normal_programmer = Random_Bytes(options.programmer_size, &rng);
    const std::filesystem::path emergency = folder / ("ENPRG" + options.chip + ".hex");
    const std::filesystem::path normal = folder / ("NPRG" + options.chip + ".hex");
    if (!Write_File(emergency, Qc_Intel_Hex(result.emergency_programmer, options.load_address)) ||
        !Write_File(normal, Qc_Intel_Hex(result.normal_programmer, options.load_address))) {
        return false;
    }
    result.chosen_file = normal;

    std::vector<std::string> names = {"partition", "DBL", "FSBL", "OSBL", "AMSS"};
    if (options.with_efs) {
        names.push_back("efs");
    }
    for (const std::string& name : names) {
        std::vector<uint8_t> data =
            Random_Bytes(name == "partition" ? options.partition_size : options.image_size, &rng);
        if (!Write_File(folder / (name + ".mbn"), std::string(data.begin(), data.end()))) {
            return false;
        }
        result.images[name] = std::move(data);
    }
    // On an earlier failure the caller's package is untouched, while files already written stay in
    // the folder.
    if (package != nullptr) {
        *package = std::move(result);
    }
    return true;
}

}  // namespace sim
