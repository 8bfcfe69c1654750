// The station window's start-up, its fonts, the exchange between controls and members, and the
// station's own keys of [Multi].
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "common/globals.h"
#include "common/host_info.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_ini.h"
#include "station/station_tables.h"
#include "station/station_window.h"

namespace {

// The stretch is width_hint * 200 / height in whole numbers, held between 50 and 100: Arial(18, 6)
// gives 1200 / 18 = 66 percent, Arial(22, 8) gives 72. The height is a divisor and must not be 0.
QFont Arial(int height, int width_hint) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(height);
    font.setWeight(QFont::DemiBold);
    // The station's fonts are narrow for their height; stretch keeps that look.
    font.setStretch(std::clamp(width_hint * 100 * 2 / height, 50, 100));
    return font;
}

}  // namespace

QFont Status_Font() {
    return Arial(18, 6);
}

// Call it once per window: a second call would connect each handler again and one click would then
// run it twice. The lambdas hold a bare this without a context object, so the station must outlive
// the widgets that send the signals. The combo boxes use activated, which Qt sends only for a
// choice by the user; UpdateData(false) can therefore set their indexes without running the change
// handlers.
void CDlg_FW_Multi::Connect_Window() {
    Station_Window& w = *m_pWnd;
    QObject::connect(w.load_fw, &QPushButton::clicked, [this] { OnBnClickedLoadFwFiles(); });
    QObject::connect(w.settings, &QPushButton::clicked, [this] { OnBnClickedSettings(); });
    QObject::connect(w.write_flash, &QPushButton::clicked, [this] { OnBnClickedWriteFlash(); });
    QObject::connect(w.dl_unlock, &QPushButton::clicked, [this] { OnBnClickedDlUnlock(); });
    QObject::connect(w.start_all, &QPushButton::clicked, [this] { OnBnClickedStartAll(); });
    QObject::connect(w.stop_all, &QPushButton::clicked, [this] { OnBnClickedStopAll(); });
    QObject::connect(w.dl_type, QOverload<int>::of(&QComboBox::activated),
                     [this](int) { OnCbnSelchangeDlType(); });
    QObject::connect(w.module_type, QOverload<int>::of(&QComboBox::activated),
                     [this](int) { OnCbnSelchangeConfig(); });
    QObject::connect(w.dev_list, &QTreeWidget::itemChanged, [](QTreeWidgetItem* item, int) {
        // The list's check boxes stay as they are: a change is put back, and the putting back
        // (which comes here again) finds nothing to do.
        constexpr int kKept = Qt::UserRole + 1;
        if (item == nullptr) {
            return;
        }
        // The state to keep lies in the item itself, under a role of its own. If a row kept as
        // checked (2) is unchecked (0), the two differ and 2 is set again; that raises itemChanged
        // once more, now with 2 against 2, and the chain ends.
        const QVariant kept = item->data(0, kKept);
        if (!kept.isValid()) {
            item->setData(0, kKept, static_cast<int>(item->checkState(0)));
        } else if (kept.toInt() != static_cast<int>(item->checkState(0))) {
            item->setCheckState(0, static_cast<Qt::CheckState>(kept.toInt()));
        }
    });
    // A row's state is the one it was added with.
    QObject::connect(w.dev_list->model(), &QAbstractItemModel::rowsInserted,
                     [list = w.dev_list](const QModelIndex&, int first, int last) {
                         for (int i = first; i <= last; ++i) {
                             if (QTreeWidgetItem* item = list->topLevelItem(i)) {
                                 // This must be the same role as kKept above. Without the value
                                 // stored here, the handler above would take the first state it
                                 // sees as the one to keep, and that could already be the user's
                                 // change.
                                 item->setData(0, Qt::UserRole + 1,
                                               static_cast<int>(item->checkState(0)));
                             }
                         }
                     });
    // Copy: the main log's selection to the clipboard.
    auto* copy = new QShortcut(QKeySequence::Copy, &w);
    QObject::connect(copy, &QShortcut::activated, [this] { OnEditCopy(); });
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Station_Channel_Row& row = w.ch[n - 1];
        // The lambdas take n by value, so each keeps its own channel number. The handlers count
        // channels from 1, the arrays from 0.
        QObject::connect(row.start, &QPushButton::clicked, [this, n] { OnBnClickedStart(n); });
        QObject::connect(row.port, QOverload<int>::of(&QComboBox::activated),
                         [this, n](int) { OnCbnSelchangeCom(n); });
        QObject::connect(row.timer, &QTimer::timeout, [this, n] { OnTimer(n); });
        QObject::connect(row.fixture, &QLineEdit::textChanged,
                         [this](const QString&) { OnEnChangeFixtureNumber(); });
    }
}

