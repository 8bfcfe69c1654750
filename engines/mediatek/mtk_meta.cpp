// META mode after a download: the NV type list, the META handle, the two connects, the clean-up
// of the module's NV and user files and the disconnect.
#include <fstream>

#include "common/text_helpers.h"
#include "engines/mediatek/dl_mtk.h"
#include "engines/mediatek/mtk_libraries.h"
#include "engines/mediatek/mtk_text.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// The file calls have a second result that counts as success. Check_Meta_Result knows only 0, so
// callers test with this first and go there just to build the text of a real failure.
bool Meta_Ok(int result) {
    return result == 0 || result == mtk::kMeta_Result_Ok_Too;
}

const char* const kNV_Root = "Z:\\";
const char* const kUser_Folder = "C:\\UFS";

}  // namespace

// Decides whether a META call succeeded and writes the error text if it did not. A stop request
// overrides the result, so even a 0 gives false once a stop is set. The library call itself has
// already been made by then, because it is evaluated as the argument.
bool CDL_MTK::Check_Meta_Result(int result, const std::string& name) {
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return false;
    }
    if (result == 0) {
        return true;
    }
    std::string text;
    std::string error;
    if (mtk::Libraries* libs = mtk::Libraries::Get(&error)) {
        const char* narrow = libs->meta.Result_Text(result);
        text = mtk::Cut_Chars(MultiByte_To_Wide(narrow == nullptr ? "" : narrow), 255);
    }
    m_csError_Info = plat::Format("FAIL, %s, [%d], %s", name.c_str(), result, text.c_str());
    return false;
}

// Reads TYPE_<n>.txt, one name per line, into the list that Clear_NV_Files uses to decide which
// files stay. For type 3 the file is TYPE_3.txt in the given folder.
bool CDL_MTK::Load_NV_Type_File(int nv_type, const std::filesystem::path& folder) {
    auto fail = [this](const std::string& text) {
        m_csError_Info = text;
        Send_Status_Msg(text);
        return false;
    };
    std::ifstream in(folder / plat::Format("TYPE_%d.txt", nv_type), std::ios::binary);
    if (!in) {
        return fail(plat::Format("FAIL, Open Nv Type %d File!", nv_type));
    }
    // Names are collected in a local array and copied to the members at the end, so a file that
    // fails halfway leaves the previous list and its count intact.
    std::array<std::string, kNV_Name_Slots> names{};
    int count = 0;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, where a Windows line end leaves its carriage return
        // on the line. Left in place it would become part of the name, and no file on the module
        // would match.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string ansi;
        if (!Wide_To_MultiByte(line, &ansi)) {
            return fail(plat::Format("FAIL, Wchar to multi byte in nv type %d file!", nv_type));
        }
        // The table has fixed room: a list past it would keep files nobody named, or delete
        // ones that were named, without a word.
        if (count >= kNV_Name_Slots) {
            return fail(plat::Format("FAIL, Nv type %d file has more than %d names!", nv_type,
                                     kNV_Name_Slots));
        }
        // The limit applies to the converted bytes, not to the line as read, because the bytes are
        // what gets stored and compared.
        if (ansi.size() > static_cast<size_t>(kNV_Name_Max_Chars)) {
            return fail(plat::Format("FAIL, Nv name %s in nv type %d file is longer than %d!",
                                     line.c_str(), nv_type, kNV_Name_Max_Chars));
        }
        names[count++] = ansi;
    }
    m_szNV_Names = names;
    m_iNV_Name_Count = count;
    return true;
}

// Gets a META handle and initialises it; the connects, listings and deletes that follow use the
// handle stored here.
bool CDL_MTK::Init_Meta_Handle() {
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        Send_Status_Msg(m_csError_Info);
        return false;
    }
    // Every preparation takes a handle: the one of the last preparation goes back first, so
    // that reloading a package never runs the library out of handles.
    if (m_iMeta_Handle != 0) {
        libs->meta.Release_Handle(&m_iMeta_Handle);
        m_iMeta_Handle = 0;
    }
    // The || keeps Init_r from running on a handle that was not obtained. If Init_r fails, the
    // handle stays in the member and the next call gives it back.
    if (!Check_Meta_Result(libs->meta.GetAvailableHandle(&m_iMeta_Handle),
                           "META_GetAvailableHandle") ||
        !Check_Meta_Result(libs->meta.Init_r(m_iMeta_Handle, nullptr), "META_Init_r")) {
        Send_Status_Msg(m_csError_Info);
        return false;
    }
    return true;
}

