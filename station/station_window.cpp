/*
 * Builds the station window's widgets in code and offers them through public pointers; no button
 * is connected to an action here. The constructor stacks, from top to bottom, the command panel,
 * the information grid, ten channel boxes in two rows of five, the device list beside the main
 * log, and the overall progress bar. Build_Row fills one entry of ch and has to run before that
 * entry's box goes into the grid. Closing the window runs the on_close hook first and Qt's own
 * close handling after it.
 */
#include "station/station_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The information labels, fields and counters are drawn in blue (a field's text is its Text).
void Blue(QWidget* label) {
    // A label draws its text with WindowText and a line edit with Text, so setting both roles lets
    // one helper serve both kinds of widget.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
    palette.setColor(QPalette::Text, QColor(0, 0, 0xFF));
    label->setPalette(palette);
}

}  // namespace

Station_Window::Station_Window(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Multi Ports DL"));
    auto* top = new QVBoxLayout(this);

    auto* panel = new QHBoxLayout;
    load_fw = new QPushButton(QStringLiteral("Load FW Files"));
    start_all = new QPushButton(QStringLiteral("Start All"));
    stop_all = new QPushButton(QStringLiteral("Stop All"));
    settings = new QPushButton(QStringLiteral("Settings"));
    write_flash = new QPushButton(QStringLiteral("Write Flash"));
    dl_unlock = new QPushButton(QStringLiteral("DL Unlock"));
    dload_label = new QLabel(QStringLiteral("DLoad:"));
    dl_type = new QComboBox;
    // The order fixes the combo's indexes: AUTO is 0, EMERG 1 and NORM 2.
    dl_type->addItems({"AUTO", "EMERG", "NORM"});
    module_label = new QLabel(QStringLiteral("Module Type:"));
    module_type = new QComboBox;
    // An explicit hide outlasts the showing of the parent window, and a hidden widget takes no
    // room in the panel's layout.
    module_type->hide();
    module_label->hide();
    power_supply = new QComboBox;
    power_supply->hide();
    // The element type is spelled out because buttons, labels and combo boxes give no common type
    // to deduce. The order of the list is the order from left to right.
    for (QWidget* w : std::initializer_list<QWidget*>{load_fw, start_all, stop_all, settings,
                                                      write_flash, dl_unlock, dload_label, dl_type,
                                                      module_label, module_type}) {
        panel->addWidget(w);
    }
    panel->addStretch(1);
    top->addLayout(panel);

    auto* info = new QGridLayout;
    fw_caption = new QLabel;
    fw_caption_2 = new QLabel;
    work_num = new QLabel;
    line_num = new QLabel;
    mo_value = new QLabel;
    oc_value = new QLabel;
    db_fw_value = new QLabel;
    for (QLabel* label : {fw_caption_2, work_num, line_num, mo_value, oc_value, db_fw_value}) {
        Blue(label);
    }
    // The last four numbers are row, column, row span and column span. Both captions cover columns
    // 0 to 3, which is why the caption and value pairs start at column 4.
    info->addWidget(fw_caption, 0, 0, 1, 4);
    info->addWidget(fw_caption_2, 1, 0, 1, 4);
    info->addWidget(new QLabel(QStringLiteral("MO:")), 0, 4);
    info->addWidget(mo_value, 0, 5);
    info->addWidget(new QLabel(QStringLiteral("OC:")), 0, 6);
    info->addWidget(oc_value, 0, 7);
    info->addWidget(new QLabel(QStringLiteral("DB FW:")), 1, 4);
    info->addWidget(db_fw_value, 1, 5);
    info->addWidget(new QLabel(QStringLiteral("Employee Number:")), 1, 6);
    info->addWidget(work_num, 1, 7);
    info->addWidget(new QLabel(QStringLiteral("Line Number:")), 1, 8);
    info->addWidget(line_num, 1, 9);
    for (int i = 0; i < 8; ++i) {
        // Parented at once: the hidden ones are in no layout and would otherwise be windows of
        // their own that nothing deletes.
        info_fields[i] = new QLineEdit(this);
        info_fields[i]->setReadOnly(true);
        Blue(info_fields[i]);
        // Fields 0 to 3 share the third grid row at two columns each: field 3 starts at column 6
        // and covers 6 and 7.
        if (i < 4) {
            info->addWidget(info_fields[i], 2, i * 2, 1, 2);
        } else {
            info_fields[i]->hide();
        }
    }
    top->addLayout(info);

    auto* rows = new QGridLayout;
    for (int n = 0; n < 10; ++n) {
        Build_Row(n);
        // Five boxes to a row: n = 7 goes to row 1, column 2, and carries the title CH8.
        rows->addWidget(ch[n].box, n / 5, n % 5);
    }
    // The stretch factor gives the channel rows the spare height, ahead of the panel and the lower
    // parts.
    top->addLayout(rows, 1);

    auto* bottom = new QHBoxLayout;
    dev_list = new QTreeWidget;
    dev_list->setColumnCount(2);
    dev_list->setHeaderLabels({"Name", "Location"});
    dev_list->setColumnWidth(0, 113);
    dev_list->setRootIsDecorated(false);
    dev_list->setMaximumHeight(90);
    main_log = new QTextEdit;
    main_log->setReadOnly(true);
    main_log->setMaximumHeight(90);
    overall = new QProgressBar;
    overall->setRange(0, 100);
    bottom->addWidget(dev_list, 1);
    bottom->addWidget(main_log, 2);
    top->addLayout(bottom);
    top->addWidget(overall);
    // Fits a 1366 x 768 screen with room for a frame and a task bar; the channel logs take what
    // height is left.
    resize(1280, 700);
}

