/*
 * Fills a modal box with an icon, a title and a notice while it is being constructed, and turns
 * Qt's dialog result into the platform's OK and Cancel codes.
 */
#include "app/about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QStyle>

#include "platform/message_box.h"
#include "ui_about_dlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_Ui(std::make_unique<Ui::CAboutDlg>()) {
    m_Ui->setupUi(this);
    connect(m_Ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // This must follow setupUi(), which creates the labels being filled.
    OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnInitDialog() {
    // Without a window icon the style supplies one, so the label does not stay blank.
    QIcon icon =
        windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon();
    m_Ui->label_Icon->setPixmap(icon.pixmap(64, 64));
    m_Ui->static_Title->setText(QStringLiteral("Nalvio_ZURA_V1.0"));
    m_Ui->static_Notice->setText(QStringLiteral(
        "Firmware download tool for cellular and NB-IoT modules. Keep the module powered and "
        "connected until the download has finished."));
}

int CAboutDlg::DoModal() {
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

QLabel* CAboutDlg::Title_Label() const {
    return m_Ui->static_Title;
}
