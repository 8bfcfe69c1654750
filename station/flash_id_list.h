// Write Flash: new flash ids that the MediaTek engines met join the accepted list, in the
// [FLASH] section of Params_Main.ini and in every engine's accepted list in memory.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// What Write Flash uses of one channel's MediaTek engine.
struct Flash_Id_Holder {
    std::string* illegal_id = nullptr;             // the id met outside the list; empty when none
    std::vector<std::string>* accepted = nullptr;  // the accepted ids
};

// Every holder's new id that is not yet accepted gets its own next key "FLASH%d" (counting on
// from the largest of the file's FLASH_NUM and the lists' sizes); FLASH_NUM ends as the last key
// written and every holder's list gains the new ids. An id several channels met is added once.
// The number of ids added.
int Add_New_Flash_Ids(std::span<const Flash_Id_Holder> holders,
                      const std::filesystem::path& params_main_ini);
