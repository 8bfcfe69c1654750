// A small FTP client over libcurl: a passive connection with a server, user name, password and
// port; the remote current folder (entered again after one reconnect when that fails); the plain
// files of that folder with their sizes. Nothing here shows a message or writes a log: every
// operation reports by its result, and the password is never put into a URL, a log or a text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFtp {
  public:
    // Limits of every request, in program time: establishing the control connection, and the
    // whole request from its start (login, folder changes and the listing included).
    static constexpr int64_t kConnect_Timeout_Ms = 10000;
    static constexpr int64_t kTotal_Timeout_Ms = 30000;

    CFtp();
    virtual ~CFtp();
    CFtp(const CFtp&) = delete;
    CFtp& operator=(const CFtp&) = delete;

    // Logs in with the four connection fields below; false leaves the object disconnected.
    bool Connect();
    void Disconnect();
    // Enters the remote folder (an absolute one starts with '/', a relative one is taken from
    // the current folder); when that fails, connects once more and tries again.
    bool Set_Current_Dir(std::string_view dir);
    // The plain files of the current folder (no folders), names decoded as UTF-8 and sorted by
    // name; filter (when not empty) must occur in a name, a name equal to exclude is left out.
    // True when at least one name is listed.
    bool List_Files(std::string_view filter, std::string_view exclude);

    // Ends the request under way (from any thread) within about a second, and every later one at
    // once, until Clear_Abort(); a window that closes uses it so that it never waits out a slow
    // server.
    void Abort() { m_bAbort = true; }
    void Clear_Abort() { m_bAbort = false; }

    bool Connected() const { return m_bConnected; }
    const std::string& Current_Dir() const { return m_csCurrent_Dir; }
    // Why the last request failed (libcurl's words and the server's reply), for diagnostics.
    const std::string& Last_Error() const { return m_csLast_Error; }

    std::string m_csServer;
    std::string m_csUser_Name;  // empty: anonymous login
    std::string m_csPassword;
    int m_iPort = 0;  // 1..65535; 0 is the standard FTP port
    std::vector<std::string> m_saFile_Name;
    std::vector<std::string> m_saFile_Size;  // decimal, 64-bit

  private:
    struct Connection;
    bool Enter_Dir(const std::string& dir);
    bool Perform_Listing(const std::string& url, const char* command, std::string* body);

    std::unique_ptr<Connection> m_pConnection;  // null when disconnected
    bool m_bConnected = false;
    std::atomic<bool> m_bAbort{false};
    std::string m_csCurrent_Dir;  // as entered; empty: the login folder
    std::string m_csLast_Error;
};

// Bytes as UTF-8: the text itself when it is valid UTF-8, else each invalid sequence replaced by
// U+FFFD, so that a name in another encoding still gives a valid text.
std::string Utf8_To_Wide(std::string_view bytes);

// One entry of a folder listing.
struct Ftp_Entry {
    std::string name;  // as the server sent it (bytes)
    uint64_t size = 0;
    bool is_dir = false;
};
// Parses a listing: MLSD lines ("type=file;size=12; name"), or LIST lines in the Unix
// ("-rw-r--r-- 1 user group 12 Jan 01 10:00 name") or the DOS ("01-01-20 10:00AM 12 name")
// form. Dot entries and lines it cannot read are left out.
std::vector<Ftp_Entry> Parse_Mlsd_Listing(std::string_view body);
std::vector<Ftp_Entry> Parse_List_Listing(std::string_view body);
