// The library road of the chips "8955" and "8909": the LOD files are loaded into the vendor
// library's objects while the package is prepared; a run connects, prepares and starts the
// library's ramrun, programs and verifies each LOD and erases the user-data area.
#include "common/serial_port_list.h"
#include "common/text_helpers.h"
#include "engines/rda/dl_rda.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// The library takes paths in the ANSI code page, in a work buffer of 512 bytes.
constexpr size_t kAnsi_Path_Buffer = 512;

// False when the path cannot be converted or needs more than 511 bytes, which leaves one byte of
// the buffer for the terminator.
bool Ansi_Path(const std::filesystem::path& path, std::string* ansi) {
    if (!Wide_To_MultiByte(path.string(), ansi)) {
        return false;
    }
    // A path that does not fit the library's buffer is refused, never cut to another file.
    return ansi->size() < kAnsi_Path_Buffer;
}

}  // namespace

// Loads one LOD into the given library object and checks its header before the merge for flash. On
// failure the error text is set and shown; the object may then hold a handle without usable data.
bool CDL_RDA::Fplink_Load_Into(fplink::LodData& lod, const std::filesystem::path& path) {
    std::string ansi;
    if (!Ansi_Path(path, &ansi) || !lod.load(ansi)) {
        m_csError_Info = plat::Format("load LodFile(%s) Fail", path.c_str());
        Send_Status_Text(m_csError_Info);
        return false;
    }
    FPLINK_HANDLE header = lod.getHeader();
    // Lives only for this check: the library must be able to read flash information from the
    // header. A null header gives a non-zero code too and ends in the same failure.
    fplink::FlashInfo flash_info;
    if (flash_info.loadFromLodHeader(header) != 0) {
        m_csError_Info = plat::Format("LodFile(%s) getHeader Fail", path.c_str());
        Send_Status_Text(m_csError_Info);
        return false;
    }
    // Only the single-LOD object has its header remembered. The header belongs to that object and
    // is valid no longer than its data.
    if (&lod == &m_Fw_Lod_Data) {
        m_pLod_Header = header;
    }
    lod.mergeForFlash();
    // Every LOD of a set reports its own load, so the status follows the set file by file.
    Send_Status_Text("LodFile Pass");
    return true;
}

bool CDL_RDA::Fplink_Load_Lod_File(const LOD_FILE_INFO& info) {
    m_bFplink_Mode = 1;
    return Fplink_Load_Into(m_Fw_Lod_Data, info.csPath);
}

// Loads the main LOD, settles one user-data range for the whole set, then loads the sub LODs. The
// count is 0 from the start and is set only when the entire set has loaded.
bool CDL_RDA::Fplink_Load_Multi_Lod_File() {
    m_iSub_Lod_Count = 0;
    // Local copies are needed because the size reader below delivers its value through
    // m_iFS_Root_Size and so overwrites the member.
    int base = m_iFS_Root_Base;
    int size = m_iFS_Root_Size;
    m_bFplink_Mode = 1;

    const CFG_LOD_ITEM& main_lod = m_Cfg_Lod_List[0];
    Send_Log_Line(main_lod.csPath.string());
    if (!Fplink_Load_Into(m_Sub_Lod_Data[0], main_lod.csPath)) {
        Send_Status_Text("Main Lod File Fail");
        Send_Log_Line("Main Lod File Fail");
        return false;
    }
    int count = 1;
    Send_Log_Line("Main Lod File Pass");

    // The first non-zero value wins and a different one only causes a warning. With base 0 and
    // files giving 0, 256 and 512, base becomes 256 and the last file logs "FS_ROOT_BASE is
    // Invalid-512,256".
    for (const CFG_LOD_ITEM& item : m_Cfg_Lod_List) {
        if (!item.bFind) {
            continue;
        }
        Send_Log_Line(item.csPath.string());
        int value = 0;
        if (Get_Lod_File_FS_ROOT_BASE_Params(item.csPath, &value)) {
            if (value != base && base != 0 && value != 0) {
                const std::string warning =
                    plat::Format("FS_ROOT_BASE is Invalid-%d,%d", value, base);
                Send_Log_Line(warning);
                Send_Status_Text(warning);
            } else if (value != 0) {
                base = value;
            }
        }
        if (Get_Lod_File_FS_ROOT_SIZE_Params(item.csPath)) {
            value = m_iFS_Root_Size;
            if (value != size && size != 0 && value != 0) {
                const std::string warning =
                    plat::Format("FS_ROOT_SIZE is Invalid-%d,%d", value, size);
                Send_Log_Line(warning);
                Send_Status_Text(warning);
            } else if (value != 0) {
                size = value;
            }
        }
    }
    for (int l = 1; l < LOD_CFG_ITEMS; ++l) {
        const CFG_LOD_ITEM& item = m_Cfg_Lod_List[l];
        if (!item.bFind) {
            continue;
        }
        Send_Log_Line(item.csPath.string());
        // count moves only for files that were found, so the objects are filled without gaps:
        // slots 0, 2 and 5 go to objects 0, 1 and 2. The download loop relies on this.
        if (!Fplink_Load_Into(m_Sub_Lod_Data[count], item.csPath)) {
            return false;
        }
        ++count;
    }
    // Puts the settled range in place of what the last size reader left, for the erase after the
    // last LOD.
    m_iFS_Root_Base = base;
    m_iFS_Root_Size = size;
    m_iSub_Lod_Count = count;
    Send_Status_Text("LodFile Pass");
    return true;
}

