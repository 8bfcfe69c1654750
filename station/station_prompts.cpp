/*
 * Builds the default prompts as lambdas that each make a dialog on the stack, run it modally and
 * turn its result into a plain value. They capture nothing, so the returned set can be copied and
 * kept freely. Each call blocks until the operator closes the dialog.
 */
#include "station/station_prompts.h"

#include <QFileDialog>

#include "gui/dlg_password.h"
#include "gui/work_num.h"
#include "gui/write_flash_id.h"
#include "platform/message_box.h"

Station_Prompts Default_Station_Prompts() {
    Station_Prompts prompts;
    prompts.access_code = [](QWidget* parent, Access_Code_Kind kind) {
        CDlg_Password dialog(parent);
        // Set before DoModal, which runs the whole prompt.
        dialog.m_csExpected = Access_Code(kind);
        return dialog.DoModal() == plat::ID_OK;
    };
    prompts.choose_file = [](QWidget* parent, bool save, const QString& initial,
                             const QString& filter, const QString& default_suffix) {
        QFileDialog dialog(parent, QString(), initial, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving may name a new file; opening requires an existing one.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!default_suffix.isEmpty()) {
            dialog.setDefaultSuffix(default_suffix);
        }
        if (!initial.isEmpty()) {
            dialog.selectFile(initial);
        }
        // Cancel and an empty selection both give the empty path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::filesystem::path();
        }
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    prompts.work_number = [](QWidget* parent, const std::filesystem::path& multi_config_ini,
                             std::string* work_num, std::string* line_num) {
        CWorkNum dialog(parent);
        dialog.m_csMulti_Config_Ini = multi_config_ini;
        if (dialog.DoModal() != plat::ID_OK) {
            // Leaves both output strings untouched on cancel.
            return false;
        }
        *work_num = dialog.m_csWork_Num;
        *line_num = dialog.m_csLine_Num;
        return true;
    };
    prompts.confirm_flash_ids = [](QWidget* parent) {
        CWriteFlashId dialog(parent);
        return dialog.DoModal() == plat::ID_OK;
    };
    return prompts;
}
