// NV backup and restore of .qcn files through the QMSL library: connect to the module's
// diagnostic port, put the HEX families into factory test mode, load the NV definition, move the
// NV items between module and file, and bring the module back to its normal mode. The library
// opens the port by its number itself; the engine's own port is closed meanwhile.
#include <string>

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_nv_kind.h"
#include "engines/qualcomm/qc_qmsl.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// Both the code the module must report before the switch and the one set before each mode change.
constexpr uint16_t kFtm_Command_Code = 75;
constexpr int kDiag_Mode_Ftm = 3;
constexpr int kDiag_Mode_Online = 4;
// The operating mode read back once the module is online. It is a different scale from
// kDiag_Mode_Online, the value sent to request that mode, so the two must not be swapped.
constexpr uint32_t kOnline_Operating_Mode = 5;

// Decides both the switch into factory test mode and the way back online, so a chip added here
// gets both.
bool Needs_Ftm(int chip) {
    return chip == CHIP_6695 || chip == CHIP_6270;
}

// The library for a step that runs only after INIT_LIB succeeded; nullptr with a text otherwise.
Qc_Qmsl* Library(std::string* error_text) {
    std::string error;
    Qc_Qmsl* library = Qc_Qmsl::Get(&error);
    if (library == nullptr) {
        *error_text =
            plat::Format("FAIL, Load %s failed! %s", Qc_Qmsl::kLibrary_Name, error.c_str());
    }
    return library;
}

}  // namespace

// Connects the library to the port and leaves the connection in QLIB_Handle, which the other steps
// use. When the module does not answer, false is returned with the handle still set, so the caller
// has to run EXIT_LIB after a failure too.
bool CDL_QCMM::INIT_LIB(int port) {
    Send_Status_Text("Init qlib ......");
    std::string error;
    Qc_Qmsl* qlib = Qc_Qmsl::Get(&error);
    if (qlib == nullptr) {
        m_csError_Info = plat::Format("FAIL, INIT_LIB_%d, Load %s failed! %s", port,
                                      Qc_Qmsl::kLibrary_Name, error.c_str());
        return false;
    }
    qlib->Set_Library_Mode(0);
    qlib->Set_Target_Type(0);
    QLIB_Handle = qlib->Connect_Server(port);
    if (QLIB_Handle == nullptr) {
        m_csError_Info = plat::Format("FAIL, INIT_LIB_%d, ConnectServer is fail!", port);
        return false;
    }
    qlib->Flush_Rx_Buffer(QLIB_Handle);
    // A connected server does not yet mean that a module answers behind it, so that is asked
    // separately, up to five times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (qlib->Is_Phone_Connected(QLIB_Handle) != 0) {
            qlib->Set_Log_Flags(QLIB_Handle, 0);
            return true;
        }
        m_csError_Info = plat::Format("FAIL, QLIB_IsPhoneConnected, Rtn = %d;", 0);
    }
    m_csError_Info = plat::Format("FAIL, INIT_LIB_%d, IS_PHONE_CONNECTED is timeout!", port);
    return false;
}

// Does nothing without a handle, so it can follow a failed INIT_LIB or an earlier EXIT_LIB. The
// handle is cleared even when the library cannot be had, and later calls then find nothing to
// close.
void CDL_QCMM::EXIT_LIB() {
    if (QLIB_Handle == nullptr) {
        return;
    }
    std::string error;
    if (Qc_Qmsl* qlib = Qc_Qmsl::Get(&error)) {
        qlib->Disconnect_Server(QLIB_Handle);
        QLIB_Handle = nullptr;
        qlib->Disconnect_All_Servers();
    }
    QLIB_Handle = nullptr;
}

