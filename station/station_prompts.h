// The modal prompts of the station: the access-code prompt, the file choosers, the employee and
// line number prompt and the flash-id confirmation. Each is a replaceable function so that the
// station's commands can be driven without a person at the screen; the defaults show the real
// dialogs.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "common/access_codes.h"

class QWidget;

struct Station_Prompts {
    // True when the operator typed the code of the kind (the prompt stays open on a wrong code).
    std::function<bool(QWidget* parent, Access_Code_Kind kind)> access_code;
    // The chosen file, empty on cancel. save: a save dialog that asks before overwriting.
    std::function<std::filesystem::path(QWidget* parent, bool save, const QString& initial,
                                        const QString& filter, const QString& default_suffix)>
        choose_file;
    // True on OK, with the two numbers; multi_config_ini is where the prompt keeps them.
    std::function<bool(QWidget* parent, const std::filesystem::path& multi_config_ini,
                       std::string* work_num, std::string* line_num)>
        work_number;
    // True when the operator confirmed adding new flash ids.
    std::function<bool(QWidget* parent)> confirm_flash_ids;
};

// The real dialogs.
Station_Prompts Default_Station_Prompts();