Station_Window::~Station_Window() = default;

void Station_Window::Build_Row(int n) {
    Station_Channel_Row& row = ch[n];
    // The index counts from 0 and the title from 1, so ch[0] is CH1. Code that receives a channel
    // number has to subtract one before it indexes ch.
    row.box = new QGroupBox(QStringLiteral("CH%1").arg(n + 1));
    auto* grid = new QGridLayout(row.box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    row.start = new QPushButton(QStringLiteral("Start"));
    row.port = new QComboBox;
    row.port->hide();
    row.progress = new QProgressBar;
    row.progress->setRange(0, 100);
    row.progress->setValue(0);
    // One line: a long failure text shows its start, and the whole text is the tool tip.
    row.status = new QLineEdit;
    row.status->setReadOnly(true);
    // Neither a click nor the Tab key can move the keyboard focus here, so it stays with the
    // fields that take input.
    row.status->setFocusPolicy(Qt::NoFocus);
    row.time = new QLineEdit;
    row.time->setReadOnly(true);
    row.time->setAlignment(Qt::AlignCenter);
    row.time->setMaximumWidth(70);
    row.fixture = new QLineEdit;
    row.fixture->setPlaceholderText(QStringLiteral("Fixture"));
    row.barcode = new QLineEdit;
    row.barcode->setPlaceholderText(QStringLiteral("Barcode"));
    row.log = new QTextEdit;
    row.log->setReadOnly(true);
    row.log->setMinimumHeight(40);
    // A station runs thousands of modules a day: no undo history of a pane nobody edits, and
    // the pane keeps its newest lines only (Trim_Channel_Log).
    row.log->setUndoRedoEnabled(false);
    row.pass = new QLabel;
    row.fail = new QLabel;
    row.fpy = new QLabel;
    for (QLabel* label : {row.pass, row.fail, row.fpy}) {
        Blue(label);
    }
    grid->addWidget(row.start, 0, 0, 1, 2);
    grid->addWidget(row.time, 0, 2);
    grid->addWidget(row.progress, 1, 0, 1, 3);
    grid->addWidget(row.status, 2, 0, 1, 3);
    grid->addWidget(row.fixture, 3, 0);
    grid->addWidget(row.barcode, 3, 1, 1, 2);
    auto* counters = new QHBoxLayout;
    counters->addWidget(new QLabel(QStringLiteral("PASS:")));
    counters->addWidget(row.pass);
    counters->addWidget(new QLabel(QStringLiteral("FAIL:")));
    counters->addWidget(row.fail);
    counters->addWidget(new QLabel(QStringLiteral("FPY:")));
    counters->addWidget(row.fpy);
    // Entries 8 and 9 keep a null block, so code that colours it must test the pointer first.
    if (n < 8) {
        row.block = new QLabel;
        row.block->setMinimumSize(24, 16);
        // A label leaves its background unpainted by default; without this a background colour set
        // in its palette would not show.
        row.block->setAutoFillBackground(true);
        counters->addWidget(row.block);
    }
    grid->addLayout(counters, 4, 0, 1, 3);
    grid->addWidget(row.log, 5, 0, 1, 3);
    grid->addWidget(row.port, 6, 0);
    // Only created here: it has no interval, is not started and is connected to nothing yet.
    row.timer = new QTimer(this);
}

void Station_Window::Centre_On_Screen() {
    const QScreen* where = screen();
    if (where == nullptr) {
        return;
    }
    // The available area leaves out task bars and may start away from 0,0, as on a second screen,
    // so its x and y are added to the position below.
    const QRect room = where->availableGeometry();
    // The order matters: the size is first cut to the screen and then raised to the least size, so
    // the least size wins. A 1280 x 700 window on a 1024 x 600 area becomes 1024 x 600, unless its
    // least size is larger.
    const QSize fitted = size().boundedTo(room.size()).expandedTo(minimumSizeHint());
    resize(fitted);
    // A screen smaller than the window's least size keeps its top left corner in view.
    move(room.x() + std::max(0, (room.width() - fitted.width()) / 2),
         room.y() + std::max(0, (room.height() - fitted.height()) / 2));
}

void Station_Window::closeEvent(QCloseEvent* event) {
    // The hook is optional, and calling an empty std::function would throw.
    if (on_close) {
        on_close();
    }
    QWidget::closeEvent(event);
}
