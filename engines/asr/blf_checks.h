// Checks of a BLF file (an INI-style description of the images) before the BLF download library
// reads it; shared by the single-port page and the station.
#pragma once

#include <filesystem>
#include <vector>

// The processor and BLF version must match the download library: PXA1826 only with V3.0.0; any
// other processor when it is PXA1202 or PXA1802 or the version is V2.2.0. A boot option of
// exactly "1" is rewritten to "0" first.
bool Check_Blf_Version(const std::filesystem::path& blf);
// Whether the BLF names a ReliableData image ("RBLI") and whether it is enabled; false (after a
// message box) when it names two.
bool Check_Reliable_Data(const std::filesystem::path& blf, int* enabled);

// The one BLF file of an unpacked package, checked as both windows check it before the download
// library reads it: exactly one ".blf" file among files, its version matched, and, with the erase
// option 0 (upgrade), the ReliableData image refused or confirmed by the user. False after the
// message box that says why (none when the user declined); *blf holds the path cut to the
// library's 1,023 characters.
bool Choose_Package_Blf(const std::vector<std::filesystem::path>& files, int erase_option,
                        std::filesystem::path* blf);