void CDlg_FW_Multi::OnEditCopy() {
    Wnd().main_log->copy();
}

// Fills the window and the members in a fixed order: engines, fonts, stored settings, port lists,
// counters, the operator's numbers, then the line link. The SWD library comes last. If it or its
// MallocInstanceParams is missing, the method reports that in a box and returns false, but what
// was set up before, the running line link included, stays as it is.
bool CDlg_FW_Multi::OnInitDialog() {
    Station_Window& w = Wnd();
    UpdateData(false);
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Wire_Channel_Engines(m_Engines[n - 1], &Msg_Target(), n);
        // The ids that Write Flash added in earlier sessions are accepted from the start.
        m_Engines[n - 1].m_MTK.Load_Allowed_Flash_Ids(m_csParams_Main_Ini);
    }
    w.dev_list->clear();
    Init_Fonts();
    Get_Host_Name(&m_csHost_Name);
    m_Buf_Scratch.assign(8, 0);

    // Stored settings first, so that nothing below saves a blank over them.
    Cfg_Dlg().m_csIni_Path = m_csSettings_Multi_Config_Ini.empty() ? m_csMulti_Config_Ini
                                                                   : m_csSettings_Multi_Config_Ini;
    Cfg_Dlg().Load_Config_Ini();
    // Has to run before the port lists are filled below, since it reads the m_iCom_Idx values
    // handed to Fill_Port_Combo.
    Load_Multi_Ini();

    w.power_supply->clear();
    Fill_Port_Combo(0, m_iPower_Supply_Idx);
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        w.ch[n - 1].port->clear();
        Fill_Port_Combo(n, m_iCom_Idx[n - 1]);
    }
    for (int n = 0; n < CHANNEL_COUNT; ++n) {
        // The session counts from zero: Load_Multi_Ini does not read the stored PASS_n, FAIL_n and
        // PHY_n back.
        m_iPASS_Num[n] = m_iFAIL_Num[n] = m_iFPY_Num[n] = 0;
        w.ch[n].pass->clear();
        w.ch[n].fail->clear();
        w.ch[n].fpy->clear();
    }
    w.mo_value->clear();
    w.db_fw_value->clear();
    w.oc_value->clear();
    m_csDB_FW_Ver.clear();

    // The fixture codes of every path are entered afresh for each session.
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        // The ini entry and the member are emptied together. Check_Fixture_Names judges the
        // member, so a code left there would still enable the channel's barcode field.
        Ini_Write_Text(m_csMulti_Config_Ini, ini::TS_FIX_NAME_n, "", n);
        Cfg_Dlg().TS_FIX_NAME[n - 1].clear();
    }

    std::string work;
    std::string line;
    // The prompt is optional, and if it is unset or returns false the two numbers stay as they
    // were. It comes before the m_Test_Info records are filled, because those copy both numbers.
    if (m_Prompts.work_number && m_Prompts.work_number(&w, m_csMulti_Config_Ini, &work, &line)) {
        m_csWork_Num = work;
        m_csLine_Num = line;
        w.work_num->setText(QString::fromStdString(work));
        w.line_num->setText(QString::fromStdString(line));
    }

    std::string ip;
    std::string mac;
    Get_Local_IP(&ip);
    Get_MAC_By_IP(ip, &mac);
    const std::string address = plat::Format("[IP:%s][MAC:%s]", ip.c_str(), mac.c_str());
    for (CH_TEST_INFO& info : m_Test_Info) {
        // Assigning a fresh record first drops whatever an earlier use left in the fields that are
        // not set here.
        info = CH_TEST_INFO{};
        info.m_csTest_Item = "DL_FW";
        info.m_csApp_Title = g_App_Title;
        info.m_csHost_Name = m_csHost_Name;
        info.m_csAddress = address;
        info.m_csLine_Num = m_csLine_Num;
        info.m_csWork_Num = m_csWork_Num;
    }
    w.settings->show();
    w.write_flash->show();
    Set_Four_Ch_Layout(Four_Port_Mode(Cfg_Dlg().OP_Robot_Multi));
    Apply_Channel_Settings(0);
    UpdateData(false);
    // Comes after UpdateData(false) because it connects the barcode fields' textChanged: at the
    // first start, the text put into the fields above does not yet reach OnEnChangeBarcode. It
    // also needs the package path that Load_Multi_Ini read.
    Start_Line_Link();

    if (!m_hIFL_SWD.Load("IFL_SWD.dll")) {
        plat::Message_Box("IFL_SWD.dll not find", g_App_Title);
        return false;
    }
    auto* malloc_params = m_hIFL_SWD.Function<void*()>("MallocInstanceParams");
    if (malloc_params == nullptr) {
        plat::Message_Box("LoadLibrary function failed for IFL_SWD.dll", g_App_Title);
        return false;
    }
    // The parameters are allocated once and kept, so a repeated start-up does not allocate a
    // second set over the first.
    if (m_pInstance_Params == nullptr) {
        m_pInstance_Params = malloc_params();
    }
    return true;
}