// Picks the connection by the engine's communication method: 0 is UART, 1 and 2 share the USB
// path. The two arguments go to the UART connect; the USB connect takes chip and clock from the
// engine's own members.
bool CDL_MTK::Meta_Connect(int bb_chip, int ext_clock) {
    switch (m_iCom_Method) {
        case 0:
            return Meta_Connect_Uart(bb_chip, ext_clock);
        case 1:
        case 2:
            return Meta_Connect_Usb();
        default:
            m_csError_Info =
                plat::Format("ERROR, Meta_Connect, Com method %d is wrong!", m_iCom_Method);
            Send_Status_Echo(m_csError_Info);
            return false;
    }
}

namespace {

// The boot and authentication fields that the UART and the USB connection fill alike.
template <class Connect>
void Fill_Boot_Fields(Connect* connect, CDL_MTK* engine, const mtk::Libraries& libs) {
    connect->ms_boot_timeout = 0x0FFFFFFF;
    connect->boot_stop = 1;
    connect->context = engine;
    connect->on_boot_meta = &CDL_MTK::On_Boot_Meta;
    connect->boot_meta_context = engine;
    connect->auth_enabled = 1;
    connect->sla_challenge = libs.sla.Challenge;
    connect->sla_challenge_context = engine;
    connect->sla_challenge_end = libs.sla.Challenge_End;
    connect->sla_challenge_end_context = engine;
}

}  // namespace

bool CDL_MTK::Meta_Connect_Uart(int bb_chip, int ext_clock) {
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return false;
    }
    Send_Status_Msg("Enter meta mode in uart......");
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    mtk::Meta_Uart_Connect connect;
    connect.com_port = m_iCom_Port;
    const int bauds[12] = {6, 7, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Copies twelve entries, so baud_codes needs room for at least that many if the list is ever
    // extended.
    std::copy(std::begin(bauds), std::end(bauds), connect.baud_codes);
    connect.flow_control = 1;
    connect.bb_chip = bb_chip;
    connect.ext_clock = ext_clock;
    Fill_Boot_Fields(&connect, this, *libs);
    connect.connect_timeout_ms = 40000;
    mtk::Meta_Connect_Result result;
    // The library gets the address of the stop flag and not its value, so a stop raised while the
    // call is waiting can still reach it. Check_Meta_Result then reports the stop in place of the
    // library's result.
    const int rtn =
        libs->meta.ConnectWithTarget_r(m_iMeta_Handle, &connect, &m_iStop_Flag, &result);
    if (!Check_Meta_Result(rtn, "META_ConnectWithTarget_r")) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    Send_Status_Echo("Enter meta mode in uart success.");
    return true;
}

// Looks for the port first and then connects through it. The search writes m_iCom_Port, so the
// record below has to be filled after it.
bool CDL_MTK::Meta_Connect_Usb() {
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return false;
    }
    Send_Status_Echo("Enter meta mode in usb......");
    if (!Search_Dynamic_Com_Port(this, &m_iCom_Port)) {
        Send_Status_Msg(m_csError_Info);
        return false;
    }
    // Checked again because a stop may have come during the port search, and there is no point in
    // starting a connect after that.
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return false;
    }
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    mtk::Meta_Usb_Connect connect;
    connect.com_port = m_iCom_Port;
    connect.bb_chip = m_iBB_Chip;
    connect.ext_clock = m_iExt_Clock;
    Fill_Boot_Fields(&connect, this, *libs);
    connect.usb_port_search = 1;
    connect.usb_high_speed = 1;
    connect.connect_timeout_ms = 20000;
    mtk::Meta_Connect_Result result;
    const int rtn =
        libs->meta.ConnectWithTargetByUSB(m_iMeta_Handle, &connect, &m_iStop_Flag, &result);
    if (!Check_Meta_Result(rtn, "META_ConnectWithTargetByUSB")) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    Send_Status_Echo("Enter meta mode in usb success.");
    return true;
}

