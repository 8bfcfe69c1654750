// A HEX-programmer firmware package written into a folder, named as the package recogniser
// expects: two Intel-HEX DMSS programmers (ENPRG<chip>.hex for emergency, NPRG<chip>.hex for
// normal download), partition.mbn, the boot and modem images DBL, FSBL, OSBL and AMSS (.mbn)
// and an EFS image (efs.mbn). Contents are pseudo-random bytes from a seed, so a test can
// compare what a module received with the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Qc_Hex_Package_Options {
    std::string chip = "6695";  // "6695" (chip type 0) or "6270" (chip type 1)
    uint32_t seed = 1;
    size_t image_size = 3000;      // each .mbn image
    size_t partition_size = 256;   // partition.mbn
    size_t programmer_size = 700;  // the RAM image of each programmer
    uint32_t load_address = 0x00100000;
    bool with_efs = true;
};

struct Qc_Hex_Package {
    std::filesystem::path folder;
    std::filesystem::path chosen_file;                   // the file a user would pick
    std::map<std::string, std::vector<uint8_t>> images;  // "DBL", ..., "partition", "efs"
    std::vector<uint8_t> emergency_programmer;           // RAM image of ENPRG
    std::vector<uint8_t> normal_programmer;              // RAM image of NPRG
};

// An Intel-HEX text: extended linear address, data records of 32 bytes, start address, end.
std::string Qc_Intel_Hex(const std::vector<uint8_t>& data, uint32_t load_address);

// Writes the package into folder (created when missing). False when a file cannot be written.
bool Write_Qc_Hex_Package(const std::filesystem::path& folder,
                          const Qc_Hex_Package_Options& options, Qc_Hex_Package* package);

}  // namespace sim
