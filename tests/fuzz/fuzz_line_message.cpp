// The datagrams of the line's local socket: any bytes. A datagram that parses formats back to a
// datagram that parses to the same message.
#include <cstdint>
#include <string>

#include "platform/line_messages.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    plat::Line_Message message;
    if (!plat::Parse_Line_Message(datagram, &message)) {
        return 0;
    }
    plat::Line_Message again;
    fuzz::Check(plat::Parse_Line_Message(plat::Format_Line_Message(message), &again),
                "a parsed message does not format back into a message");
    fuzz::Check(
        again.msg == message.msg && again.lParam == message.lParam && again.text == message.text,
        "the message changed on its way back");
    return 0;
}