void CDlg_FW_Multi::Init_Fonts() {
    Station_Window& w = Wnd();
    const QFont start = Arial(22, 8);
    const QFont button = Arial(18, 7);
    const QFont small = Arial(15, 5);
    // Kept as a member for use after this method; the other three fonts are copied into the
    // widgets and can go.
    m_Font_Large = Arial(40, 15);
    w.start_all->setFont(start);
    w.stop_all->setFont(start);
    for (QWidget* b : {static_cast<QWidget*>(w.load_fw), static_cast<QWidget*>(w.settings),
                       static_cast<QWidget*>(w.write_flash), static_cast<QWidget*>(w.dl_unlock)}) {
        b->setFont(button);
    }
    for (auto& row : w.ch) {
        row.start->setFont(button);
        row.status->setFont(small);
        row.time->setFont(small);
        row.barcode->setFont(small);
        row.fixture->setFont(small);
    }
    for (QWidget* label :
         {static_cast<QWidget*>(w.fw_caption), static_cast<QWidget*>(w.fw_caption_2),
          static_cast<QWidget*>(w.work_num), static_cast<QWidget*>(w.line_num)}) {
        label->setFont(small);
    }
}

// Gives the buttons the size that Init_Fonts uses for the small texts. The fixture fields, the
// captions and the work and line numbers are not touched here, as Init_Fonts already gave them
// this same Arial(15, 5).
void CDlg_FW_Multi::Set_Small_Font_All() {
    Station_Window& w = Wnd();
    const QFont small = Arial(15, 5);
    for (QWidget* b : {static_cast<QWidget*>(w.start_all), static_cast<QWidget*>(w.stop_all),
                       static_cast<QWidget*>(w.load_fw), static_cast<QWidget*>(w.settings),
                       static_cast<QWidget*>(w.write_flash), static_cast<QWidget*>(w.dl_unlock)}) {
        b->setFont(small);
    }
    for (auto& row : w.ch) {
        row.start->setFont(small);
        row.status->setFont(small);
        row.time->setFont(small);
        row.barcode->setFont(small);
    }
}

