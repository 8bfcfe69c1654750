// For the FTP tests: a real FTP server (tests/app/ftp_server.py under /usr/bin/python3) on
// 127.0.0.1, serving a folder that the test fills, started on a free port, awaited by polling
// connect, stopped by its pid. Its log file holds every command a client sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ftp_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class Temp_Dir {
  public:
    Temp_Dir() {
        std::string tmpl = (fs::temp_directory_path() / "nalvio_ftp_test.XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) {
            m_Path = tmpl;
        }
    }
    ~Temp_Dir() {
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    Temp_Dir(const Temp_Dir&) = delete;
    Temp_Dir& operator=(const Temp_Dir&) = delete;
    const fs::path& Path() const { return m_Path; }

  private:
    fs::path m_Path;
};

inline void Write_File(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

inline std::string Read_File(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A loopback port that nothing listened on a moment ago.
inline int Free_Port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof(addr);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

inline bool Accepts_Connections(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

class Server {
  public:
    Server(fs::path root, std::string user, std::string password, bool no_mlsd = false)
        : m_Root(std::move(root)),
          m_User(std::move(user)),
          m_Password(std::move(password)),
          m_No_Mlsd(no_mlsd),
          m_Log(m_Root.parent_path() / (m_Root.filename().string() + ".ftp_log")) {}
    ~Server() { Stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts on port (a free one when 0) and waits, at most 5 s, until it accepts connections.
    bool Start(int port = 0) {
        // Another process may take a free port before the server binds it: a server that ends
        // before it accepts is started again on another free port.
        const int attempts = port != 0 ? 1 : 5;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const Outcome outcome = Start_Once(port != 0 ? port : Free_Port());
            if (outcome != Outcome::Ended) {
                return outcome == Outcome::Started;
            }
        }
        return false;
    }

    // Ends the server by its pid; the kernel closes its connections (a dropped connection).
    void Stop() {
        if (m_Pid <= 0) {
            return;
        }
        kill(m_Pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }

    int Port() const { return m_Port; }
    // The commands clients sent since the server was first started, one a line ("CWD pub").
    std::string Log() const { return Read_File(m_Log); }
    void Clear_Log() const { Write_File(m_Log, ""); }
    // How many lines of the log start with word.
    int Count(const std::string& word) const {
        std::istringstream lines(Log());
        std::string line;
        int n = 0;
        while (std::getline(lines, line)) {
            if (line == word || line.rfind(word + " ", 0) == 0) {
                ++n;
            }
        }
        return n;
    }

  private:
    enum class Outcome { Started, Ended, Failed };

    Outcome Start_Once(int port) {
        Stop();
        m_Port = port;
        std::string script = std::string(NALVIO_SOURCE_DIR) + "/tests/app/ftp_server.py";
        std::vector<std::string> args = {
            "/usr/bin/python3", script, "--port", std::to_string(m_Port), "--root", m_Root.string(),
            "--user",           m_User, "--log",  m_Log.string()};
        if (m_No_Mlsd) {
            args.push_back("--no-mlsd");
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // Our environment and the password; the password stays out of the command line.
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("FTP_TEST_PASSWORD=", 0) != 0) {
                env_text.emplace_back(*e);
            }
        }
        env_text.push_back("FTP_TEST_PASSWORD=" + m_Password);
        std::vector<char*> envp;
        for (std::string& e : env_text) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            m_Pid = -1;
            return Outcome::Failed;
        }
        for (int i = 0; i < 250; ++i) {
            if (Accepts_Connections(m_Port)) {
                return Outcome::Started;
            }
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;  // it ended: its port was taken, or the script or pyftpdlib is broken
                return Outcome::Ended;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return Outcome::Failed;
    }

    fs::path m_Root;
    std::string m_User;
    std::string m_Password;
    bool m_No_Mlsd;
    fs::path m_Log;
    int m_Port = 0;
    pid_t m_Pid = -1;
};

}  // namespace ftp_test
