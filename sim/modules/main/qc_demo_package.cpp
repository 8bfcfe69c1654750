// Writes a demo HEX-programmer firmware package (chip type 0, or 1 with --6270) into a folder,
// for trying the tool against the simulated module: qc_demo_package <folder> [--6270]
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/modules/qualcomm/qc_hex_package.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [--6270]\n", argv[0]);
        return 2;
    }
    sim::Qc_Hex_Package_Options options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--6270") == 0) {
            options.chip = "6270";
        }
    }
    options.image_size = 64 * 1024;
    options.programmer_size = 4096;
    sim::Qc_Hex_Package package;
    if (!sim::Write_Qc_Hex_Package(argv[1], options, &package)) {
        std::fprintf(stderr, "cannot write the package into %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", package.chosen_file.c_str());
    return 0;
}
