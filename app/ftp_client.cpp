/*
 * Lists the folders of an FTP server through one libcurl handle, which keeps the control
 * connection open between requests. Connect sets the lasting options and logs in by entering the
 * login folder; later requests change only the URL and a few options. The current folder is just a
 * string from which each URL is built anew. A listing passes through one of two parsers into
 * Ftp_Entry records, which are filtered and sorted into the parallel lists m_saFile_Name and
 * m_saFile_Size. Setting m_bAbort ends a running request, and a failed one leaves its reason in
 * m_csLast_Error.
 */
#include "app/ftp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/text.h"

namespace {

// libcurl's global setup belongs once in the process; call_once also makes a second thread wait
// until the first has finished it.
void Global_Init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Append_Body(char* data, size_t size, size_t count, void* user) {
    if (user != nullptr) {
        static_cast<std::string*>(user)->append(data, size * count);
    }
    // libcurl treats any other count as a write error and ends the request, so data that nobody
    // wants is reported as consumed too.
    return size * count;
}

// libcurl's progress callback, called during every request (also while it waits for the
// server): non-zero ends the request.
int Abort_Requested(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The pointer is the one Connect passes as CURLOPT_XFERINFODATA, so m_bAbort must remain a
    // std::atomic<bool>.
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// A host name or address that cannot change the URL around it (no user, path or query parts).
bool Plain_Host(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (unsigned char c : host) {
        // The first test also catches a zero byte, which strchr would otherwise find as the end of
        // its list. Colons pass because IPv6 addresses need them.
        if (c <= 0x20 || c == 0x7F || std::strchr("/\\@?#%", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// "/a/b" -> "/%2Fa/b/" (a path from the server's root), "a/b" -> "/a/b/" (from the login
// folder); every piece escaped, empty pieces dropped, always ending in '/' (a folder).
std::string Dir_Url_Path(CURL* curl, const std::string& dir) {
    std::string path = "/";
    if (!dir.empty() && dir[0] == '/') {
        // Without the escaped slash the path would start at the login folder, since the first '/'
        // of an FTP URL only separates it from the host.
        path += "%2F";
    }
    size_t pos = 0;
    while (pos < dir.size()) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) {
            slash = dir.size();
        }
        if (slash > pos) {
            // Escaping keeps characters such as '?', '#' or '%' in a folder name from being read
            // as URL syntax; a blank becomes %20.
            char* piece = curl_easy_escape(curl, dir.data() + pos, static_cast<int>(slash - pos));
            if (piece != nullptr) {
                path += piece;
                path += '/';
                curl_free(piece);
            }
        }
        pos = slash + 1;
    }
    return path;
}

// Each token keeps its offset in the line, so that Rest_After can cut a name with its inner blanks
// from the original text. "a  b" gives (0, "a") and (3, "b").
std::vector<std::pair<size_t, std::string_view>> Tokens(std::string_view line) {
    std::vector<std::pair<size_t, std::string_view>> tokens;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
            ++pos;
        }
        if (pos > start) {
            tokens.emplace_back(start, line.substr(start, pos - start));
        }
    }
    return tokens;
}

bool All_Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text must be a number that fits 64 bits: "2048" succeeds, while "12k", an empty text
// or an overflowing number fails.
bool To_Size(std::string_view text, uint64_t* size) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *size);
    return ec == std::errc() && end == text.data() + text.size();
}

bool Is_Month(std::string_view text) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    return text.size() == 3 && std::any_of(std::begin(months), std::end(months),
                                           [&](const char* m) { return plat::Iequals(text, m); });
}

// The rest of the line after the token at index i and the blanks that follow it.
std::string_view Rest_After(std::string_view line,
                            const std::vector<std::pair<size_t, std::string_view>>& tokens,
                            size_t i) {
    // The index i must name an existing token. For "x 12 a  b" and i = 1 the result is "a  b":
    // blanks inside the name survive, those before it do not.
    size_t pos = tokens[i].first + tokens[i].second.size();
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
        ++pos;
    }
    return line.substr(pos);
}

bool Dot_Entry(std::string_view name) {
    return name == "." || name == "..";
}

// Accepts CRLF and bare LF endings, skips empty lines and also delivers a last line that has no
// ending. The views passed to fn point into body and are valid only as long as it is.
template <typename Fn>
void For_Each_Line(std::string_view body, Fn fn) {
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            fn(line);
        }
        pos = end + 1;
    }
}

}  // namespace

