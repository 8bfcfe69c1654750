// The station's window: the ten channel rows and the panel, built in code. It holds only the
// controls; CDlg_FW_Multi drives them. Closing the window runs the station's shut-down.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QFrame;
class QGroupBox;
class QFont;

// Lines a channel's log pane keeps (the newest, about two downloads' worth) and how many more it
// takes before the older ones are dropped, all at once, by rebuilding the pane's text: a pane
// that drops lines one by one keeps their text in its buffer, so a day of downloads still grew.
constexpr int kChannel_Log_Lines = 40;
constexpr int kChannel_Log_Slack = 20;

// The font of a channel's status line after a reset or a start.
QFont Status_Font();

struct Station_Channel_Row {
    QGroupBox* box = nullptr;
    QPushButton* start = nullptr;
    QComboBox* port = nullptr;  // hidden
    QProgressBar* progress = nullptr;
    QLineEdit* status = nullptr;
    QLineEdit* time = nullptr;
    QLineEdit* fixture = nullptr;
    QLineEdit* barcode = nullptr;
    QTextEdit* log = nullptr;
    QLabel* block = nullptr;  // channels 1 to 8
    QLabel* pass = nullptr;
    QLabel* fail = nullptr;
    QLabel* fpy = nullptr;
    QTimer* timer = nullptr;
};

class Station_Window : public QWidget {
    Q_OBJECT
  public:
    explicit Station_Window(QWidget* parent = nullptr);
    ~Station_Window() override;

    std::array<Station_Channel_Row, 10> ch;
    QPushButton* load_fw = nullptr;
    QPushButton* start_all = nullptr;
    QPushButton* stop_all = nullptr;
    QPushButton* settings = nullptr;
    QPushButton* write_flash = nullptr;
    QPushButton* dl_unlock = nullptr;
    QTreeWidget* dev_list = nullptr;
    QComboBox* dl_type = nullptr;
    QComboBox* module_type = nullptr;   // hidden
    QComboBox* power_supply = nullptr;  // hidden
    QLabel* dload_label = nullptr;
    QLabel* module_label = nullptr;
    QProgressBar* overall = nullptr;
    QTextEdit* main_log = nullptr;
    QLabel* fw_caption = nullptr;    // the firmware caption
    QLabel* fw_caption_2 = nullptr;  // the second caption line
    QLabel* work_num = nullptr;
    QLabel* line_num = nullptr;
    QLabel* mo_value = nullptr;
    QLabel* oc_value = nullptr;
    QLabel* db_fw_value = nullptr;
    std::array<QLineEdit*, 8> info_fields{};  // read-only, written by nothing

    // Moves the window to the middle of its screen, first made smaller if the screen is.
    void Centre_On_Screen();

    // Run when the window is closed (before it hides).
    std::function<void()> on_close;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build_Row(int n);
};
