// What every fuzz target shares: message boxes that answer at once and print nothing, a private
// scratch folder per process, a reader that takes the input apart piece by piece, and the check
// that ends a run when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Installs a message-box handler that answers OK without showing or printing anything.
void Silence_Message_Boxes();

// A folder of this process only, created on first use and removed when the process ends.
const std::filesystem::path& Scratch_Dir();

// Empties a folder (or creates it) so that one input never sees the files of another.
void Reset_Dir(const std::filesystem::path& dir);

// A name that can stand for one entry of a folder: '/' and NUL become '_', at most 120 bytes;
// empty, "." and ".." become "_".
std::string Entry_Name(std::string_view raw);

// Creates the folder and in it one empty file (or, where folders[i] is set, a folder) per name.
// Names that clash with an earlier entry are left out. Returns the names created.
std::vector<std::string> Make_Entries(const std::filesystem::path& dir,
                                      const std::vector<std::string>& names,
                                      const std::vector<bool>& folders = {});

// Aborts with the message, so that libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

// Takes the input apart from the front. Every read succeeds: past the end it gives zeros and
// empty pieces, so a target never has to test for exhaustion in the middle of a step.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Empty() const { return m_Pos >= m_Size; }
    size_t Left() const { return m_Size - m_Pos; }
    uint8_t Byte();
    uint16_t U16();  // little-endian
    uint32_t U32();  // little-endian
    // Up to n bytes (fewer at the end of the input).
    std::vector<uint8_t> Bytes(size_t n);
    std::string Text(size_t n);
    // One byte of length (0 to max_length), then that many bytes.
    std::string Short_Text(size_t max_length = 255);
    // Everything up to the next byte equal to separator (which is consumed), or to the end.
    std::string Until(uint8_t separator);
    std::vector<uint8_t> Rest();

  private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

}  // namespace fuzz

// The libFuzzer start-up hook of a target that needs nothing more than silent message boxes;
// written once at file scope in place of its own LLVMFuzzerInitialize.
#define FUZZ_INIT_SILENT_MESSAGE_BOXES()                 \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { \
        fuzz::Silence_Message_Boxes();                   \
        return 0;                                        \
    }