// Needs the handle from INIT_LIB. It first checks the command code the module reports, then
// requests the mode and reads it back, up to five times. A failing library call ends it at once;
// only a mode not yet reached leads to another attempt.
bool CDL_QCMM::Switch_To_FTM_Mode() {
    Qc_Qmsl* qlib = Library(&m_csError_Info);
    if (qlib == nullptr) {
        return false;
    }
    uint32_t code = 0;
    if (qlib->Ftm_Get_Command_Code(QLIB_Handle, &code) == 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_FTM_GET_COMMAND_CODE, Rtn = %d!", 0);
        return false;
    }
    // Only the low 16 bits are the command code: 0x1004B is cut to 0x4B, which is 75 and passes.
    const int command_code = static_cast<int>(code & 0xFFFF);
    if (command_code != kFtm_Command_Code) {
        m_csError_Info =
            plat::Format("ERROR, QLIB_FTM_GET_COMMAND_CODE, Command code = %d!", command_code);
        return false;
    }
    uint32_t mode = 0;
    if (qlib->Get_Phone_Operating_Mode(QLIB_Handle, &mode) == 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_GetPhoneOperatingMode, Rtn = %d!", 0);
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (qlib->Ftm_Set_Command_Code(QLIB_Handle, kFtm_Command_Code) == 0) {
            m_csError_Info = plat::Format("FAIL, QLIB_FTM_SET_COMMAND_CODE, Rtn = %d!", 0);
            return false;
        }
        if (qlib->Diag_Control_F(QLIB_Handle, kDiag_Mode_Ftm) == 0) {
            m_csError_Info =
                plat::Format("FAIL, QLIB_DIAG_CONTROL_F, Mode = %d, Rtn = %d!", kDiag_Mode_Ftm, 0);
            return false;
        }
        // The module gets time to change mode before it is asked; an immediate query could still
        // see the old mode.
        plat::Sleep_Ms(400);
        // Starts as neither 0 nor 1, so the test below passes only if the call has really stored
        // 1.
        uint8_t is_ftm = 2;
        if (qlib->Is_Ftm_Mode(QLIB_Handle, &is_ftm) == 0) {
            m_csError_Info = plat::Format("FAIL, QLIB_IsFTM_Mode, Mode = %d, Rtn = %d!", is_ftm, 0);
            return false;
        }
        if (is_ftm == 1) {
            return true;
        }
    }
    return false;
}

// The way back from factory test mode, in the same pattern: set the code, request the mode, read
// it back, up to five times. It needs QLIB_Handle, so it must run before EXIT_LIB. It can
// overwrite m_csError_Info, which is why the failure paths of its callers save the text first.
bool CDL_QCMM::Switch_To_Online_Mode() {
    Qc_Qmsl* qlib = Library(&m_csError_Info);
    if (qlib == nullptr) {
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (qlib->Ftm_Set_Command_Code(QLIB_Handle, kFtm_Command_Code) == 0) {
            m_csError_Info = plat::Format("FAIL, QLIB_FTM_SET_COMMAND_CODE, Rtn = %d!", 0);
            return false;
        }
        plat::Sleep_Ms(100);
        if (qlib->Diag_Control_F(QLIB_Handle, kDiag_Mode_Online) == 0) {
            m_csError_Info = plat::Format("FAIL, QLIB_DIAG_CONTROL_F, Mode = %d, Rtn = %d!",
                                          kDiag_Mode_Online, 0);
            return false;
        }
        plat::Sleep_Ms(400);
        // Starts at a value other than kOnline_Operating_Mode, so a mode that was not filled in is
        // not taken for online.
        uint32_t mode = 999;
        if (qlib->Get_Phone_Operating_Mode(QLIB_Handle, &mode) == 0) {
            m_csError_Info = plat::Format("FAIL, QLIB_GetPhoneOperatingMode, Rtn = %d!", 0);
            return false;
        }
        if (mode == kOnline_Operating_Mode) {
            return true;
        }
    }
    return false;
}

