// Operation sequences on one PKT_BUFF, checked against a plain model of its content: adds,
// removals, extractions, clears, allocations and frees in any order and with any counts. Every
// misuse must show exactly one message box and leave the record as it was.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/pkt_buff.h"
#include "platform/message_box.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Runs up to 256 operations from the input on a real PKT_BUFF and on a vector model side by side.
// Each step works out from the model, before the call, whether it is a misuse; afterwards the
// count of message boxes must have risen by one or not at all, and Expect_Same compares the two.
// The model changes only when the operation was valid, so a misuse that alters the record shows up
// as a difference.
int g_Boxes = 0;

struct Model {
    bool block = false;
    uint32_t capacity = 0;
    std::vector<uint8_t> content;
    // Removing from the front can leave old bytes behind the content, so zeros are expected only
    // from here on. Adding 8 and deleting 3 leaves a length of 5 but a mark of 8, and positions 5
    // to 7 are not checked.
    uint32_t high_water = 0;  // highest position filled since the block was last emptied
};

void Expect_Same(const PKT_BUFF& buff, const Model& model) {
    fuzz::Check((buff.ucp_Buff != nullptr) == model.block, "block presence");
    if (!model.block) {
        fuzz::Check(buff.Total_Size == 0 && buff.Data_Length == 0, "empty record has fields");
        return;
    }
    fuzz::Check(buff.Total_Size == model.capacity, "capacity changed");
    fuzz::Check(buff.Data_Length == model.content.size(), "length differs from the model");
    // One byte stays free so that the content is always followed by a zero; a block of capacity 0
    // has no such byte.
    fuzz::Check(model.capacity == 0 || buff.Data_Length < buff.Total_Size,
                "the last byte of the block was filled");
    fuzz::Check(std::equal(model.content.begin(), model.content.end(), buff.ucp_Buff),
                "content differs from the model");
    for (uint32_t i = std::max<uint32_t>(model.high_water, buff.Data_Length); i < buff.Total_Size;
         ++i) {
        fuzz::Check(buff.ucp_Buff[i] == 0, "a byte past the filled part is not zero");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Counts each box and answers at once, so a misuse does not stop the run to wait for a user.
    plat::Set_Message_Box_Handler(
        [](const std::string&, const std::string&, plat::MB_Buttons, plat::MB_Icon) {
            ++g_Boxes;
            return plat::ID_OK;
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    PKT_BUFF buff;
    Model model;
    std::vector<uint8_t> out;
    for (int step = 0; step < 256 && !in.Empty(); ++step) {
        const uint8_t op = in.Byte() % 7;
        const int boxes_before = g_Boxes;
        bool misuse = false;
        switch (op) {
            case 0: {  // allocate
                uint32_t capacity = in.U16() % 4097;
                // Allocating over a held block is a misuse, and the old block and its content must
                // stay.
                misuse = model.block;
                PKT_BUFF_CALLOC(capacity, &buff);
                if (!misuse) {
                    model = Model{};
                    model.block = true;
                    model.capacity = capacity;
                }
                break;
            }
            case 1: {  // add
                // Counts reach 4199 and capacities only 4096, so even the largest block meets adds
                // that cannot fit.
                uint32_t count = in.U16() % 4200;
                std::vector<uint8_t> bytes = in.Bytes(count);
                // Short input is padded, because the add reads count bytes from this vector.
                bytes.resize(count, 0xA5);
                // An add that would fill the block exactly is refused too: with capacity 10 and 4
                // bytes held, 5 fit and 6 do not. With capacity 0 even an add of nothing is a
                // misuse.
                misuse = !model.block || count >= model.capacity - model.content.size();
                bool added = PKT_BUFF_ADD_DATA(count, &buff, bytes.data());
                fuzz::Check(added == !misuse, "add result");
                if (added) {
                    model.content.insert(model.content.end(), bytes.begin(), bytes.end());
                    model.high_water = std::max<uint32_t>(model.high_water, model.content.size());
                }
                break;
            }
            case 2: {  // delete from the front
                uint32_t count = in.U16() % 4200;
                // Deleting more than is held is a misuse and removes nothing, unlike extracting,
                // which takes what there is.
                misuse = !model.block || count > model.content.size();
                PKT_BUFF_DEL_DATA(&buff, count);
                if (!misuse) {
                    model.content.erase(model.content.begin(), model.content.begin() + count);
                    if (model.content.empty()) {
                        // Once emptied, the block must be zero throughout, so the mark starts
                        // over.
                        model.high_water = 0;
                    }
                }
                break;
            }
            case 3: {  // extract from the front
                uint32_t count = in.U16() % 4200;
                misuse = !model.block;
                // One byte more than can be taken, as a marker. With 5 bytes held and a count of
                // 9, out has 6 bytes and out[5] must still be 0x5A afterwards.
                out.assign(std::min<size_t>(count, model.content.size()) + 1, 0x5A);
                uint32_t taken = PKT_BUFF_EXTRACT_DATA(count, &buff, out.data());
                if (!misuse) {
                    uint32_t expected = std::min<uint32_t>(count, model.content.size());
                    fuzz::Check(taken == expected, "extract count");
                    fuzz::Check(std::equal(model.content.begin(), model.content.begin() + expected,
                                           out.begin()),
                                "extracted bytes");
                    fuzz::Check(out[expected] == 0x5A, "extract wrote past its count");
                    model.content.erase(model.content.begin(), model.content.begin() + expected);
                    if (model.content.empty()) {
                        model.high_water = 0;
                    }
                } else {
                    fuzz::Check(taken == 0, "extract without a block");
                }
                break;
            }
            case 4:  // free
                // Freeing without a block is allowed and must show no box.
                PKT_BUFF_FREE(&buff);
                model = Model{};
                break;
            case 5:  // the in-place emptying idiom
                if (model.block) {
                    PKT_BUFF_CLEAR(&buff);
                    model.content.clear();
                    model.high_water = 0;
                }
                break;
            case 6:  // read the content as a zero-terminated text, as the AT exchanges do
                // Skipped while old bytes may lie behind the content, since the text could then
                // run on into them.
                if (model.block && model.capacity > 0 && model.high_water == model.content.size()) {
                    size_t n =
                        strnlen(reinterpret_cast<const char*>(buff.ucp_Buff), buff.Total_Size);
                    fuzz::Check(n < buff.Total_Size, "no zero byte inside the block");
                }
                break;
        }
        fuzz::Check(g_Boxes - boxes_before == (misuse ? 1 : 0), "message boxes for a misuse");
        Expect_Same(buff, model);
    }
    PKT_BUFF_FREE(&buff);
    return 0;
}
