// What the game plays, as the null audio backend records it through the real scene.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/RecordingAudio.h"
#include "engine/ui/UI.h"
#include "game/shooting/EnemyManager.h"
#include "presentation/AudioManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

// Runs the real scene with a recording backend in place of a sound device, so tests can ask which
// clips were played and with what settings.
class RecordingAudioTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        runner.reset();  // the fixture's runner gives the input back when it goes
        runner = std::make_unique<engine::HeadlessRunner>(*scene, engine::HeadlessRunner::kFrameTime, nullptr, &audio);
    }
    bool Heard(const std::string& name) const {
        return std::any_of(audio.plays.begin(), audio.plays.end(), [&](const auto& p) { return p.clip == name; });
    }
    // Gives the manager's own entry, so a test compares against the live settings and not copied
    // numbers. The name must be in the list, since the result of the search is dereferenced
    // unchecked.
    const Sound& Entry(const std::string& name) const {
        const auto& sounds = AudioManager::instance->sounds;
        return *std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == name; });
    }

    engine::RecordingAudio audio;
};

TEST_F(RecordingAudioTest, StartingARunAndFiringPlaysTheirSounds) {
    ASSERT_TRUE(engine::UIButton::Click(*scene, "StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_TRUE(Heard("Button")) << "the start button";
    EXPECT_TRUE(Heard("ClearStage")) << "the first ring is brought into play";
    EXPECT_FALSE(Heard("Laser"));
    EnemyManager::instance->DestroyEnemyDirectly();
    // Forgets the sounds of the start, so the first entry afterwards is the first sound the press
    // caused.
    audio.plays.clear();

    runner->input().Press();
    ASSERT_TRUE(RunUntil([&] { return Heard("SwitchOn"); }, 3)) << "a shot lights a lamp";
    ASSERT_FALSE(audio.plays.empty());
    const auto& shot = audio.plays.front();
    EXPECT_EQ(shot.clip, "Laser") << "the shot is heard before its lamp";
    EXPECT_FLOAT_EQ(shot.volume, Entry("Laser").volume);
    EXPECT_FLOAT_EQ(shot.pitch, Entry("Laser").pitch);
}

TEST_F(RecordingAudioTest, WithSoundSwitchedOffTheGamePlaysNothing) {
    // Switched off before the click, so the button's sound must be missing too, not just those of
    // play.
    AudioManager::instance->canPlay = 0;
    ASSERT_TRUE(engine::UIButton::Click(*scene, "StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    EnemyManager::instance->DestroyEnemyDirectly();
    runner->input().Press();
    RunFor(1);
    EXPECT_TRUE(audio.plays.empty());
}

TEST(RecordingAudioFrameTest, ASourceThatLeftTheFrameIsForgottenSoANewOneAtItsAddressStartsAfresh) {
    engine::RecordingAudio audio;
    auto clip = engine::AudioClip::Tone("Beep", 440, 440, 0.1f, engine::AudioClip::Wave::Sine);
    int memory = 0;  // the address the old source had and the new one takes
    engine::AudioFrame frame;
    // The last number is 3 for the old source and 0 for the new one, whose address, clip and other
    // values are the same. The single play expected at the end belongs to the old source.
    frame.voices = {{&memory, clip, 1, 1, 3}};
    audio.Sync(frame);
    frame.voices.clear();
    // Syncing an empty frame is what lets the old source go; without it the two would look like
    // one source whose last number changed.
    audio.Sync(frame);
    frame.voices = {{&memory, clip, 1, 1, 0}};
    audio.Sync(frame);
    EXPECT_EQ(audio.plays.size(), 1u) << "the new source never played";
}