// Clears the library's NV values and then loads the definition file, with up to five attempts,
// each after a 500 ms pause. Failures are sent as status text here as well as left in
// m_csError_Info.
bool CDL_QCMM::Load_Nv_Definition(const std::filesystem::path& path) {
    auto fail = [this]() {
        Send_Status_Text(m_csError_Info);
        return false;
    };
    Qc_Qmsl* qlib = Library(&m_csError_Info);
    if (qlib == nullptr) {
        return fail();
    }
    Send_Status_Text("Clear nv values ......");
    if (qlib->Nv_Clear_Values(QLIB_Handle) == 0) {
        m_csError_Info =
            plat::Format("FAIL, QLIB_NV_ClearNVValues, COM%d, Rtn = %d;", m_iCom_Port, 0);
        return fail();
    }
    Send_Status_Text("Load nv definition file ......");
    // Declared outside the loop so that the failure text can report the codes of the last attempt.
    int returned = 0;
    uint32_t result_code = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        plat::Sleep_Ms(500);
        uint32_t items = 0;
        result_code = 0;
        returned = qlib->Nv_Load_Definition_File(QLIB_Handle, path, &items, &result_code);
        // The library reports in two ways, and both must agree: a nonzero return and a zero result
        // code. The NV transfers below are judged by the same rule.
        if (returned != 0 && result_code == 0) {
            return true;
        }
    }
    m_csError_Info =
        plat::Format("FAIL, QLIB_NV_LoadNVDefinitionFile, COM%d, Rtn = %d, ResultCode = %d;",
                     m_iCom_Port, returned, static_cast<int>(result_code));
    return fail();
}

namespace {

// Opens the library on the module's port and readies the module for NV access: factory test mode
// where the chip needs it, then the NV definition. *opened is set once the library is open, so
// that a failure after it knows to bring the module back online.
bool Open_Nv_Access(CDL_QCMM& qc, bool* opened) {
    // *opened stays false here: there is no working connection over which the module could be
    // switched back.
    if (!qc.INIT_LIB(qc.m_iCom_Port)) {
        return false;
    }
    *opened = true;
    // *opened is already true at this point, so a switch that fails halfway still makes the caller
    // bring the module back online.
    if (Needs_Ftm(qc.QC_CHIP_TYPE) && !qc.Switch_To_FTM_Mode()) {
        return false;
    }
    return qc.Load_Nv_Definition(qc.Nv_Definition_Path);
}

}  // namespace

bool CDL_QCMM::BACKUP_QCN_QLIB(FW_FILE_ITEM entry) {
    // Set as soon as INIT_LIB has succeeded, before the switch to factory test mode is tried, so
    // it does not prove that the mode was reached.
    bool ftm_reached = false;
    auto fail = [this, &ftm_reached]() {
        // The order matters: the switch needs the open handle, so EXIT_LIB comes after it.
        if (ftm_reached && Needs_Ftm(QC_CHIP_TYPE)) {
            const std::string text = m_csError_Info;  // the first failure is the one shown
            Switch_To_Online_Mode();
            m_csError_Info = text;
        }
        EXIT_LIB();
        Send_Status_Text(m_csError_Info);
        return false;
    };

    Send_Status_Text("Waiting......");
    if (!Open_Nv_Access(*this, &ftm_reached)) {
        return fail();
    }
    // Tested only after the library is open, so this failure too has to go through fail() and not
    // return directly.
    if (entry.Path.string().size() < 4) {
        m_csError_Info = "ERROR, BACKUP_QCN_QLIB, QCN file path is wrong!";
        return fail();
    }
    const std::filesystem::path path = Nv_Path_With(entry.Path, ".qcn");
    Qc_Qmsl* qlib = Library(&m_csError_Info);
    if (qlib == nullptr) {
        return fail();
    }

    Send_Status_Text("Read nv data from module");
    uint32_t items = 0;
    uint32_t result_code = 0;
    int returned = qlib->Nv_Load_From_Mobile(QLIB_Handle, &items, &result_code);
    if (returned == 0 || result_code != 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_NV_LoadNVsFromMobile, Rtn = %d, ResultCode = %d;",
                                      returned, static_cast<int>(result_code));
        return fail();
    }
    Send_Status_Text("Write nv data to qcn file");
    // Reset so that the file step is not judged by a code left from reading the module.
    result_code = 0;
    returned = qlib->Nv_Write_To_Qcn(QLIB_Handle, path, &result_code);
    if (returned == 0 || result_code != 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_NV_WriteNVsToQCN, Rtn = %d, ResultCode = %d;",
                                      returned, static_cast<int>(result_code));
        return fail();
    }
    // The file is already written by now, yet a module that does not come back online makes the
    // backup fail. fail() then tries the switch once more.
    if (Needs_Ftm(QC_CHIP_TYPE) && !Switch_To_Online_Mode()) {
        return fail();
    }
    EXIT_LIB();
    Send_Status_Text(plat::Format("Save nv data as %s successfully. %s", entry.Name.c_str(),
                                  path.string().c_str()));
    return true;
}

