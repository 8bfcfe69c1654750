/*
 * Shows a modal question and maps its outcome to plat::ID_OK or plat::ID_CANCEL; it stores nothing
 * itself, so acting on the answer is left to the caller of DoModal.
 */
#include "gui/write_flash_id.h"

#include <QDialogButtonBox>

#include "platform/message_box.h"
#include "ui_write_flash_id.h"

CWriteFlashId::CWriteFlashId(QWidget* parent)
    : QDialog(parent), m_Ui(std::make_unique<Ui::CWriteFlashId>()) {
    m_Ui->setupUi(this);
    connect(m_Ui->buttonBox, &QDialogButtonBox::accepted, this, &CWriteFlashId::OnBnClickedOk);
    connect(m_Ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CWriteFlashId::~CWriteFlashId() = default;

int CWriteFlashId::DoModal() {
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

void CWriteFlashId::OnBnClickedOk() {
    accept();
}
