#include "app/ScreenshotDriver.h"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>

#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/backends/sdl_gl/SdlGlVideo.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/LevelManager.h"
#include "game/level/NewTargetObject.h"
#include "game/level/TurningObjectManager.h"

namespace glowshot {

using namespace engine;

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string JsonRect(const Rect& r) { return fmt::format("[{:.1f},{:.1f},{:.1f},{:.1f}]", r.x, r.y, r.width, r.height); }

std::string JsonColor(const Color& c) { return fmt::format("[{:.3f},{:.3f},{:.3f},{:.3f}]", c.r, c.g, c.b, c.a); }

std::string JsonPath(const std::string& png) {
    const auto dot = png.rfind('.');
    return (dot == std::string::npos || png.find('/', dot) != std::string::npos ? png : png.substr(0, dot)) + ".json";
}

}  // namespace

std::string ScreenshotDriver::Describe(const RenderFrame& frame, double gameTime) {
    std::string lamps;
    const Camera* camera = Camera::main();
    if (camera && LevelManager::instance) {
        for (const TurningObjectManager* ring : LevelManager::instance->CurrentLevelObjects()) {
            if (!ring || !ring->gameObject->activeInHierarchy()) continue;
            for (NewTargetObject* lamp : ring->childLambs) {
                if (!lamp || !lamp->gameObject->activeInHierarchy() || !lamp->isLit() || !lamp->mainGlowRenderer) continue;
                const Color color = lamp->mainGlowRenderer->material().GetColor("_Color");
                const Vector3 p = camera->WorldToScreenPoint(lamp->mainGlow->transform.position());
                if (p.z <= 0 || !frame.viewport.Contains(p.x, p.y)) continue;  // behind the camera or out of view
                if (!lamps.empty()) lamps += ",";
                lamps += fmt::format("{{\"x\":{:.1f},\"y\":{:.1f},\"color\":{}}}", p.x, p.y, JsonColor(color));
            }
        }
    }
    std::string items;
    for (const ScreenItem& item : frame.screen.items) {
        if (!items.empty()) items += ",";
        items += fmt::format("{{\"kind\":\"{}\",\"object\":{},\"button\":{},\"rect\":{},\"color\":{}{}}}",
                             item.kind == ScreenItem::Kind::Text ? "text" : "image", JsonString(item.object),
                             item.button ? "true" : "false", JsonRect(item.rect), JsonColor(item.color),
                             item.kind == ScreenItem::Kind::Text ? ",\"text\":" + JsonString(item.text) : "");
    }
    return fmt::format("{{\"time\":{:.3f},\"width\":{},\"height\":{},\"viewport\":{},\"lamps\":[{}],\"screen\":[{}]}}\n",
                       gameTime, frame.width, frame.height, JsonRect(frame.viewport), lamps, items);
}

void ScreenshotDriver::AfterDraw(HostLoop& loop) {
    while (next_ < shots_.size() && Time::timePrecise() + 1e-6 >= shots_[next_].atSeconds) {
        const Shot& shot = shots_[next_++];
        Image image;
        std::string error;
        if (!loop.video() || !loop.video()->ReadPixels(image)) {
            error = "the window's pixels cannot be read";
        } else if (sdl_gl::SavePng(image, shot.path, error)) {
            // Written aside and renamed: whoever waits for the JSON never reads half of it.
            const std::string path = JsonPath(shot.path), aside = path + ".part";
            {
                std::ofstream json(aside, std::ios::trunc);
                json << Describe(loop.lastFrame(), Time::timePrecise());
                if (!json) error = "cannot write " + path;
            }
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
