/*
 * Checks that sounds are looked up by exact name, that the first match wins and that the on/off
 * choice holds across restarts. Play counts come from the audio manager or straight from a source.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "presentation/AudioManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

class SoundTest : public testing_support::GameFixture {
protected:
    // Looks the instance up on each call, so it still finds the right manager after a Relaunch.
    AudioManager& audio() { return *AudioManager::instance; }
};

TEST_F(SoundTest, EveryNamedSoundHasItsOwnSourceAndNamesAreExact) {
    EXPECT_EQ(audio().canPlay, 1) << "no stored choice: sound on";
    ASSERT_EQ(audio().sounds.size(), 9u);
    for (const Sound& s : audio().sounds) {
        ASSERT_NE(s.source, nullptr) << s.name;
        EXPECT_EQ(s.source->clip, s.clip);
        EXPECT_FLOAT_EQ(s.source->pitch, s.pitch);
    }
    audio().Play("Button");
    audio().Play("button");
    audio().Play("Nothing");
    // The name is case-sensitive and an unknown one is ignored, so three calls count as one play.
    EXPECT_EQ(audio().PlayedCount("Button"), 1);
    EXPECT_TRUE(audio().sounds[0].source->isPlaying());
}

TEST_F(SoundTest, OnlyTheFirstOfTwoEntriesWithOneNameEverPlays) {
    // The copy also copies the source pointer. It gets a source of its own below, or the two
    // entries could not be told apart by their play counts.
    audio().sounds.push_back(audio().sounds[0]);
    AudioSource* second = &audio().gameObject->AddComponent<AudioSource>();
    audio().sounds.back().source = second;
    audio().Play("Button");
    EXPECT_EQ(second->playCount(), 0);
    EXPECT_EQ(audio().sounds[0].source->playCount(), 1);
}

TEST_F(SoundTest, TheSwitchSilencesEverythingAndTheStoredChoiceSurvivesARestart) {
    // Writing the field tests the switch inside Play without storing anything. The stored choice
    // is set separately below.
    audio().canPlay = 0;
    audio().Play("Laser");
    EXPECT_EQ(audio().PlayedCount("Laser"), 0);
    PlayerPrefs::SetInt("CanPlaySound", 0);
    Relaunch();
    EXPECT_EQ(audio().canPlay, 0);
    PlayerPrefs::SetInt("CanPlaySound", 7);  // anything but 1 is off
    Relaunch();
    EXPECT_EQ(audio().canPlay, 0);
    PlayerPrefs::SetInt("CanPlaySound", 1);
    Relaunch();
    EXPECT_EQ(audio().canPlay, 1);
}
