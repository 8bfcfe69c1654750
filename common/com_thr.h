// The threaded serial port: a read thread moves whatever arrives into a mutex-guarded receive
// queue (recvBuffer) and tells an optional receiver; a write thread drains a send queue
// (sendBuffer) on request and sends a line break on request. The owner reads the receive queue
// from its own thread and writes straight to the port with Write_Overlapped.
//
// Threads: the owner's, the read thread and the write thread. Each queue has its own mutex. The
// callbacks are set before Open_Thr_Com and run on the read or write thread. Both threads wait
// in poll() on the port and their events, so Close_Thr_Com always ends and joins them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/serial_port.h"

constexpr int THR_BUFF_CAPACITY = 3072;
constexpr int THR_BUFF_SEND_ID = 1;
constexpr int THR_BUFF_RECV_ID = 2;

// A byte queue shared between threads. Readers may take the mutex themselves and read the
// fields; the add test is strict, so at most capacity - 1 bytes are queued.
struct THR_BUFF {
    std::mutex mutex;
    uint8_t data[3076] = {};
    int capacity = 0;
    int length = 0;
    int buffer_id = 0;
};

// An auto-reset event that poll() can wait for beside the port (an eventfd).
class Thr_Event {
  public:
    Thr_Event() = default;
    ~Thr_Event();
    Thr_Event(const Thr_Event&) = delete;
    Thr_Event& operator=(const Thr_Event&) = delete;

    bool Create();
    void Close();
    bool Valid() const { return m_Fd >= 0; }
    void Set();    // nothing while not created
    void Reset();  // consumes a pending Set
    int Fd() const { return m_Fd; }

  private:
    int m_Fd = -1;
};

class CCom_Thr {
  public:
    using Receive_Callback = std::function<void(CCom_Thr& port)>;
    // Called before each chunk is written, and once with (0, nullptr) when the thread starts.
    using Send_Callback = std::function<void(CCom_Thr& port, int count, const uint8_t* bytes)>;
    using Error_Text_Callback = std::function<void(CCom_Thr& port, const std::string& name)>;
    using Error_Flags_Callback = std::function<void(CCom_Thr& port, uint32_t flags)>;

    CCom_Thr() = default;
    ~CCom_Thr();  // closes the port, so that no thread outlives the object
    CCom_Thr(const CCom_Thr&) = delete;
    CCom_Thr& operator=(const CCom_Thr&) = delete;

    bool Open_Thr_Com();
    void Close_Thr_Com();
    bool Config_Com_State();
    // Writes straight to the port, waiting until every byte is taken, for at most
    // Write_Limit_Ms(count) of program time; false when the write fails or is cut short by the
    // limit (the error text tells which).
    bool Write_Overlapped(const uint8_t* bytes, uint32_t count);
    // 1 ms per byte and 1,000 ms.
    static constexpr int64_t Write_Limit_Ms(uint32_t count) {
        return static_cast<int64_t>(count) + 1000;
    }

    bool Buffer_Init(THR_BUFF& queue, int buffer_id);
    bool Buffer_Add(THR_BUFF& queue, const uint8_t* bytes, int count);
    int Buffer_Get(int count, THR_BUFF& queue, uint8_t* destination);
    void Buffer_Del(int count, THR_BUFF& queue);
    void Buffer_Clear(THR_BUFF& queue);
    void Report_Comm_Error(uint32_t errors);

    bool Is_Open() const { return m_hCom.Is_Open(); }
    // The error text, safe while the threads run (the write thread reports its failures here).
    std::string Error_Info() const;
    plat::Serial_Port& Port() { return m_hCom; }

    int m_iCom_Port = 0;
    int m_iBaud_Rate = 0;
    int m_iFlow_Ctrl = 0;  // 0 none, 1 XON/XOFF, 2 RTS/CTS
    int m_iByte_Size = 0;  // low byte used
    int m_iStop_Bits = 0;  // 0 one, 1 one and a half, 2 two; low byte used
    int m_iParity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space; low byte used
    int m_iDtr_On = 0;
    int m_iRts_On = 0;  // with flow 2, exactly 1 selects RTS handshaking

    Receive_Callback m_Receive_Callback;
    Send_Callback m_Send_Callback;
    Error_Text_Callback m_Error_Text_Callback;
    Error_Flags_Callback m_Error_Flags_Callback;

    std::thread hReadThread;
    std::thread hWriteThread;
    Thr_Event hKillWriteThreadEvent;
    Thr_Event hKillReadThreadEvent;
    Thr_Event hWriteRequestEvent;
    Thr_Event hReadRequestEvent;
    Thr_Event hBreakRequestEvent;
    // 1 while the read thread waits for the port; a reader that took data and sees 0 sets
    // hReadRequestEvent so that the thread looks at the port again.
    std::atomic<int> m_bRead_Pending{0};

    THR_BUFF recvBuffer;
    THR_BUFF sendBuffer;

    // Read directly only while the threads are not running; Error_Info() at any time.
    std::string m_csError_Info;

  private:
    void Read_Thread();
    void Write_Thread();
    // False when the kill event came during a write (the thread must end).
    bool Drain_Send_Buffer();
    void Set_Error(const std::string& text);

    plat::Serial_Port m_hCom;
    mutable std::mutex m_Error_Lock;
};
