/*
 * Assembles one run of the game around a host loop and decides when it ends and with what exit
 * status. The constructor attaches screenshots, frame statistics, the bot session, a replay and a
 * recorder, in an order that matters because they act on the same loop. RunFrame is then called
 * until it returns false, and Finish follows to send the quit notification, close the recording
 * and report. Run does all of this in one call; a caller whose frames are paced from outside can
 * make the same calls itself.
 */
#include "app/GameHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "engine/AudioBackend.h"
#include "engine/Debug.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/VideoBackend.h"
#include "drivers/replay/RunHeader.h"
#include "drivers/replay/StateHash.h"

namespace glowshot {

using namespace engine;

namespace {

HostLoop::Options LoopOptions(const GameHostOptions& o, bool window) {
    HostLoop::Options options;
    // Without a window the time step is always fixed, whatever the options say, and the loop runs
    // unpaced.
    options.fixedDeltaTime = !window || o.fixedDeltaTime;
    // A window plays in real time: paced here unless something outside paces
    // the frames (the display's vsync, the browser's frame callback).
    options.paceToFrameTime = window && !o.externalPacing;
    return options;
}

}  // namespace

GameHost::GameHost(Scene& scene, const GameHostOptions& o, VideoBackend* video, AudioBackend* audio, std::FILE* out)
    : gameSeconds_(o.gameSeconds),
      loop_(scene, LoopOptions(o, video != nullptr), video, audio),
      shots_(video ? o.screenshots : std::vector<ScreenshotDriver::Shot>{}),
      out_(out) {
    if (!video && !o.screenshots.empty()) Debug::LogWarning("Screenshots need a window; none are taken headless");
    loop_.AddDriver(shots_);
    if (!o.frameStats.empty()) {
        stats_ = std::make_unique<FrameStatsDriver>(o.frameStats, o.started);
        if (stats_->ok()) loop_.AddDriver(*stats_);
    }
    // A replay runs the session when the recorded run had one: its presses
    // between runs follow from the game's state, the player's come from the
    // file. The replay looks at each frame where the recorder did: after the
    // session, or before it when the session joined the run later.
    const bool session = o.replay ? RunHeader::SessionPlayed(o.replay->header) : (!video && o.botWithoutWindow) || o.autoplay;
    // A missing or negative value becomes 0, which means the session joins in the constructor,
    // before the first frame.
    sessionJoins_ = o.replay ? std::max<int64_t>(o.replay->header.Int("sessionJoins", 0), 0) : 0;
    if (session) {
        AutoplaySession::Options play = o.play;
        play.gameSeconds = o.gameSeconds;
        session_ = std::make_unique<AutoplaySession>(scene, play);
    }
    // Comes before the replay and the recorder are created, so that both find the session already
    // attached.
    if (session_ && sessionJoins_ == 0) JoinSession();
    if (o.replay) {
        replay_ = std::make_unique<RunReplay>(loop_, *o.replay);
        loop_.SetInputSource(replay_.get());
    }
    if (!o.record.empty()) StartRecording(o, video != nullptr);
}

void GameHost::JoinSession() {
    session_->Attach(loop_, out_);
    sessionJoined_ = true;
    // Set again after Attach, so the replay is the loop's input source whatever attaching did.
    // When the session joins in the constructor there is no replay yet, and the constructor sets
    // the source itself.
    if (replay_) loop_.SetInputSource(replay_.get());
}

// Called last in the constructor, because the header records whether a session exists. If the file
// cannot be opened, the writer is dropped and no recorder is made, so later steps test writer_
// before using it.
void GameHost::StartRecording(const GameHostOptions& o, bool window) {
    AutoplaySession::Options play = o.play;
    play.gameSeconds = o.gameSeconds;
    writer_ = std::make_unique<replay::RecordingWriter>();
    std::string error;
    if (!writer_->Open(o.record, RunHeader::Describe(o.seed, session_ != nullptr, play, window), error)) {
        Debug::LogError("--record: " + error);
        writer_.reset();
        recordingFailed_ = true;
        return;
    }
    recorder_ = std::make_unique<RunRecorder>(loop_, *writer_);
}

// The recorder holds a reference to the writer, so it goes before the writer is finished. After a
// normal run Finish() has already done both steps, and writer_->Finish() is then called a second
// time.
GameHost::~GameHost() {
    recorder_.reset();
    if (writer_) writer_->Finish();
    replay_.reset();
    if (sessionJoined_) session_->Detach(loop_);
}

int GameHost::Run(Scene& scene, const GameHostOptions& o, std::unique_ptr<VideoBackend> video,
                  std::unique_ptr<AudioBackend> audio, std::FILE* out) {
    // The host keeps plain pointers to the video and audio backends; as a local it is destroyed
    // before the parameters that own them.
    GameHost host(scene, o, video.get(), audio.get(), out);
    if (!host.ok()) return 2;
    while (host.RunFrame()) {
    }
    return host.Finish();
}

bool GameHost::RunFrame() {
    // With sessionJoins_ at 3, the session joins once the loop's frame count reaches 3, before the
    // next frame runs.
    if (session_ && !sessionJoined_ && loop_.frames() >= sessionJoins_) JoinSession();
    if (!loop_.RunFrame()) return false;
    // Tested before the session, so a session that finishes while the replay has not is reported
    // as an early end.
    if (replay_ && replay_->finished()) return false;
    if (session_ && session_->finished()) {
        if (replay_) replay_->EndedEarly();
        return false;
    }
    // The session was given gameSeconds in its own options and ends itself; the limit below serves
    // runs without one, and 0 or less means no limit.
    if (session_) return true;
    return gameSeconds_ <= 0 || Time::timePrecise() < gameSeconds_;
}

int GameHost::Finish() {
    // Quits while the recorder is still attached; only then is the recording closed.
    loop_.Quit();  // the quit notification: the analytics package saves its log
    recorder_.reset();
    if (writer_) {
        writer_->Finish();  // the end mark: the run ended here, it was not cut short
        if (out_ && writer_->error().empty()) {
            std::fprintf(out_, "record: %lld frames, %zu bytes in %s; %s\n", loop_.frames(), writer_->bytes(),
                         writer_->path().c_str(), StateHash::InWords().c_str());
        }
    }
    if (replay_ && out_) {
        std::fprintf(out_, "%s\n", replay_->Summary().c_str());
        std::fflush(out_);
    }
    if (replay_) {
        // A differing replay takes precedence over a failed screenshot.
        if (replay_->outcome() == RunReplay::Outcome::Differs) return kReplayDiffers;
    }
    return shots_.ok() ? 0 : 1;
}

// Equal counts pair up by position, and two empty lists succeed with no shots. One file with
// several times is numbered in the order given: shot.png with times 5 and 2 gives shot-1.png at 5
// and shot-2.png at 2, and sorting then puts shot-2.png first. Other combinations return false
// with out emptied.
bool PairScreenshots(const std::vector<std::string>& files, const std::vector<double>& times,
                     std::vector<ScreenshotDriver::Shot>& out) {
    out.clear();
    if (files.size() == times.size()) {
        for (size_t i = 0; i < files.size(); ++i) out.push_back({times[i], files[i]});
    } else if (files.size() == 1 && !times.empty()) {
        const std::filesystem::path f = files[0];
        const std::string ext = f.has_extension() ? f.extension().string() : ".png";
        for (size_t i = 0; i < times.size(); ++i) {
            std::filesystem::path numbered = f;
            numbered.replace_filename(f.stem().string() + "-" + std::to_string(i + 1) + ext);
            out.push_back({times[i], numbered.string()});
        }
    } else {
        return false;
    }
    // Stable, so shots at the same time keep the order they were given in.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
    return true;
}

// Reads text such as "1280x720" and writes width and height only on success.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    // The first number must end exactly at the x, so "12a0x720" is refused.
    if (end != text.c_str() + x) return false;
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    // Both sides must lie in 64 to 16384 inclusive. strtol clamps an overflowing number to the
    // limits of long, so that fails here too.
    if (*end != '\0' || w < 64 || h < 64 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace glowshot
