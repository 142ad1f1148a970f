// The loopback device: OpenAL Soft's ALC_SOFT_loopback mixes into memory, so
// tests can listen to what the game plays without a sound card. (Desktop only:
// the browser's OpenAL has no such extension.)
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "engine/backends/openal/OpenAlAudio.h"
#include "engine/backends/openal/OpenAlOutput.h"

namespace engine::openal {

namespace {

class Loopback : public LoopbackAudio {
public:
    explicit Loopback(int sampleRate) : sampleRate_(sampleRate) {}

    bool Open(std::string& info) override {
        // Opening again after a successful start changes nothing and reports success.
        if (output_.started()) return true;
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        // Checked before any device is opened, so this exit has nothing to close. The functions
        // belong to an extension and have to be looked up at run time.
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
            // The device has not been handed to output_ yet, so this exit closes it here.
            alcCloseDevice(device);
            info = "the OpenAL loopback device cannot mix 16-bit mono at " + std::to_string(sampleRate_) + " Hz";
            return false;
        }
        // Pairs of key and value, ended by 0. The format must stay 16-bit mono, because Render
        // passes a buffer of int16_t and counts one per sample.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, sampleRate_, 0};
        return output_.Start(device, attributes, info);
    }
    void Sync(const AudioFrame& frame) override { output_.Sync(frame); }

    void Render(std::span<int16_t> out) override {
        if (!output_.MakeCurrent()) {
            // Without a current context the caller gets silence rather than whatever the buffer
            // held before.
            std::fill(out.begin(), out.end(), int16_t{0});
            return;
        }
        // In mono one sample frame is one element, so the span's size is the frame count: 441
        // elements at 44100 Hz advance the mix by 10 ms.
        render_(output_.device(), out.data(), static_cast<ALCsizei>(out.size()));
    }
    int sampleRate() const override { return sampleRate_; }
    // Reports 0 while output_ has no voices object.
    int voiceCount() const override { return output_.voices() ? output_.voices()->voiceCount() : 0; }

private:
    int sampleRate_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    OpenAlOutput output_;
};

}  // namespace

std::unique_ptr<LoopbackAudio> CreateLoopbackAudio(int sampleRate) { return std::make_unique<Loopback>(sampleRate); }

}  // namespace engine::openal
