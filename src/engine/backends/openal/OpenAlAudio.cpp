#include "engine/backends/openal/OpenAlAudio.h"

#include <AL/alc.h>

#include <cstdio>
#include <cstdlib>

#include "engine/backends/openal/OpenAlOutput.h"

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <unistd.h>
#define GLOWSHOT_QUIET_STDERR 1
#endif

namespace engine::openal {

namespace {

// While it lives, stderr goes to /dev/null: probing for a device makes ALSA
// and OpenAL print a dozen lines on a machine without a sound card, where the
// one line that matters is ours. Someone who set ALSOFT_LOGLEVEL wants them.
class QuietStderr {
public:
    // Nothing is redirected unless the old stderr could be duplicated first, so a saved_ of -1
    // means there is nothing to restore.
    QuietStderr() {
#ifdef GLOWSHOT_QUIET_STDERR
        if (std::getenv("ALSOFT_LOGLEVEL")) return;
        std::fflush(stderr);
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (sink < 0) return;
        saved_ = dup(STDERR_FILENO);
        if (saved_ >= 0) dup2(sink, STDERR_FILENO);
        close(sink);
#endif
    }
    ~QuietStderr() {
#ifdef GLOWSHOT_QUIET_STDERR
        if (saved_ < 0) return;
        // Text still buffered must go to /dev/null before the real stderr comes back.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    [[maybe_unused]] int saved_ = -1;
};

class DeviceAudio : public AudioBackend {
public:
    bool Open(std::string& info) override {
        if (output_.started()) return true;
        ALCdevice* device = nullptr;
        {
            QuietStderr quiet;
            device = alcOpenDevice(nullptr);
        }
        if (!device) {
            info = "no sound device could be opened; playing silent";
            return false;
        }
        return output_.Start(device, nullptr, info);
    }
    void Sync(const AudioFrame& frame) override { output_.Sync(frame); }

private:
    OpenAlOutput output_;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateAudio() { return std::make_unique<DeviceAudio>(); }

}  // namespace engine::openal
