/*
 * Carries m_iCheck into the tick box when the dialog is shown and back again on OK.
 */
#include "app/activate_mbn_op_name.h"

#include <QDialogButtonBox>

#include "platform/message_box.h"
#include "ui_activate_mbn_op_name.h"

CActivateMbnOpName::CActivateMbnOpName(QWidget* parent)
    : QDialog(parent), m_Ui(std::make_unique<Ui::CActivateMbnOpName>()) {
    m_Ui->setupUi(this);
    // OK goes through OnBnClickedOk, so m_iCheck is stored before exec() returns to DoModal.
    connect(m_Ui->buttonBox, &QDialogButtonBox::accepted, this, &CActivateMbnOpName::OnBnClickedOk);
    connect(m_Ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CActivateMbnOpName::~CActivateMbnOpName() = default;

void CActivateMbnOpName::showEvent(QShowEvent* event) {
    // Setting the box here picks up a value the caller gave m_iCheck after construction.
    m_Ui->check_Mbn_Autosel->setChecked(m_iCheck != 0);
    QDialog::showEvent(event);
}

int CActivateMbnOpName::DoModal() {
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

void CActivateMbnOpName::OnBnClickedOk() {
    m_iCheck = m_Ui->check_Mbn_Autosel->isChecked() ? 1 : 0;
    accept();
}
