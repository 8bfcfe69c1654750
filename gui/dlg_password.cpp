/*
 * Runs the access-code prompt and reports the outcome through DoModal. The OK button is wired to
 * OnBnClickedOk instead of accept(), so that only a matching code closes the dialog with success,
 * while Cancel goes straight to reject().
 */
#include "gui/dlg_password.h"

#include <QDialogButtonBox>

#include "common/access_codes.h"
#include "platform/message_box.h"
#include "ui_dlg_password.h"

CDlg_Password::CDlg_Password(QWidget* parent)
    : QDialog(parent), m_Ui(std::make_unique<Ui::CDlg_Password>()) {
    m_Ui->setupUi(this);
    connect(m_Ui->buttonBox, &QDialogButtonBox::accepted, this, &CDlg_Password::OnBnClickedOk);
    connect(m_Ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    OnInitDialog();
}

CDlg_Password::~CDlg_Password() = default;

void CDlg_Password::OnInitDialog() {
    m_Font = QFont(QStringLiteral("Verdana"));
    m_Font.setPixelSize(18);
    m_Font.setWeight(QFont::DemiBold);
    m_Ui->edit_Password->setFont(m_Font);
}

int CDlg_Password::DoModal() {
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

void CDlg_Password::OnBnClickedOk() {
    m_csPassword = m_Ui->edit_Password->text().toStdString();
    // Compared before the entry is wiped; only the result outlives the clearing.
    bool match = Access_Code_Matches(m_csExpected, m_csPassword);
    // The entry never stays in memory or on screen, right or wrong.
    m_csPassword.clear();
    m_Ui->edit_Password->clear();
    if (match) {
        accept();
    }
}
