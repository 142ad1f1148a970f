/*
 * Projects world points through a Camera and compares the results with window pixels, whose y
 * grows downwards from the top left, and with the depth in z. The window size comes from the
 * static Screen, which the tests change and TearDown restores. Each camera is a new object in the
 * fixture's scene.
 */
#include <gtest/gtest.h>

#include "engine/Screen.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace engine;

class CameraTest : public testing_support::EngineFixture {
protected:
    void TearDown() override { Screen::Reset(); }

    // The game's view: behind and above the ship, looking along +z.
    Camera& MakeCamera(Vector3 at = {0, 2, -14}, Vector3 euler = {0, 0, 0}) {
        GameObject& o = scene.CreateObject("Camera");
        o.transform.SetPosition(at);
        o.transform.SetEulerAngles(euler);
        return o.AddComponent<Camera>();
    }
};

TEST_F(CameraTest, WorldPointsLandInTheCanvasInWindowPixelsWithTheirDepth) {
    const struct {
        const char* what;
        int width, height;     // the window
        Vector3 world;
        float x, y, depth;     // expected window pixels, top-left origin
    } cases[] = {
        {"straight ahead: the canvas centre", 540, 960, {0, 2, 6}, 270, 480, 20},
        {"wider window: the canvas is centred between bars", 1920, 1080, {0, 2, 6}, 960, 540, 20},
        {"the canvas's top edge", 540, 960, {0, 2 + 20 * 0.57735f, 6}, 270, 0, 20},
        {"the canvas's right edge (aspect 9:16)", 540, 960, {20 * 0.57735f * 0.5625f, 2, 6}, 540, 480, 20},
        {"right edge in the letterboxed window", 1920, 1080, {20 * 0.57735f * 0.5625f, 2, 6}, 960 + 303.75f, 540, 20},
    };
    // One camera serves all the window sizes, so its projection has to follow Screen at the time
    // of the call.
    const Camera& camera = MakeCamera();
    for (const auto& c : cases) {
        Screen::SetSize(c.width, c.height);
        const Vector3 p = camera.WorldToScreenPoint(c.world);
        EXPECT_NEAR(p.x, c.x, 0.05f) << c.what;
        EXPECT_NEAR(p.y, c.y, 0.05f) << c.what;
        EXPECT_NEAR(p.z, c.depth, 1e-3f) << c.what;
    }
}

TEST_F(CameraTest, UpIsHigherOnScreenRightIsRightAndBehindIsNegativeDepth) {
    const Camera& camera = MakeCamera();
    const Vector3 centre = camera.WorldToScreenPoint({0, 2, 6});
    EXPECT_LT(camera.WorldToScreenPoint({0, 5, 6}).y, centre.y);
    EXPECT_GT(camera.WorldToScreenPoint({3, 2, 6}).x, centre.x);
    EXPECT_LT(camera.WorldToScreenPoint({0, 2, -20}).z, 0);
}

TEST_F(CameraTest, ATiltDownAboutXMovesWhatIsAheadUpTheScreen) {
    // Unity's convention: a positive x angle looks down, so the horizon rises.
    const Camera& level = MakeCamera({0, 0, 0}, {0, 0, 0});
    const Camera& tilted = MakeCamera({0, 0, 0}, {10, 0, 0});
    EXPECT_NEAR(level.WorldToScreenPoint({0, 0, 10}).y, 480, 0.05f);
    // At 10° the point should rise by about 480 * tan 10° / tan 30°, or 147 pixels; the check asks
    // for 50.
    EXPECT_LT(tilted.WorldToScreenPoint({0, 0, 10}).y, 480 - 50);
}
