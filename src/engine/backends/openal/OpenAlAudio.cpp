/*
 * Provides two audio backends over OpenAL: one plays on the system's default device, the other
 * mixes into memory that the caller reads back. Each Open obtains an ALC device in its own way and
 * hands it to an OpenAlOutput, which from then on owns the device, its context and the voices.
 * Sync is forwarded to that output and does nothing until an Open has succeeded. Render belongs to
 * the memory mixer alone: call Sync first to apply a frame, then Render to pull the sound it
 * produces.
 */
#include "engine/backends/openal/OpenAlAudio.h"

#include <AL/alc.h>
#include <AL/alext.h>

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

class Loopback : public LoopbackAudio {
public:
    explicit Loopback(int sampleRate) : sampleRate_(sampleRate) {}

    bool Open(std::string& info) override {
        if (output_.started()) return true;
        // The extension's functions are looked up at run time instead of being linked, and a null
        // pointer means this library lacks them.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !openLoopback || !formatSupported || !render_) {
            info = "this OpenAL has no loopback device";
            return false;
        }
        ALCdevice* device = openLoopback(nullptr);
        if (!device) {
            info = "the OpenAL loopback device could not be opened";
            return false;
        }
        if (!formatSupported(device, sampleRate_, ALC_MONO_SOFT, ALC_SHORT_SOFT)) {
            // The output does not own the device yet, so this path has to close it here.
            alcCloseDevice(device);
            info = "the OpenAL loopback device cannot mix 16-bit mono at " + std::to_string(sampleRate_) + " Hz";
            return false;
        }
        // Key and value pairs ending in 0. They state the same format and rate that were just
        // checked, and Render relies on them.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, sampleRate_, 0};
        return output_.Start(device, attributes, info);
    }
    void Sync(const AudioFrame& frame) override { output_.Sync(frame); }

    void Render(std::span<int16_t> out) override {
        // Before a successful Open render_ may still be null, so the buffer is filled with silence
        // instead.
        if (!output_.MakeCurrent()) {
            std::fill(out.begin(), out.end(), int16_t{0});
            return;
        }
        // The count is in sample frames; with mono that equals the number of values in out.
        render_(output_.device(), out.data(), static_cast<ALCsizei>(out.size()));
    }
    int sampleRate() const override { return sampleRate_; }
    int voiceCount() const override { return output_.voices() ? output_.voices()->voiceCount() : 0; }

private:
    int sampleRate_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    OpenAlOutput output_;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateAudio() { return std::make_unique<DeviceAudio>(); }

std::unique_ptr<LoopbackAudio> CreateLoopbackAudio(int sampleRate) { return std::make_unique<Loopback>(sampleRate); }

}  // namespace engine::openal
