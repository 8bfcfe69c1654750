// Sends one production-line message to a running station:
//   line_send [--socket PATH] NUMBER LPARAM [TEXT]
// NUMBER decimal or 0x-hexadecimal (0xFBA vision init, 0xFBB barcode, 0xFBC new MO, 0xFBD clear
// statistics, 0xFBE fixture code, 0xFBF MO query); TEXT is the message's text, if it has one.
#include <cstdio>
#include <string>

#include "platform/line_messages.h"

int main(int argc, char** argv) {
    std::filesystem::path socket = plat::Line_Socket_Path();
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--socket") {
        socket = argv[i + 1];
        i += 2;
    }
    if (argc - i < 2 || argc - i > 3) {
        std::fprintf(stderr, "usage: %s [--socket PATH] NUMBER LPARAM [TEXT]\n", argv[0]);
        return 2;
    }
    std::string datagram = std::string(argv[i]) + " " + argv[i + 1];
    if (argc - i == 3) {
        datagram += std::string(" ") + argv[i + 2];
    }
    plat::Line_Message message;
    if (!plat::Parse_Line_Message(datagram, &message)) {
        std::fprintf(stderr, "%s: NUMBER and LPARAM must be numbers\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!plat::Send_Line_Message(socket, message, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