// Owns the libcurl handle together with the error buffer that libcurl writes into. The buffer must
// live as long as the handle and keep its address; the destructor closes the handle before the
// members go, and the object stays in one heap place when its unique_ptr is moved.
struct CFtp::Connection {
    CURL* curl = nullptr;
    std::string base_url;  // "ftp://host:port"
    char error[CURL_ERROR_SIZE] = {};

    ~Connection() {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);  // says QUIT on the control connection it keeps
        }
    }
};

// The constructor and destructor are defined here because the compiler needs the complete
// Connection type to delete it.
CFtp::CFtp() = default;

CFtp::~CFtp() {
    Disconnect();
}

bool CFtp::Connect() {
    if (m_pConnection) {
        Disconnect();
    }
    m_csLast_Error.clear();
    // An abort requested earlier stops the connect before any network traffic. The flag is not
    // cleared here, so every connect fails until it is reset.
    if (m_bAbort) {
        m_csLast_Error = "aborted";
        return false;
    }
    if (!Plain_Host(m_csServer)) {
        m_csLast_Error = m_csServer.empty() ? "no server name" : "server name not usable";
        return false;
    }
    if (m_iPort < 0 || m_iPort > 65535) {
        m_csLast_Error = plat::Format("port %d out of range", m_iPort);
        return false;
    }
    Global_Init();
    auto connection = std::make_unique<Connection>();
    connection->curl = curl_easy_init();
    if (connection->curl == nullptr) {
        m_csLast_Error = "cannot create a libcurl handle";
        return false;
    }
    std::string host = m_csServer;
    // "::1" becomes "[::1]", and a host already in brackets stays as it is. Any colon counts as
    // IPv6, so the port belongs in m_iPort and never in the server name.
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";  // an IPv6 address
    }
    connection->base_url = "ftp://" + host;
    // Port 0 leaves the number out of the URL, and libcurl then uses FTP's standard port.
    if (m_iPort != 0) {
        connection->base_url += ":" + std::to_string(m_iPort);
    }

    CURL* curl = connection->curl;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // Keeps libcurl from using signals for its timeouts, which would be a problem in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, connection->error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(plat::Real_Ms(kConnect_Timeout_Ms)));
    // Limits each request as a whole, while the timeout above covers only its connection phase.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(plat::Real_Ms(kTotal_Timeout_Ms)));
    // Passive mode (EPSV, then PASV), with data connections to the address of the control
    // connection, whatever address a PASV reply names.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // Changes into the path one folder at a time instead of sending it to the server in one piece.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append_Body);
    // With no target Append_Body discards what arrives; Perform_Listing sets a target only for the
    // length of its request.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Abort_Requested);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_bAbort);
    // libcurl calls Abort_Requested only when progress reporting is on, so without this line an
    // abort would have no effect on a running request.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (!m_csUser_Name.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_csUser_Name.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_csPassword.c_str());
    }
    // Stored before the login because Enter_Dir works on m_pConnection.
    m_pConnection = std::move(connection);
    m_csCurrent_Dir.clear();

    // Logging in at the login folder is the whole connect; the connection stays open in the
    // handle for the requests that follow.
    if (!Enter_Dir("")) {
        std::string why = m_csLast_Error;
        // Dropping the handle matters to Set_Current_Dir, which recognises a failed reconnect by
        // the missing connection.
        Disconnect();
        m_csLast_Error = why;
        return false;
    }
    m_bConnected = true;
    return true;
}

// Also works when nothing is connected. The last error text and the file lists are left alone.
void CFtp::Disconnect() {
    m_pConnection.reset();
    m_bConnected = false;
    m_csCurrent_Dir.clear();
}

