#include "engines/qualcomm/qc_rsp_reader.h"

#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_hdlc.h"
#include "platform/clock.h"

namespace {

// What one raw frame taken off the receive queue (up to and with its closing flag) turned out to
// be for a reader waiting on reply_code.
enum class Rsp_Frame { Other_Reply, Bad_Crc, Taken };

// Taken: out holds the frame's command and payload without the CRC, two zero bytes after them.
Rsp_Frame Take_Rsp_Frame(const std::vector<uint8_t>& frame, uint8_t reply_code, PKT_BUFF* out) {
    if (frame.empty() || frame[0] != reply_code) {
        return Rsp_Frame::Other_Reply;
    }
    const uint32_t length = static_cast<uint32_t>(frame.size());
    PKT_BUFF_FREE(out);
    PKT_BUFF_CALLOC(length + 8, out);
    Unescape_Pkt(out, frame.data(), length);
    if (!Hdlc_Crc_Ok(out->ucp_Buff, out->Data_Length)) {
        return Rsp_Frame::Bad_Crc;
    }
    out->Data_Length -= 2;
    out->ucp_Buff[out->Data_Length] = 0;
    out->ucp_Buff[out->Data_Length + 1] = 0;
    return Rsp_Frame::Taken;
}

}  // namespace

bool Read_Rsp_Frames(CDL_QCMM& qc, PKT_BUFF* out, uint8_t reply_code, int frames_wanted,
                     const Frame_Reader& read_frame) {
    const int64_t start = plat::Wall_Seconds();
    bool frame_taken = false;
    int frames = 0;
    std::vector<uint8_t> frame;
    for (;;) {
        if (qc.m_iStop_Flag > 0) {
            qc.m_csError_Info = "Operation has been stopped!";
            return false;
        }
        if (plat::Wall_Seconds() - start >= 1) {
            qc.m_csError_Info =
                frame_taken ? "FAIL, Rsp does not reply right data!" : "FAIL, Rsp reply nothing!";
            return false;
        }
        const Frame_Step step = read_frame(&frame);
        if (step == Frame_Step::Failed) {
            return false;
        }
        if (step == Frame_Step::Wait) {
            continue;
        }
        frame_taken = true;
        const Rsp_Frame taken_as = Take_Rsp_Frame(frame, reply_code, out);
        if (taken_as == Rsp_Frame::Other_Reply) {
            continue;
        }
        if (taken_as == Rsp_Frame::Bad_Crc) {
            qc.m_csError_Info = "FAIL, The checksum of rsp-data is wrong!";
            return false;
        }
        if (++frames >= frames_wanted) {
            return true;
        }
    }
}