// Opens the connection for one pass. It needs a package loaded by the library road, which is what
// m_bFplink_Mode tells.
bool CDL_RDA::Fplink_Connect() {
    if (m_bFplink_Mode != 1) {
        Send_Log_Line("Model Chipe not 8955,8909");
        return false;
    }
    const std::string name = plat::Format("COM%d", m_iCom_Port);
    if (!Is_Com_Port_Exist(m_iCom_Port)) {
        m_csError_Info = plat::Format("FAIL, Confirm com port %d fail!", m_iCom_Port);
        Send_Status_Text(m_csError_Info);
        Send_Log_Line(m_csError_Info);
        return false;
    }
    // The old connection must go first; a bare assignment would create the new one while the old
    // one still held its port.
    m_pTarget_Conn.reset();
    m_pTarget_Conn = fplink::TargetConnection::Create(name);
    if (!m_pTarget_Conn) {
        m_csError_Info = plat::Format("TargetConnection(%s) Fail", name.c_str());
        Send_Status_Text(m_csError_Info);
        Send_Log_Line(m_csError_Info);
        return false;
    }
    Send_Log_Line(plat::Format("TargetConnection(%s) Pass", name.c_str()));
    Send_Status_Text("TargetConnection Pass");
    return true;
}

// One whole download of one LOD, from connecting to the optional erase. multi only selects the
// wording of some messages; erase asks for the user-data area to be cleared after the verify. The
// connection is closed at the end in every case, so each pass starts from a new one.
bool CDL_RDA::Fplink_Pass(fplink::LodData& lod, bool multi, bool erase) {
    auto fail = [this](int code, const std::string& status, const std::string& log,
                       const std::string& error) {
        m_iError_Code = code;
        m_csError_Info = error;
        Send_Status_Text(status);
        Send_Log_Line(log);
        return false;
    };
    std::string ramrun_path;
    // Only noted here; a path that does not fit is reported at the ramrun load, with that step's
    // error code.
    const bool ramrun_path_fits = Ansi_Path(m_Lod_Ramrun.csPath, &ramrun_path);
    if (!Fplink_Connect()) {
        m_pTarget_Conn.reset();
        const char* text = multi ? "Connection Com Fail" : "Download Port Connect Fail";
        m_iError_Code = RDA_ERR_CONNECT;
        Send_Status_Text(text);
        Send_Log_Line(text);
        // Replaces the more detailed error text set by Fplink_Connect, which has already gone to
        // the status and the log.
        m_csError_Info = text;
        return false;
    }
    // The pass's objects go before the connection they were made with.
    struct Pass_Objects {
        std::unique_ptr<fplink::TargetConnection>& connection;
        std::unique_ptr<fplink::ChipInfo> chip;
        std::unique_ptr<fplink::FlashProgram> program;
        // The connection is held by reference, so destroying this struct would not close it
        // without the explicit reset.
        ~Pass_Objects() {
            program.reset();
            chip.reset();
            connection.reset();
        }
    } objects{m_pTarget_Conn, nullptr, nullptr};

    objects.chip = std::make_unique<fplink::ChipInfo>(*m_pTarget_Conn);
    // A failed first probe gets one more try after three seconds before the pass is given up.
    if (objects.chip->probeDevice() != 0) {
        plat::Sleep_Ms(3000);
        if (objects.chip->probeDevice() != 0) {
            return fail(RDA_ERR_PROBE, "Unable To Upgrade, Please Check!", "probeDevice Fail",
                        "Module Flash Can't Write");
        }
    }
    Send_Log_Line("hostPrepareRamRun...");
    if (objects.chip->hostPrepareRamRun(false, false) != 0) {
        return fail(RDA_ERR_PREPARE_RAMRUN, "hostPrepareRamRun Fail", "hostPrepareRamRun Fail",
                    multi ? "hostPrepareRamRun Fail" : "Prepare RamRun File Fail");
    }
    Send_Status_Text("hostPrepareRamRun Pass");
    Send_Log_Line("hostPrepareRamRun Pass");

    objects.program = std::make_unique<fplink::FlashProgram>(*m_pTarget_Conn, *objects.chip);
    // Declared after objects, as is ramrun below, so both are destroyed before the flash program,
    // the chip and the connection.
    fplink::LodData ramrun_lod;
    Send_Log_Line("ramrunLod.load...");
    if (!ramrun_path_fits || !ramrun_lod.load(ramrun_path)) {
        return fail(RDA_ERR_LOAD_RAMRUN, "load ramrun Fail", "ramrunLod.load Fail",
                    multi ? "load ramrun Fail" : "Load Ramrun Fail");
    }
    Send_Log_Line("ramrunLod.load Pass");
    Send_Status_Text("load ramrun Pass");

    // Milliseconds: ten seconds for the steps up to the verify.
    objects.program->setWaitEventTimeout(10000);
    fplink::RamRun ramrun;
    ramrun.init(*objects.chip, ramrun_lod, *m_pTarget_Conn);
    Send_Status_Text("Ramrun Run...");
    Send_Log_Line("Ramrun Run...");
    if (ramrun.run() != 0) {
        return fail(RDA_ERR_RAMRUN_RUN, "Ramrun Run Fail", "Ramrun Run Fail", "Ramrun Run Fail");
    }
    Send_Status_Text("Ramrun Run Pass");
    Send_Log_Line("Ramrun Run Pass");

    Send_Status_Text("checkStart...");
    Send_Log_Line("checkStart...");
    // The flash program can start only once the ramrun is running on the module, so this check
    // stands between the ramrun and the programming.
    if (objects.program->checkStart() != 0) {
        return fail(RDA_ERR_CHECK_START, "checkStart Fail", "checkStart Fail", "checkStart Fail");
    }
    Send_Log_Line("checkStart Pass");
    Send_Status_Text("checkStart Pass");

    Send_Status_Text("Program DL Start...");
    Send_Log_Line("Program DL Start...");
    // The engine itself is the user value, which Fplink_Progress_Cb casts back.
    if (objects.program->program(lod, &CDL_RDA::Fplink_Progress_Cb, this) != 0) {
        return fail(RDA_ERR_PROGRAM, "Program Fail", "Program DL Fail", "Program DL Fail");
    }
    Send_Log_Line("Program DL Pass");

    Send_Log_Line("verify Start...");
    if (objects.program->verify(lod, true, true) != 0) {
        return fail(RDA_ERR_VERIFY, "verify Fail", "verify Fail", "Verify Fail");
    }
    Send_Log_Line("verify Pass");

    if (erase) {
        const std::string begin = "Begin to erase user data ...";
        Send_Status_Text(begin);
        Send_Log_Line(begin);
        Send_Log_File_Line(begin);
        // If either value is 0 there is no range to erase. The step is then skipped with a line in
        // the log file, and the pass still succeeds.
        if (m_iFS_Root_Base != 0 && m_iFS_Root_Size != 0) {
            // The erase gets twice the waiting time of the earlier steps.
            objects.program->setWaitEventTimeout(20000);
            const int r = objects.program->erase(static_cast<unsigned>(m_iFS_Root_Base),
                                                 static_cast<unsigned>(m_iFS_Root_Size));
            if (r != 0) {
                const std::string text =
                    plat::Format("Erase FAIL(ROOT_BASE=0X%x,ROOT_SIZE=0X%x)-%d",
                                 static_cast<unsigned>(m_iFS_Root_Base),
                                 static_cast<unsigned>(m_iFS_Root_Size), r);
                Send_Log_File_Line(text);
                return fail(RDA_ERR_ERASE, text, text, text);
            }
            Send_Log_File_Line("Erase Sucess");
            Send_Status_Text("Erase user data Pass");
        } else {
            Send_Log_File_Line("FS_ROOT_BASE-FS_ROOT_SIZE=0");
        }
    }
    Send_Log_Line("FW download success.");
    return true;
}

