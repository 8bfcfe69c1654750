// What the flasher prints, read the way its steps judge it: the "[Error Info]" lines one whole
// line at a time, the verdict phrases in the text so far (a phrase cut in two by the end of one
// read is still found), and the burn's "-percent files transferred" lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The error detail of one line holding "[Error Info]": the text from the thirteenth character
// after the label's start, with every '[' and ']' turned into a blank; empty when nothing is left.
std::string EFlash_Error_Info_Detail(std::string_view line);

// One burn line: the value before '%' that follows "{<file>-percent files transferred"; nothing
// when the line is not about that file or carries no percentage.
std::optional<double> EFlash_Percent_Of(std::string_view line, std::string_view file_name);

class EFlash_Output_Reader {
  public:
    EFlash_Output_Reader(std::string fail_phrase, std::string pass_phrase)
        : m_Fail(std::move(fail_phrase)), m_Pass(std::move(pass_phrase)) {}

    enum class Verdict { Running, Error_Info, Failed, Passed };

    // Takes one chunk; the whole lines it completes are returned in *lines (for the progress
    // and the logs). The verdict is the first of: an "[Error Info]" line with a detail, the
    // failure phrase, the pass phrase.
    Verdict Take(std::string_view chunk, std::vector<std::string>* lines);
    // The output has ended: a last line without its line end is read as a whole line.
    Verdict Finish(std::vector<std::string>* lines);

    const std::string& Error_Detail() const { return m_Detail; }

  private:
    Verdict Judge_Lines(const std::vector<std::string>& lines);
    Verdict Judge_Phrases();

    std::string m_Fail;
    std::string m_Pass;
    std::string m_Line;  // the line still open
    std::string m_Text;  // the tail of the output, long enough for every phrase
    std::string m_Detail;
};
