#pragma once
// A run as a file: a header of what makes the run (build, table, seed, options,
// stored values at the start) and then, frame by frame, what came from outside
// the game: the frame's time, the finger as the scene sampled it, pauses, the
// window's size, the reachability seen, the buttons a player model pressed by
// name, the game random draws it made and the ads simulator's draws, with a
// hash of the game's state now and then.
//
// The file: "GLOWREC" and a version byte; the header's length (a varint) and
// the header, a CBOR map of names to numbers and texts (nlohmann); then the
// frames in a varint framing of their own, one flag byte for a frame where
// nothing changed, so ten minutes of play is a few hundred kilobytes at most.
// Each frame is written and flushed as it ends: a crash leaves every frame up
// to the last. Two bytes (0x00 0x03, a frame with a time of a kind no frame
// has) end a recording that finished.
//
// Sections: the data · RecordingWriter · ReadRecording
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Input.h"

namespace engine::replay {

inline constexpr uint8_t kFormatVersion = 1;
inline constexpr size_t kMaxFileBytes = 256u << 20;  // bytes: days of play; a larger file is not a recording
inline constexpr size_t kMaxClickName = 64;          // characters of a button's object name
inline constexpr size_t kMaxHashParts = 16;

// One header value: a whole number, a real number or a text.
using HeaderValue = std::variant<int64_t, double, std::string>;

struct RecordingHeader {
    std::map<std::string, HeaderValue> values;

    void Set(const std::string& key, HeaderValue value) { values[key] = std::move(value); }
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    // The value as that kind, else the fallback (a missing or other-kind value).
    int64_t Int(const std::string& key, int64_t fallback = 0) const;
    double Real(const std::string& key, double fallback = 0) const;
    std::string Text(const std::string& key, const std::string& fallback = {}) const;
};

struct RecordedFrame {
    double deltaTime = 1.0 / 60.0;  // seconds the frame's step ran
    InputFrame input;               // the finger as the scene sampled it
    int pauses = 0;                 // times the application went away and came back before the step
    std::optional<std::pair<int, int>> screen;  // the window's new size in pixels, before the step
    std::optional<bool> online;     // reachability as the game saw it change during the step
    // While the input was sampled, the player drew from the game's random
    // sequence and pressed buttons by name (the button's own action draws
    // for itself): each press after its draws, then the draws after the last.
    struct Press {
        uint32_t drawsBefore = 0;
        std::string button;
    };
    std::vector<Press> presses;
    uint32_t draws = 0;
    std::vector<bool> adFills;      // the ads simulator's flaky fill draws during the step, in order
    std::vector<uint64_t> hashes;   // the game's state after the frame, one hash per part; empty: not checked
};

struct Recording {
    RecordingHeader header;
    std::vector<RecordedFrame> frames;
    bool complete = false;  // the end mark was there: the run ended, it was not cut short
};

// Writes as the run goes: the header at once, each frame as it ends.
class RecordingWriter {
public:
    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // False with a one-line reason when the file cannot be made.
    bool Open(const std::string& path, const RecordingHeader& header, std::string& error);
    // False once a write failed (the reason in error(); the run plays on unrecorded).
    bool Write(const RecordedFrame& frame);
    // The end mark, and the file closed.
    void Finish();

    bool open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    size_t bytes() const { return bytes_; }

    // The encodings, also for tests that damage them.
    static std::vector<uint8_t> EncodeHeader(const RecordingHeader& header);
    // One frame after `previous` (what it leaves unchanged costs nothing).
    static void EncodeFrame(const RecordedFrame& frame, const RecordedFrame& previous, std::vector<uint8_t>& out);

private:
    bool Put(const std::vector<uint8_t>& bytes);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    RecordedFrame previous_;
    std::vector<uint8_t> buffer_;
    size_t bytes_ = 0;
};

// The whole file, or nothing and one line saying what is wrong with it. A
// file cut short in a frame keeps the frames before it (complete is false).
std::optional<Recording> ReadRecording(const std::vector<uint8_t>& bytes, std::string& error);
// Reads the file first; a missing or unreadable file is the one line.
std::optional<Recording> ReadRecordingFile(const std::string& path, std::string& error);

}  // namespace engine::replay
