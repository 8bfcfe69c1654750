// The start of a BLF download as the single-port page and the station both make it: the unpacked
// package's BLF chosen and read into the instance record, then the library armed with the status
// callback and the erase choice. What each window does around it (where the package is unpacked,
// where a failure is shown, what it does once started) stays with the window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engines/asr/wtptp_library.h"

// Lists the files of the unpacked package into *files, chooses its BLF for the erase option into
// *blf and, when the helper library is loaded, has it read the BLF into params. False when the
// folder can not be listed; also false after a refusal (its message box shown, "ReadBLF failed"
// for a BLF the library does not read), and the unpacked folder is then removed.
bool Prepare_Blf_Download(const std::filesystem::path& temp_package, int erase_option,
                          Ifl_Swd_Library& ifl, ASR_INSTANCE_PARAMS* params,
                          std::vector<std::filesystem::path>* files, std::filesystem::path* blf);

// Names the status callback and its user in params, passes the erase choice to the helper library
// (the option 2 keeps the library's own) and checks that the download library can be started.
// Empty when InitializeBL may be called next; otherwise the failure's text.
std::string Arm_Blf_Download(Ifl_Swd_Library& ifl, Wtptp_Library& wtptp,
                             ASR_INSTANCE_PARAMS* params, int erase_option,
                             Wtptp_Status_Callback callback, void* user);
