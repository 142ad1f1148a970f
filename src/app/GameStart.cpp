/*
 * Turns parsed options into a built scene and opened backends, in steps that main calls one by
 * one. The steps share one options struct by reference, so what ReadReplay and Build take from a
 * recording is written back into what the host reads later. ReadReplay belongs before Prepare,
 * because it clears the collector address that Prepare checks, and before the window opens,
 * because it sets the size. Prepare must have succeeded before ApplySettings and Build, which
 * dereference the settings it loads. A step that can fail returns the problem's line, empty on
 * success.
 */
#include "app/GameStart.h"

#include <CLI/CLI.hpp>

#include <climits>

#include "analytics/Analytics.h"
#include "analytics/CollectorAddress.h"
#include "app/CommonOptions.h"
#include "engine/AudioBackend.h"
#include "engine/Debug.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/VideoBackend.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "drivers/replay/RunHeader.h"
#include "scene/MainScene.h"

namespace glowshot {

// Parsing writes straight into the fields of o, so o has to outlive the parse. A value already in
// o is the default when its option is not given.
void GameStart::AddOptions(CLI::App& app, GameStartOptions& o) {
    using Check = CommonOptions;
    app.add_flag("--autoplay", o.host.autoplay, "In a window, the autoplay bot plays");
    app.add_flag("--fixed-dt", o.host.fixedDeltaTime, "Frames of exactly 1/60 s in a window too (the same run as headless)");
    app.add_option("--runs", o.host.play.runs, "Runs the bot plays")->capture_default_str()->check(Check::WholeNumber(1, INT_MAX));
    app.add_option("--game-seconds", o.host.gameSeconds, "Stop after this much game time (0: no limit)")
        ->check(Check::Number(0));
    app.add_option("--seed", o.seed, "Random seed: the same seed plays the same session")
        ->capture_default_str()->check(Check::WholeNumber(0));
    app.add_option("--start-level", o.startLevel, "Start at this level, as a player whose saved level it is")
        ->check(Check::WholeNumber(1, INT_MAX));
    app.add_option("--mistakes", o.host.play.bot.mistakeChance, "The bot's chance per shot of firing without looking")
        ->capture_default_str()->check(Check::Number(0, 1));
    app.add_option("--collector", o.collector, "The analytics collector's https base address (default: keep events on disk)");
}

std::string GameStart::ReadReplay(const std::string& optionMark) {
    if (o_.replayFile.empty()) return {};
    std::string error;
    recording_ = engine::replay::ReadRecordingFile(o_.replayFile, error);
    // A recording that was read can still be refused here; when reading failed, the reader's own
    // error is kept.
    if (recording_) error = RunHeader::BuildProblem(recording_->header);
    if (!error.empty()) return optionMark + "replay: " + error;
    // The recorded window's size; nothing of the player's is sent or stored.
    o_.host.width = static_cast<int>(recording_->header.Int("width", o_.host.width));
    o_.host.height = static_cast<int>(recording_->header.Int("height", o_.host.height));
    o_.collector.clear();
    return {};
}

std::string GameStart::Prepare(const std::string& optionMark) {
    std::string error;
    settings_ = GameSettings::Load(error);
    if (!settings_) return error;
    // The check runs on an empty address too, but its result is then ignored, since empty means
    // that no collector was asked for.
    if (const auto problem = Zentrofa::Analytics::CollectorAddress::Problem(o_.collector);
        !o_.collector.empty() && !problem.empty()) {
        return optionMark + "collector " + problem;
    }
    return {};
}

void GameStart::ApplySettings() const {
    // The settings go first, so that the collector calls below have the last word.
    settings_->Apply();
    if (!o_.collector.empty()) Zentrofa::Analytics::Analytics::Builder.SetCollector(o_.collector, o_.caFile);
    if (recording_) Zentrofa::Analytics::Analytics::Builder.SetCollector("", "");  // a replay sends nothing, not even to the settings' collector
}

std::string GameStart::Build(const std::string& optionMark) {
    engine::PlayerPrefs::Open();
    if (recording_) {
        RunHeader::ApplyStart(recording_->header);
        // The recorded play options replace those parsed from the command line, and their time
        // limit is copied to the host, so the replay stops where the recorded run was told to.
        o_.host.play = RunHeader::PlayOptions(recording_->header);
        o_.host.gameSeconds = o_.host.play.gameSeconds;
        // This points into recording_, so this GameStart must outlive the host and recording_ must
        // not be replaced meanwhile.
        o_.host.replay = &*recording_;
    } else {
        // The start level is stored as the saved level before the scene is built: 7 stores 7 under
        // kLevelKey, while 0 leaves the player's own level.
        if (o_.startLevel > 0) engine::PlayerPrefs::SetInt(GameManager::kLevelKey, o_.startLevel);
        engine::Random::InitState(o_.seed);
        o_.host.seed = o_.seed;
    }
    engine::Time::Reset();
    scene_ = std::make_unique<engine::Scene>();
    MainScene::Build(*scene_, *settings_);
    // The instance is dereferenced unchecked, so this has to follow MainScene::Build. The
    // recording's table is compared only once a table is known to be loaded.
    if (!JSONManager::instance->loaded()) return kTableUnread;
    if (recording_) {
        if (const std::string problem = RunHeader::TableProblem(recording_->header); !problem.empty()) {
            return optionMark + "replay: " + problem;
        }
    }
    return {};
}

void GameStart::OpenBackends(const OpenVideo& openVideo, const MakeAudio& makeAudio) {
    video_ = openVideo();
    // Without a window makeAudio is not even called.
    audio_ = video_ ? OpenSound(makeAudio()) : nullptr;
}

std::unique_ptr<engine::AudioBackend> GameStart::OpenSound(std::unique_ptr<engine::AudioBackend> audio) {
    std::string info;
    // On failure the device is destroyed on return, as this function owns it.
    if (audio && audio->Open(info)) return audio;
    engine::Debug::Log("Sound: " + info);
    return nullptr;
}

}  // namespace glowshot
