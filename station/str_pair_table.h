// The station's table of text pairs: a head of two integers, 45 pairs of texts and a trailing
// text. The test-station road reads one entry of it (the second text of the sixth pair).
#pragma once

#include <array>
#include <string>

struct STR_PAIR {
    std::string m_csFirst;
    std::string m_csSecond;
};

struct STR_PAIR_TABLE {
    static constexpr int PAIR_COUNT = 45;
    int m_iHead_1 = 0;
    int m_iHead_2 = 0;
    std::array<STR_PAIR, PAIR_COUNT> m_Pair;
    std::string m_csTrailer;
};

// The product whose test-station labels also give paths 1 to 4 their Bluetooth address, when
// the sixth pair's second text names it.
inline constexpr const char* kStr_Pair_BT_Addr_Product = "Z72TN-59-NCWZ";
