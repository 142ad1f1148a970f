/*
 * Saves the window's pixels as a PNG when game time reaches each requested moment, with a JSON
 * beside it saying where the lit lamps and the screen items are. AfterDraw takes the shots in list
 * order through next_, so a shot listed after a later one waits for it. Describe combines the
 * drawn frame with the live scene objects, so it must run before the scene moves on, or the lamps
 * would not match the picture. A failed shot is logged and clears ok_, and the following shots are
 * still tried.
 */
#include "app/ScreenshotDriver.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/LevelManager.h"
#include "game/level/NewTargetObject.h"
#include "game/level/TurningObjectManager.h"

namespace glowshot {

using namespace engine;

namespace {

using Json = nlohmann::ordered_json;  // keys in the order written: a person reads the file

// A tenth of a pixel, a thousandth of a colour channel: what the checks need.
double Rounded(float v, double perUnit) { return std::round(v * perUnit) / perUnit; }

// The order is x, y, width, height, to a tenth: 10.26 becomes 102.6, rounds to 103 and is written
// as 10.3.
Json ToJson(const Rect& r) {
    return Json::array({Rounded(r.x, 10), Rounded(r.y, 10), Rounded(r.width, 10), Rounded(r.height, 10)});
}

Json ToJson(const Color& c) {
    return Json::array({Rounded(c.r, 1000), Rounded(c.g, 1000), Rounded(c.b, 1000), Rounded(c.a, 1000)});
}

// Only the extension changes, so "run-1.png" gives "run-1.json" in the same folder.
std::string JsonPath(const std::string& png) { return std::filesystem::path(png).replace_extension(".json").string(); }

bool WritePng(const Image& image, const std::string& path, std::string& error) {
    if (image.width <= 0 || image.height <= 0) {
        error = "nothing to write to " + path;
        return false;
    }
    // Four bytes a pixel in rows without padding: an image 540 wide has a stride of 2160 bytes,
    // and rgba must hold height times that.
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

std::string ScreenshotDriver::Describe(const RenderFrame& frame, double gameTime) {
    Json lamps = Json::array();
    const Camera* camera = Camera::main();
    // Without a main camera or a level the lamps array stays empty, and the screen items are still
    // described.
    if (camera && LevelManager::instance) {
        for (const TurningObjectManager* ring : LevelManager::instance->CurrentLevelObjects()) {
            if (!ring || !ring->gameObject->activeInHierarchy()) continue;
            for (NewTargetObject* lamp : ring->childLambs) {
                // The glow renderer is required because the colour is read from its material; an
                // unlit or inactive lamp is left out.
                if (!lamp || !lamp->gameObject->activeInHierarchy() || !lamp->isLit() || !lamp->mainGlowRenderer) continue;
                const Color color = lamp->mainGlowRenderer->material().GetColor("_Color");
                const Vector3 p = camera->WorldToScreenPoint(lamp->mainGlow->transform.position());
                if (p.z <= 0 || !frame.viewport.Contains(p.x, p.y)) continue;  // behind the camera or out of view
                lamps.push_back({{"x", Rounded(p.x, 10)}, {"y", Rounded(p.y, 10)}, {"color", ToJson(color)}});
            }
        }
    }
    Json screen = Json::array();
    for (const ScreenItem& item : frame.screen.items) {
        const bool isText = item.kind == ScreenItem::Kind::Text;
        Json entry = {{"kind", isText ? "text" : "image"},
                      {"object", item.object},
                      {"button", item.button},
                      {"rect", ToJson(item.rect)},
                      {"color", ToJson(item.color)}};
        // Only text items carry this key, so a reader must not expect it on images.
        if (isText) entry["text"] = item.text;
        screen.push_back(std::move(entry));
    }
    const Json description = {{"time", Rounded(static_cast<float>(gameTime), 1000)},
                              {"width", frame.width},
                              {"height", frame.height},
                              {"viewport", ToJson(frame.viewport)},
                              {"lamps", std::move(lamps)},
                              {"screen", std::move(screen)}};
    return description.dump() + "\n";
}

void ScreenshotDriver::AfterDraw(HostLoop& loop) {
    // Several shots can fall due in one frame and then share its pixels. The small tolerance
    // absorbs rounding in the summed frame times: at 0.9999995 s a shot set for 1 s is taken now,
    // not a frame late.
    while (next_ < shots_.size() && Time::timePrecise() + 1e-6 >= shots_[next_].atSeconds) {
        // next_ advances before the work, so a shot that fails is not tried again on every later
        // frame.
        const Shot& shot = shots_[next_++];
        Image image;
        std::string error;
        if (!loop.video().ReadPixels(image)) {
            error = "the window's pixels cannot be read";
        } else if (WritePng(image, shot.path, error)) {
            // Written aside and renamed: whoever waits for the JSON never reads half of it.
            const std::string path = JsonPath(shot.path), aside = path + ".part";
            {
                // The inner block ends the stream's life, which flushes and closes the file before
                // it is renamed.
                std::ofstream json(aside, std::ios::trunc);
                json << Describe(loop.lastFrame(), Time::timePrecise());
                if (!json) error = "cannot write " + path;
            }
            // After an error the rename is skipped, so a JSON under its final name appears only
            // for a shot whose PNG was written.
            if (error.empty() && std::rename(aside.c_str(), path.c_str()) != 0) error = "cannot write " + path;
        }
        if (!error.empty()) {
            Debug::LogError("Screenshot at " + fmt::format("{:.2f}", shot.atSeconds) + " s: " + error);
            ok_ = false;
        } else {
            Debug::Log("Screenshot: " + shot.path);
        }
    }
}

}  // namespace glowshot
