// The pure parts of the carrier configuration upgrade: the list reply's configuration names and
// the hex-text form of the file sender. No port, no engine.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The configuration names of a list reply, in reply order: every CR LF-ended line holding
// "+YMBNCFG" is one entry, its fifth comma-separated field with the double quotes removed (a run
// of commas counts as one). A line without that field is an empty entry after on_missing(). At
// most out.size() entries; a last line without CR LF is not read. count = entries taken.
void Parse_Mbn_Cfg_List(std::string_view text, std::span<std::string> out, int* count,
                        const std::function<void()>& on_missing);

// Pairs of hex digits to bytes, in order; other characters are dropped. 0 converted (out holds
// the bytes and one 0 after them, count the bytes), -3 for an odd number of digits (count 0).
int Hex_Text_To_Bytes(std::string_view text, std::vector<uint8_t>* out, int* count);

// True when a file name can go into an AT command between double quotes: no double quote, no
// CR or LF (either would end or split the command the module reads).
bool Mbn_Name_Is_Safe(std::string_view name);
