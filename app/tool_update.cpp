#include "app/tool_update.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/text_helpers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "station/dlg_fw_multi.h"

namespace {

std::string Remove_All(std::string text, std::string_view what) {
    size_t pos;
    while ((pos = text.find(what)) != std::string::npos) {
        text.erase(pos, what.size());
    }
    return text;
}

// As atoi: leading blanks, an optional sign, digits; 0 when there are none. Saturates instead of
// overflowing.
long long Leading_Int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (LLONG_MAX - 9) / 10) {
            value = LLONG_MAX;
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

bool Three_Numbers(std::string_view version, std::array<long long, 3>* numbers) {
    std::string text = Remove_All(plat::To_Upper(version), "V");
    std::array<std::string, 5> pieces;
    int count = 0;
    Split_Str_To_Array(".", text, pieces, &count);
    if (count != 3) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        (*numbers)[i] = Leading_Int(pieces[i]);
    }
    return true;
}

bool Digits_Only(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The updaters started in this run, kept so that callers can wait for them; still reachable, so
// that leak checkers see no leak.
std::mutex g_Updaters_Lock;
std::vector<plat::Child_Process*>& Updaters() {
    static auto* updaters = new std::vector<plat::Child_Process*>();
    return *updaters;
}

}  // namespace

bool Compare_Version(std::string_view local, std::string_view remote) {
    std::array<long long, 3> mine{};
    std::array<long long, 3> theirs{};
    if (!Three_Numbers(local, &mine) || !Three_Numbers(remote, &theirs)) {
        return false;
    }
    return theirs > mine;  // the first numbers, then on equality the second, then the third
}

std::string Local_Version_From_Title(std::string_view title) {
    size_t v = title.find('V');
    std::string version(v == std::string_view::npos ? title : title.substr(v));
    // "V1" or "V1.0": the title names the version in fewer pieces than the archives do.
    std::string_view numbers = std::string_view(version).substr(version.starts_with('V') ? 1 : 0);
    size_t dot = numbers.find('.');
    bool one = Digits_Only(numbers);
    bool two = dot != std::string_view::npos && Digits_Only(numbers.substr(0, dot)) &&
               Digits_Only(numbers.substr(dot + 1));
    if (one) {
        version += ".0.0";
    } else if (two) {
        version += ".0";
    }
    return version;
}

std::optional<std::string> Archive_Version(std::string_view file_name) {
    std::string upper = plat::To_Upper(file_name);
    size_t pos = upper.find("_V");
    if (pos == std::string::npos) {
        return std::nullopt;
    }
    return Remove_All(upper.substr(pos + 1), ".ZIP");
}

std::string Remote_Update_Dir(std::string_view ftp_root_dir) {
    return plat::Format("%s/Tools/%s/", std::string(ftp_root_dir).c_str(), kTool_Update_Folder);
}

Ftp_Settings Load_Ftp_Settings(const std::filesystem::path& multi_config_ini) {
    Ftp_Settings settings;
    settings.server = plat::Get_Profile_String(multi_config_ini, "FTP", "Server");
    settings.port = plat::Get_Profile_Int(multi_config_ini, "FTP", "Port", 0);
    settings.user_name = plat::Get_Profile_String(multi_config_ini, "FTP", "User_Name");
    settings.root_dir = plat::Get_Profile_String(multi_config_ini, "FTP", "Root_Dir");
    const char* password = std::getenv(kFtp_Password_Env);
    settings.password = password != nullptr ? password : "";
    return settings;
}

Update_Check_Result Find_Newer_Archive(CFtp& ftp, const std::string& remote_dir,
                                       const std::string& local_version) {
    Update_Check_Result result;
    if (!ftp.Connect()) {
        result.state = Update_Check::No_Connection;
        return result;
    }
    if (!ftp.Set_Current_Dir(remote_dir)) {
        ftp.Disconnect();
        result.state = Update_Check::No_Folder;
        return result;
    }
    if (!ftp.List_Files("", "")) {
        ftp.Disconnect();
        result.state = Update_Check::No_File;
        return result;
    }
    result.state = Update_Check::No_Newer;
    for (const std::string& name : ftp.m_saFile_Name) {
        std::optional<std::string> candidate = Archive_Version(name);
        if (candidate && Compare_Version(local_version, *candidate)) {
            // The first newer archive is taken, even when a later one is newer still.
            result.state = Update_Check::Found;
            result.archive = name;
            result.version = *candidate;
            break;
        }
    }
    ftp.Disconnect();
    return result;
}

