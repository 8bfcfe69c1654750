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
    const int listed = std::max(0, Ini_Read_Int(params_main_ini, ini::FLASH_NUM));
    // The file's own list counts too: an engine that never loaded it must not add an id twice.
    std::vector<std::string> in_file;
    for (int k = 1; k <= listed; ++k) {
        in_file.push_back(Ini_Read_Text(params_main_ini, ini::FLASH_n, k));
    }
    int count = listed;
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted_count != nullptr) {
            count = std::max(count, *holder.accepted_count);
        }
    }
    std::vector<std::string> new_ids;  // what every list in memory gains
    int written = 0;
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.illegal_id == nullptr || holder.illegal_id->empty()) {
            continue;
        }
        const std::string& id = *holder.illegal_id;
        if (Holds(Accepted(holder), id) || Holds(new_ids, id)) {
            continue;
        }
        new_ids.push_back(id);
        if (Holds(in_file, id)) {
            continue;
        }
        ++count;
        Ini_Write_Text(params_main_ini, ini::FLASH_n, id, count);
        Ini_Write_Int(params_main_ini, ini::FLASH_NUM, count);
        ++written;
    }
    for (const Flash_Id_Holder& holder : holders) {
        if (holder.accepted_count == nullptr) {
            continue;
        }
        for (const std::string& id : new_ids) {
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
    return written;
}
