/*
 * Collects the audio of one of two live scenes and checks that the frame holds only that scene's
 * playing source, with its pitch, volume and play count, until the source's object is destroyed.
 */
#include <gtest/gtest.h>

#include "engine/HeadlessRunner.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/AudioCollector.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioFrame.h"

using namespace engine;

TEST(AudioCollectorTest, AFrameHearsTheSourcesOfItsOwnSceneWhileTheyLive) {
    Time::Reset();
    Scene first;
    Scene second;
    HeadlessRunner runner(first);
    GameObject& speaker = first.CreateObject("Speaker");
    AudioSource& near = speaker.AddComponent<AudioSource>();
    near.pitch = 1.5f;
    near.volume = 0.25f;
    near.Play();
    second.CreateObject("Elsewhere").AddComponent<AudioSource>().Play();

    AudioFrame frame;
    CollectAudio(first, frame);
    ASSERT_EQ(frame.voices.size(), 1u) << "the other scene's source is not heard here";
    EXPECT_EQ(frame.voices[0].source, &near);
    EXPECT_FLOAT_EQ(frame.voices[0].pitch, 1.5f);
    EXPECT_FLOAT_EQ(frame.voices[0].volume, 0.25f);
    EXPECT_EQ(frame.voices[0].playCount, 1);

    first.Destroy(speaker);
    // Destruction is checked only after a whole step, so the test does not demand that the source
    // vanish inside the Destroy call itself.
    runner.Step();
    CollectAudio(first, frame);
    EXPECT_TRUE(frame.voices.empty()) << "a destroyed source leaves the frame";
}
