// The production line's messages to the station (the test-station messages, handled as window
// messages) arrive as datagrams on a local socket in the private runtime folder. One datagram is
// one message: "<number> <lParam>" and, after one blank, its text (UTF-8, may be empty), e.g.
// "0xFBB 3 861234567890123;SN1". The receiver takes datagrams only from processes of its own user
// (the kernel's credentials of each datagram).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

struct Line_Message {
    uint32_t msg = 0;    // the message number (0xFBA to 0xFBF, ...)
    int64_t lParam = 0;  // the test-station number or path
    std::string text;    // the wParam text; empty for messages without one
};

constexpr size_t kLine_Message_Max = 4096;

// The socket the station listens on: <runtime folder>/line.sock.
std::filesystem::path Line_Socket_Path();

// "<number> <lParam>[ <text>]": number decimal or 0x-hexadecimal, lParam a signed decimal.
bool Parse_Line_Message(std::string_view datagram, Line_Message* out);
std::string Format_Line_Message(const Line_Message& message);

class Line_Receiver {
  public:
    Line_Receiver() = default;
    ~Line_Receiver();
    Line_Receiver(const Line_Receiver&) = delete;
    Line_Receiver& operator=(const Line_Receiver&) = delete;

    // Binds a datagram socket at path (a stale socket file there is replaced); false with Error().
    bool Open(const std::filesystem::path& path);
    void Close();
    int Fd() const { return m_Fd; }  // non-blocking; readable when a datagram waits

    enum class Result { Message, Nothing, Refused };
    // One datagram: Message with *out filled; Nothing when none waits; Refused (with *why) for a
    // datagram of another user or one that is not a message.
    Result Receive(Line_Message* out, std::string* why);
    const std::string& Error() const { return m_Error; }

  private:
    int m_Fd = -1;
    std::filesystem::path m_Path;
    std::string m_Error;
};

// Sends one message to the socket at path; false with *error.
bool Send_Line_Message(const std::filesystem::path& path, const Line_Message& message,
                       std::string* error);

}  // namespace plat
