// Channel log panes and files, the saved logs, the PLC power path, the Start caption and the
// idle colour of a channel.
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>

#include "common/channel_messages.h"
#include "common/com_sync.h"
#include "common/globals.h"
#include "common/log_line.h"
#include "common/plc_relay.h"
#include "gui/rich_edit.h"
#include "platform/text.h"
#include "station/dlg_fw_multi.h"
#include "station/station_window.h"

namespace {

constexpr int kPlcSettleMs = 100;

std::tm Local_Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

void CDlg_FW_Multi::OnLogFileText(const std::string& text, plat::LPARAM channel) {
    if (m_bChannel_Log) {
        Write_Channel_Log_File(text, static_cast<int>(channel));
    }
}

void CDlg_FW_Multi::Write_Channel_Log_File(const std::string& text, int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Log_File& file = m_fileCh_Log[channel - 1];
    if (file.Path() != m_csCh_Log_Path[channel - 1]) {
        file.Set_Path(m_csCh_Log_Path[channel - 1]);
    }
    if (file.State() == Log_File::STATE_CLOSED) {
        std::error_code ec;
        std::filesystem::create_directories(m_csCh_Log_Path[channel - 1].parent_path(), ec);
    }
    // Open, write and close all take the file's own lock, so a channel thread closing the file
    // never meets a half-written line.
    if (file.Write_Line(text) == Log_File::Result::Open_Failed) {
        Log_View_Line(channel == 1 ? std::string("ERROR,CH1打开LOG文件失败!")
                                   : plat::Format("ERROR, CH%d打开LOG文件失败!", channel));
    }
}

void CDlg_FW_Multi::Close_Channel_Log_File(int channel) {
    if (channel >= 1 && channel <= CHANNEL_COUNT) {
        m_fileCh_Log[channel - 1].Close();
    }
}

void CDlg_FW_Multi::Close_Channel_Log_Files() {
    for (int n = 1; n <= CHANNEL_COUNT; ++n) {
        Close_Channel_Log_File(n);
    }
}

int CDlg_FW_Multi::Channel_Log_State(int channel) const {
    return channel >= 1 && channel <= CHANNEL_COUNT ? m_fileCh_Log[channel - 1].State() : 0;
}

void CDlg_FW_Multi::Log_View_Line(const std::string& text) {
    if (m_hWnd_LogView != nullptr) {
        m_hWnd_LogView->Send_Message(WM_LOGVIEW_LINE, plat::Text_Param(text), 1);
        return;
    }
    // Without a log view the line goes to the station's own main log, so it is not lost.
    Append_RichEdit_Text(Wnd().main_log, Format_Log_Line(text), 1);
}

namespace {

// Once a channel's pane holds kChannel_Log_Slack lines more than it keeps, its text is set anew
// to the newest kChannel_Log_Lines: a new text starts a new buffer, where dropping the first
// lines one by one leaves their text in the old one. A pane shown at its end stays there; one
// scrolled up keeps the same lines in view while they are still in the pane.
void Trim_Channel_Log(QTextEdit* pane) {
    QTextDocument* doc = pane->document();
    // The last block is the empty one after the last line's end.
    const int lines = doc->blockCount() - 1;
    if (lines <= kChannel_Log_Lines + kChannel_Log_Slack) {
        return;
    }
    QScrollBar* bar = pane->verticalScrollBar();
    const bool at_end = bar->value() >= bar->maximum();
    const QTextBlock first_kept = doc->findBlockByNumber(lines - kChannel_Log_Lines);
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int dropped_height = static_cast<int>(layout->blockBoundingRect(first_kept).top() -
                                                layout->blockBoundingRect(doc->firstBlock()).top());
    const int value = bar->value();
    QTextCursor kept(doc);
    kept.setPosition(first_kept.position());
    kept.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    doc->setPlainText(kept.selection().toPlainText());
    bar->setValue(at_end ? bar->maximum() : std::max(0, value - dropped_height));
}

}  // namespace

void CDlg_FW_Multi::OnLogLine(const std::string& text, plat::LPARAM channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    QTextEdit* pane = Wnd().ch[channel - 1].log;
    Append_RichEdit_Text(pane, Format_Log_Line(text), 1);
    Trim_Channel_Log(pane);
}

std::filesystem::path CDlg_FW_Multi::Unique_Log_Name(const char* suffix) {
    const std::tm t = Local_Now();
    const std::string stem = plat::Format("%d-%d-%d-%d-%d-%d-%s", t.tm_year + 1900, t.tm_mon + 1,
                                          t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, suffix);
    const std::filesystem::path dir =
        (m_csTool_Dir.empty() ? std::filesystem::current_path() : m_csTool_Dir) / "log";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::path name = std::filesystem::path(stem);
    const std::string ext = name.extension().string();
    const std::string base = name.stem().string();
    std::filesystem::path file = dir / stem;
    // Two saves within one second keep both files.
    for (int n = 2; std::filesystem::exists(file, ec); ++n) {
        file = dir / plat::Format("%s_%d%s", base.c_str(), n, ext.c_str());
    }
    return file;
}

std::filesystem::path CDlg_FW_Multi::Save_Channel_Log(int channel) {
    if (channel < 1 || channel > 4) {
        return {};
    }
    const std::filesystem::path file = Unique_Log_Name(plat::Format("log%d.txt", channel).c_str());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return {};
    }
    // The pane's text is UTF-8 in the file, so no line is lost for its characters.
    const QStringList lines = Wnd().ch[channel - 1].log->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            out << line.toStdString() << '\n';
        }
    }
    out.flush();
    return out ? file : std::filesystem::path();
}

