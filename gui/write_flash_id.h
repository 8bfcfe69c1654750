// Confirmation before a new flash id joins the accepted list.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CWriteFlashId;
}

class CWriteFlashId : public QDialog {
    Q_OBJECT
  public:
    explicit CWriteFlashId(QWidget* parent = nullptr);
    ~CWriteFlashId() override;

    // plat::ID_OK or plat::ID_CANCEL.
    int DoModal();
    void OnBnClickedOk();

  private:
    std::unique_ptr<Ui::CWriteFlashId> m_Ui;
};
