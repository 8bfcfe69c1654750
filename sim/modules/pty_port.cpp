/*
 * Keeps a simulated serial port on a pseudo-terminal: Appear opens the pair and enters it in the
 * device table, Read and Write use the non-blocking master, and Vanish takes it all back.
 * Transfers run outside the lock, counted in by Enter and out by Leave, and Vanish closes the
 * descriptors once that count is zero. An eventfd breaks into calls waiting in poll, either for
 * Wake or because the port is closing. Timeouts are held as deadlines in program milliseconds and
 * turned into real ones for poll.
 */
#include "sim/modules/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace sim {
namespace {

int64_t Remaining_Ms(uint64_t deadline) {
    // Compared before subtracting, since the unsigned difference would wrap once the deadline has
    // passed.
    uint64_t now = plat::Tick_Ms();
    return now >= deadline ? 0 : static_cast<int64_t>(deadline - now);
}

uint64_t Deadline(int64_t timeout_ms) {
    return plat::Tick_Ms() + static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 0);
}

void Drain_Wake(int wake) {
    uint64_t value = 0;
    // A read returns the eventfd's whole counter and resets it; the next one fails on the empty
    // non-blocking descriptor and ends the loop.
    while (read(wake, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
    }
}

enum class Wait_Result { Ready, Timeout, Woken, Failed };

// Waits on the master for events, or on the wake descriptor; a wake is consumed.
Wait_Result Wait(int master, int wake, short events, int64_t left_ms) {
    // Returning before the poll leaves a pending wake in place for a later wait.
    if (left_ms <= 0) {
        return Wait_Result::Timeout;
    }
    pollfd p[2] = {{master, events, 0}, {wake, POLLIN, 0}};
    int r = poll(p, 2, plat::Real_Ms(left_ms));
    if (r < 0) {
        // An interrupted poll counts as Ready: the caller tries its transfer again and comes back
        // with the time that is left.
        return errno == EINTR ? Wait_Result::Ready : Wait_Result::Failed;
    }
    if (r == 0) {
        return Wait_Result::Timeout;
    }
    // A wake wins over data that is ready at the same moment. If another waiter has already
    // consumed it, the read fails and the caller simply tries again.
    if ((p[1].revents & POLLIN) != 0) {
        uint64_t value = 0;
        if (read(wake, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            return Wait_Result::Woken;
        }
    }
    if ((p[0].revents & POLLNVAL) != 0) {
        return Wait_Result::Failed;
    }
    return Wait_Result::Ready;
}

}  // namespace

Pty_Port::Pty_Port(plat::Device_Entry identity, std::filesystem::path table_file)
    : m_Identity(std::move(identity)), m_Table(std::move(table_file)) {
    // Description "PLC Relay Board" on port 7 gives "PLC Relay Board (COM7)".
    if (m_Identity.friendly_name.empty() && !m_Identity.description.empty()) {
        m_Identity.friendly_name =
            m_Identity.description + " (COM" + std::to_string(m_Identity.com_port) + ")";
    }
    m_Identity.present = true;
    m_Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Pty_Port::~Pty_Port() {
    Vanish();
    std::lock_guard<std::mutex> guard(m_Lock);
    // Closed after Vanish, which still needs it to wake waiting calls.
    if (m_Wake >= 0) {
        close(m_Wake);
        m_Wake = -1;
    }
}

bool Pty_Port::Appear() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Master >= 0) {
        return true;
    }
    if (m_Wake < 0) {
        return false;
    }
    termios raw{};
    // Raw mode passes binary bytes unchanged, without echo or line editing.
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    int master = -1;
    int slave = -1;
    char name[PATH_MAX] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        return false;
    }
    // A child program that inherited the master would keep the terminal from hanging up when
    // Vanish closes it.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_Master = master;
    // The slave stays open here because on Linux reading the master fails while nobody holds the
    // slave.
    m_Slave = slave;
    m_Slave_Path = name;
    plat::Device_Entry entry = m_Identity;
    entry.device_path = m_Slave_Path;
    // Vanish takes the same non-recursive mutex, so calling it below with the lock held would
    // deadlock.
    lock.unlock();
    if (!m_Table.empty() && !plat::Device_Table_File_Add(m_Table, entry)) {
        Vanish();
        return false;
    }
    return true;
}

void Pty_Port::Vanish() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Master < 0 || m_Closing) {
        return;
    }
    // Set before the wake, so that woken calls see the closing and Enter turns new ones away.
    m_Closing = true;
    if (m_Wake >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(m_Wake, &one, sizeof one);
    }
    // The wait gives up the lock so that Leave can run. Closing earlier could let a call in
    // progress use a descriptor number that has since gone to another file.
    m_Idle.wait(lock, [this] { return m_Busy == 0; });
    if (!m_Table.empty()) {
        plat::Device_Table_File_Remove(m_Table, m_Identity.com_port);
    }
    // Closing the master hangs up every descriptor the tool holds on the slave.
    close(m_Master);
    close(m_Slave);
    m_Master = -1;
    m_Slave = -1;
    m_Slave_Path.clear();
    // Woken_Closing puts the wake back for others, so one may be left over; it would cut short the
    // first wait after the next Appear.
    if (m_Wake >= 0) {
        Drain_Wake(m_Wake);
    }
    m_Closing = false;
}

