// The About box of the Help menu.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}
class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // Defined in the .cpp file, where Ui::CAboutDlg is complete, because unique_ptr needs the full
    // type to delete it.
    ~CAboutDlg() override;

    void OnInitDialog();
    int DoModal();
    QLabel* Title_Label() const;

  private:
    std::unique_ptr<Ui::CAboutDlg> m_Ui;
};
