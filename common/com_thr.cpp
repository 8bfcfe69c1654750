/*
 * Runs a serial port with two background threads: one moves arriving bytes into recvBuffer and
 * calls the receive callback, the other writes out what is queued in sendBuffer. Event descriptors
 * wake and stop the threads, which otherwise sleep in poll(). Open_Thr_Com prepares the port, the
 * events and the queues before it starts the threads, and Close_Thr_Com joins the threads before
 * it closes what they use. Each queue has its own mutex, and the error text has another.
 * Write_Overlapped goes round the queue and writes in the calling thread.
 */
#include "common/com_thr.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr int READ_CHUNK = 512;
constexpr int WRITE_CHUNK = 1100;
constexpr uint8_t XON_CHAR = 0x11;
constexpr uint8_t XOFF_CHAR = 0x13;

// Waits without a time limit; EINTR is not an answer.
int Poll_Forever(pollfd* fds, nfds_t count) {
    for (;;) {
        int r = poll(fds, count, -1);
        if (r >= 0 || errno != EINTR) {
            return r;
        }
    }
}

// poll() reports hang-up, error and invalid descriptor even when they were not asked for, so they
// count as fired too. An entry with descriptor -1 is skipped by poll() and never fires.
bool Fired(const pollfd& p) {
    return (p.revents & (POLLIN | POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Thr_Event::~Thr_Event() {
    Close();
}

bool Thr_Event::Create() {
    // Closing first keeps a second Create from leaking the earlier descriptor.
    Close();
    // Without EFD_NONBLOCK, Reset would block on an event that is not set.
    m_Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return m_Fd >= 0;
}

void Thr_Event::Close() {
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
}

// The event stays set, and wakes every poll on it, until Reset is called. On an event that was not
// created this does nothing, so Close_Thr_Com can call it after an open that failed early.
void Thr_Event::Set() {
    if (m_Fd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(m_Fd, &one, sizeof one);
        (void)r;  // a full counter is still set
    }
}

void Thr_Event::Reset() {
    if (m_Fd >= 0) {
        uint64_t value = 0;
        // One read takes the whole counter back to zero, so three calls of Set before it count as
        // a single wake-up.
        ssize_t r = read(m_Fd, &value, sizeof value);
        (void)r;  // EAGAIN: was not set
    }
}

// ---------------------------------------------------------------------------------------------

CCom_Thr::~CCom_Thr() {
    // Destroying a std::thread that is still joinable ends the program, so both threads must be
    // joined before the members go.
    Close_Thr_Com();
}

std::string CCom_Thr::Error_Info() const {
    // The worker threads set the text too, so it is copied under the lock and not handed out by
    // reference.
    std::lock_guard<std::mutex> guard(m_Error_Lock);
    return m_csError_Info;
}

void CCom_Thr::Set_Error(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_Error_Lock);
    m_csError_Info = text;
}

bool CCom_Thr::Open_Thr_Com() {
    if (m_hCom.Is_Open()) {
        // An open port is left as it is; settings changed since then are not applied by this call.
        return true;
    }
    bool ok = false;
    // The loop runs once: each break leads to the shared clean-up below, whichever step failed.
    do {
        if (!m_hCom.Open(m_iCom_Port)) {
            Set_Error(plat::Format("FAIL, Open thr com %d failed, error:0x%X!", m_iCom_Port,
                                   static_cast<unsigned>(m_hCom.Last_Error())));
            break;
        }
        // Reads return what has arrived and writes wait for room: the port's own descriptor is
        // non-blocking, and the threads wait in poll().
        m_hCom.Purge(15);
        m_hCom.Purge(15);
        if (!Config_Com_State()) {
            Set_Error(plat::Format("FAIL, Config com %d state failed!", m_iCom_Port));
            break;
        }
        struct Named_Event {
            Thr_Event* event;
            const char* name;
        } events[] = {{&hKillWriteThreadEvent, "hKillWriteThreadEvent"},
                      {&hKillReadThreadEvent, "hKillReadThreadEvent"},
                      {&hWriteRequestEvent, "hWriteRequestEvent"},
                      {&hReadRequestEvent, "hReadRequestEvent"},
                      {&hBreakRequestEvent, "hBreakRequestEvent"}};
        bool events_ok = true;
        for (const Named_Event& e : events) {
            if (!e.event->Create()) {
                Set_Error(
                    plat::Format("FAIL, COM:%d, CreateEvent %s failed!", m_iCom_Port, e.name));
                events_ok = false;
                break;
            }
        }
        if (!events_ok) {
            break;
        }
        // The queues must be ready before the threads start, since the read thread may add bytes
        // at once. This also discards whatever an earlier session left in them.
        Buffer_Init(sendBuffer, THR_BUFF_SEND_ID);
        Buffer_Init(recvBuffer, THR_BUFF_RECV_ID);
        try {
            hReadThread = std::thread(&CCom_Thr::Read_Thread, this);
        } catch (const std::system_error&) {
            Set_Error(plat::Format("FAIL, COM:%d, CreateEvent hReadThread failed!", m_iCom_Port));
            break;
        }
        try {
            hWriteThread = std::thread(&CCom_Thr::Write_Thread, this);
        } catch (const std::system_error&) {
            // The read thread is already running at this point; Close_Thr_Com stops and joins it.
            Set_Error(plat::Format("FAIL, COM:%d, CreateEvent hWriteThread failed!", m_iCom_Port));
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        Close_Thr_Com();
    }
    return ok;
}

// Must not be called from the receive or send callback: these run on the threads joined here, and
// a thread cannot join itself.
void CCom_Thr::Close_Thr_Com() {
    // Also cleans up after a failed open, which may have made some of the pieces.
    hKillWriteThreadEvent.Set();
    hKillReadThreadEvent.Set();
    // A thread that was never started is not joinable and is skipped.
    if (hReadThread.joinable()) {
        hReadThread.join();
    }
    if (hWriteThread.joinable()) {
        hWriteThread.join();
    }
    // Only now is it certain that no worker thread still reads, writes or polls these descriptors.
    m_hCom.Close();
    hKillWriteThreadEvent.Close();
    hKillReadThreadEvent.Close();
    hWriteRequestEvent.Close();
    hReadRequestEvent.Close();
    hBreakRequestEvent.Close();
    m_bRead_Pending = 0;
}

bool CCom_Thr::Config_Com_State() {
    plat::Serial_Settings s;
    s.baud = m_iBaud_Rate;
    s.data_bits = m_iByte_Size & 0xFF;
    // Only the low byte counts. The values are codes, not numbers of stop bits: 0 is one, 1 is one
    // and a half, 2 is two; others fail the open.
    switch (m_iStop_Bits & 0xFF) {
        case 0:
            s.stop_bits = plat::Stop_Bits::One;
            break;
        case 1:
            s.stop_bits = plat::Stop_Bits::One_Half;
            break;
        case 2:
            s.stop_bits = plat::Stop_Bits::Two;
            break;
        default:
            return false;
    }
    switch (m_iParity & 0xFF) {
        case 0:
            s.parity = plat::Parity::None;
            break;
        case 1:
            s.parity = plat::Parity::Odd;
            break;
        case 2:
            s.parity = plat::Parity::Even;
            break;
        case 3:
            s.parity = plat::Parity::Mark;
            break;
        case 4:
            s.parity = plat::Parity::Space;
            break;
        default:
            return false;
    }
    s.dtr = m_iDtr_On != 0;
    s.rts = m_iRts_On != 0;
    s.flow = plat::Flow_Control::None;
    // Mode 2 gives RTS/CTS only when m_iRts_On is exactly 1. With a value such as 2, RTS was
    // raised above and is lowered again here, and no flow control is used.
    if (m_iFlow_Ctrl == 2) {
        if (m_iRts_On == 1) {
            s.flow = plat::Flow_Control::Rts_Cts;
        } else {
            s.rts = false;
        }
    } else if (m_iFlow_Ctrl == 1) {
        s.flow = plat::Flow_Control::Xon_Xoff;
    }
    if (!m_hCom.Configure(s)) {
        return false;
    }
    if (s.flow == plat::Flow_Control::Xon_Xoff) {
        // Done after Configure, on the settings read back from the port, so that only the two flow
        // characters change.
        termios tio{};
        if (tcgetattr(m_hCom.Fd(), &tio) != 0) {
            return false;
        }
        tio.c_cc[VSTART] = XON_CHAR;
        tio.c_cc[VSTOP] = XOFF_CHAR;
        if (tcsetattr(m_hCom.Fd(), TCSANOW, &tio) != 0) {
            return false;
        }
    }
    return true;
}

// Writes in the calling thread, so the caller learns the outcome directly. The time limit covers
// the whole call, not each piece: true means that all count bytes were accepted.
bool CCom_Thr::Write_Overlapped(const uint8_t* bytes, uint32_t count) {
    int fd = m_hCom.Fd();
    if (fd < 0) {
        return false;
    }
    // A module that stops reading must not hold the caller for ever: the limit is the one the
    // blocking ports give a write, and a write it cuts short is a failed write.
    const uint64_t deadline = plat::Tick_Ms() + Write_Limit_Ms(count);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        // The driver may take only a part: if 300 of 1000 bytes go out, the next write starts at
        // byte 300 with 700 left.
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Set_Error(plat::Format("FATL, WriteFile Error = %d", errno));
            return false;
        }
        const uint64_t now = plat::Tick_Ms();
        if (now >= deadline) {
            Set_Error(plat::Format("FATL, WriteFile Error = %d, %u of %u bytes written", ETIMEDOUT,
                                   done, count));
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        // Waits at most for the time that remains. A wait that runs out returns 0, and the loop
        // tries one more write before the deadline check gives up.
        int r = poll(&p, 1, plat::Real_Ms(static_cast<int64_t>(deadline - now)));
        if (r < 0 && errno != EINTR) {
            return false;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

bool CCom_Thr::Buffer_Init(THR_BUFF& queue, int buffer_id) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    queue.capacity = THR_BUFF_CAPACITY;
    queue.length = 0;
    queue.buffer_id = buffer_id;
    std::memset(queue.data, 0, THR_BUFF_CAPACITY + 1);
    return true;
}

bool CCom_Thr::Buffer_Add(THR_BUFF& queue, const uint8_t* bytes, int count) {
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(queue.mutex);
        // An add stores everything or nothing. The strict comparison keeps length below capacity:
        // with capacity 100 and length 90, 9 bytes fit and 10 do not.
        if (count >= 0 && count < queue.capacity - queue.length) {
            std::memcpy(queue.data + queue.length, bytes, static_cast<size_t>(count));
            queue.length += count;
            return true;
        }
        id = queue.buffer_id;
    }
    // Shown without the mutex, so that the owner can go on draining while the box is open.
    plat::Message_Box(plat::Format("FAIL, Buffer %d thr add data failed!", id));
    return false;
}

// Takes bytes from the front, oldest first, and returns how many: asking for 1100 with 300 queued
// gives 300, and a negative count gives 0. The destination must have room for count bytes.
int CCom_Thr::Buffer_Get(int count, THR_BUFF& queue, uint8_t* destination) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    int n = std::clamp(count, 0, queue.length);
    std::memcpy(destination, queue.data, static_cast<size_t>(n));
    // The remaining bytes move to the front; the two ranges can overlap, which memcpy does not
    // allow.
    std::memmove(queue.data, queue.data + n, static_cast<size_t>(queue.length - n));
    queue.length -= n;
    return n;
}

void CCom_Thr::Buffer_Del(int count, THR_BUFF& queue) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    int n = std::clamp(count, 0, queue.length);
    std::memmove(queue.data, queue.data + n, static_cast<size_t>(queue.length - n));
    queue.length -= n;
}

// Empties the queue but keeps buffer_id, which the message in Buffer_Add shows.
void CCom_Thr::Buffer_Clear(THR_BUFF& queue) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    queue.capacity = THR_BUFF_CAPACITY;
    queue.length = 0;
    std::memset(queue.data, 0, THR_BUFF_CAPACITY + 1);
}

