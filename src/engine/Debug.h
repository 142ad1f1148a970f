#pragma once
// The engine log: one plain line per call, with its kind, on stderr.
// Tests install a LogCapture to read the exact lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogKind { Info, Warning, Error };

struct LogLine {
    LogKind kind;
    std::string text;
};

class Debug {
public:
    using Sink = std::function<void(LogKind, std::string_view)>;

    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
    static void Write(LogKind kind, std::string_view text);

    // Replaces the sink; returns the previous one. An empty sink means stderr.
    static Sink SetSink(Sink sink);
    // Lines of a kind below this are dropped from stderr (captures see every line).
    static void SetStderrThreshold(LogKind kind);
};

const char* KindName(LogKind kind);

// Collects every line written while it lives; nests with other captures.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<LogLine> lines_;
    Debug::Sink previous_;
    bool echo_;
};

}  // namespace engine
