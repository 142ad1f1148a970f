// The desktop's GameHost::Run: an SDL window and OpenAL sound where there is
// a display, else headless; frames until the end.
#include <cstdio>
#include <memory>

#include "app/GameHost.h"
#include "engine/Debug.h"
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

int GameHost::Run(Scene& scene, const GameHostOptions& o, std::FILE* out) {
    std::unique_ptr<VideoBackend> video = o.headless ? nullptr : OpenWindow(o);
    std::unique_ptr<AudioBackend> audio = video ? OpenSound() : nullptr;
    GameHost host(scene, o, video.get(), audio.get(), out);
    if (!host.ok()) return 2;
    while (host.RunFrame()) {
    }
    return host.Finish();
}

}  // namespace glowshot
