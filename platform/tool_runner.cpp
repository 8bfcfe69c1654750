#include "platform/tool_runner.h"

#include <algorithm>
#include <atomic>

#include "platform/clock.h"
#include "platform/text.h"

namespace plat {
namespace {

// A stop request is looked at at least this often (program time) while a step waits.
constexpr int64_t kSlice_Ms = 100;

// The process layer's text for a pipe that could not be made (it is made before the start).
constexpr std::string_view kPipe_Error = "cannot create a pipe";

std::atomic<bool> g_Pipe_Fault{false};

// How many bytes at the end of a UTF-8 text belong to a sequence that is not complete yet.
size_t Utf8_Incomplete_Tail(std::string_view bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back for the lead
        }
        size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

}  // namespace

std::string Ansi_Chunk_To_Utf8(std::string_view bytes, std::string* carry) {
    std::string data = *carry;
    data.append(bytes.data(), bytes.size());
    carry->clear();
    std::string out;
    if (Iequals(Ansi_Code_Page(), "UTF-8") || Iequals(Ansi_Code_Page(), "UTF8")) {
        const size_t tail = Utf8_Incomplete_Tail(data);
        carry->assign(data, data.size() - tail, tail);
        data.resize(data.size() - tail);
        return Ansi_To_Utf8(data);
    }
    // Another code page: a multi-byte character cut by the end of the read fails the strict
    // conversion; keep back the fewest bytes that make the rest convert.
    if (Ansi_To_Utf8_Strict(data, out)) {
        return out;
    }
    for (size_t back = 1; back <= 3 && back < data.size(); ++back) {
        if (Ansi_To_Utf8_Strict(std::string_view(data).substr(0, data.size() - back), out)) {
            carry->assign(data, data.size() - back, back);
            return out;
        }
    }
    return Ansi_To_Utf8(data);
}

void Tool_Text::Append(std::string_view chunk) {
    m_Text += To_Lower(chunk);
}

void Tool_Text::Replace(std::string_view chunk) {
    std::string tail = m_Text.size() > kTail ? m_Text.substr(m_Text.size() - kTail) : m_Text;
    m_Text = std::move(tail);
    m_Text += To_Lower(chunk);
}

Tool_Runner::~Tool_Runner() {
    if (m_Passed) {
        // A tool that reported success may still be finishing its own work; the download
        // worker's kill by name of our own children ends it if it lingers.
        if (m_Child.Running()) {
            m_Child.Release();
        }
        return;
    }
    Kill();
}

bool Tool_Runner::Start(const Tool_Step& step) {
    m_Step = step;
    m_Error.clear();
    m_Carry.clear();
    m_Ended = false;
    m_Passed = false;
    m_Pipe_Failed = false;
    if (g_Pipe_Fault) {
        m_Error = std::string(kPipe_Error) + ": made to fail";
        m_Pipe_Failed = true;
        return false;
    }
    Process_Options options;
    options.working_dir = step.working_dir;
    options.path_prepend = step.path_prepend;
    options.new_process_group = true;
    options.on_pipe = step.on_pipe;
    if (!m_Child.Start(step.exe, step.args, options)) {
        m_Error = m_Child.Error();
        m_Pipe_Failed = m_Error.starts_with(kPipe_Error);
        return false;
    }
    m_Start_S = Wall_Seconds();
    return true;
}

Tool_Runner::Read_Result Tool_Runner::Read(std::string* chunk, int64_t max_wait_ms) {
    chunk->clear();
    if (m_Ended) {
        return Read_Result::Ended;
    }
    std::string buffer(std::max<size_t>(m_Step.read_size, 1), '\0');
    const int n = m_Child.Read(buffer.data(), buffer.size(), std::max<int64_t>(max_wait_ms, 0));
    if (n < 0) {
        m_Ended = true;
        if (!m_Carry.empty()) {
            *chunk = Ansi_To_Utf8(m_Carry);  // what was held back will never be completed
            m_Carry.clear();
            return Read_Result::Data;
        }
        return Read_Result::Ended;
    }
    if (n == 0) {
        return Read_Result::Nothing;
    }
    if (m_Step.limit_kind == Limit_Kind::Idle) {
        m_Start_S = Wall_Seconds();
    }
    // A chunk is text up to its first zero byte.
    std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    bytes = bytes.substr(0, bytes.find('\0'));
    *chunk = Ansi_Chunk_To_Utf8(bytes, &m_Carry);
    return chunk->empty() ? Read_Result::Nothing : Read_Result::Data;
}

int64_t Tool_Runner::Elapsed_S() const {
    return Wall_Seconds() - m_Start_S;
}

bool Tool_Runner::Exited(int* exit_code) {
    if (m_Child.Running()) {
        return false;
    }
    return m_Child.Wait_Exit(0, exit_code);
}

void Tool_Runner::Kill() {
    m_Child.Kill_Group();
}

Tool_Outcome Tool_Runner::Run(
    const Tool_Step& step, const std::function<Tool_Verdict(const std::string& chunk)>& on_chunk) {
    Tool_Judge judge;
    judge.on_chunk = on_chunk;
    return Run(step, judge);
}

Tool_Outcome Tool_Runner::Run(const Tool_Step& step, const Tool_Judge& judge) {
    if (!Start(step)) {
        return Tool_Outcome::Start_Failed;
    }
    if (judge.on_started) {
        judge.on_started();
    }
    auto stopped = [this]() { return m_Step.stop && m_Step.stop(); };
    bool end_judged = false;
    std::string chunk;
    for (;;) {
        if (stopped()) {
            Kill();
            return Tool_Outcome::Stopped;
        }
        if (Limit_Passed()) {
            Kill();
            return Tool_Outcome::Timed_Out;
        }
        // Up to the next whole second of the limit, in slices that look at the stop request.
        const int64_t to_limit_ms = (m_Step.limit_s - Elapsed_S()) * 1000;
        const int64_t wait_ms = std::clamp<int64_t>(to_limit_ms, 1, kSlice_Ms);
        if (end_judged) {
            Sleep_Ms(wait_ms);  // nothing more can come: wait out the limit without polling
            continue;
        }
        Tool_Verdict verdict = Tool_Verdict::Running;
        switch (Read(&chunk, wait_ms)) {
            case Read_Result::Data:
                verdict = judge.on_chunk(chunk);
                break;
            case Read_Result::Ended:
                end_judged = true;
                verdict = judge.on_end ? judge.on_end() : Tool_Verdict::Running;
                if (verdict == Tool_Verdict::Running && judge.end_with_output) {
                    Kill();  // whatever the tool left running ends with it
                    return Tool_Outcome::Ended;
                }
                break;
            case Read_Result::Nothing:
                verdict = judge.on_quiet ? judge.on_quiet() : Tool_Verdict::Running;
                break;
        }
        if (verdict == Tool_Verdict::Pass) {
            m_Passed = true;
            return Tool_Outcome::Passed;
        }
        if (verdict == Tool_Verdict::Fail) {
            Kill();
            return Tool_Outcome::Failed;
        }
    }
}

void Tool_Runner::Restart_Limit() {
    m_Start_S = Wall_Seconds();
}

std::string Logged_Args(const std::vector<std::string>& args, size_t quote_from) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        line += i == 0 ? "" : " ";
        line += i >= quote_from ? "\"" + args[i] + "\"" : args[i];
    }
    return line;
}

void Set_Pipe_Fault(bool on) {
    g_Pipe_Fault = on;
}

}  // namespace plat