// Lists a module folder and returns 0 on success or 1 on failure, with the text in m_csError_Info
// for failures after the library was obtained. *count is set at the very end, so after a failure
// it is 0 even though names may already hold some entries; callers must go by the return value.
int CDL_MTK::Meta_FAT_List(const std::string& folder, std::vector<std::string>* names, int* count) {
    names->clear();
    *count = 0;
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return 1;
    }
    mtk::Meta_Functions& meta = libs->meta;
    int find = 0;
    int status = 0;
    int rtn = meta.FAT_Find_Start_r(m_iMeta_Handle, folder.c_str(), "*.*", 1, &find, &status);
    if (!Meta_Ok(rtn)) {
        Check_Meta_Result(rtn, "META_FAT_Find_Start_r");
        return 1;
    }
    // From here on a search is open on the module, so the early exits below leave through this
    // closure, which closes it. The failures above happen before there is anything to close.
    auto fail = [&]() {
        meta.FAT_Find_Close(&find);
        return 1;
    };
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return fail();
    }
    std::vector<char> buffer(260);
    int next = 0;
    // Starting the search already selects the first entry, so its name is read before the search
    // is moved on. That is why the test stands at the end of the loop.
    do {
        // Wiped on each turn so that a short name is not followed by the rest of a longer one
        // before it.
        std::fill(buffer.begin(), buffer.end(), '\0');
        int info = 0;
        rtn =
            meta.FAT_Find_GetFileInfo(find, buffer.data(), static_cast<int>(buffer.size()), &info);
        if (!Meta_Ok(rtn)) {
            Check_Meta_Result(rtn, "META_FAT_Find_GetFileInfo");
            return fail();
        }
        // Tested before the name is added, so a folder with exactly kMax_Listed_Files entries is
        // accepted and one more makes the listing fail.
        if (static_cast<int>(names->size()) >= kMax_Listed_Files) {
            m_csError_Info = plat::Format("FAIL, Meta_FAT_List, %s holds more than %d files!",
                                          folder.c_str(), kMax_Listed_Files);
            return fail();
        }
        // Forces an end on the string: a name that fills the buffer is cut to 259 characters and
        // push_back does not read past it.
        buffer.back() = '\0';
        names->push_back(buffer.data());
        next = meta.FAT_Find_Next(find);
        if (m_iStop_Flag == DL_STOP_REQUEST) {
            m_csError_Info = "Operation has been stopped!";
            return fail();
        }
    } while (Meta_Ok(next));
    rtn = meta.FAT_Find_Close(&find);
    if (!Meta_Ok(rtn)) {
        Check_Meta_Result(rtn, "META_FAT_Find_Close");
        return 1;
    }
    *count = static_cast<int>(names->size());
    return 0;
}

