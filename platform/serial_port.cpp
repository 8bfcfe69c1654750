#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/clock.h"
#include "platform/device_table.h"
#include "platform/named_lock.h"

namespace plat {
namespace {

struct Baud_Entry {
    int baud;
    speed_t code;
};

// The rates termios can express; a rate outside this table is refused rather than rounded.
constexpr Baud_Entry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool Baud_Code(int baud, speed_t& code) {
    for (const Baud_Entry& e : kBauds) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

// Pseudo-terminals and some adapters have no modem lines or break; that is not a failure.
bool Ioctl_Ok_Or_Unsupported(int result) {
    return result == 0 || errno == ENOTTY || errno == EINVAL;
}

int64_t Remaining_Ms(uint64_t deadline) {
    uint64_t now = Tick_Ms();
    return now >= deadline ? 0 : static_cast<int64_t>(deadline - now);
}

}  // namespace

Serial_Port::~Serial_Port() {
    Close();
}

bool Serial_Port::Open(int com_port) {
    std::optional<Device_Entry> entry = Find_Device(com_port);
    if (!entry || entry->device_path.empty()) {
        m_Errno = ENOENT;
        return false;
    }
    return Open_Path(entry->device_path);
}

bool Serial_Port::Open_Path(const std::filesystem::path& device) {
    if (m_Fd >= 0) {
        m_Errno = EBUSY;
        return false;
    }
    // Non-blocking so that every wait goes through poll() with a program-time limit.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_Errno = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        m_Errno = errno;
        close(fd);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        m_Errno = ENOTTY;
        close(fd);
        return false;
    }

    // TIOCEXCL does not stop a privileged process, so a lock file named after the device
    // number keeps our own processes (and every path that leads to the same device) apart.
    std::filesystem::path dir = Runtime_Dir();
    if (dir.empty()) {
        m_Errno = EACCES;
        close(fd);
        return false;
    }
    std::filesystem::path lock_file = dir / ("serial-" + std::to_string(major(st.st_rdev)) + "-" +
                                             std::to_string(minor(st.st_rdev)) + ".lock");
    int lock_fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        m_Errno = errno;
        close(fd);
        return false;
    }
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        m_Errno = errno == EWOULDBLOCK ? EBUSY : errno;
        close(lock_fd);
        close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        m_Errno = errno;
        flock(lock_fd, LOCK_UN);
        close(lock_fd);
        close(fd);
        return false;
    }

    m_Fd = fd;
    m_Lock_Fd = lock_fd;
    m_Lock_File = lock_file;
    m_Device = device;
    m_Errno = 0;
    return true;
}

void Serial_Port::Close() {
    // The lock goes before the descriptor: once the descriptor closes, the kernel may hand the
    // same device number to a new pseudo-terminal at once, whose opener must not find it taken.
    // While our descriptor is open the number cannot be reused, so nobody else needs the lock.
    if (m_Lock_Fd >= 0) {
        // The lock file stays: unlinking it would let two openers lock different files.
        flock(m_Lock_Fd, LOCK_UN);
        close(m_Lock_Fd);
        m_Lock_Fd = -1;
    }
    if (m_Fd >= 0) {
        // The exclusive flag lives on the tty, which may outlive this descriptor (a simulator
        // holds its own end open); clear it so the next open is not refused.
        ioctl(m_Fd, TIOCNXCL);
        close(m_Fd);
        m_Fd = -1;
    }
    m_Lock_File.clear();
    m_Device.clear();
}

