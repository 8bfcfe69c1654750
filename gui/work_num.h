// The employee and line number prompt of the station, kept in Multi_Config.ini of the working
// directory ([Main] WorkNum and LineNum). Enter never closes it.
#pragma once

#include <QDialog>
#include <filesystem>
#include <memory>
#include <string>

namespace Ui {
class CWorkNum;
}

class CWorkNum : public QDialog {
    Q_OBJECT
  public:
    explicit CWorkNum(QWidget* parent = nullptr);
    ~CWorkNum() override;

    std::string m_csWork_Num;
    std::string m_csLine_Num;
    std::filesystem::path m_csMulti_Config_Ini;

    // Reads both numbers from Multi_Config.ini and shows them.
    void OnInitDialog();
    // OnInitDialog, then the modal run: plat::ID_OK after OK, plat::ID_CANCEL after Cancel.
    int DoModal();
    // Writes both numbers, even when empty, and closes with OK.
    void OnBnClickedOk();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::CWorkNum> m_Ui;
};