bool Pty_Port::Present() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Master >= 0 && !m_Closing;
}

std::string Pty_Port::Slave_Path() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Slave_Path;
}

plat::Device_Entry Pty_Port::Entry() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    plat::Device_Entry entry = m_Identity;
    entry.device_path = m_Slave_Path;
    entry.present = m_Master >= 0;
    return entry;
}

// Hands out copies of the descriptors, which stay open until the matching Leave. After false,
// Leave must not be called.
bool Pty_Port::Enter(int& master, int& wake) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Master < 0 || m_Closing) {
        return false;
    }
    ++m_Busy;
    master = m_Master;
    wake = m_Wake;
    return true;
}

bool Pty_Port::Woken_Closing() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Closing) {
        // The wake was consumed here; the other waiter (a Read beside a Write) needs it too.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(m_Wake, &one, sizeof one);
    }
    return m_Closing;
}

void Pty_Port::Leave() {
    std::lock_guard<std::mutex> guard(m_Lock);
    --m_Busy;
    m_Idle.notify_all();
}

int Pty_Port::Read(uint8_t* buffer, size_t size, int64_t timeout_ms) {
    int master = -1;
    int wake = -1;
    if (!Enter(master, wake)) {
        return -1;
    }
    uint64_t deadline = Deadline(timeout_ms);
    int result = 0;
    for (;;) {
        if (size == 0) {
            break;
        }
        // Tried before any waiting, so a timeout of 0 still fetches bytes that are already there.
        ssize_t n = read(master, buffer, size);
        if (n > 0) {
            result = static_cast<int>(n);
            break;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            result = -1;
            break;
        }
        Wait_Result w = Wait(master, wake, POLLIN, Remaining_Ms(deadline));
        if (w == Wait_Result::Timeout) {
            break;
        }
        if (w == Wait_Result::Failed) {
            result = -1;
            break;
        }
        if (w == Wait_Result::Woken) {
            // A plain Wake looks like a timeout to the caller (0); closing is an error (-1).
            result = Woken_Closing() ? -1 : 0;
            break;
        }
    }
    Leave();
    return result;
}

int Pty_Port::Read_Exact(uint8_t* buffer, size_t size, int64_t timeout_ms) {
    // One deadline covers all the partial reads: if 3 of 8 bytes take 40 of 100 ms, the other 5
    // have 60 left. A timeout or wake returns the count so far, but an error returns -1 even when
    // some bytes have been stored.
    uint64_t deadline = Deadline(timeout_ms);
    size_t done = 0;
    while (done < size) {
        int64_t left = Remaining_Ms(deadline);
        if (left <= 0) {
            break;
        }
        int n = Read(buffer + done, size - done, left);
        if (n < 0) {
            return -1;
        }
        done += static_cast<size_t>(n);
        if (n == 0 && Remaining_Ms(deadline) > 0) {
            break;  // woken
        }
    }
    return static_cast<int>(done);
}

int Pty_Port::Write(const uint8_t* data, size_t size, int64_t timeout_ms) {
    int master = -1;
    int wake = -1;
    if (!Enter(master, wake)) {
        return -1;
    }
    uint64_t deadline = Deadline(timeout_ms);
    size_t done = 0;
    bool failed = false;
    while (done < size) {
        ssize_t n = write(master, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            failed = true;
            break;
        }
        // Reached when the terminal takes no more for now. Running out of time is no error: the
        // result is then the number of bytes accepted, which may be less than size.
        Wait_Result w = Wait(master, wake, POLLOUT, Remaining_Ms(deadline));
        if (w == Wait_Result::Timeout) {
            break;
        }
        if (w == Wait_Result::Failed) {
            failed = true;
            break;
        }
        if (w == Wait_Result::Woken) {
            failed = Woken_Closing();
            break;
        }
    }
    Leave();
    return failed ? -1 : static_cast<int>(done);
}

int Pty_Port::Write(std::string_view text, int64_t timeout_ms) {
    return Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), timeout_ms);
}

void Pty_Port::Discard_Input() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Master >= 0) {
        tcflush(m_Master, TCIFLUSH);
    }
}

void Pty_Port::Wake() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Wake >= 0) {
        // The eventfd keeps its count, so a wake sent while nobody waits ends the next wait;
        // several sent before that merge into one.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(m_Wake, &one, sizeof one);
    }
}

}  // namespace sim