bool Serial_Port::Configure(const Serial_Settings& settings) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    speed_t speed = 0;
    if (!Baud_Code(settings.baud, speed)) {
        m_Errno = EINVAL;
        return false;
    }
    termios tio{};
    if (tcgetattr(m_Fd, &tio) != 0) {
        m_Errno = errno;
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (settings.data_bits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        case 8:
            tio.c_cflag |= CS8;
            break;
        default:
            m_Errno = EINVAL;
            return false;
    }
    switch (settings.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            tio.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case Parity::Space:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
    }
    // termios has no 1.5 stop bits; the UART sends 1.5 for 5 data bits when asked for two.
    if (settings.stop_bits != Stop_Bits::One) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.flow == Flow_Control::Xon_Xoff) {
        tio.c_iflag |= IXON | IXOFF;
    } else if (settings.flow == Flow_Control::Rts_Cts) {
        tio.c_cflag |= CRTSCTS;
    }
    // With O_NONBLOCK, VMIN 1 makes an empty queue read as EAGAIN rather than as end of file.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(m_Fd, TCSANOW, &tio) != 0) {
        m_Errno = errno;
        return false;
    }
    // With RTS/CTS the driver owns RTS.
    bool lines = Set_Dtr(settings.dtr);
    if (settings.flow != Flow_Control::Rts_Cts) {
        lines = Set_Rts(settings.rts) && lines;
    }
    return lines;
}

int Serial_Port::Read(uint8_t* buffer, size_t size, int64_t timeout_ms) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    uint64_t deadline = Tick_Ms() + static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        ssize_t n = read(m_Fd, buffer, size);
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_Errno = errno;
            return -1;
        }
        // Nothing queued (or a hung-up line, which reads as end of file): poll tells which,
        // also when no time is left.
        int64_t left = Remaining_Ms(deadline);
        pollfd p{m_Fd, POLLIN, 0};
        int r = poll(&p, 1, left > 0 ? Real_Ms(left) : 0);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_Errno = errno;
            return -1;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_Errno = EIO;
            return -1;
        }
        if (r == 0 && left <= 0) {
            return 0;
        }
    }
}

int Serial_Port::Read_Now(uint8_t* buffer, size_t size) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    ssize_t n = read(m_Fd, buffer, size);
    if (n >= 0) {
        return static_cast<int>(n);  // 0: a hung-up line, which the next Read reports
    }
    if (errno == EAGAIN || errno == EINTR) {
        return 0;
    }
    m_Errno = errno;
    return -1;
}

int Serial_Port::Write(const uint8_t* data, size_t size, int64_t timeout_ms) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    uint64_t deadline = Tick_Ms() + static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 0);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(m_Fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_Errno = errno;
            return -1;
        }
        int64_t left = Remaining_Ms(deadline);
        if (left <= 0) {
            m_Errno = ETIMEDOUT;
            break;
        }
        pollfd p{m_Fd, POLLOUT, 0};
        int r = poll(&p, 1, Real_Ms(left));
        if (r < 0 && errno != EINTR) {
            m_Errno = errno;
            return -1;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_Errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(done);
}

bool Serial_Port::Purge(int flags) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    bool input = (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0;
    bool output = (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0;
    if (!input && !output) {
        return true;
    }
    int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (tcflush(m_Fd, which) != 0) {
        m_Errno = errno;
        return false;
    }
    return true;
}

int Serial_Port::Bytes_Queued() {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return -1;
    }
    int count = 0;
    if (ioctl(m_Fd, FIONREAD, &count) != 0) {
        m_Errno = errno;
        return -1;
    }
    return count;
}

bool Serial_Port::Set_Dtr(bool on) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    int bits = TIOCM_DTR;
    if (!Ioctl_Ok_Or_Unsupported(ioctl(m_Fd, on ? TIOCMBIS : TIOCMBIC, &bits))) {
        m_Errno = errno;
        return false;
    }
    return true;
}

bool Serial_Port::Set_Rts(bool on) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    int bits = TIOCM_RTS;
    if (!Ioctl_Ok_Or_Unsupported(ioctl(m_Fd, on ? TIOCMBIS : TIOCMBIC, &bits))) {
        m_Errno = errno;
        return false;
    }
    return true;
}

bool Serial_Port::Set_Break(bool on) {
    if (m_Fd < 0) {
        m_Errno = EBADF;
        return false;
    }
    if (!Ioctl_Ok_Or_Unsupported(ioctl(m_Fd, on ? TIOCSBRK : TIOCCBRK))) {
        m_Errno = errno;
        return false;
    }
    return true;
}

}  // namespace plat
