// The question before a carrier-configuration run: should MBN auto-selection be enabled.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class CActivateMbnOpName;
}

class CActivateMbnOpName : public QDialog {
    Q_OBJECT
  public:
    explicit CActivateMbnOpName(QWidget* parent = nullptr);
    ~CActivateMbnOpName() override;

    std::string m_csUnused;
    int m_iCheck = 0;  // 1 when "MBN autosel feature enabled" was ticked and OK pressed

    // plat::ID_OK or plat::ID_CANCEL; Cancel leaves m_iCheck as it was.
    int DoModal();
    void OnBnClickedOk();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::CActivateMbnOpName> m_Ui;
};
