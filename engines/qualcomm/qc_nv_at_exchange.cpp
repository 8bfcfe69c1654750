// The single AT NV exchanges with the module, the two pipelined parsers over what has been
// received so far, and the front drop of the receive buffer they consume with.
#include <string>

#include "common/com_thr.h"
#include "engines/qualcomm/dl_qcmm.h"
#include "engines/qualcomm/qc_nv_at.h"
#include "engines/qualcomm/qc_transport_util.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Callers start with a null reply pointer, so a query that leaves it null counts as text not
// found.
bool Holds(const uint8_t* data, uint32_t count, std::string_view text) {
    return data != nullptr && Find_Bytes(data, count, text) != nullptr;
}

}  // namespace

// Both port objects get the rate, so it holds whichever one Comm_Type selects.
void CDL_QCMM::Set_Com_Baud(int baud) {
    Sync_Com.m_iBaud_Rate = baud;
    Thr_Com.m_iBaud_Rate = baud;
}

// Removes count bytes from the front of the receive buffer that Comm_Type selects: 0 for the
// synchronous port, 1 for the threaded one. The pipelined readers call it to consume exactly what
// a parser reported in drop.
void CDL_QCMM::DEL_BYTE(uint32_t count) {
    if (Comm_Type == 0) {
        PKT_BUFF_DEL_DATA(&Sync_Com.m_Pkt_Buff, count);
    } else if (Comm_Type == 1) {
        Thr_Com.Buffer_Del(static_cast<int>(count), Thr_Com.recvBuffer);
        // With no read outstanding, the event requests the next one now that the buffer has been
        // shortened. A pending read needs no second request.
        if (Thr_Com.m_bRead_Pending == 0) {
            Thr_Com.hReadRequestEvent.Set();
        }
    } else {
        plat::Message_Box("FAIL, DEL_BYTE, Comm type error!");
    }
}

// Repeats ATE1 until the module answers OK. Echo has to be on for the pipelined data reads, since
// Parse_Nv_Batch_Reply takes item and index from the echoed command. A stop request is looked at
// before each attempt.
bool CDL_QCMM::Send_AT_In_AT(int limit_s) {
    static const std::string kCommand = "ATE1\r\n";
    const int64_t start = plat::Wall_Seconds();
    for (;;) {
        if (m_iStop_Flag > 0) {
            m_csError_Info = "Operation has been stopped!";
            QC_ERROR_CODE = 1049;
            return false;
        }
        const uint8_t* reply = nullptr;
        uint32_t count = 0;
        Query_Byte(static_cast<uint32_t>(kCommand.size()),
                   reinterpret_cast<const uint8_t*>(kCommand.data()), &reply, &count, 1);
        if (count >= 2 && Holds(reply, count, "OK")) {
            return true;
        }
        // Checked after the query, so at least one attempt is made even with a limit of 0.
        if (plat::Wall_Seconds() - start >= limit_s) {
            m_csError_Info = "FAIL, Send_AT_In_AT, Query byte timeout!";
            QC_ERROR_CODE = 1050;
            return false;
        }
        plat::Sleep_Ms(1);
    }
}

// Mind the argument order: max_len comes first here, while Parse_Nv_Range_Reply takes max_item
// first. Both are int pointers, so the compiler would not notice a swap. The outputs are reset
// only once an OK has been received.
bool CDL_QCMM::Read_Nv_Max_Item_Max_Len_In_AT(int* max_len, int* max_item) {
    auto fail = [this](const std::string& text, int code) {
        m_csError_Info = text;
        QC_ERROR_CODE = code;
        Send_Status_Text(m_csError_Info);
        return false;
    };
    Send_Status_Text("Read Nv max item and len......");
    static const std::string kCommand = "AT+YNVR=?\r\n";
    const uint8_t* reply = nullptr;
    uint32_t count = 0;
    Query_Byte(static_cast<uint32_t>(kCommand.size()),
               reinterpret_cast<const uint8_t*>(kCommand.data()), &reply, &count, 3);
    if (count == 0) {
        return fail("FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No data!", 1028);
    }
    if (!Holds(reply, count, "OK")) {
        return fail("FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No right data!", 1029);
    }
    int ends = 0;
    *max_item = 0;
    *max_len = 0;
    if (!Parse_Nv_Range_Reply(reply, count, &ends, max_item, max_len)) {
        return fail("FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No right data!", 1030);
    }
    // The three ends are the dash, the closing bracket and the line end. With fewer, the length
    // was never stored and max_len would still be 0.
    if (ends != 3) {
        return fail(
            plat::Format("FAIL, Read_Nv_Max_Item_Max_Len_In_AT, Data count (%d) is wrong!", ends),
            1031);
    }
    return true;
}