void CCom_Thr::Report_Comm_Error(uint32_t errors) {
    static const struct {
        uint32_t flag;
        const char* name;
    } names[] = {{0x1, "CE_RXOVER"}, {0x2, "CE_OVERRUN"},  {0x4, "CE_RXPARITY"}, {0x8, "CE_FRAME"},
                 {0x10, "CE_BREAK"}, {0x100, "CE_TXFULL"}, {0x200, "CE_PTO"},    {0x400, "CE_IOE"},
                 {0x800, "CE_DNS"},  {0x1000, "CE_OOP"},   {0x8000, "CE_MODE"}};
    // The argument is a bit mask, so 0x6 calls the text callback twice, with "CE_OVERRUN" and
    // "CE_RXPARITY". The flags callback then gets the whole mask once.
    for (const auto& n : names) {
        if ((errors & n.flag) != 0 && m_Error_Text_Callback) {
            m_Error_Text_Callback(*this, n.name);
        }
    }
    if (m_Error_Flags_Callback) {
        m_Error_Flags_Callback(*this, errors);
    }
}

// ---------------------------------------------------------------------------------------------

void CCom_Thr::Read_Thread() {
    int fd = m_hCom.Fd();
    uint8_t area[READ_CHUNK + 1];
    // A port that has gone (unplugged, its peer closed) reads as an error for ever after: the
    // thread then waits only for its events.
    bool gone = false;
    m_bRead_Pending = 0;
    for (;;) {
        bool hung_up = false;
        if (!gone) {
            std::memset(area, 0, sizeof area);
            ssize_t n = read(fd, area, READ_CHUNK);
            if (n > 0) {
                Buffer_Add(recvBuffer, area, static_cast<int>(n));
                if (m_Receive_Callback) {
                    m_Receive_Callback(*this);
                }
                continue;  // drain the queue without waiting
            }
            // EAGAIN means that nothing is queued and EINTR that a signal came in; both lead on to
            // the wait. Any other error, or a read of 0 bytes, marks the port as gone.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                gone = true;
            }
        }
        // Once the port is gone its entry is -1, which poll() ignores; otherwise the lasting
        // hang-up would wake the loop again and again.
        pollfd fds[3] = {{hKillReadThreadEvent.Fd(), POLLIN, 0},
                         {hReadRequestEvent.Fd(), POLLIN, 0},
                         {gone ? -1 : fd, POLLIN, 0}};
        // The flag is 1 only while the thread waits on a live port.
        m_bRead_Pending = gone ? 0 : 1;
        int r = Poll_Forever(fds, 3);
        m_bRead_Pending = 0;
        if (r < 0 || Fired(fds[0])) {
            break;
        }
        // A read request has no other work attached: it ends the wait, and the next pass tries a
        // read if the port is still there.
        if (Fired(fds[1])) {
            hReadRequestEvent.Reset();
        }
        // A hang-up with data still waiting does not count yet, so the remaining bytes are read
        // first.
        hung_up = (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
                  (fds[2].revents & POLLIN) == 0;
        if (hung_up) {
            gone = true;
        }
    }
    hKillReadThreadEvent.Reset();
}