// Tests a folder by a request without a body: libcurl logs in if necessary and changes into the
// folder, but transfers no listing. m_csCurrent_Dir changes only on success, so a failed attempt
// keeps the earlier folder.
bool CFtp::Enter_Dir(const std::string& dir) {
    if (!m_pConnection) {
        m_csLast_Error = "not connected";
        return false;
    }
    Connection& c = *m_pConnection;
    std::string url = c.base_url + Dir_Url_Path(c.curl, dir);
    // Emptied before the request so that the text of an earlier failure is not attached to this
    // one.
    c.error[0] = '\0';
    curl_easy_setopt(c.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c.curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = curl_easy_perform(c.curl);
    if (rc != CURLE_OK) {
        m_csLast_Error = curl_easy_strerror(rc);
        if (c.error[0] != '\0') {
            m_csLast_Error += std::string(": ") + c.error;
        }
        return false;
    }
    m_csCurrent_Dir = dir;
    return true;
}

bool CFtp::Set_Current_Dir(std::string_view dir) {
    // A path that starts with '/' replaces the current folder, and any other is appended to it:
    // "c" in "a/b" gives "a/b/c". With no current folder it counts from the login folder.
    auto target = [&] {
        if (!dir.empty() && dir[0] == '/') {
            return std::string(dir);
        }
        if (m_csCurrent_Dir.empty()) {
            return std::string(dir);
        }
        return m_csCurrent_Dir + "/" + std::string(dir);
    };
    if (Enter_Dir(target())) {
        return true;
    }
    // A failed entry may only mean that the server closed the idle connection, so there is one
    // more try on a new one. A folder that does not exist takes this way too and fails again.
    Connect();  // its result shows in whether a connection is left
    if (!m_pConnection) {
        return false;
    }
    return Enter_Dir(target());
}

// Needs an open connection, which List_Files checks first. A null command leaves libcurl with its
// default for a folder URL, LIST.
bool CFtp::Perform_Listing(const std::string& url, const char* command, std::string* body) {
    Connection& c = *m_pConnection;
    // Text received before a failed MLSD must not end up in front of the LIST answer.
    body->clear();
    c.error[0] = '\0';
    curl_easy_setopt(c.curl, CURLOPT_URL, url.c_str());
    // Enter_Dir leaves the handle set to fetch no body, so this has to be undone before a listing.
    curl_easy_setopt(c.curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c.curl, CURLOPT_CUSTOMREQUEST, command);
    curl_easy_setopt(c.curl, CURLOPT_WRITEDATA, body);
    CURLcode rc = curl_easy_perform(c.curl);
    // The handle outlives the caller's string, so the pointer is removed whether or not the
    // request succeeded. The custom command is cleared so that it cannot leak into later requests.
    curl_easy_setopt(c.curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c.curl, CURLOPT_CUSTOMREQUEST, nullptr);
    if (rc != CURLE_OK) {
        m_csLast_Error = curl_easy_strerror(rc);
        if (c.error[0] != '\0') {
            m_csLast_Error += std::string(": ") + c.error;
        }
        return false;
    }
    return true;
}

bool CFtp::List_Files(std::string_view filter, std::string_view exclude) {
    // Cleared first, so that after a failure the lists are empty and do not show an earlier
    // folder.
    m_saFile_Name.clear();
    m_saFile_Size.clear();
    if (!m_pConnection) {
        m_csLast_Error = "not connected";
        return false;
    }
    std::string url = m_pConnection->base_url + Dir_Url_Path(m_pConnection->curl, m_csCurrent_Dir);
    std::string body;
    std::vector<Ftp_Entry> entries;
    // MLSD gives exact sizes and kinds; a server without it gets LIST, read in its common forms.
    if (Perform_Listing(url, "MLSD", &body)) {
        entries = Parse_Mlsd_Listing(body);
    } else if (Perform_Listing(url, nullptr, &body)) {
        entries = Parse_List_Listing(body);
    } else {
        return false;
    }

    std::vector<std::pair<std::string, uint64_t>> files;
    for (const Ftp_Entry& entry : entries) {
        if (entry.is_dir || Dot_Entry(entry.name)) {
            continue;
        }
        std::string name = Utf8_To_Wide(entry.name);
        if (!filter.empty() && name.find(filter) == std::string::npos) {
            continue;
        }
        // The exclusion needs the whole name, whereas the filter matches any part of it; both
        // respect case. An empty filter lets everything through.
        if (name != exclude) {
            files.emplace_back(std::move(name), entry.size);
        }
    }
    // Servers list in any order; sorted, the first archive found is the same on every server.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, size] : files) {
        m_saFile_Name.push_back(std::move(name));
        m_saFile_Size.push_back(std::to_string(size));
    }
    // A folder without a matching file also gives false, although the listing itself succeeded.
    return !m_saFile_Name.empty();
}

