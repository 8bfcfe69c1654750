// The access-code prompt: OK closes it only when the entry, upper-cased, equals the expected code;
// a wrong entry is emptied and the prompt stays open.
#pragma once

#include <QDialog>
#include <QFont>
#include <memory>
#include <string>

namespace Ui {
class CDlg_Password;
}

class CDlg_Password : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_Password(QWidget* parent = nullptr);
    ~CDlg_Password() override;

    // Set by the caller before DoModal: the access code (Access_Code of common/access_codes.h).
    std::string m_csExpected;

    void OnInitDialog();
    // plat::ID_OK after the right code, plat::ID_CANCEL after Cancel.
    int DoModal();
    void OnBnClickedOk();

  private:
    std::unique_ptr<Ui::CDlg_Password> m_Ui;
    QFont m_Font;
    std::string m_csPassword;
};
