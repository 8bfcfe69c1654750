/*
 * Sorts a folder of .FLS images into kind slots and runs the download that uses them. LOAD_FW_FILE
 * fills m_Fls; DO_FW_DOWNLOAD lists the USB devices of m_csUsb_Hw_Id and hands over to
 * DL_FLS_FILE_IN_EXE, which reads the slots. DO_FW_DOWNLOAD does not check the slots itself, so a
 * successful load has to come first.
 */
#include "engines/intel/dl_intel.h"

#include "common/dir_listing.h"
#include "common/package_utils.h"
#include "common/serial_port_list.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

const char* const kKind_Names[FLS_KINDS] = {"PSI", "SLB", "FW", "MOD", "MSY"};

}  // namespace

CDL_Intel::CDL_Intel() : m_csUsb_Hw_Id("VID_058B&PID_0041") {}

// Returns false so that a caller can store the error and leave in one statement. A code of 0
// leaves m_iError_Code as it was.
bool CDL_Intel::Fail(const std::string& text, int code) {
    m_csError_Info = text;
    if (code != 0) {
        m_iError_Code = code;
    }
    return false;
}

fs::path CDL_Intel::Tool_Exe() const {
    return m_csTool_Dir / "INT" / ("CH" + std::to_string(m_iClass_Idx)) / "DownloadTool.exe";
}

// The order of the tests decides names that fit several kinds: MOD_A_FW becomes FW because _FW is
// looked for before MOD_. The name must come in upper case.
bool CDL_Intel::Get_Fls_File_Index(const std::string& name, int* kind) {
    if (name == "PSI") {
        *kind = FLS_PSI;
    } else if (name == "SLB") {
        *kind = FLS_SLB;
    } else if (Contains(name, "_FW")) {
        *kind = FLS_FW;
    } else if (Contains(name, "MSY")) {
        *kind = FLS_MSY;
    } else if (Contains(name, "MOD_") || Contains(name, "SAM_")) {
        *kind = FLS_MOD;
    } else {
        return Fail(plat::Format("FAIL, Get %s.fls file index error!", name.c_str()));
    }
    return true;
}

bool CDL_Intel::LOAD_FW_FILE(const fs::path& chosen) {
    // Emptied first, so an image of an earlier folder cannot pass the check for missing kinds
    // below.
    m_Fls = {};
    auto fail = [this](const std::string& text) {
        // An empty text keeps the message that Get_Fls_File_Index has already stored.
        if (!text.empty()) {
            m_csError_Info = text;
        }
        Send_Status_Msg(*this, m_csError_Info);
        return false;
    };
    std::string folder;
    if (!Get_Chosen_File_Dir(chosen, &folder)) {
        return fail("ERROR, Get fls file directory fail!");
    }
    for (const Dir_Entry& entry : List_Files_Sorted(folder)) {
        std::string name = plat::To_Upper(entry.name);
        const size_t at = name.find(".FLS");
        if (at == std::string::npos) {
            continue;
        }
        name.erase(at, 4);
        int kind = 0;
        if (!Get_Fls_File_Index(name, &kind)) {
            return fail("");
        }
        // A second file of the same kind replaces the first, so the later one in listing order is
        // used.
        m_Fls[kind] = {name, fs::path(folder) / entry.name, true};
    }
    for (int k = 0; k < FLS_KINDS; ++k) {
        if (!m_Fls[k].m_bPresent) {
            return fail(plat::Format("ERROR, LOAD_FW_FILE, There is no %s.file!", kKind_Names[k]));
        }
    }
    return true;
}

int CDL_Intel::DO_FW_DOWNLOAD() {
    Send_Status_Msg(*this, "Waiting......");
    m_iStop_Flag = -1;
    m_bDL_Busy = true;
    m_csError_Info.clear();
    auto end = [this](int result) {
        m_iStop_Flag = -1;
        m_bDL_Busy = false;
        return result;
    };
    m_iUsb_Instance_Count = 0;
    if (!Get_Reg_Usb_Dev_List(m_csUsb_Hw_Id, m_csUsb_Instance.data(), &m_iUsb_Instance_Count)) {
        m_iUsb_Instance_Count = 0;
        Fail(plat::Format("FAIL, Scan_Usb_Dev, Get usb(%s) dev fail!", m_csUsb_Hw_Id.c_str()),
             INTEL_ERR_NO_USB_DEV);
        Send_Status_Msg(*this, m_csError_Info);
        return end(1);
    }
    if (!DL_FLS_FILE_IN_EXE()) {
        Send_Status_Msg(*this, m_csError_Info);
        return end(1);
    }
    Send_Status_Msg(*this, "FW upgrade success.");
    return end(0);
}