std::string Prepare_Tool_Update_Check(CFtp& ftp, CDlg_FW_Multi& station,
                                      const std::string& app_title, std::string* local_version) {
    *local_version = Local_Version_From_Title(app_title);
    // The station keeps the connection settings; they are read afresh for every check, so that a
    // changed Multi_Config.ini or password counts without a restart.
    Ftp_Settings settings = Load_Ftp_Settings(Get_Module_Dir() / "Multi_Config.ini");
    station.m_csFtp_Server = settings.server;
    station.m_iFtp_Port = settings.port;
    station.m_csFtp_User_Name = settings.user_name;
    station.m_csFtp_Password = settings.password;
    station.m_csFtp_Root_Dir = settings.root_dir;

    ftp.m_csServer = station.m_csFtp_Server;
    ftp.m_csUser_Name = station.m_csFtp_User_Name;
    ftp.m_csPassword = station.m_csFtp_Password;
    ftp.m_iPort = station.m_iFtp_Port;
    return Remote_Update_Dir(station.m_csFtp_Root_Dir);
}

Update_Check_Result Search_Tool_Update(CFtp& ftp, const std::string& remote_dir,
                                       const std::string& local_version) {
    try {
        return Find_Newer_Archive(ftp, remote_dir, local_version);
    } catch (...) {
        ftp.Disconnect();
        return Update_Check_Result{};
    }
}

void Tell_Update_Check_Result(const Update_Check_Result& result, const std::string& app_title) {
    if (result.state == Update_Check::No_Newer) {
        plat::Message_Box("No new version found,so no update is required", app_title,
                          plat::MB_Buttons::OK);
    }
}

Update_Check_Result Check_For_Tool_Update(CFtp& ftp, CDlg_FW_Multi& station,
                                          const std::string& app_title,
                                          std::string* local_version) {
    const std::string remote_dir =
        Prepare_Tool_Update_Check(ftp, station, app_title, local_version);
    Update_Check_Result result = Search_Tool_Update(ftp, remote_dir, *local_version);
    Tell_Update_Check_Result(result, app_title);
    return result;
}

std::filesystem::path Get_Module_Dir() {
    return plat::Tool_Dir();
}

void TOOL_UPDATE_INFO::Get_Ini_Path(const std::filesystem::path& relative,
                                    std::filesystem::path* out) const {
    *out = Get_Module_Dir() / relative;
}

bool TOOL_UPDATE_INFO::Write_Ini() const {
    bool ok = true;
    ok = plat::Write_Profile_String(m_csIni_Path, "SQL", "IP_Addr", m_csIP_Addr) && ok;
    ok = plat::Write_Profile_String(m_csIni_Path, "SQL", "F_NAME", m_csF_NAME) && ok;
    ok = plat::Write_Profile_String(m_csIni_Path, "PATH", "EXE_Path", m_csEXE_Path) && ok;
    ok = plat::Write_Profile_String(m_csIni_Path, "PATH", "EXE_Name", m_csEXE_Name) && ok;
    ok = plat::Write_Profile_String(m_csIni_Path, "PATH", "Setting", m_csSetting) && ok;
    ok = plat::Write_Profile_String(m_csIni_Path, "EXE", "Folder", m_csFolder) && ok;
    return ok;
}

plat::Child_Process* Start_Updater(const std::filesystem::path& tool_dir, std::string* error) {
    auto* child = new plat::Child_Process();
    plat::Process_Options options;
    options.working_dir = tool_dir;
    options.detached = true;  // it replaces our files after we have gone
    if (!child->Start(tool_dir / kTool_Update_Exe, {}, options)) {
        *error = child->Error();
        delete child;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_Updaters_Lock);
    Updaters().push_back(child);
    return child;
}

Handover Hand_Over_To_Updater(TOOL_UPDATE_INFO& info, const std::string& ip_addr,
                              const std::string& update_file_name, const std::string& app_title,
                              plat::Child_Process** updater) {
    if (plat::Message_Box("There is an new version, do you want to updated?", "Tip",
                          plat::MB_Buttons::Yes_No, plat::MB_Icon::Information) != plat::ID_YES) {
        return Handover::Declined;
    }
    std::filesystem::path tool_dir = Get_Module_Dir();
    info.Get_Ini_Path(kTool_Update_Ini, &info.m_csIni_Path);
    info.m_csIP_Addr = ip_addr;
    info.m_csF_NAME = update_file_name;
    info.m_csEXE_Path = tool_dir.string();
    info.m_csEXE_Name = app_title;
    info.m_csSetting = "Multi_Config.ini";
    info.m_csFolder = kTool_Update_Folder;
    // Closing the tool with no updater behind it would end the run and update nothing: a failure
    // here is told and the tool goes on.
    if (!info.Write_Ini()) {
        plat::Message_Box("FAIL, Write_Ini, cannot write " + info.m_csIni_Path.string(), app_title,
                          plat::MB_Buttons::OK, plat::MB_Icon::Stop);
        return Handover::Start_Failed;
    }
    plat::Sleep_Ms(1000);
    std::string error;
    plat::Child_Process* child = Start_Updater(tool_dir, &error);
    if (child == nullptr) {
        plat::Message_Box("FAIL, Start_Tool_Update, " + error, app_title, plat::MB_Buttons::OK,
                          plat::MB_Icon::Stop);
        return Handover::Start_Failed;
    }
    if (updater != nullptr) {
        *updater = child;
    }
    return Handover::Started;
}
