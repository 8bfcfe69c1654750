// The station's settings dialog "Multiple Ports DL Tool Settings": its members are the station's
// settings, loaded from and saved to Multi_Config.ini. A few check boxes and the PLC port are
// written at once when changed; Detect Port 1..4 finds the USB address of an attached download
// device on a worker thread, which writes its result under the profile layer's lock and reports
// it to the dialog through messages, so that only the GUI thread touches members and controls.
#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gui/qt_msg_target.h"
#include "station/station_ini.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

class CDlg_Config_Multi : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_Config_Multi(QWidget* parent = nullptr);
    ~CDlg_Config_Multi() override;

    // ---- Settings (members read by the station) ----
    int OP_Robot_Multi = 0;
    int m_iRobot_Com_Idx = 0;  // the hidden "Auto Control COM Port:" combo
    int Robot_BR = 0;          // index into 4800 .. 921600
    bool Show_Auto_Log = false;
    std::string MO_Name;
    bool Conn_Sql_Server = false;
    std::string DB_IP;
    int m_iTS_FIX_Option_Idx[10] = {};  // 0 "No Use", k = test station k
    std::string FX_LINK_IP;
    std::string Main_Ctrl_PC_LAN_IP;
    int FX_LINK_PORT = 5000;
    bool Firehose_Reset_after_DL = false;
    bool DL_Provision = false;
    int Second_Port[4] = {};
    bool Pow_Flag = false;
    bool Bcg_ssb_com = false;
    bool REP_MO_NO_SSB = false;
    bool Auto_DL_Flag = true;
    int GPIB_Card_Num = 0;
    int GPIB_Card_Address = 0;
    int Robot_COM = 0;
    bool NV40_Baud_Switch = false;
    bool NV40_Check_SSB = false;
    bool NV40_Erase_Switch = false;
    int Time_Interval = 0;
    int PLC_PORT = 0;
    int Module_Tpye = 0;
    std::string ASR_PORT[4];
    std::string ASR_PORT_PATH[4];
    std::string TS_FIX_NAME[10];
    int GPIB_Card_Num_n[4] = {};
    int GPIB_Card_Address_n[4] = {};
    int PORT[10] = {};
    int BR_Multi = 0;  // index into 9600 .. 921600
    int QDload_Port[4] = {};
    bool Wirte_RF_Configure = false;
    int Auto_Reset_After_DL = 0;

    std::filesystem::path m_csIni_Path;  // Multi_Config.ini, set by the station
    // Called on the GUI thread when detection k (1..4) has set ASR_PORT / ASR_PORT_PATH.
    std::function<void(int k)> on_detected;
    int m_iCom_List[64] = {};
    int m_iCom_Count = 0;

    // ---- Operations ----
    // Base set-up, the robot port list, the stored settings, then the controls.
    void OnInitDialog();
    int DoModal();  // plat::ID_OK or plat::ID_CANCEL
    void Load_Config_Ini();
    void Save_Config_Ini();
    // Controls -> members (true), members -> controls (false). False when a value is out of
    // its range (the GPIB card number), with the standard message.
    bool UpdateData(bool save_and_validate = true);
    void Fill_Com_Combo();
    void OnBnClickedOk();
    void OnCbnDropdownCtrlCom();
    void OnBnClickedCheckSsb();
    void OnBnClickedNoBaudSwitch();
    void OnBnClickedDownloadSsbBin();
    void OnBnClickedEraseSwitch();
    void OnBnClickedAutoLoadFirmware();
    void OnBnClickedRepMoNoSsb();
    void OnEnChangePlcPort();
    // Detect Port k (1..4); returns at once, the worker reports when it is done.
    void OnBnClickedDetectPort(int k);
    // The worker's body: polls the download ports for up to 15 s; writes [Multi] ASR_PORT_k and
    // ASR_PORT_PATHk and reports to the dialog. Public for the tests.
    void Detect_Usb_Address(int k);
    bool Detect_Running(int k) const;
    // Waits for every detection worker. Not while the GUI thread must serve the workers' reports
    // (the destructor releases them first).
    void Join_Detect_Threads();

    // Controls, for the station's tests and screenshots.
    QLineEdit* Detect_Status_Edit(int k) const { return m_Detect_Status[k - 1]; }
    QLineEdit* Asr_Port_Edit(int k) const { return m_Asr_Port_Edit[k - 1]; }
    QCheckBox* Check_Box(const char* name) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build_Controls();
    // A size that shows the whole page when the screen has room, else scrolls it.
    void Fit_To_Screen(QWidget* page, QScrollArea* scroll, QWidget* buttons);
    plat::LRESULT On_Message(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam);
    void Write_Check_At_Once(QCheckBox* box, bool* member, const Ini_Key& key);

    struct Controls;
    std::unique_ptr<Controls> m_Ctl;
    std::array<QLineEdit*, 4> m_Detect_Status{};
    std::array<QLineEdit*, 4> m_Asr_Port_Edit{};
    std::unique_ptr<Qt_Msg_Target> m_Target;
    std::array<std::thread, 4> m_Detect_Thread;
    std::array<std::atomic<bool>, 4> m_Detect_Busy{};
    std::atomic<bool> m_bClosing{false};
    bool m_bLoading = false;  // controls being filled: no at-once writes
};
