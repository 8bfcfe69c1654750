// How the burner's output is read: the work text of a chunk, the percentage in it, and the
// phrases of failure and of a pass. Free functions without state, so that they can be fuzzed.
#pragma once

#include <string>
#include <string_view>

// The chunk with CR and LF made blanks, lower-cased: the text the percentage is read from (the
// latest chunk alone); the run looks for the phrases in it with the end of the last chunk in
// front, so that a phrase split between two reads is found.
std::string HiBurn_Work_Text(std::string_view chunk);

// The percentage of a work text: every "[ " is skipped together with the three characters after
// it; then, when both "[" and "%]" are left, the decimal number between the first "[" and the
// first "%]" (0 when there is none, held to 0..100). False when no percentage is shown.
bool HiBurn_Percent(std::string_view work, int* percent);

// One of "failed:1", "not scanned", "failed to be written", "oserror",
// "image file download fail".
bool HiBurn_Failed(std::string_view work);

// "image file download pass".
bool HiBurn_Passed(std::string_view work);
