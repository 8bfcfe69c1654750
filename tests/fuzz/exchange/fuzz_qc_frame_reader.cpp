// The engine's two readers of received bytes, over both transports: the frame reader (reply
// code, shortest raw frame, number of frames) and the pattern counter, reading bytes that are
// already queued. Comm_Type 0 reads the in-memory port; Comm_Type 1 reads the threaded port's
// receive queue, filled directly (its threads are not started).
#include <vector>

#include "common/cmd_pkt.h"
#include "common/com_thr.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "tests/fuzz/exchange/exchange_support.h"

FUZZ_INIT_EXCHANGE_TARGET()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    const uint8_t reply_code = in.Byte();
    const uint32_t min_raw_length = in.Byte() % 80;
    const int frames_wanted = 1 + in.Byte() % 4;
    const std::vector<uint8_t> pattern = in.Bytes(in.Byte() % 33);
    const int32_t matches = static_cast<int32_t>(in.Byte() % 5);
    const std::vector<uint8_t> received = in.Rest();

    fuzz::Engine engine;
    CDL_QCMM& qc = engine.qc;
    const bool threaded = (options & 1) != 0;
    if (threaded) {
        qc.Comm_Type = 1;
        qc.Thr_Com.Buffer_Init(qc.Thr_Com.recvBuffer, THR_BUFF_RECV_ID);
        const size_t room = THR_BUFF_CAPACITY - 1;
        if (!received.empty()) {
            qc.Thr_Com.Buffer_Add(qc.Thr_Com.recvBuffer, received.data(),
                                  static_cast<int>(std::min(received.size(), room)));
        }
    } else {
        fuzz::module::Queue(received);
    }

    if ((options & 2) == 0) {
        PKT_BUFF out;
        if (qc.READ_PKT_RSP(&out, reply_code, min_raw_length, frames_wanted)) {
            fuzz::Check(out.ucp_Buff != nullptr && out.Data_Length + 2 < out.Total_Size,
                        "a frame without room for its zero bytes");
            fuzz::Check(
                out.ucp_Buff[out.Data_Length] == 0 && out.ucp_Buff[out.Data_Length + 1] == 0,
                "a frame not followed by zero bytes");
        }
        PKT_BUFF_FREE(&out);
    } else {
        RSP_PKT rsp;
        for (size_t i = 0; i < pattern.size(); ++i) {
            rsp.Rsp_Data[i] = pattern[i];
        }
        rsp.Rsp_Data_Length = static_cast<int32_t>(pattern.size());
        rsp.Rsp_Match_Quan = matches;
        (void)qc.READ_PKT_RSP_V2(1 + options % 3, rsp);
    }
    return 0;
}
