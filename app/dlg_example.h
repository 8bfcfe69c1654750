// The single-port page "Upgrade FW": one module, one port, one firmware package. This holds the
// page's display of what its engines report through the channel messages, its log file, and the
// paths and switches the main view gives it at start-up.
#pragma once

#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/qt_msg_target.h"
#include "common/log_file.h"

namespace Ui {
class CDlg_Example;
}
class QLineEdit;
class QProgressBar;

class CDlg_Example : public QWidget {
    Q_OBJECT
  public:
    explicit CDlg_Example(QWidget* parent = nullptr);
    ~CDlg_Example() override;

    // The owner window of the page's engines.
    plat::Msg_Target& Msg_Target() { return *m_Target; }

    // Set by the view before the start-up timer runs.
    std::filesystem::path m_csMain_Config_Ini;
    std::filesystem::path m_csParams_Main_Ini;
    std::filesystem::path m_csTool_Dir;
    void Set_Log_File_Path(const std::filesystem::path& path) { m_Log_File.Set_Path(path); }
    std::filesystem::path Log_File_Path() const { return m_Log_File.Path(); }
    int m_iConsole_Flag = 0;
    std::FILE* m_hConsole_Out = nullptr;  // null when no console was allocated
    std::FILE* m_hConsole_In = nullptr;
    int m_iSahara_Only = 0;
    int Platform_Code = -1;
    int Platform_Sub_Type = -1;

    // The start-up timer's steps: module list, then firmware path and platform preparation.
    void Start_Up_Steps();
    void Load_Module_Types();
    void Init_FW_File();
    // Console mode: the port, baud rate and firmware path typed on the console.
    void Read_Console_Params();
    void OnBnClickedStart();
    // Writes text as it stands to the console, when there is one.
    void Write_Console(const std::string& text);

    // Handlers of the channel messages.
    void OnStatusText(const std::string& text);
    void OnProgressStep(int percent);
    void OnProgressPos(intptr_t pos);
    void OnResultColor(int colour);
    void OnDlModeText(int mode);
    void OnLogFileText(const std::string& text);
    void OnDeviceText(const std::string& text);
    void OnConsoleText(const std::string& text);

    // WM_DL_STATUS_TEXT to the page itself.
    void Show_Status_Text(const std::string& text);
    // One stamped line in Debug_Log_File.log; safe from any thread.
    void Write_Log_File(const std::string& text);
    void Close_Log_File();
    int Log_File_State() const { return m_Log_File.State(); }

    // A new range: position at its start, step 1, last progress step 0.
    void Set_Progress_Range(int lower, int upper);
    // The bar back to 0 with the last progress step 0.
    void Clear_Progress();
    // The page's current result colour as 0x00BBGGRR.
    uint32_t Result_Color() const { return m_Result_Color; }

    QLineEdit* Status_Box() const;
    QLineEdit* Device_Box() const;
    QProgressBar* Progress_Bar() const;

  private:
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    void Apply_Result_Color();

    std::unique_ptr<Ui::CDlg_Example> m_Ui;
    std::unique_ptr<Qt_Msg_Target> m_Target;
    int m_iLast_Progress_Step = 0;
    int m_iProgress_Step_Size = 1;
    uint32_t m_Result_Color = 0;
    Log_File m_Log_File;
};
