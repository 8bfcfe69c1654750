// The Comm_Type 1 halves of the transport: the same readers over Thr_Com's receive queue, which
// its read thread fills. The queue is read and taken from only under its mutex.
#include <mutex>
#include <string>
#include <vector>

#include "common/com_thr.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "engines/qualcomm/qc_rsp_reader.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

constexpr const char* kStopped = "Operation has been stopped!";

int Queue_Length(THR_BUFF& queue) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    return queue.length;
}

// After taking data: make the read thread look at the port again unless it already waits.
void Wake_Reader(CCom_Thr& port) {
    if (port.m_bRead_Pending == 0) {
        port.hReadRequestEvent.Set();
    }
}

}  // namespace

bool CDL_QCMM::Thr_Open() {
    return Thr_Com.Open_Thr_Com();
}

void CDL_QCMM::Thr_Close() {
    Thr_Com.Close_Thr_Com();
}

bool CDL_QCMM::Thr_Write(const uint8_t* bytes, uint32_t length) {
    return Thr_Com.Write_Overlapped(bytes, length);
}

// The bytes are copied out under the mutex so that the flag and pattern searches can run on
// Thr_Rx_Snapshot without holding up the read thread. The queue itself keeps its data, and bytes
// that arrive after the copy show up only in the next snapshot.
void CDL_QCMM::Thr_Snapshot() {
    THR_BUFF& queue = Thr_Com.recvBuffer;
    std::lock_guard<std::mutex> guard(queue.mutex);
    Thr_Rx_Snapshot.assign(queue.data, queue.data + queue.length);
}

void CDL_QCMM::Thr_Clear() {
    Thr_Com.Buffer_Clear(Thr_Com.recvBuffer);
    Thr_Rx_Snapshot.clear();
}

std::string CDL_QCMM::Thr_Error_Text() {
    return Thr_Com.Error_Info();
}

// Each step cuts the queue at the first HDLC flag and hands over everything up to and including
// it; Read_Rsp_Frames gets these steps through read_frame. Wait means there is no usable frame
// yet, Failed that the queue gave a different number of bytes than the snapshot showed.
bool CDL_QCMM::READ_PKT_RSP_OVERLAPPED(PKT_BUFF* out, uint8_t reply_code, uint32_t min_raw_length,
                                       int frames_wanted) {
    THR_BUFF& queue = Thr_Com.recvBuffer;
    auto read_frame = [&](std::vector<uint8_t>* frame) {
        // A frame needs min_raw_length bytes plus its closing flag, so with a minimum of 4 the
        // search starts once 5 bytes are queued.
        if (static_cast<uint32_t>(Queue_Length(queue)) <= min_raw_length) {
            plat::Sleep_Ms(15);
            return Frame_Step::Wait;
        }
        Thr_Snapshot();
        const uint8_t* data = Thr_Rx_Snapshot.data();
        const uint32_t count = static_cast<uint32_t>(Thr_Rx_Snapshot.size());
        const uint8_t* flag = Find_Bytes(data, count, &HDLC_FLAG, 1);
        if (flag == nullptr) {
            plat::Sleep_Ms(1);
            return Frame_Step::Wait;
        }
        const uint32_t wanted = static_cast<uint32_t>(flag - data) + 1;
        frame->resize(wanted);
        // Only this thread takes from the front, so the bytes seen are still there.
        const int taken = Thr_Com.Buffer_Get(static_cast<int>(wanted), queue, frame->data());
        Wake_Reader(Thr_Com);
        // A flag that comes this early ends a scrap and not a reply. Its bytes have already left
        // the queue, so the next step starts behind it: with a minimum of 4, a flag at index 0
        // gives wanted = 1, and 0 < 4 drops that single byte.
        if (wanted - 1 < min_raw_length) {
            if (taken != static_cast<int>(wanted)) {
                m_csError_Info = "FAIL, READ_PKT_RSP_OVERLAPPED, Read bytes error 2!";
                plat::Message_Box(m_csError_Info);
                return Frame_Step::Failed;
            }
            return Frame_Step::Wait;
        }
        if (taken != static_cast<int>(wanted)) {
            m_csError_Info = "FAIL, READ_PKT_RSP_OVERLAPPED, Read bytes error 1!";
            plat::Message_Box(m_csError_Info);
            return Frame_Step::Failed;
        }
        return Frame_Step::Frame;
    };
    return Read_Rsp_Frames(*this, out, reply_code, frames_wanted, read_frame);
}

// Nothing is taken from the queue here, so bytes present at entry count too and remain after the
// return. This also lets scan carry over from pass to pass: an index means the same byte in each
// longer snapshot.
bool CDL_QCMM::READ_PKT_RSP_OVERLAPPED_V2(int limit_s, const RSP_PKT& rsp) {
    // With no pattern to look for, the loop still waits for one byte; Count_Pattern then returns
    // 0, which satisfies a Rsp_Match_Quan of 0.
    const uint32_t pattern =
        rsp.Rsp_Data_Length > 0 ? static_cast<uint32_t>(rsp.Rsp_Data_Length) : 1;
    const int64_t start = plat::Wall_Seconds();
    uint32_t scan = 0;
    int matches = 0;
    size_t last_count = 0;
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = kStopped;
            return false;
        }
        if (plat::Wall_Seconds() - start >= limit_s) {
            m_csError_Info =
                Queue_Length(Thr_Com.recvBuffer) > 0
                    ? "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp does not reply right data!"
                    : "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp reply nothing!";
            return false;
        }
        Thr_Snapshot();
        if (Thr_Rx_Snapshot.size() < pattern) {
            plat::Sleep_Ms(15);
            continue;
        }
        if (Thr_Rx_Snapshot.size() == last_count) {
            plat::Sleep_Ms(1);
            continue;
        }
        last_count = Thr_Rx_Snapshot.size();
        matches += static_cast<int>(
            Count_Pattern(Thr_Rx_Snapshot.data(), static_cast<uint32_t>(last_count), rsp, &scan));
        if (matches == rsp.Rsp_Match_Quan) {
            return true;
        }
    }
}
