#pragma once
// One start for every platform. The options the command line and the page's
// query string both read are declared once here (AddOptions); the sequence
// from them to a built scene is one set of steps every main calls in its own
// order: Prepare (the settings, the collector's address, a recording to
// replay), Build (preferences, seed or the recording's start, the scene and
// the level table's check) and OpenBackends (the platform's two factories,
// sound only with a window and said when there is none). A main chooses the
// factories and runs the frames.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/GameHost.h"
#include "engine/replay/RunRecording.h"
#include "scene/GameSettings.h"

namespace CLI {
class App;
}

namespace engine {
class AudioBackend;
class Scene;
class VideoBackend;
}  // namespace engine

namespace glowshot {

struct GameStartOptions {
    GameHostOptions host;      // autoplay, fixed-dt, runs, mistakes, game seconds
    uint64_t seed = 1;         // the same seed plays the same session
    int startLevel = 0;        // 0: the saved level
    std::string collector;     // the collector's https base address; empty: events stay on disk
    std::string caFile;        // extra certificates to trust (a local collector); empty: the system's
    std::string replayFile;    // a recording to play instead of any player
};

class GameStart {
public:
    // The platform's window (null, after saying why, where there is none) and
    // its sound device, made but not opened.
    using OpenVideo = std::function<std::unique_ptr<engine::VideoBackend>()>;
    using MakeAudio = std::function<std::unique_ptr<engine::AudioBackend>()>;

    // The options every platform takes, added to its parser.
    static void AddOptions(CLI::App& app, GameStartOptions& options);

    explicit GameStart(GameStartOptions& options) : o_(options) {}

    // Reads the recording to replay, if any, and takes its window size.
    // Empty, or the problem's line, its option named after `optionMark`
    // ("--" on the command line, nothing in the page's words).
    std::string ReadReplay(const std::string& optionMark);
    // Reads the settings and checks the collector's address; empty, or the problem's line.
    std::string Prepare(const std::string& optionMark);
    // Applies the settings and points the analytics package at the collector
    // (none for a replay).
    void ApplySettings() const;
    // Opens the preferences, applies the seed and the start level (or the
    // recording's start), builds the scene and checks the level table.
    // Empty, or the problem's line: kTableUnread when the table could not be
    // read (the reader logged why).
    std::string Build(const std::string& optionMark);
    static constexpr const char* kTableUnread = "The level table cannot be read";
    // The window, then the sound where there is one.
    void OpenBackends(const OpenVideo& openVideo, const MakeAudio& makeAudio);
    // The sound device opened, or null after one line saying why.
    static std::unique_ptr<engine::AudioBackend> OpenSound(std::unique_ptr<engine::AudioBackend> audio);

    const GameSettings& settings() const { return *settings_; }
    const engine::replay::Recording* recording() const { return recording_ ? &*recording_ : nullptr; }
    engine::Scene* scene() { return scene_.get(); }
    engine::VideoBackend* video() const { return video_.get(); }
    engine::AudioBackend* audio() const { return audio_.get(); }
    std::unique_ptr<engine::VideoBackend> TakeVideo() { return std::move(video_); }
    std::unique_ptr<engine::AudioBackend> TakeAudio() { return std::move(audio_); }

private:
    GameStartOptions& o_;
    std::optional<GameSettings> settings_;
    std::optional<engine::replay::Recording> recording_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::VideoBackend> video_;
    std::unique_ptr<engine::AudioBackend> audio_;
};

}  // namespace glowshot
