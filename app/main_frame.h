// The main window: fixed size, no maximise box, the menus whose commands the view and the
// application run, and the view as its only content.
#pragma once

#include <QMainWindow>

class CMTView;
class QAction;

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CMTView* View() const { return m_View; }
    // The menu command with this text, for the tests and the look review.
    QAction* Find_Action(const QString& text) const;

  private:
    void Build_Menus();

    CMTView* m_View;
    QAction* m_Sahara_Only = nullptr;
};
