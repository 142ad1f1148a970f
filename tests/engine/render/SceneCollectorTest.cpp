/*
 * Brings the real game to the point of play, collects its scene into a frame and checks the
 * meshes, colours, camera and texts found there. Draws are traced back to game objects through the
 * object pointer they carry, which lets a test follow one lamp or ring before and after a hit. The
 * last test goes through the host loop instead and compares what a recording video backend was
 * handed with a direct collection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/SceneFrame.h"
#include "support/RecordingVideo.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SceneCollector.h"
#include "game/level/NewTargetObject.h"
#include "engine/Screen.h"
#include "game/shooting/BonusManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::MaterialKind;
using engine::MeshDraw;

class SceneCollectorTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gm().StartGame();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // game that never reached play.
        ASSERT_TRUE(RunUntilPlay());
    }
    engine::SceneFrame Collect() {
        engine::SceneFrame frame;
        engine::CollectScene(*scene, frame);
        return frame;
    }
    // Matches by address, not by name, and keeps the frame's order. One object may yield several
    // draws; an empty result means that it was not collected.
    static std::vector<MeshDraw> DrawsOf(const engine::SceneFrame& f, const engine::GameObject* o) {
        std::vector<MeshDraw> found;
        for (const MeshDraw& d : f.meshes)
            if (d.object == o) found.push_back(d);
        return found;
    }
};

TEST_F(SceneCollectorTest, ALitLampsGlowIsCollectedInItsColourWithThePulsingAlpha) {
    const engine::Color color{0, 1, 0.5f, 0.7f};
    NewTargetObject& lamp = *ring(0).childLambs[19];
    EXPECT_TRUE(DrawsOf(Collect(), lamp.mainGlow).empty()) << "an unlit lamp's halo is switched off";
    Hit(color);
    Step(3);
    auto glows = DrawsOf(Collect(), lamp.mainGlow);
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_EQ(glows[0].material, MaterialKind::Glow);
    EXPECT_FLOAT_EQ(glows[0].color.g, 1);
    EXPECT_FLOAT_EQ(glows[0].color.b, 0.5f);
    // Three frames after the hit the pulse still lifts the alpha above its resting value. The 0.7
    // in the hit colour is not what the glow shows: its alpha comes from the lamp.
    const float rising = glows[0].color.a;
    EXPECT_GT(rising, lamp.normalAlpha);
    RunFor(1);
    EXPECT_NEAR(DrawsOf(Collect(), lamp.mainGlow).at(0).color.a, lamp.normalAlpha, 1e-4) << "rests after the pulse";
    // The bulb shows the tint through its glass.
    auto glass = DrawsOf(Collect(), lamp.mainGlass);
    ASSERT_EQ(glass.size(), 1u) << "its two glass slots are one layer";
    EXPECT_EQ(glass[0].material, MaterialKind::Glass);
    // The hit colour has green 1 and red 0. The glass mixes that with its own look, so the test
    // asks for a clear lead of green, not for exact values.
    EXPECT_GT(glass[0].color.g, glass[0].color.r + 0.4f);
}

TEST_F(SceneCollectorTest, HiddenObjectsAreNotCollectedAndPlacesIncludeTheShapesSize) {
    const auto frame = Collect();
    for (const MeshDraw& d : frame.meshes) {
        // The draw holds its object as a plain pointer without the type, so the cast is right only
        // while collected meshes belong to game objects.
        const auto* o = static_cast<const engine::GameObject*>(d.object);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->activeInHierarchy()) << o->name;
    }
    // The rings not yet in play keep their lamps hidden.
    EXPECT_TRUE(DrawsOf(frame, ring(1).childLambs[0]->mainGlass).empty());
    // The ring's torus: its world matrix scales the unit ring to the ring's radius.
    auto rings = DrawsOf(frame, ring(0).gameObject);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].mesh, engine::MeshKind::Torus);
    // The first column of the matrix is where the unit x axis ends up, so its length is the scale
    // along x, here the ring's radius of 5.
    EXPECT_NEAR(glm::length(glm::vec3(rings[0].model[0])), 5, 1e-3);
    // The collected tube is relative to a ring of radius 1, because the matrix scales the
    // thickness along with the radius. A tube of 0.5 on a ring of radius 5 would be collected as
    // 0.1.
    EXPECT_NEAR(rings[0].tube * 5, ring(0).gameObject->GetComponent<engine::MeshRenderer>()->mesh.tube, 1e-4);
}

TEST_F(SceneCollectorTest, SurfacesHaveTheirKindsAndColoursNotTheUnsetWhite) {
    const auto frame = Collect();
    // Counted so that the test cannot pass merely because no enemy was in the frame.
    int enemies = 0;
    for (const MeshDraw& d : frame.meshes) {
        const auto* o = static_cast<const engine::GameObject*>(d.object);
        if (o->name != "Body") continue;
        ++enemies;
        EXPECT_EQ(d.material, MaterialKind::Opaque);
        EXPECT_GT(d.color.r, 0.8f);
        EXPECT_LT(d.color.g, 0.5f) << "enemies are red";
    }
    EXPECT_GT(enemies, 0);
    const auto rings = DrawsOf(frame, ring(0).gameObject);
    EXPECT_NE(rings.at(0).color, engine::Colors::white);
    // The small lamps take the ring's first colour through the shared tint.
    Hit({1, 0, 0, 0.7f});
    Step();
    bool tinted = false;
    for (const MeshDraw& d : Collect().meshes) {
        const auto* o = static_cast<const engine::GameObject*>(d.object);
        // The shared tint takes the red of the hit but has an alpha of 0.22 in place of the hit's
        // 0.7. With no such glow in the frame the flag stays false and the test fails.
        if (o->name == "LowerLamp" && d.material == MaterialKind::Glow)
            tinted = d.color == engine::Color{1, 0, 0, 0.22f};
    }
    EXPECT_TRUE(tinted);
}

TEST_F(SceneCollectorTest, TheCameraSeesTheRingInPlayAboveTheShipAndFloatingTextsFaceIt) {
    const auto frame = Collect();
    ASSERT_TRUE(frame.hasCamera);
    const engine::Camera& camera = *engine::Camera::main();
    const engine::Vector3 ringCentre = camera.WorldToScreenPoint(ring(0).transform().position());
    const engine::Vector3 lampInPlay = camera.WorldToScreenPoint(ring(0).childLambs[19]->transform().position());
    const engine::Vector3 ship = camera.WorldToScreenPoint(scene->Find("Ship")->transform.position());
    const engine::Rect& v = engine::Screen::viewport();
    for (const engine::Vector3& p : {ringCentre, lampInPlay, ship}) {
        EXPECT_GT(p.x, v.x);
        EXPECT_LT(p.x, v.x + v.width);
        EXPECT_GT(p.y, v.y);
        EXPECT_LT(p.y, v.y + v.height);
        EXPECT_GT(p.z, 0);
    }
    // Screen y grows downwards, so a smaller y is higher up: the ring is above the middle, and the
    // lamp above the ship.
    EXPECT_LT(ringCentre.y, v.y + v.height / 2) << "the ring in the upper half";
    EXPECT_LT(lampInPlay.y, ship.y) << "the ship below the lamp it fires at";
    EXPECT_NEAR(lampInPlay.x, ship.x, 1);

    BonusManager::instance->SpawnCloseText(engine::Vector3(0, -4, 8));
    Step();
    const auto withText = Collect();
    ASSERT_EQ(withText.texts.size(), 1u);
    EXPECT_EQ(withText.texts[0].text, "Close!");
    EXPECT_GT(withText.texts[0].pixelSize, 10);
    // The draw carries both a world and a screen position; projecting the first through the main
    // camera has to give the second.
    EXPECT_NEAR(withText.texts[0].screen.x, camera.WorldToScreenPoint(withText.texts[0].position).x, 1e-3);
}

TEST_F(SceneCollectorTest, TheHostLoopHandsTheCollectedViewToTheVideoBackend) {
    engine::RecordingVideo video;
    engine::HeadlessRunner windowed(*scene, engine::HeadlessRunner::kFrameTime, &video);
    windowed.Step();
    EXPECT_TRUE(video.lastFrame.scene.hasCamera);
    EXPECT_FALSE(video.lastFrame.scene.meshes.empty());
    // No step runs between the host's frame and this collection, so the scene is unchanged and the
    // counts must agree.
    EXPECT_EQ(video.lastFrame.scene.meshes.size(), Collect().meshes.size());
}
