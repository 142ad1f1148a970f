// The OpenAL backend heard through OpenAL Soft's loopback device, which mixes
// into memory and needs no sound card.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/HeadlessRunner.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/backends/openal/OpenAlAudio.h"

using namespace engine;

namespace {

constexpr int kRate = 44100;
constexpr int kSilent = 300;   // below 1 % of full scale: dither and rounding, nothing played
constexpr int kSounding = 3000;  // a clip at half gain peaks far above this
constexpr size_t kStopFade = kRate / 200;  // a stopped voice fades out over about 1 ms, against clicks

int Peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

// Seconds from the start of the mix to its last sample above the silence level.
double SoundingSeconds(const std::vector<int16_t>& samples) {
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) > kSilent) last = i;
    }
    return static_cast<double>(last) / kRate;
}

// Tone frequency from the rising zero crossings over the loud part of the mix.
double Frequency(const std::vector<int16_t>& samples) {
    int first = -1, last = -1, rises = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0 && std::abs(int{samples[i - 1]}) < kSounding * 4) {
            if (Peak(samples, i, i + kRate / 200) < kSilent) break;  // the clip has ended
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++rises;
        }
    }
    if (rises < 2) return 0;
    return (rises - 1) / (static_cast<double>(last - first) / kRate);
}

class OpenAlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string info;
        ASSERT_TRUE(audio->Open(info)) << info;
    }

    std::vector<int16_t> Render(double seconds) {
        std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
        audio->Render(out);
        return out;
    }
    // One audio source as a frame hears it.
    void Sync(int playCount, float pitch = 1, float volume = 1) {
        frame.voices = {{&source, clip, pitch, volume, playCount}};
        audio->Sync(frame);
    }

    std::unique_ptr<openal::LoopbackAudio> audio = openal::CreateLoopbackAudio(kRate);
    std::shared_ptr<AudioClip> clip = AudioClip::Tone("Beep", 441, 441, 0.2f, AudioClip::Wave::Sine, 0.5f);
    int source = 0;  // stands for an audio source's identity
    AudioFrame frame;
};

TEST_F(OpenAlAudioTest, APlayedClipSoundsAndANeverPlayedOneIsSilent) {
    Sync(0);
    EXPECT_LT(Peak(Render(0.1)), kSilent) << "a source that never played";
    Sync(1);
    EXPECT_GT(Peak(Render(0.1)), kSounding);
    Render(0.2);
    EXPECT_LT(Peak(Render(0.1)), kSilent) << "the clip has ended";
}

TEST_F(OpenAlAudioTest, ASourceThatLeavesTheFrameIsStoppedAndFreed) {
    Sync(1);
    ASSERT_GT(Peak(Render(0.05)), kSounding);
    frame.voices.clear();
    audio->Sync(frame);
    EXPECT_LT(Peak(Render(0.1), kStopFade), kSilent);
    EXPECT_EQ(audio->voiceCount(), 0);
}

TEST_F(OpenAlAudioTest, PlayingAgainWhilePlayingStartsOverFromTheBeginning) {
    struct Case {
        bool playAgain;
        bool soundingAfterTheFirstEnd;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.playAgain ? "played again" : "left alone");
        Sync(1);
        Render(0.15);
        Sync(c.playAgain ? 2 : 1);
        const std::vector<int16_t> after = Render(0.15);
        // Without a restart the 0.2 s clip ends 0.05 s in; restarted, it runs to 0.2 s.
        const int late = Peak(after, static_cast<size_t>(0.08 * kRate), static_cast<size_t>(0.14 * kRate));
        if (c.soundingAfterTheFirstEnd) {
            EXPECT_GT(late, kSounding);
        } else {
            EXPECT_LT(late, kSilent);
        }
        frame.voices.clear();
        audio->Sync(frame);
        Render(0.3);
    }
}

TEST_F(OpenAlAudioTest, PitchScalesLengthAndFrequencyAndVolumeScalesLoudness) {
    struct Case {
        float pitch, volume;
        double seconds, hz;  // expected: the 0.2 s, 441 Hz clip played at this pitch
        int minPeak, maxPeak;
    };
    const int full = [&] {
        Sync(1);
        const int p = Peak(Render(0.3));
        frame.voices.clear();
        audio->Sync(frame);
        return p;
    }();
    ASSERT_GT(full, kSounding);
    const Case cases[] = {
        {1.0f, 1.0f, 0.2, 441, full * 9 / 10, full},
        {0.5f, 1.0f, 0.4, 220.5, full * 8 / 10, full * 11 / 10},
        {2.0f, 1.0f, 0.1, 882, full * 8 / 10, full * 11 / 10},
        {1.0f, 0.5f, 0.2, 441, full * 4 / 10, full * 6 / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << ", volume " << c.volume);
        Sync(1, c.pitch, c.volume);
        const std::vector<int16_t> mix = Render(0.6);
        EXPECT_NEAR(SoundingSeconds(mix), c.seconds, c.seconds * 0.1);
        EXPECT_NEAR(Frequency(mix), c.hz, c.hz * 0.05);
        EXPECT_GE(Peak(mix), c.minPeak);
        EXPECT_LE(Peak(mix), c.maxPeak);
        frame.voices.clear();
        audio->Sync(frame);
    }
    Sync(1, 1, 0);
    EXPECT_LT(Peak(Render(0.3)), kSilent) << "volume 0";
}

TEST_F(OpenAlAudioTest, TwoOutputsSideBySideEachMixOnlyTheirOwnVoices) {
    auto other = openal::CreateLoopbackAudio(kRate);
    std::string info;
    ASSERT_TRUE(other->Open(info)) << info;
    AudioFrame otherFrame;
    otherFrame.voices = {{&source, clip, 1, 1, 0}};
    other->Sync(otherFrame);
    Sync(1);
    std::vector<int16_t> otherMix(static_cast<size_t>(0.1 * kRate));
    other->Render(otherMix);
    EXPECT_LT(Peak(otherMix), kSilent);
    EXPECT_GT(Peak(Render(0.1)), kSounding);
}

TEST_F(OpenAlAudioTest, TheSceneIsHeardThroughTheHostLoop) {
    Time::Reset();
    Scene scene;
    HeadlessRunner runner(scene, HeadlessRunner::kFrameTime, nullptr, audio.get());
    GameObject& speaker = scene.CreateObject("Speaker");
    AudioSource& beep = speaker.AddComponent<AudioSource>();
    beep.clip = clip;
    runner.Step();
    EXPECT_LT(Peak(Render(0.05)), kSilent);
    beep.Play();
    runner.Step();
    EXPECT_GT(Peak(Render(0.05)), kSounding);
    scene.Destroy(speaker);
    runner.Step();
    EXPECT_LT(Peak(Render(0.05), kStopFade), kSilent) << "its object is gone";
}

}  // namespace
