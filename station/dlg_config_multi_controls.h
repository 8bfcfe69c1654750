// The controls of the settings dialog, kept apart from its members.
#pragma once

#include <array>

// Declarations are enough, since only pointers are held. The dialog's own header must be included
// before this one, because it declares the class that Controls is nested in.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The pointers are null until Build_Controls fills them, and they own nothing: widgets placed in
// the dialog's layouts are deleted by Qt with their parent. Array element 0 belongs to path or
// port 1.
struct CDlg_Config_Multi::Controls {
    QComboBox* op_mode = nullptr;         // "Operation Mode:"
    // Its position goes to m_iRobot_Com_Idx; the port number itself is typed into robot_com_edit
    // and goes to Robot_COM.
    QComboBox* robot_com = nullptr;       // hidden "Auto Control COM Port:" list
    QComboBox* robot_br = nullptr;        // "Auto Control BaudRate:"
    QComboBox* br_multi = nullptr;        // "Baudrate:"
    QComboBox* module_type = nullptr;     // "Module Type:"
    std::array<QComboBox*, 10> ts_fix{};  // "Path1:" .. "Path10:"
    QLineEdit* mo_name = nullptr;
    QLineEdit* db_ip = nullptr;
    QLineEdit* fx_link_ip = nullptr;
    QLineEdit* server_ip = nullptr;
    QLineEdit* fx_link_port = nullptr;
    std::array<QLineEdit*, 4> second_port{};
    QLineEdit* gpib_num = nullptr;
    QLineEdit* gpib_address = nullptr;
    QLineEdit* robot_com_edit = nullptr;
    QLineEdit* time_interval = nullptr;
    QLineEdit* plc_port = nullptr;
    std::array<QLineEdit*, 10> fix_name{};
    std::array<QLineEdit*, 4> gpib_num_n{};
    std::array<QLineEdit*, 4> gpib_address_n{};
    std::array<QLineEdit*, 10> port{};
    std::array<QLineEdit*, 4> qdload_port{};
    std::array<QPushButton*, 4> detect{};
    QCheckBox* show_auto_log = nullptr;
    QCheckBox* conn_sql = nullptr;
    QCheckBox* firehose_reset = nullptr;
    QCheckBox* dl_provision = nullptr;
    QCheckBox* pow_flag = nullptr;
    QCheckBox* download_ssb = nullptr;
    QCheckBox* rep_mo_no_ssb = nullptr;
    QCheckBox* auto_load_fw = nullptr;
    QCheckBox* no_baud_switch = nullptr;
    QCheckBox* check_ssb = nullptr;
    QCheckBox* erase_switch = nullptr;
    QCheckBox* sahara_mode = nullptr;  // hidden, bound to nothing
};
