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

// A null result is the ordinary headless case, not a failure: the reason goes to stderr and the
// run continues without a window.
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

// Backends holds unique_ptrs, whose deletion needs the complete backend types, and those are known
// here.
GameHost::Backends::Backends() = default;
GameHost::Backends::~Backends() = default;
GameHost::Backends::Backends(Backends&&) noexcept = default;
GameHost::Backends& GameHost::Backends::operator=(Backends&&) noexcept = default;

GameHost::Backends GameHost::Open(const GameHostOptions& o) {
    Backends b;
    b.video = o.headless ? nullptr : OpenWindow(o);
    // Sound is tried only after a window opened, so a headless run leaves the audio device alone.
    b.audio = b.video ? OpenSound() : nullptr;
    return b;
}

int GameHost::Run(Scene& scene, const GameHostOptions& o, Backends backends, std::FILE* out) {
    // The host borrows raw pointers. The backends parameter outlives this local, so they stay
    // valid through the host's destructor.
    GameHost host(scene, o, backends.video.get(), backends.audio.get(), out);
    // Ends with 2 before any frame when the stats file or recording cannot be written.
    if (!host.ok()) return 2;
    while (host.RunFrame()) {
    }
    return host.Finish();
}

}  // namespace glowshot