// The result is still UTF-8: valid sequences are copied unchanged, and each byte that fits none
// becomes U+FFFD. As that takes three bytes, the output can be longer than the input.
std::string Utf8_To_Wide(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the length, the first bits of the code and the smallest code allowed
        // at that length. C3 A9 starts with 3 and ends as 3 * 64 + 0x29 = 0xE9.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        }
        // A sequence cut off by the end of the text is invalid, and this test keeps the loop from
        // reading past it.
        bool valid = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses codes written longer than necessary, surrogates and anything above 0x10FFFF. E0
        // 80 AF, for example, decodes to 0x2F, which is below 0x800.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a good character after a broken lead byte is kept: C3
            // 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

std::vector<Ftp_Entry> Parse_Mlsd_Listing(std::string_view body) {
    std::vector<Ftp_Entry> entries;
    For_Each_Line(body, [&](std::string_view line) {
        // The facts end at the first blank and everything after it is the name, further blanks
        // included: "type=file;size=12; a b.zip" gives size 12 and the name "a b.zip".
        size_t space = line.find(' ');
        if (space == std::string_view::npos || space + 1 >= line.size()) {
            return;
        }
        Ftp_Entry entry;
        entry.name = std::string(line.substr(space + 1));
        std::string_view facts = line.substr(0, space);
        bool typed = false;
        while (!facts.empty()) {
            size_t semi = facts.find(';');
            std::string_view fact = facts.substr(0, semi);
            // A last fact without a semicolon empties the rest and so ends the loop.
            facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
            size_t eq = fact.find('=');
            if (eq == std::string_view::npos) {
                continue;
            }
            std::string_view key = fact.substr(0, eq);
            std::string_view value = fact.substr(eq + 1);
            if (plat::Iequals(key, "type")) {
                typed = true;
                entry.is_dir = plat::Iequals(value, "dir") || plat::Iequals(value, "cdir") ||
                               plat::Iequals(value, "pdir");
            } else if (plat::Iequals(key, "size")) {
                To_Size(value, &entry.size);
            }
        }
        // Without a type fact nothing tells a file from a folder, so such a line is dropped.
        if (typed && !Dot_Entry(entry.name)) {
            entries.push_back(std::move(entry));
        }
    });
    return entries;
}

std::vector<Ftp_Entry> Parse_List_Listing(std::string_view body) {
    std::vector<Ftp_Entry> entries;
    For_Each_Line(body, [&](std::string_view line) {
        auto tokens = Tokens(line);
        // Four tokens are the least either form needs; a heading such as "total 12" falls out
        // here.
        if (tokens.size() < 4) {
            return;
        }
        Ftp_Entry entry;
        std::string_view first = tokens[0].second;
        // DOS form: date, time, "<DIR>" or size, name.
        if (first.size() >= 8 && first[2] == '-' && first[5] == '-' &&
            All_Digits(first.substr(0, 2))) {
            std::string_view what = tokens[2].second;
            entry.is_dir = plat::Iequals(what, "<DIR>");
            // In the DOS form the third column must be the folder mark or a plain number,
            // otherwise the line is ignored.
            if (!entry.is_dir && !To_Size(what, &entry.size)) {
                return;
            }
            entry.name = std::string(Rest_After(line, tokens, 2));
        } else {
            // Unix form: mode, links, owner, [group,] size, month, day, time or year, name.
            size_t month = 0;
            // The group column may be missing, so the month is searched for instead of counted to.
            // In "-rw-r--r-- 1 ftp ftp 2048 May 7 10:15 a b.zip" it is token 5, which makes token
            // 4 the size and the text after token 7 the name. The loop bound leaves room for day,
            // time and at least one name token.
            for (size_t i = 3; i + 3 < tokens.size(); ++i) {
                std::string_view day = tokens[i + 1].second;
                std::string_view time = tokens[i + 2].second;
                bool time_or_year = time.find(':') != std::string_view::npos ||
                                    (time.size() == 4 && All_Digits(time));
                if (Is_Month(tokens[i].second) && All_Digits(tokens[i - 1].second) &&
                    All_Digits(day) && day.size() <= 2 && time_or_year) {
                    month = i;
                    break;
                }
            }
            // The search starts at 3, so 0 can only mean that no month was found.
            if (month == 0 || !To_Size(tokens[month - 1].second, &entry.size)) {
                return;
            }
            entry.is_dir = first[0] == 'd';
            std::string_view name = Rest_After(line, tokens, month + 2);
            if (first[0] == 'l') {
                // A link is listed as "name -> target" and only the name is kept. It counts as a
                // file, whatever it points to.
                name = name.substr(0, name.find(" -> "));
            }
            entry.name = std::string(name);
        }
        if (!entry.name.empty() && !Dot_Entry(entry.name)) {
            entries.push_back(std::move(entry));
        }
    });
    return entries;
}
