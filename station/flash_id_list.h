// Write Flash: new flash ids that the MediaTek engines met join the accepted list, in the
// [FLASH] section of Params_Main.ini and in every engine's accepted list in memory.
#pragma once

#include <filesystem>
#include <span>
#include <string>

// What Write Flash uses of one channel's MediaTek engine.
struct Flash_Id_Holder {
    std::string* illegal_id = nullptr;  // the id met outside the list; empty when none
    std::span<std::string> accepted;    // the engine's slots for accepted ids
    int* accepted_count = nullptr;      // how many of the slots hold one
};

// Every holder's new id that neither its list nor the file's list holds gets its own next key
// "FLASH%d" (counting on from the largest of the file's FLASH_NUM and the holders' counts);
// FLASH_NUM ends as the last key written. Every holder's list gains the new ids while it has
// free slots (an engine looks at its first slots only, so an id past them stays in the file
// alone). An id several channels met is added once. The number of ids written to the file.
int Add_New_Flash_Ids(std::span<const Flash_Id_Holder> holders,
                      const std::filesystem::path& params_main_ini);