// Returns 0 for success and 1 for failure; the detailed code is in m_iError_Code. A single LOD is
// also the last one, so its pass includes the erase.
int CDL_RDA::Fplink_Single_Lod_DL() {
    Send_Status_Text("Waiting......");
    m_csError_Info.clear();
    m_iStop_Flag = -1;
    m_bDL_Busy = true;
    const bool ok = Fplink_Pass(m_Fw_Lod_Data, false, true);
    m_iStop_Flag = -1;
    m_bDL_Busy = false;
    return ok ? 0 : 1;
}

// Runs one full pass for each loaded LOD and stops at the first failure. Progress starts again
// from 0 for each LOD.
int CDL_RDA::Fplink_Multi_Lod_DL() {
    bool ok = true;
    for (int i = 0; ok && i < m_iSub_Lod_Count && i < LOD_CFG_ITEMS; ++i) {
        Send_Progress(0);
        Send_Status_Text("Waiting......");
        Send_Log_Line(plat::Format("DL Sub Lod-%d-%d", i, m_iSub_Lod_Count));
        // Only the last pass erases: with three LODs, i + 1 equals the count at i = 2.
        ok = Fplink_Pass(m_Sub_Lod_Data[i], true, i + 1 == m_iSub_Lod_Count);
    }
    m_iStop_Flag = -1;
    m_bDL_Busy = false;
    return ok ? 0 : 1;
}

// Turns the percentage into a fraction, 25 into 0.25; the divisor 100.0 prevents an integer
// division that would give 0. Values of 0 or less are not passed on.
void CDL_RDA::Fplink_Progress_Cb(int percent, void* engine) {
    if (percent > 0 && engine != nullptr) {
        static_cast<CDL_RDA*>(engine)->Send_Progress(percent / 100.0);
    }
}
