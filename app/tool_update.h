// The self-update check and the hand-off to the external updater, without widgets: the version
// of the running tool and of an archive on the FTP server, the connection settings, the search
// of the server's update folder, the hand-off file Update/Tool_Update.ini and the start of
// Update/Tool_Update.exe. The main view runs these on its "Update Tool" command and closes the
// main window once the updater runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ftp_client.h"

class CDlg_FW_Multi;
namespace plat {
class Child_Process;
}

// The folder of the update archives under the FTP root folder.
inline constexpr const char* kTool_Update_Folder = "FW_Download_And_Format";
inline constexpr const char* kTool_Update_Ini = "Update/Tool_Update.ini";
inline constexpr const char* kTool_Update_Exe = "Update/Tool_Update.exe";
// The environment variable that holds the FTP password (never a file).
inline constexpr const char* kFtp_Password_Env = "NALVIO_FTP_PASSWORD";

// True when remote is a newer version than local: both upper-cased, every "V" removed, cut at
// '.' into exactly three pieces read as decimal integers, compared piece by piece.
bool Compare_Version(std::string_view local, std::string_view remote);

// The running tool's version: the title from its first capital "V" to the end (the whole title
// without one). A version of one or two numbers ("V1.0") is read with the missing pieces as 0
// ("V1.0.0"), so that it compares with the three-piece archive versions.
std::string Local_Version_From_Title(std::string_view title);

// The version an archive name offers: upper-cased, from the "V" of its first "_V" to the end,
// every ".ZIP" removed ("tool_v1.2.3.zip" -> "V1.2.3"); none without "_V".
std::optional<std::string> Archive_Version(std::string_view file_name);

// "<root>/Tools/FW_Download_And_Format/".
std::string Remote_Update_Dir(std::string_view ftp_root_dir);

// The FTP connection settings: section FTP of Multi_Config.ini (Server, Port, User_Name,
// Root_Dir) and the password from NALVIO_FTP_PASSWORD.
struct Ftp_Settings {
    std::string server;
    int port = 0;
    std::string user_name;
    std::string password;
    std::string root_dir;
};
Ftp_Settings Load_Ftp_Settings(const std::filesystem::path& multi_config_ini);

enum class Update_Check {
    No_Connection,  // the server could not be reached or refused the login
    No_Folder,      // the update folder cannot be entered
    No_File,        // the folder holds no file
    No_Newer,       // no archive is newer than the running tool
    Found,
};
struct Update_Check_Result {
    Update_Check state = Update_Check::No_Connection;
    std::string archive;  // the first newer archive, as listed
    std::string version;  // its version ("V1.0.5")
};

// Connects with the client's settings, enters remote_dir, lists it and takes the first archive
// (in name order) newer than local_version; disconnects in every case.
Update_Check_Result Find_Newer_Archive(CFtp& ftp, const std::string& remote_dir,
                                       const std::string& local_version);

// The whole check up to the decision, in three parts so that the search can run off the GUI
// thread: the local version from app_title (kept in local_version), the settings loaded into the
// station and copied into the client (Prepare, which gives the remote folder); the search, where
// an exception counts as no connection (Search); and the box "No new version found,so no update
// is required" when nothing is newer (Tell). Check_For_Tool_Update runs the three in a row.
std::string Prepare_Tool_Update_Check(CFtp& ftp, CDlg_FW_Multi& station,
                                      const std::string& app_title, std::string* local_version);
Update_Check_Result Search_Tool_Update(CFtp& ftp, const std::string& remote_dir,
                                       const std::string& local_version);
void Tell_Update_Check_Result(const Update_Check_Result& result, const std::string& app_title);
Update_Check_Result Check_For_Tool_Update(CFtp& ftp, CDlg_FW_Multi& station,
                                          const std::string& app_title, std::string* local_version);

// The folder of the running tool: where the hand-off file is written and the updater lives.
std::filesystem::path Get_Module_Dir();

// The hand-off record, written to Update/Tool_Update.ini for the updater.
struct TOOL_UPDATE_INFO {
    std::filesystem::path m_csIni_Path;
    std::string m_csIP_Addr;   // [SQL] IP_Addr
    std::string m_csF_NAME;    // [SQL] F_NAME
    std::string m_csEXE_Path;  // [PATH] EXE_Path
    std::string m_csEXE_Name;  // [PATH] EXE_Name
    std::string m_csSetting;   // [PATH] Setting
    std::string m_csFolder;    // [EXE] Folder

    // The module folder with relative appended.
    void Get_Ini_Path(const std::filesystem::path& relative, std::filesystem::path* out) const;
    // Writes the six keys in their order; false when one of them could not be written.
    bool Write_Ini() const;
};

// Starts Update/Tool_Update.exe of tool_dir from tool_dir, with no arguments. The child object
// lives until the program ends (its end must not take the updater with it); null with the
// reason in error when it cannot be started.
plat::Child_Process* Start_Updater(const std::filesystem::path& tool_dir, std::string* error);

enum class Handover {
    Declined,      // the user answered No
    Start_Failed,  // the hand-off file or the updater failed; the user was told, the tool goes on
    Started,       // the updater runs: the main window is to close
};
// Asks "There is an new version, do you want to updated?" (Tip, Yes/No); on Yes fills info
// (database address, update file name, tool folder, app_title), writes the hand-off file, waits a
// second and starts the updater.
Handover Hand_Over_To_Updater(TOOL_UPDATE_INFO& info, const std::string& ip_addr,
                              const std::string& update_file_name, const std::string& app_title,
                              plat::Child_Process** updater = nullptr);
