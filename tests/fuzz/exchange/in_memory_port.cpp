// The serial port of the fuzz targets: every port talks to the in-memory module. Defining the
// whole class here keeps the linker from taking platform/serial_port.cpp.
#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/serial_port.h"
#include "tests/fuzz/exchange/in_memory_module.h"

namespace fuzz::module {
namespace {

// Puts one scripted module behind all Serial_Port objects. A port's Write takes the next reply of
// the script and places its bytes in the receive queue; Read and Read_Now take them out again, and
// the rest of a split reply arrives only as the queue is polled. Script, queue and counts sit in
// one State shared by all ports, so Reset belongs before each input, ahead of Load or Queue, or
// the last input leaks into the next. Reads and writes on a closed port fail before they reach the
// module.
struct State {
    std::vector<Reply> replies;
    size_t next_reply = 0;
    std::deque<uint8_t> received;
    std::vector<uint8_t> on_the_way;  // the rest of a split reply
    // Counts only while on_the_way holds bytes; Write sets it and Queued counts it down.
    int polls_until_arrival = 0;
    bool refuse_opens = false;
    size_t writes = 0;
    size_t bytes_written = 0;
};

State& S() {
    static State state;
    return state;
}

void Arrive(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    S().received.insert(S().received.end(), bytes.begin() + static_cast<long>(from),
                        bytes.begin() + static_cast<long>(to));
}

}  // namespace

void Reset() {
    S() = State{};
    virtual_clock::Reset();
}

void Load(std::vector<Reply> replies) {
    S().replies = std::move(replies);
    S().next_reply = 0;
}

void Load_Script(Input& in) {
    std::vector<Reply> replies;
    // The 512 limit bounds the work for one input; what is left of the input then stays unread.
    while (!in.Empty() && replies.size() < 512) {
        Reply reply;
        const uint8_t control = in.Byte();
        reply.answer = static_cast<Answer>(control & 3);
        const size_t length = std::min<size_t>(in.U16(), 4096);
        if (reply.answer == Answer::Split) {
            // Read before the reply's bytes, as the record has it: 01 05 00 02 and five bytes give
            // a Split reply of five, two at once and three later.
            reply.split = in.Byte();
        }
        reply.bytes = in.Bytes(length);
        // The split point can exceed the bytes held, and Write uses it as an iterator offset, so
        // it must be cut to their number.
        reply.split = std::min(reply.split, reply.bytes.size());
        replies.push_back(std::move(reply));
    }
    Load(std::move(replies));
}

void Queue(const std::vector<uint8_t>& bytes) {
    Arrive(bytes, 0, bytes.size());
}

void Refuse_Opens(bool refuse) {
    S().refuse_opens = refuse;
}

size_t Writes() {
    return S().writes;
}

size_t Bytes_Written() {
    return S().bytes_written;
}

bool Open_Allowed() {
    return !S().refuse_opens;
}

int Write(const uint8_t*, size_t size) {
    State& s = S();
    // Counts failed writes too, while bytes_written grows only for writes that succeed.
    ++s.writes;
    if (s.next_reply >= s.replies.size()) {
        s.bytes_written += size;
        return static_cast<int>(size);
    }
    const Reply& reply = s.replies[s.next_reply++];
    switch (reply.answer) {
        case Answer::Whole:
            Arrive(reply.bytes, 0, reply.bytes.size());
            break;
        case Answer::Split:
            Arrive(reply.bytes, 0, reply.split);
            s.on_the_way.insert(s.on_the_way.end(),
                                reply.bytes.begin() + static_cast<long>(reply.split),
                                reply.bytes.end());
            // The first poll brings this to 1 and the second to 0, which delivers the rest.
            // Another split reply before then joins the same rest and starts the count again.
            s.polls_until_arrival = 2;
            break;
        case Answer::Silent:
            break;
        case Answer::Write_Fails:
            return -1;
    }
    s.bytes_written += size;
    return static_cast<int>(size);
}

size_t Queued() {
    State& s = S();
    // The count drops only while something is on the way, so idle polls do not use it up.
    if (!s.on_the_way.empty() && --s.polls_until_arrival <= 0) {
        Arrive(s.on_the_way, 0, s.on_the_way.size());
        s.on_the_way.clear();
    }
    return s.received.size();
}

size_t Take(uint8_t* out, size_t size) {
    State& s = S();
    const size_t n = std::min(size, s.received.size());
    std::copy_n(s.received.begin(), n, out);
    s.received.erase(s.received.begin(), s.received.begin() + static_cast<long>(n));
    return n;
}

void Purge_Received() {
    // Leaves on_the_way alone: the rest of a split reply still arrives after a purge.
    S().received.clear();
}

}  // namespace fuzz::module

namespace plat {

namespace {
constexpr int kFake_Fd = 1 << 20;  // never a real descriptor
}

Serial_Port::~Serial_Port() {
    Close();
}

bool Serial_Port::Open(int) {
    return Open_Path("/dev/in-memory-module");
}

bool Serial_Port::Open_Path(const std::filesystem::path& device) {
    // An open port must be closed first; a second open fails and keeps the current device.
    if (m_Fd >= 0) {
        m_Errno = EBUSY;
        return false;
    }
    if (!fuzz::module::Open_Allowed()) {
        m_Errno = ENOENT;
        return false;
    }
    m_Fd = kFake_Fd;
    m_Device = device;
    m_Errno = 0;
    return true;
}

void Serial_Port::Close() {
    m_Fd = -1;
    m_Lock_Fd = -1;
}

bool Serial_Port::Configure(const Serial_Settings&) {
    return m_Fd >= 0;
}

int Serial_Port::Read(uint8_t* buffer, size_t size, int64_t timeout_ms) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    if (fuzz::module::Queued() == 0) {
        // Nobody really waits: the whole timeout passes on the virtual clock at once, 100 ms as
        // 100000000 ns, and a negative timeout as zero.
        fuzz::virtual_clock::Advance_Ns(std::max<int64_t>(timeout_ms, 0) * 1000000);
        // This second look is also a second poll, so a split reply with nothing at once arrives
        // within a single Read. If the queue is still empty, 0 means a timeout, not an error.
        if (fuzz::module::Queued() == 0) {
            return 0;
        }
    }
    return static_cast<int>(fuzz::module::Take(buffer, size));
}

int Serial_Port::Read_Now(uint8_t* buffer, size_t size) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    // A look at the queue, as Bytes_Queued: bytes on the way may arrive with it.
    if (fuzz::module::Queued() == 0) {
        return 0;
    }
    return static_cast<int>(fuzz::module::Take(buffer, size));
}

int Serial_Port::Write(const uint8_t* data, size_t size, int64_t) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    int n = fuzz::module::Write(data, size);
    if (n < 0) {
        m_Errno = EIO;
    }
    return n;
}

bool Serial_Port::Purge(int flags) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    if ((flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0) {
        fuzz::module::Purge_Received();
    }
    return true;
}

int Serial_Port::Bytes_Queued() {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    return static_cast<int>(fuzz::module::Queued());
}

bool Serial_Port::Set_Dtr(bool) {
    return m_Fd >= 0;
}

bool Serial_Port::Set_Rts(bool) {
    return m_Fd >= 0;
}

bool Serial_Port::Set_Break(bool) {
    return m_Fd >= 0;
}

}  // namespace plat
