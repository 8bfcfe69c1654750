// What the firehose and boot-tool steps read out of a tool's output, apart from running it: the
// percentage lines of fh_loader and the accumulated lower-cased text the phrases are looked for
// in. Kept free of the engine object so that it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tool_runner.h"

// One "{percent files transferred  12.34%" piece of a chunk.
struct Fh_Percent_Line {
    double percent = 0;
    std::string shown;  // the piece from "{percent files transferred" on, braces and breaks blank
};

// The percentage pieces of a chunk (as read, not lower-cased), in order. A piece that holds the
// phrase but no "%" after it is left out; no number reads as 0.
std::vector<Fh_Percent_Line> Fh_Percent_Lines(std::string_view chunk);

// A decimal number at the start of text: blanks skipped, then sign, digits, a point, digits and
// an exponent as far as they go; nothing readable is 0. Never infinite or not a number.
double Fh_Leading_Number(std::string_view text);

// CR and LF turned into blanks.
std::string Fh_Blank_Breaks(std::string_view text);

// The accumulated output of one step. Put_In_Place keeps a short tail of the text it replaces, so
// a phrase split between two reads is still found; Has_New then finds only what reaches into the
// new chunk, so a phrase that an earlier pass judged already is not judged again.
class Fh_Output_Text {
  public:
    void Append(std::string_view chunk) {
        m_Kept = 0;
        m_Text.Append(chunk);
    }
    void Put_In_Place(std::string_view chunk);
    bool Has(std::string_view phrase) const { return m_Text.Has(phrase); }
    bool Has_New(std::string_view phrase) const;
    const std::string& Str() const { return m_Text.Str(); }

  private:
    plat::Tool_Text m_Text;
    size_t m_Kept = 0;  // bytes at the front carried over from the text before
};