// Writes up to two files to the module in one session, qcn_b before qcn_a, each only if its flag
// is set. With neither flag set, the session is still opened, readied and closed, and the result
// is success.
bool CDL_QCMM::RESTORE_QCN_QLIB(FW_FILE_ITEM qcn_b, FW_FILE_ITEM qcn_a) {
    bool ftm_reached = false;
    auto fail = [this, &ftm_reached]() {
        // Sent before the switch back online, which can take seconds, so the reason shows at once.
        Send_Status_Text(m_csError_Info);
        if (ftm_reached && Needs_Ftm(QC_CHIP_TYPE)) {
            const std::string text = m_csError_Info;
            Switch_To_Online_Mode();
            m_csError_Info = text;
        }
        EXIT_LIB();
        return false;
    };

    if (!Open_Nv_Access(*this, &ftm_reached)) {
        return fail();
    }
    // A failure here ends the restore before qcn_a is touched; what the module has already taken
    // from qcn_b is not rolled back.
    if (OP_FLAG_RESTORE_QCN_B && !WRITE_QCN_TO_MODULE(qcn_b)) {
        return fail();
    }
    if (OP_FLAG_RESTORE_QCN_A && !WRITE_QCN_TO_MODULE(qcn_a)) {
        return fail();
    }
    // A module left in factory test mode has not been restored to use.
    if (Needs_Ftm(QC_CHIP_TYPE) && !Switch_To_Online_Mode()) {
        return fail();
    }
    EXIT_LIB();
    Send_Status_Text("Restore nv data to module successfully");
    return true;
}

// Loads one .qcn file into the library and writes the values on to the module. It relies on the
// session RESTORE_QCN_QLIB has opened, and on failure leaves closing it and the return to online
// mode to that caller.
bool CDL_QCMM::WRITE_QCN_TO_MODULE(FW_FILE_ITEM entry) {
    auto fail = [this]() {
        Send_Status_Text(m_csError_Info);
        return false;
    };
    Send_Status_Text(plat::Format("Load nv data from %s", entry.Name.c_str()));
    if (entry.Path.string().size() < 4) {
        m_csError_Info = "ERROR, WRITE_QCN_TO_MODULE, QCN file path is wrong!";
        return fail();
    }
    const std::filesystem::path path = Nv_Path_With(entry.Path, ".qcn");
    Qc_Qmsl* qlib = Library(&m_csError_Info);
    if (qlib == nullptr) {
        return fail();
    }
    uint32_t items = 0;
    uint32_t result_code = 0;
    // The file is read completely before the module is written, so a file that fails to load
    // changes nothing in the module.
    int returned = qlib->Nv_Load_From_Qcn(QLIB_Handle, path, &items, &result_code);
    if (returned == 0 || result_code != 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_NV_LoadNVsFromQCN, Rtn = %d, ResultCode = %d;",
                                      returned, static_cast<int>(result_code));
        return fail();
    }
    Send_Status_Text(plat::Format("Write %s nv data to module", entry.Name.c_str()));
    result_code = 0;
    returned = qlib->Nv_Write_To_Mobile(QLIB_Handle, &result_code);
    if (returned == 0 || result_code != 0) {
        m_csError_Info = plat::Format("FAIL, QLIB_NV_WriteNVsToMobile, Rtn = %d, ResultCode = %d;",
                                      returned, static_cast<int>(result_code));
        return fail();
    }
    return true;
}
