/*
 * Runs a modal prompt for two text values that are kept in an INI file between runs. DoModal first
 * loads the stored values into the edit boxes, then enters the dialog's event loop; pressing OK
 * copies the boxes back into the members, writes both and accepts. The event filter on the
 * children and the dialog's own key handler together swallow the Enter key, so only the buttons or
 * another closing key end the prompt.
 */
#include "gui/work_num.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "ui_work_num.h"

namespace {

// ShortcutOverride is included because Qt sends it as a QKeyEvent ahead of the key press; the type
// test must come first, since the cast is valid only for these three event types.
bool Is_Enter_Key(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CWorkNum::CWorkNum(QWidget* parent) : QDialog(parent), m_Ui(std::make_unique<Ui::CWorkNum>()) {
    m_Ui->setupUi(this);
    connect(m_Ui->buttonBox, &QDialogButtonBox::accepted, this, &CWorkNum::OnBnClickedOk);
    connect(m_Ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter must not reach a focused button either, so every child is watched.
    for (QWidget* child : findChildren<QWidget*>()) {
        // This has to follow setupUi, which creates the children; a widget added later would not
        // be filtered.
        child->installEventFilter(this);
    }
    for (QAbstractButton* button : m_Ui->buttonBox->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
}

// Defined here because unique_ptr needs the complete Ui::CWorkNum to delete it, and the header
// only forward-declares that type.
CWorkNum::~CWorkNum() = default;

void CWorkNum::OnInitDialog() {
    m_csMulti_Config_Ini = std::filesystem::current_path() / "Multi_Config.ini";
    m_csWork_Num = plat::Get_Profile_String(m_csMulti_Config_Ini, "Main", "WorkNum", "");
    m_csLine_Num = plat::Get_Profile_String(m_csMulti_Config_Ini, "Main", "LineNum", "");
    m_Ui->edit_Work_Num->setText(QString::fromStdString(m_csWork_Num));
    m_Ui->edit_Line_Num->setText(QString::fromStdString(m_csLine_Num));
}

int CWorkNum::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? plat::ID_OK : plat::ID_CANCEL;
}

void CWorkNum::OnBnClickedOk() {
    m_csWork_Num = m_Ui->edit_Work_Num->text().toStdString();
    m_csLine_Num = m_Ui->edit_Line_Num->text().toStdString();
    plat::Write_Profile_String(m_csMulti_Config_Ini, "Main", "WorkNum", m_csWork_Num);
    plat::Write_Profile_String(m_csMulti_Config_Ini, "Main", "LineNum", m_csLine_Num);
    accept();
}

bool CWorkNum::eventFilter(QObject* watched, QEvent* event) {
    if (Is_Enter_Key(event)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The filter watches the children only, so a key delivered to the dialog itself is stopped here,
// before QDialog could click a default button.
void CWorkNum::keyPressEvent(QKeyEvent* event) {
    if (Is_Enter_Key(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
