#include "app/GameHost.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/FrameStatsDriver.h"
#include "engine/Debug.h"
#include "engine/HostLoop.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/backends/openal/OpenAlAudio.h"
#include "engine/backends/sdl/SdlVideo.h"

namespace glowshot {

using namespace engine;

namespace {

std::unique_ptr<VideoBackend> OpenWindow(const GameHostOptions& o) {
    std::string reason;
    auto video = sdl::OpenWindow(WindowOptions{o.title, o.width, o.height, !o.frameStats.empty()}, reason);
    if (!video) std::fprintf(stderr, "glowshot: %s; running headless\n", reason.c_str());
    return video;
}

std::unique_ptr<AudioBackend> OpenSound() {
    auto audio = openal::CreateAudio();
    std::string info;
    if (audio->Open(info)) return audio;
    Debug::Log("Sound: " + info);
    return nullptr;
}

}  // namespace

GameHost::Backends::Backends() = default;
GameHost::Backends::~Backends() = default;
GameHost::Backends::Backends(Backends&&) noexcept = default;
GameHost::Backends& GameHost::Backends::operator=(Backends&&) noexcept = default;

GameHost::Backends GameHost::Open(const GameHostOptions& o) {
    Backends b;
    b.video = o.headless ? nullptr : OpenWindow(o);
    b.audio = b.video ? OpenSound() : nullptr;
    return b;
}

int GameHost::Run(Scene& scene, const GameHostOptions& o, Backends backends, std::FILE* out) {
    std::unique_ptr<VideoBackend> video = std::move(backends.video);
    std::unique_ptr<AudioBackend> audio = std::move(backends.audio);
    if (!video && !o.screenshots.empty()) Debug::LogWarning("Screenshots need a window; none are taken headless");

    HostLoop::Options loopOptions;
    loopOptions.fixedDeltaTime = !video || o.fixedDeltaTime;
    loopOptions.paceToFrameTime = video != nullptr;  // a window plays in real time
    HostLoop loop(scene, loopOptions, video.get(), audio.get());
    ScreenshotDriver shots(video ? o.screenshots : std::vector<ScreenshotDriver::Shot>{});
    loop.AddDriver(shots);
    std::unique_ptr<FrameStatsDriver> stats;
    if (!o.frameStats.empty()) {
        stats = std::make_unique<FrameStatsDriver>(o.frameStats, o.started);
        if (!stats->ok()) return 2;
        loop.AddDriver(*stats);
    }

    if (!video || o.autoplay) {
        AutoplaySession::Options play = o.play;
        play.gameSeconds = o.gameSeconds;
        AutoplaySession(scene, play).Play(loop, out);
    } else {
        loop.Run([&] { return o.gameSeconds > 0 && Time::timePrecise() >= o.gameSeconds; });
    }
    loop.Quit();  // the quit notification: the analytics package saves its log
    return shots.ok() ? 0 : 1;
}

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
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
    return true;
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x) return false;
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != '\0' || w < 64 || h < 64 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace glowshot