bool CDlg_FW_Multi::ClosePLC_Power_Path(int path) {
    PLC_Exchange_Result result;
    {
        std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
        // Every byte read since the command is searched, so a reply split over two reads counts.
        result = PLC_Simple_Exchange(PLC_Cmd_Frame(path, PLC_CMD_POWER_OFF),
                                     PLC_Rsp_Frame(path, PLC_RSP_POWER_OFF), kPlcSettleMs);
    }
    switch (result) {
        case PLC_Exchange_Result::Port_Not_Open:
            Send_Self_Text(WM_DL_LOG_LINE, "ClosePLC_Power_Path 1 Fail", path);
            return false;
        case PLC_Exchange_Result::Timed_Out:
            Send_Self_Text(WM_DL_LOG_LINE, "ClosePLC_Power_Path 2 Time Out", path);
            return false;
        case PLC_Exchange_Result::Replied:
            break;
    }
    Send_Self_Text(WM_DL_LOG_LINE, "ClosePLC_Power_Path 1 Pass", path);
    return true;
}

void CDlg_FW_Multi::OnFixturePowerOn(plat::LPARAM path) {
    PLC_Power_On(static_cast<int>(path));
}

void CDlg_FW_Multi::OnFixturePowerOff(plat::LPARAM path) {
    ClosePLC_Power_Path(static_cast<int>(path));
}

void CDlg_FW_Multi::Close_PLC_Port() {
    {
        std::lock_guard<std::recursive_mutex> guard(g_CS_PLC_Port);
        g_PLC_Com().Close_Com_Port();
    }
    Log_View_Line(plat::Format("PLC Port(%d) Close Pass", Cfg_Dlg().PLC_PORT));
}

void CDlg_FW_Multi::Show_Start_Caption(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    std::string text;
    Get_Channel_Port_Text(text, channel);
    std::string caption;
    if (text.find("NO") != std::string::npos || text == "0") {
        caption = "No Use";
    } else if (text.find("USB") != std::string::npos) {
        caption = plat::Format("Start USB%d", channel);
    } else {
        caption = plat::Format("Start Port:%d", Cfg_Dlg().PORT[channel - 1]);
    }
    Wnd().ch[channel - 1].start->setText(QString::fromStdString(caption));
}

void CDlg_FW_Multi::Reset_Channel_Color(int channel) {
    if (channel < 1 || channel > CHANNEL_COUNT) {
        return;
    }
    Wnd().ch[channel - 1].status->setFont(Status_Font());
    Send_Self(WM_DL_RESULT_COLOR, DL_COLOR_IDLE, channel);
}
