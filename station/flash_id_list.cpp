/*
 * Gathers the unknown flash ids held by the channels, appends the new ones to the ini file and
 * then brings every accepted list up to date. The lists change only after all holders have been
 * examined, so numbering rests on their sizes at entry.
 */
#include "station/flash_id_list.h"

#include <algorithm>

#include "station/station_ini.h"

int Add_New_Flash_Ids(std::span<const Flash_Id_Holder> holders,
                      const std::filesystem::path& params_main_ini) {
    // A negative stored count is treated as 0. With FLASH_NUM 3 and a longest list of 5 ids, the
    // first new id becomes number 6.
    int count = std::max(0, Ini_Read_Int(params_main_ini, ini::FLASH_NUM));
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted != nullptr) {
            count = std::max(count, static_cast<int>(holder.accepted->size()));
        }
    }
    std::vector<std::string> added;
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.illegal_id == nullptr || holder.illegal_id->empty()) {
            continue;
        }
        const std::string& id = *holder.illegal_id;
        const bool known = (holder.accepted != nullptr &&
                            std::find(holder.accepted->begin(), holder.accepted->end(), id) !=
                                holder.accepted->end()) ||
                           std::find(added.begin(), added.end(), id) != added.end();
        if (known) {
            continue;
        }
        ++count;
        // The key is written before the count, so FLASH_NUM does not run ahead of the keys.
        Ini_Write_Text(params_main_ini, ini::FLASH_n, id, count);
        Ini_Write_Int(params_main_ini, ini::FLASH_NUM, count);
        added.push_back(id);
    }
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted == nullptr) {
            continue;
        }
        for (const std::string& id : added) {
            if (std::find(holder.accepted->begin(), holder.accepted->end(), id) ==
                holder.accepted->end()) {
                holder.accepted->push_back(id);
            }
        }
    }
    return static_cast<int>(added.size());
}
