// The reply-frame reader that both transports share: the stop flag, the one-second limit, the
// frame decode and the frame count are the same over either; only taking one raw frame off the
// receive queue differs, and that step is passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/pkt_buff.h"

class CDL_QCMM;

// What one reading step gave: nothing whole yet (it has waited or dropped bytes as its
// transport needs), a raw frame up to and with its closing flag, or a failure whose text it has
// already set.
enum class Frame_Step { Wait, Frame, Failed };
using Frame_Reader = std::function<Frame_Step(std::vector<uint8_t>* frame)>;

// Reads until frames_wanted frames answering reply_code have been decoded into out (the last
// one kept). False on stop, on the limit, on a bad checksum or when the step fails, with
// qc.m_csError_Info saying which.
bool Read_Rsp_Frames(CDL_QCMM& qc, PKT_BUFF* out, uint8_t reply_code, int frames_wanted,
                     const Frame_Reader& read_frame);
