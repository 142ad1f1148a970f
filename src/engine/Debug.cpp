/*
 * Sends each log line to one replaceable sink, or to stderr while that sink is empty. A LogCapture
 * installs itself as the sink and puts the former one back when it is destroyed, so nested
 * captures must end in reverse order. The threshold is applied only on the way to stderr, so a
 * sink receives every kind.
 */
#include "engine/Debug.h"

#include <cstdio>

namespace engine {

namespace {
// A function-local static is built at first use, so logging works even during static
// initialisation.
Debug::Sink& CurrentSink() {
    static Debug::Sink sink;
    return sink;
}
LogKind& Threshold() {
    static LogKind threshold = LogKind::Info;
    return threshold;
}
void WriteStderr(LogKind kind, std::string_view text) {
    // Relies on LogKind rising in severity: with a threshold of Warning (1), Info (0) is dropped.
    if (static_cast<int>(kind) < static_cast<int>(Threshold())) return;
    std::fprintf(stderr, "%s: %.*s\n", KindName(kind), static_cast<int>(text.size()), text.data());
}
}  // namespace

const char* KindName(LogKind kind) {
    switch (kind) {
        case LogKind::Info: return "info";
        case LogKind::Warning: return "warning";
        case LogKind::Error: return "error";
    }
    return "info";
}

void Debug::Log(std::string_view text) { Write(LogKind::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogKind::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogKind::Error, text); }

void Debug::Write(LogKind kind, std::string_view text) {
    if (CurrentSink()) {
        CurrentSink()(kind, text);
    } else {
        WriteStderr(kind, text);
    }
}

Debug::Sink Debug::SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void Debug::SetStderrThreshold(LogKind kind) { Threshold() = kind; }

LogCapture::LogCapture(bool echo) : echo_(echo) {
    // The sink holds this, so the capture must stay at one address while installed.
    previous_ = Debug::SetSink([this](LogKind kind, std::string_view text) {
        lines_.push_back({kind, std::string(text)});
        if (echo_) {
            if (previous_) previous_(kind, text); else WriteStderr(kind, text);
        }
    });
}

LogCapture::~LogCapture() { Debug::SetSink(std::move(previous_)); }

std::vector<std::string> LogCapture::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const auto& line : lines_) texts.push_back(line.text);
    return texts;
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
    int n = 0;
    // Compares whole lines: "saved" does not count "game saved".
    for (const auto& line : lines_) n += line.text == text ? 1 : 0;
    return n;
}

}  // namespace engine