// Reads one data text and waits for its reply. True covers two outcomes: count holds the text's
// length, or -1 when the module answered ERROR. False means that the exchange itself failed and
// the error code is set.
bool CDL_QCMM::Read_Nv_Item_Data_In_AT(int item, int index, std::string* text, int* count) {
    auto fail = [this](const char* text, int code) {
        m_csError_Info = text;
        QC_ERROR_CODE = code;
        Send_Status_Text(m_csError_Info);
        return false;
    };
    Send_Status_Text(plat::Format("Read Nv item %d - %d", item, index));
    const std::string command = plat::Format("AT+YNVR=%d,%d\r\n", item, index);
    const uint8_t* reply = nullptr;
    uint32_t received = 0;
    Query_Byte(static_cast<uint32_t>(command.size()),
               reinterpret_cast<const uint8_t*>(command.data()), &reply, &received, 2);
    if (received == 0) {
        return fail("FAIL, Read_Nv_Item_Data_In_AT, No data!", 1051);
    }
    // Tested before OK, because an ERROR reply normally holds no OK and would otherwise end as
    // failure 1052 instead of a count of -1.
    if (Holds(reply, received, "ERROR")) {
        *count = -1;
        text->clear();
        return true;
    }
    if (!Holds(reply, received, "OK")) {
        return fail("FAIL, Read_Nv_Item_Data_In_AT, No rsp ok data!", 1052);
    }
    if (!Parse_Nv_Data_Text(reply, received, text)) {
        return fail("FAIL, Read_Nv_Item_Data_In_AT, No right key data!", 1053);
    }
    *count = static_cast<int>(text->size());
    return true;
}

// The parser needs all four numbers, but only the third and fourth are handed back. For "+YNVR:
// 5,1,2,64" the caller gets 2 and 64. Both outputs stay untouched on failure.
bool CDL_QCMM::Read_Nv_Item_Params_In_AT(int item, int* third, int* fourth) {
    auto fail = [this](const std::string& text, int code) {
        m_csError_Info = text;
        QC_ERROR_CODE = code;
        Send_Status_Text(m_csError_Info);
        return false;
    };
    const std::string command = plat::Format("AT+YNVR=%d\r\n", item);
    const uint8_t* reply = nullptr;
    uint32_t received = 0;
    Query_Byte(static_cast<uint32_t>(command.size()),
               reinterpret_cast<const uint8_t*>(command.data()), &reply, &received, 2);
    if (received == 0) {
        return fail("FAIL, Read_Nv_Item_Params_In_AT, No data!", 1054);
    }
    if (!Holds(reply, received, "OK")) {
        return fail("FAIL, Read_Nv_Item_Params_In_AT, No rsp ok data!", 1055);
    }
    int numbers[4] = {0, 0, 0, 0};
    const int found = Parse_Nv_Params_Loose(reply, received, numbers);
    if (found < 0) {
        return fail("FAIL, Read_Nv_Item_Params_In_AT, No right key data!", 1056);
    }
    if (found < 4) {
        return fail(
            plat::Format("FAIL, Read_Nv_Item_Params_In_AT, Params count (%d) is wrong!", found),
            1057);
    }
    *third = numbers[2];
    *fourth = numbers[3];
    return true;
}

