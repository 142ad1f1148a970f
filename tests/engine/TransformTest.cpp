/*
 * Checks the order in which Euler angles are applied and how transforms combine through a
 * hierarchy. Angles are in degrees. Positions are compared by distance and angles by their
 * difference, within small tolerances, because float rotations do not come back exactly.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace engine;

class TransformTest : public testing_support::EngineFixture {};

TEST_F(TransformTest, EulerAnglesApplyZThenXThenYAndReadBackIn0To360) {
    const Quaternion q = EulerToQuaternion(Vector3(30, 60, 90));
    // z first: x axis → y axis; then x by 30; then y by 60.
    const Vector3 expected = EulerToQuaternion(Vector3(0, 60, 0)) *
                             (EulerToQuaternion(Vector3(30, 0, 0)) * (EulerToQuaternion(Vector3(0, 0, 90)) * Vector3(1, 0, 0)));
    // By hand: the x axis becomes (0, 1, 0), then (0, 0.866, 0.5), then (0.433, 0.866, 0.25).
    // Another order of axes gives a different vector.
    const Vector3 got = q * Vector3(1, 0, 0);
    EXPECT_NEAR(glm::length(got - expected), 0, 1e-5);
    const struct { Vector3 in, out; } cases[] = {
        {{30, 60, 90}, {30, 60, 90}}, {{0, 0, -18}, {0, 0, 342}}, {{-10, 370, 0}, {350, 10, 0}}, {{0, 0, 720}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Vector3 back = QuaternionToEuler(EulerToQuaternion(c.in));
        for (int i = 0; i < 3; ++i) {
            // The difference is taken around the circle, so 359.9999 passes as 0. The two checks
            // below then hold the result itself to the range from 0 up to but not including 360.
            EXPECT_NEAR(DeltaDegrees(back[i], c.out[i]), 0, 1e-3) << "axis " << i;
            EXPECT_GE(back[i], 0);
            EXPECT_LT(back[i], 360);
        }
    }
}

TEST_F(TransformTest, ChildrenFollowTheirParentAndReparentingKeepsWorldPlacement) {
    GameObject& parent = scene.CreateObject("parent");
    GameObject& child = scene.CreateObject("child", &parent);
    parent.transform.SetPosition(Vector3(0, 10, 0));
    parent.transform.SetEulerAngles(Vector3(0, 0, 90));
    child.transform.SetLocalPosition(Vector3(2, 0, 0));
    // The parent's quarter turn about z carries the local (2, 0, 0) to (0, 2, 0), and its position
    // adds 10 to y.
    EXPECT_NEAR(glm::length(child.transform.position() - Vector3(0, 12, 0)), 0, 1e-5);
    child.SetParent(nullptr);
    EXPECT_NEAR(glm::length(child.transform.position() - Vector3(0, 12, 0)), 0, 1e-5);
    // With no parent left, the 90 degrees inherited before must now be the child's own.
    EXPECT_NEAR(child.transform.eulerAngles().z, 90, 1e-3);
    // Moved while detached, so attaching it again has to work out a local position the child never
    // had before.
    child.transform.SetPosition(Vector3(1, 2, 3));
    child.SetParent(&parent);
    EXPECT_NEAR(glm::length(child.transform.position() - Vector3(1, 2, 3)), 0, 1e-5);
}

TEST_F(TransformTest, TheLocalToWorldMatrixPlacesPointsAsTransformPointDoes) {
    GameObject& root = scene.CreateObject("root");
    GameObject& mid = scene.CreateObject("mid", &root);
    GameObject& leaf = scene.CreateObject("leaf", &mid);
    root.transform.SetLocalPosition(Vector3(1, 2, 3));
    root.transform.SetLocalEulerAngles(Vector3(10, 20, 30));
    root.transform.SetLocalScale(Vector3(2, 2, 2));
    mid.transform.SetLocalPosition(Vector3(0, -4, 1));
    mid.transform.SetLocalEulerAngles(Vector3(0, 90, 0));
    // The uneven scale under a rotated parent makes a wrong order of scaling, rotating and moving
    // visible.
    mid.transform.SetLocalScale(Vector3(1, 3, 0.5f));
    leaf.transform.SetLocalPosition(Vector3(0.5f, 0, 2));
    for (const Vector3 local : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(-2, 5, 0.25f)}) {
        const glm::vec4 byMatrix = leaf.transform.localToWorldMatrix() * glm::vec4(local, 1);
        EXPECT_NEAR(glm::length(Vector3(byMatrix) - leaf.transform.TransformPoint(local)), 0, 1e-4);
    }
}