// Deletes the files in the NV root that the loaded name list does not mention, then the user
// files, and leaves META mode. It needs a connected handle and the list from Load_NV_Type_File.
// Progress runs to 90 for the first group, up to 100 for the second.
bool CDL_MTK::Clear_NV_Files() {
    Send_Status_Echo("Init clear nv files......");
    auto fail = [this]() {
        // Saved first because Meta_Disconnect writes its own text when it fails. After a stop it
        // returns false whatever the library answered, so the saved text is put back and shown
        // again in that case too.
        const std::string error = m_csError_Info;
        Send_Status_Echo(error);
        if (!Meta_Disconnect()) {
            // The clean-up's own failure is what the run reports.
            m_csError_Info = error;
            Send_Status_Echo(error);
        }
        return false;
    };
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        return fail();
    }
    std::vector<std::string> files;
    int count = 0;
    if (Meta_FAT_List(kNV_Root, &files, &count) != 0) {
        return fail();
    }
    if (count == 0) {
        m_csError_Info = "FAIL, Do not find any nv files.";
        return fail();
    }
    // Which files the NV list names is known before anything is deleted: a module whose files
    // match no name keeps them all.
    std::vector<bool> keep(files.size(), false);
    int matching = 0;
    for (size_t j = 0; j < files.size(); ++j) {
        for (int n = 0; n < m_iNV_Name_Count; ++n) {
            if (m_iStop_Flag == DL_STOP_REQUEST) {
                m_csError_Info = "Operation has been stopped!";
                return fail();
            }
            // A file matches when a listed name occurs anywhere in it, with case respected: the
            // name AB01 keeps AB01_002 as well. The break counts a file once even if several names
            // fit.
            if (files[j].find(m_szNV_Names[n]) != std::string::npos) {
                keep[j] = true;
                ++matching;
                break;
            }
        }
    }
    if (matching == 0) {
        m_csError_Info = "FAIL, There are not matched files in NV!";
        return fail();
    }
    int matched = 0;
    for (int j = 0; j < count; ++j) {
        if (m_iStop_Flag == DL_STOP_REQUEST) {
            m_csError_Info = "Operation has been stopped!";
            return fail();
        }
        if (keep[j]) {
            ++matched;
        } else {
            int status = 0;
            const int rtn = libs->meta.FAT_Delete_r(m_iMeta_Handle, files[j].c_str(), &status);
            if (!Meta_Ok(rtn)) {
                Check_Meta_Result(rtn, "META_FAT_Delete_r, Sys");
                return fail();
            }
            plat::Sleep_Ms(120);
        }
        // With 4 files the first one gives 22.50 and sends step 22, and the last one reaches 90.
        // The first number in the text counts the files kept so far, not the files handled.
        const double p = static_cast<double>(j + 1) * 90.0 / count;
        Send_Status_Echo(plat::Format("Clear Nv Sys Files [%d/%d]: %.2f%%", matched, count, p));
        Send_Progress_Step(static_cast<int>(p));
    }
    std::vector<std::string> user_files;
    int user_count = 0;
    // The return value is held and not treated as an error at once, because a missing folder and a
    // stop have to be told apart below.
    const int user_listed = Meta_FAT_List(kUser_Folder, &user_files, &user_count);
    // A user folder that cannot be listed holds nothing to delete; a listing that a stop ended
    // is no such folder.
    if (user_listed != 0 && m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return fail();
    }
    if (user_listed == 0 && user_count > 0) {
        for (int i = 0; i < user_count; ++i) {
            if (m_iStop_Flag == DL_STOP_REQUEST) {
                m_csError_Info = "Operation has been stopped!";
                return fail();
            }
            int status = 0;
            const int rtn = libs->meta.FAT_Delete_r(m_iMeta_Handle, user_files[i].c_str(), &status);
            if (!Meta_Ok(rtn)) {
                Check_Meta_Result(rtn, "META_FAT_Delete_r, User");
                return fail();
            }
            plat::Sleep_Ms(100);
            // Uses i and not i + 1, so the value starts at 90 and stays below 100: the last of 4
            // files shows [4/4]: 97.50% and sends step 97. The 100 is sent further down, after the
            // last stop check.
            const double p = static_cast<double>(i) * 10.0 / user_count + 90.0;
            Send_Status_Echo(
                plat::Format("Clear Nv User Files [%d/%d]: %.2f%%", i + 1, user_count, p));
            Send_Progress_Step(static_cast<int>(p));
        }
    }
    // A stop that came while the last file went still ends the clean-up as stopped.
    if (m_iStop_Flag == DL_STOP_REQUEST) {
        m_csError_Info = "Operation has been stopped!";
        return fail();
    }
    Send_Progress_Step(100);
    // The files are cleared; a disconnect that fails has shown its text and changes nothing.
    Meta_Disconnect();
    return true;
}

// Ends the META session on the current handle and shows the text of a failure itself. The handle
// is not released here; Init_Meta_Handle does that before it takes the next one.
bool CDL_MTK::Meta_Disconnect() {
    mtk::Libraries* libs = Libs();
    if (libs == nullptr) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    if (!Check_Meta_Result(libs->meta.DisconnectInMetaMode_r(m_iMeta_Handle),
                           "META_DisconnectInMetaMode_r")) {
        Send_Status_Echo(m_csError_Info);
        return false;
    }
    return true;
}