// Takes one reply of a pipelined read from what has been received so far, without sending
// anything. False here is no error: either the reply is not whole yet or an unusable echo was
// removed, and the caller may simply call again. The outputs change only on true.
bool CDL_QCMM::Get_AT_Nv_Item_Data(std::string* text, int* item, int* index, int* count) {
    const uint8_t* data = nullptr;
    uint32_t received = 0;
    READ_BYTE(&data, &received);
    if (data == nullptr || received == 0) {
        return false;
    }
    Nv_Batch_Reply reply = Parse_Nv_Batch_Reply(data, received);
    // Done before the completeness test, so that an unusable echo leaves the buffer too; otherwise
    // each later call would stumble over it again. The reply owns a copy of its text, so dropping
    // the bytes does not harm it.
    if (reply.drop > 0) {
        DEL_BYTE(reply.drop);
    }
    if (!reply.complete) {
        return false;
    }
    *item = reply.item;
    *index = reply.index;
    *count = reply.count;
    *text = std::move(reply.text);
    Send_Status_Text(plat::Format("Read Nv item %d - %d", reply.item, reply.index));
    return true;
}

// The parameter counterpart of Get_AT_Nv_Item_Data, with one difference: false may also be a real
// error. A line with too few numbers sets code 1058, while an unfinished or spoiled reply leaves
// the error fields alone, so the caller has to tell the two apart.
bool CDL_QCMM::Get_AT_Nv_Item_Params(int* first, int* third, int* fourth) {
    const uint8_t* data = nullptr;
    uint32_t received = 0;
    READ_BYTE(&data, &received);
    if (data == nullptr || received == 0) {
        return false;
    }
    const Nv_Params_Reply reply = Parse_Nv_Params_Reply(data, received);
    // A short or spoiled line is removed as well, which lets the next call start behind it.
    if (reply.drop > 0) {
        DEL_BYTE(reply.drop);
    }
    if (reply.short_line) {
        m_csError_Info =
            plat::Format("FAIL, Get_AT_Nv_Item_Params, Params count (%d) is wrong!", reply.found);
        QC_ERROR_CODE = 1058;
        return false;
    }
    if (!reply.complete) {
        return false;
    }
    *first = reply.numbers[0];
    *third = reply.numbers[2];
    *fourth = reply.numbers[3];
    return true;
}

// Sends one data text and waits for the answer. OK and ERROR both return true, so true means that
// the module answered, not that it stored the data. Silence gives code 1069, any other reply 1070.
bool CDL_QCMM::Write_Nv_Item_Data_In_AT(const std::string& hex_text, int item, int index) {
    Send_Status_Text(plat::Format("Write Nv item %d - %d", item, index));
    // Item 10, index 0 and text 0A1B become AT+YNVW=10,0,"0A1B" and a CR. The text is placed
    // between the quotes unchecked, so it must not hold a quote itself.
    const std::string command =
        plat::Utf8_To_Ansi(plat::Format("AT+YNVW=%d,%d,\"%s\"\r", item, index, hex_text.c_str()));
    const uint8_t* reply = nullptr;
    uint32_t received = 0;
    Query_Byte(static_cast<uint32_t>(command.size()),
               reinterpret_cast<const uint8_t*>(command.data()), &reply, &received, 3);
    if (received == 0) {
        m_csError_Info = plat::Format("FAIL, Write_Nv_Item_Data_In_AT, Item(%d) index(%d) no data!",
                                      item, index);
        QC_ERROR_CODE = 1069;
        return false;
    }
    if (Holds(reply, received, "OK") || Holds(reply, received, "ERROR")) {
        return true;
    }
    m_csError_Info = plat::Format(
        "FAIL, Write_Nv_Item_Data_In_AT, Item(%d) index(%d) no right rsp!", item, index);
    QC_ERROR_CODE = 1070;
    return false;
}
