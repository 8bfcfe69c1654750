// DownloadTool's output read the way the engine judges it: the boot loader coming up, each
// image's "sending data" and "progress: n%" lines turned into progress weighted by the image
// (the MOD image half of the bar, the others a tenth each, the boot loader the first 5 %), and
// the verdict: "success!" with "verify ok" once every image is through, or any "erro".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class Intel_Output_Reader {
  public:
    // The five image paths in slot order (PSI, SLB, FW, MOD, MSY).
    explicit Intel_Output_Reader(const std::array<std::string, 5>& paths);

    enum class Verdict { Running, Pass, Error };

    // Takes one chunk as the tool wrote it. Progress fractions reached are appended to
    // *progress; *booted is set when the boot loader became active with this chunk.
    Verdict Take(std::string_view chunk, std::vector<double>* progress, bool* booted);

    double Base() const { return m_Base; }
    bool Booted() const { return m_Booted; }
    bool In_File() const { return m_In_File; }

    // Every image through: 0.05 + 4 x 0.1 + 0.5.
    static constexpr double kAll_Done = 0.95;

  private:
    bool Scan_Progress(std::vector<double>* progress);

    std::array<std::string, 5> m_Patterns;
    std::string m_Text;  // lower-cased output not used up yet
    double m_Base = 0.0;
    double m_Weight = 0.0;
    bool m_Booted = false;
    bool m_In_File = false;
};
