// The one message-box hook. The GUI installs a handler that shows the box on the GUI thread and
// blocks the calling worker; tests install a recorder; with no handler the text goes to stderr.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum class MB_Buttons { OK, OK_Cancel, Yes_No, Yes_No_Cancel, Retry_Cancel };
enum class MB_Icon { None, Information, Warning, Stop, Question };

// Results as the Windows IDs, which callers compare with.
constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;
constexpr int ID_RETRY = 4;
constexpr int ID_YES = 6;
constexpr int ID_NO = 7;

using Message_Box_Handler = std::function<int(const std::string& text, const std::string& caption,
                                              MB_Buttons buttons, MB_Icon icon)>;

int Message_Box(const std::string& text, const std::string& caption = "",
                MB_Buttons buttons = MB_Buttons::OK, MB_Icon icon = MB_Icon::None);

// Installs a handler and returns the previous one (an empty function restores stderr).
Message_Box_Handler Set_Message_Box_Handler(Message_Box_Handler handler);

// For tests: records every box and answers with a fixed result while it lives.
class Recording_Message_Box {
  public:
    struct Box {
        std::string text;
        std::string caption;
        MB_Buttons buttons;
        MB_Icon icon;
    };
    explicit Recording_Message_Box(int answer = ID_OK);
    ~Recording_Message_Box();
    Recording_Message_Box(const Recording_Message_Box&) = delete;
    Recording_Message_Box& operator=(const Recording_Message_Box&) = delete;

    void Set_Answer(int answer);
    std::vector<Box> Boxes() const;
    std::vector<std::string> Texts() const;
    void Clear();

  private:
    mutable std::mutex m_Lock;
    int m_Answer;
    std::vector<Box> m_Boxes;
    Message_Box_Handler m_Previous;
};

}  // namespace plat
