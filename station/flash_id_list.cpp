#include "station/flash_id_list.h"

#include <algorithm>
#include <vector>

#include "station/station_ini.h"

namespace {

// The ids a holder accepts now: its first min(count, slots) entries.
std::span<const std::string> Accepted(const Flash_Id_Holder& holder) {
    if (holder.accepted_count == nullptr) {
        return {};
    }
    const size_t used = static_cast<size_t>(std::max(0, *holder.accepted_count));
    return holder.accepted.first(std::min(used, holder.accepted.size()));
}

bool Holds(std::span<const std::string> ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

int Add_New_Flash_Ids(std::span<const Flash_Id_Holder> holders,
                      const std::filesystem::path& params_main_ini) {
    int count = std::max(0, Ini_Read_Int(params_main_ini, ini::FLASH_NUM));
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted_count != nullptr) {
            count = std::max(count, *holder.accepted_count);
        }
    }
    std::vector<std::string> added;
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.illegal_id == nullptr || holder.illegal_id->empty()) {
            continue;
        }
        const std::string& id = *holder.illegal_id;
        if (Holds(Accepted(holder), id) || Holds(added, id)) {
            continue;
        }
        ++count;
        Ini_Write_Text(params_main_ini, ini::FLASH_n, id, count);
        Ini_Write_Int(params_main_ini, ini::FLASH_NUM, count);
        added.push_back(id);
    }
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted_count == nullptr) {
            continue;
        }
        for (const std::string& id : added) {
            if (Holds(Accepted(holder), id)) {
                continue;
            }
            const size_t used = static_cast<size_t>(std::max(0, *holder.accepted_count));
            if (used >= holder.accepted.size()) {
                break;
            }
            holder.accepted[used] = id;
            ++*holder.accepted_count;
        }
    }
    return static_cast<int>(added.size());
}