// With save set, the controls are copied to the members, otherwise the members to the controls.
// The second direction overwrites what is on screen, so an edit that must survive has to be saved
// first. Both directions use the window's widgets and need the window to exist.
void CDlg_FW_Multi::UpdateData(bool save) {
    Station_Window& w = Wnd();
    if (save) {
        // A list with nothing selected (not filled yet) leaves its member as it was.
        auto take = [](const QComboBox* combo, int* member) {
            if (combo->currentIndex() >= 0) {
                *member = combo->currentIndex();
            }
        };
        take(w.power_supply, &m_iPower_Supply_Idx);
        take(w.dl_type, &m_iCtrl_Dl_Type);
        take(w.module_type, &m_iModule_Type_Idx);
        for (int n = 0; n < CHANNEL_COUNT; ++n) {
            take(w.ch[n].port, &m_iCom_Idx[n]);
            // Unlike a selection, the barcode is taken even when its field is empty.
            m_csBarcode[n] = w.ch[n].barcode->text().toStdString();
        }
        return;
    }
    // An index beyond the list's end selects nothing in Qt. With a stored index of 3 and two
    // entries the box shows no selection, and the next save then leaves the member at 3, since
    // take skips an index of -1.
    w.power_supply->setCurrentIndex(m_iPower_Supply_Idx);
    w.dl_type->setCurrentIndex(m_iCtrl_Dl_Type);
    w.module_type->setCurrentIndex(m_iModule_Type_Idx);
    for (int n = 0; n < CHANNEL_COUNT; ++n) {
        w.ch[n].port->setCurrentIndex(m_iCom_Idx[n]);
        // A text that differs from the one shown raises textChanged, so once Start_Line_Link has
        // connected the fields this line also leads to OnEnChangeBarcode.
        w.ch[n].barcode->setText(QString::fromStdString(m_csBarcode[n]));
    }
}

void CDlg_FW_Multi::OnEnChangeFixtureNumber() {
    UpdateData(true);
}

void CDlg_FW_Multi::Load_Multi_Ini() {
    const auto& f = m_csMulti_Config_Ini;
    m_csScat_Cfg_File_Path = Ini_Read_Text(f, ini::Scat_Cfg_File_Path);
    // Holds a stored value to 0 to 2: 7 becomes 2 and -1 becomes 0. The module and port indexes
    // below are taken as they stand and meet their lists only in UpdateData.
    m_iCtrl_Dl_Type = std::clamp(Ini_Read_Int(f, ini::Ctrl_Dl_Type), 0, 2);
    m_iModule_Type_Idx = Ini_Read_Int(f, ini::OCPU_Name);
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        m_iCom_Idx[n - 1] = Ini_Read_Int(f, ini::Com_n_Idx, n);
    }
    // The ASR ports exist for channels 1 to 4 only, whatever CHANNEL_COUNT is; Save_Multi_Ini uses
    // the same bound.
    for (int n = 1; n <= 4; ++n) {
        m_csASR_Port[n - 1] = Ini_Read_Text(f, ini::ASR_PORT_n, n);
        m_csASR_Port_Path[n - 1] = Ini_Read_Text(f, ini::ASR_PORT_PATH_n, n);
    }
    // The settings can be loaded without a window; only the caption needs one.
    if (Has_Window()) {
        Wnd().fw_caption->setText(QString::fromStdString(m_csScat_Cfg_File_Path.string()));
    }
}

// Writes back what Load_Multi_Ini reads, and the pass and fail counters besides. Without a window
// the members are written as they are. Load_Multi_Ini has to come first, or blank members would
// replace the stored values.
void CDlg_FW_Multi::Save_Multi_Ini() {
    // The controls first: the selections written below are the ones on screen.
    if (Has_Window()) {
        UpdateData(true);
    }
    const auto& f = m_csMulti_Config_Ini;
    Ini_Write_Text(f, ini::Version, g_App_Title);
    Ini_Write_Text(f, ini::Scat_Cfg_File_Path, m_csScat_Cfg_File_Path.string());
    Ini_Write_Int(f, ini::Ctrl_Dl_Type, m_iCtrl_Dl_Type);
    Ini_Write_Int(f, ini::OCPU_Name, m_iModule_Type_Idx);
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Ini_Write_Int(f, ini::Com_n_Idx, m_iCom_Idx[n - 1], n);
    }
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Ini_Write_Int(f, ini::PASS_n, m_iPASS_Num[n - 1], n);
        Ini_Write_Int(f, ini::FAIL_n, m_iFAIL_Num[n - 1], n);
        // PHY_n is the key for the pass percentage that Count_Result works out, not for a count.
        Ini_Write_Int(f, ini::PHY_n, m_iFPY_Num[n - 1], n);
    }
    for (int n = 1; n <= 4; ++n) {
        Ini_Write_Text(f, ini::ASR_PORT_n, m_csASR_Port[n - 1], n);
    }
    for (int n = 1; n <= 4; ++n) {
        Ini_Write_Text(f, ini::ASR_PORT_PATH_n, m_csASR_Port_Path[n - 1], n);
    }
}
