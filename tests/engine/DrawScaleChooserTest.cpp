#include <gtest/gtest.h>

#include <vector>

#include "engine/DrawScaleChooser.h"

using engine::DrawScaleChooser;

namespace {

constexpr double kFrame = 1000.0 / 60;

// Feeds frames that miss the display until the scale steps down once.
void MissUntilAStepDown(DrawScaleChooser& chooser, double& t) {
    while (!chooser.Frame(2 * kFrame, 20, t)) t += 2 * kFrame / 1000;
    t += 2 * kFrame / 1000;
}

// Feeds `seconds` of frames, each `intervalMs` apart and `workMs` long, from `t`; returns the scales chosen, in turn.
std::vector<double> Play(DrawScaleChooser& chooser, double& t, double seconds, double intervalMs, double workMs) {
    std::vector<double> chosen;
    for (const double end = t + seconds; t < end; t += intervalMs / 1000) {
        if (chooser.Frame(intervalMs, workMs, t)) chosen.push_back(chooser.scale());
    }
    return chosen;
}

TEST(DrawScaleChooserTest, FramesThatMissTheDisplayStepTheScaleDownOnceASecondToHalfAndNoFurther) {
    DrawScaleChooser chooser;
    double t = 0;
    Play(chooser, t, 2, kFrame, 5);  // on time: the display's frame is learnt
    EXPECT_EQ(chooser.scale(), 1);
    double lastChange = -1;
    std::vector<double> chosen;
    for (double end = t + 10; t < end; t += 2 * kFrame / 1000) {  // every frame two display frames long
        if (chooser.Frame(2 * kFrame, 20, t)) {
            chosen.push_back(chooser.scale());
            if (lastChange >= 0) {
                EXPECT_GE(t - lastChange, DrawScaleChooser::kMinSecondsBetween - 1e-9);
            }
            lastChange = t;
        }
    }
    EXPECT_EQ(chosen, (std::vector<double>{0.875, 0.75, 0.625, 0.5}));
}

TEST(DrawScaleChooserTest, FramesWithRoomStepBackUpButAScaleThatMissedWaitsBeforeItIsTriedAgain) {
    DrawScaleChooser chooser;
    double t = 0;
    EXPECT_TRUE(Play(chooser, t, 5, kFrame, 4).empty()) << "on time at full scale: nothing to change";
    MissUntilAStepDown(chooser, t);
    ASSERT_EQ(chooser.scale(), 0.875);
    const double missedAt = t;
    // On time again with light work: up to the scale that missed only after the wait.
    const std::vector<double> up = Play(chooser, t, 3, kFrame, 4);
    EXPECT_TRUE(up.empty()) << "0.875 is as high as it goes until the wait is over";
    double rose = 0;
    while (chooser.scale() < 1 && t < missedAt + 20) {
        if (chooser.Frame(kFrame, 4, t)) rose = t;
        t += kFrame / 1000;
    }
    EXPECT_EQ(chooser.scale(), 1);
    EXPECT_GE(rose - missedAt, DrawScaleChooser::kRetrySeconds - 1);
    // On time but with heavy work: no room, no step up.
    MissUntilAStepDown(chooser, t);
    ASSERT_EQ(chooser.scale(), 0.875);
    EXPECT_TRUE(Play(chooser, t, 15, kFrame, 14).empty()) << "work near the whole frame leaves no room";
}

}  // namespace
