// Checks a screenshot against the JSON written beside it, with tolerances
// (GL implementations differ by design, so never byte for byte):
//   not blank; most lit lamps show their colour's hue near their projected
//   point; every listed text has ink in its rectangle.
// Usage: screenshot_check FILE.png [--lamps N] [--text "words"]…
//   --lamps N   at least N lit lamps must be listed (and most of them seen)
//   --text T    a text containing T must be listed and inked
//   --button B  a button on the object named B must be listed and inked
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

float Hue(float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    if (d < 1e-4f) return -1;
    float h = mx == r ? std::fmod((g - b) / d, 6.0f) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
    h *= 60;
    return h < 0 ? h + 360 : h;
}

float HueDistance(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, 360 - d);
}

int failures = 0;
void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

bool NotBlank(const Picture& p) {
    long distinct = 0;
    const unsigned char* first = p.At(0, 0);
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4)
            if (std::abs(p.At(x, y)[0] - first[0]) + std::abs(p.At(x, y)[1] - first[1]) + std::abs(p.At(x, y)[2] - first[2]) > 30)
                ++distinct;
    return distinct > (p.width / 4) * (p.height / 4) / 100;  // over 1% of the samples differ from a corner
}

// A pixel of the lamp's hue, bright and saturated enough, within radius of the point.
bool HueNear(const Picture& p, float cx, float cy, float hue, int radius) {
    for (int y = std::max(0, int(cy) - radius); y <= std::min(p.height - 1, int(cy) + radius); ++y) {
        for (int x = std::max(0, int(cx) - radius); x <= std::min(p.width - 1, int(cx) + radius); ++x) {
            const unsigned char* c = p.At(x, y);
            const float r = c[0] / 255.0f, g = c[1] / 255.0f, b = c[2] / 255.0f;
            const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
            if (mx < 0.3f || (mx - mn) / mx < 0.3f) continue;
            if (HueDistance(Hue(r, g, b), hue) <= 30) return true;
        }
    }
    return false;
}

// Ink: enough pixels in the rectangle stand out from its most common shade.
bool Inked(const Picture& p, float rx, float ry, float rw, float rh) {
    const int x0 = std::clamp(int(rx), 0, p.width - 1), y0 = std::clamp(int(ry), 0, p.height - 1);
    const int x1 = std::clamp(int(rx + rw), 0, p.width), y1 = std::clamp(int(ry + rh), 0, p.height);
    if (x1 <= x0 || y1 <= y0) return false;
    std::vector<int> lum;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.At(x, y);
            lum.push_back((c[0] * 3 + c[1] * 6 + c[2]) / 10);
        }
    std::vector<int> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    const long standing = std::count_if(lum.begin(), lum.end(), [&](int l) { return std::abs(l - median) > 60; });
    return standing >= std::max<long>(8, static_cast<long>(lum.size() / 200));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_check FILE.png [--lamps N] [--text T]...\n");
        return 2;
    }
    const std::string png = argv[1];
    int minLamps = 0;
    std::vector<std::string> texts, buttons;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--lamps") minLamps = std::stoi(argv[i + 1]);
        else if (flag == "--text") texts.push_back(argv[i + 1]);
        else if (flag == "--button") buttons.push_back(argv[i + 1]);
    }
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(png.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) {
        std::printf("FAIL: cannot read %s\n", png.c_str());
        return 1;
    }
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    std::ifstream in(png.substr(0, png.rfind('.')) + ".json");
    const nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
    if (info.is_discarded()) {
        std::printf("FAIL: no readable JSON beside %s\n", png.c_str());
        return 1;
    }

    if (!NotBlank(p)) Fail(png + " is blank");

    const auto& lamps = info["lamps"];
    if (static_cast<int>(lamps.size()) < minLamps)
        Fail(png + ": " + std::to_string(lamps.size()) + " lit lamps listed, expected at least " + std::to_string(minLamps));
    int seen = 0;
    for (const auto& lamp : lamps) {
        const auto& c = lamp["color"];
        const float hue = Hue(c[0].get<float>(), c[1].get<float>(), c[2].get<float>());
        if (hue < 0 || HueNear(p, lamp["x"].get<float>(), lamp["y"].get<float>(), hue, std::max(6, p.width / 60))) ++seen;
    }
    if (!lamps.empty() && seen * 4 < static_cast<int>(lamps.size()) * 3)
        Fail(png + ": only " + std::to_string(seen) + " of " + std::to_string(lamps.size()) + " lit lamps show their hue");

    for (const std::string& wanted : texts) {
        bool listed = false, inked = false;
        for (const auto& item : info["screen"]) {
            if (item["kind"] != "text" || item["text"].get<std::string>().find(wanted) == std::string::npos) continue;
            listed = true;
            const auto& r = item["rect"];
            inked = inked || Inked(p, r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>());
        }
        if (!listed) Fail(png + ": no visible text \"" + wanted + "\" listed");
        else if (!inked) Fail(png + ": the text \"" + wanted + "\" has no ink in its rectangle");
    }
    for (const std::string& wanted : buttons) {
        bool listed = false, inked = false;
        for (const auto& item : info["screen"]) {
            if (!item.value("button", false) || item.value("object", "") != wanted) continue;
            listed = true;
            const auto& r = item["rect"];
            inked = inked || Inked(p, r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>());
        }
        if (!listed) Fail(png + ": no visible button " + wanted + " listed");
        else if (!inked) Fail(png + ": the button " + wanted + " has no ink in its rectangle");
    }
    std::printf("%s: %dx%d, %d of %zu lit lamps seen, %zu texts and %zu buttons checked%s\n", png.c_str(), p.width,
                p.height, seen, lamps.size(), texts.size(), buttons.size(), failures ? "" : ", ok");
    return failures ? 1 : 0;
}