void CCom_Thr::Write_Thread() {
    if (m_Send_Callback) {
        // The callback is called once with count 0 and a null pointer when the thread starts, so
        // it must accept that.
        m_Send_Callback(*this, 0, nullptr);
    }
    for (;;) {
        pollfd fds[3] = {{hKillWriteThreadEvent.Fd(), POLLIN, 0},
                         {hWriteRequestEvent.Fd(), POLLIN, 0},
                         {hBreakRequestEvent.Fd(), POLLIN, 0}};
        int r = Poll_Forever(fds, 3);
        if (r < 0 || Fired(fds[0])) {
            break;
        }
        if (Fired(fds[1])) {
            // Reset before draining: a request made during the drain sets the event again and
            // brings another pass. Resetting afterwards could wipe out that request and leave its
            // bytes queued.
            hWriteRequestEvent.Reset();
            if (!Drain_Send_Buffer()) {
                break;
            }
        }
        // When a write and a break are requested together, the queue is drained first.
        if (Fired(fds[2])) {
            hBreakRequestEvent.Reset();
            m_hCom.Set_Break(true);
            m_hCom.Set_Break(false);
        }
    }
    hKillWriteThreadEvent.Reset();
}

// Sends the queue in pieces of at most WRITE_CHUNK bytes: 2500 queued bytes go out as 1100, 1100
// and 300, and the next empty take ends the loop. False is returned only when the kill event
// fired.
bool CCom_Thr::Drain_Send_Buffer() {
    int fd = m_hCom.Fd();
    uint8_t chunk[WRITE_CHUNK];
    for (;;) {
        // The queue is locked only while the piece is copied out, so others can add bytes during a
        // slow write.
        int count = Buffer_Get(WRITE_CHUNK, sendBuffer, chunk);
        if (count == 0) {
            return true;
        }
        if (m_Send_Callback) {
            // The callback sees each piece before it is written, so a call does not mean that the
            // bytes went out.
            m_Send_Callback(*this, count, chunk);
        }
        int done = 0;
        while (done < count) {
            ssize_t n = write(fd, chunk + done, static_cast<size_t>(count - done));
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                Set_Error("FAIL, WriteFile else error");
                // True keeps the write thread alive after a failed write; what is still in
                // sendBuffer waits for the next request.
                return true;
            }
            // The write is pending: wait for room or for the end of the thread.
            pollfd fds[2] = {{hKillWriteThreadEvent.Fd(), POLLIN, 0}, {fd, POLLOUT, 0}};
            // The kill event is watched along with the port, so a module that stops reading cannot
            // hold up the join in Close_Thr_Com.
            int r = Poll_Forever(fds, 2);
            if (r < 0) {
                Set_Error("FAIL, WriteFile GetOverlappedResult error");
                return true;
            }
            if (Fired(fds[0])) {
                // Output the driver has not sent yet is dropped, and false makes Write_Thread end.
                m_hCom.Purge(plat::PURGE_TXABORT | plat::PURGE_TXCLEAR);
                return false;
            }
            if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                Set_Error("FAIL, WriteFile GetOverlappedResult error");
                return true;
            }
        }
    }
}
