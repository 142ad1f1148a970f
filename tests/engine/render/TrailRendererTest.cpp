/*
 * Moves an object that has a TrailRenderer and checks which points the trail keeps. Two tests let
 * the runner record a point per frame, while the last calls Record directly with its own times.
 * Points leave for three reasons: they outlive the trail's time, the object is switched off and
 * on, or the trail is full.
 */
#include <gtest/gtest.h>

#include "engine/render/TrailRenderer.h"
#include "support/EngineFixture.h"

using namespace engine;

class TrailRendererTest : public testing_support::EngineFixture {
protected:
    TrailRenderer& MakeTrail() {
        GameObject& o = scene.CreateObject("Bullet");
        auto& trail = o.AddComponent<TrailRenderer>();
        trail.time = 0.1f;
        return trail;
    }
};

TEST_F(TrailRendererTest, KeepsItsPointsForItsTimeAndForgetsOlderOnes) {
    TrailRenderer& trail = MakeTrail();
    runner.Step();  // wakes
    GameObject& o = *trail.gameObject;
    for (int i = 0; i < 12; ++i) {
        o.transform.SetPosition(Vector3(0, 0, static_cast<float>(i)));
        runner.Step();
    }
    // Frames of 1/60 s with a 0.1 s life: the last six or seven positions, oldest first.
    ASSERT_GE(trail.pointCount(), 6);
    // Twelve frames last 0.2 s, twice the trail's life, so the early points must have gone. The
    // life spans exactly six frames, so rounding decides whether a seventh point stays.
    ASSERT_LE(trail.pointCount(), 7);
    EXPECT_FLOAT_EQ(trail.point(trail.pointCount() - 1).position.z, 11);
    for (int i = 1; i < trail.pointCount(); ++i) EXPECT_LT(trail.point(i - 1).position.z, trail.point(i).position.z);
    const double now = Time::timePrecise();
    EXPECT_LE(now - trail.point(0).time, trail.time);
}

TEST_F(TrailRendererTest, AnObjectSwitchedOnAgainStartsWithAnEmptyTrail) {
    TrailRenderer& trail = MakeTrail();
    GameObject& o = *trail.gameObject;
    for (int i = 0; i < 4; ++i) {
        o.transform.SetPosition(Vector3(0, 0, 10.0f + i));
        runner.Step();
    }
    ASSERT_GT(trail.pointCount(), 1);
    // Pooled and taken again elsewhere, like a bullet back at the rifle.
    o.SetActive(false);
    o.transform.SetPosition(Vector3(0, -4, 0));
    o.SetActive(true);
    runner.Step();
    // A point left from before would join the old place to the new one with a streak.
    ASSERT_EQ(trail.pointCount(), 1);
    EXPECT_FLOAT_EQ(trail.point(0).position.z, 0);
}

TEST_F(TrailRendererTest, AStillObjectAddsNoPointsAndAFullTrailDropsItsOldest) {
    TrailRenderer& trail = MakeTrail();
    // A long life keeps age out of it, so points go only because the trail is full.
    trail.time = 100;
    for (int i = 0; i < 3; ++i) trail.Record(Vector3(0), i * 0.01);
    EXPECT_EQ(trail.pointCount(), 1);
    for (int i = 0; i < TrailRenderer::kMaxPoints + 5; ++i) trail.Record(Vector3(0, 0, float(i + 1)), 1 + i * 0.01);
    ASSERT_EQ(trail.pointCount(), TrailRenderer::kMaxPoints);
    EXPECT_FLOAT_EQ(trail.point(trail.pointCount() - 1).position.z, float(TrailRenderer::kMaxPoints + 5));
    // The point at z 0 and those from 1 to kMaxPoints + 5 make six more than fit. Those at 0 to 5
    // are dropped and 6 is the oldest left.
    EXPECT_FLOAT_EQ(trail.point(0).position.z, 6);
}
