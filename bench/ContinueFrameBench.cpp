// The continue offer's frames in a real window (Xvfb and Mesa's software
// renderer), the way a player meets it: the run ends on an enemy (its burst
// of sparks, the floating texts, the rings turning on under the shade), the
// end panel opens with its offer, and the offer's countdown runs. Each round
// plays a run from the menu into an enemy and times the offer's first frame
// and the frames after it: the 3D view, the UI and the whole frame's work
// (step to presented), each waiting for the GPU, and the CPU the process
// spent on the frame in all its threads (steadier than wall time on a busy
// machine). Frames are stepped at a fixed 1/60 s with no pacing, so every
// round, and every build, draws the same pictures.
//   bench_continue_frame [WxH, default 1080x1920] [rounds, default 5] [frames a round, default 120]
// SCREENSHOTS=PREFIX writes the first round's offer frames 1 and 30 as
// PREFIX-1.ppm and PREFIX-30.ppm, to compare two builds' pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "LoadAverage.h"
#include "PlayingScene.h"
#include "engine/backends/sdl/SdlVideo.h"
#include "game/flow/GameManager.h"
#include "presentation/ShownScreen.h"
#include "presentation/UIManager.h"

using namespace glowshot;
using namespace engine;

namespace {

struct Sample {
    double scene = 0, ui = 0, work = 0, cpu = 0;
};

// Milliseconds of CPU the process has used, all its threads (the software
// rasteriser's included): under other work on the machine a steadier
// measure of a frame's cost than its wall time.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Writes what the window holds, after the frame's drawing, when asked to.
class PictureTaker : public FrameDriver {
public:
    std::string path;       // empty: nothing this frame
    std::string offerPath;  // the first frame that shows the offer; empty: taken
    void AfterDraw(HostLoop& loop) override {
        if (!offerPath.empty() && std::string(ShownScreen()) == "continue") std::swap(path, offerPath);
        if (path.empty()) return;
        Image image;
        if (loop.video().ReadPixels(image)) {
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
                for (size_t i = 0; i < image.rgba.size(); i += 4) std::fwrite(&image.rgba[i], 1, 3, f);
                std::fclose(f);
            }
        }
        path.clear();
    }
};

// "median p99" of the values.
std::string Stats(std::vector<double> v) {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    const size_t p99 = std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.99));
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f / %6.2f", v[v.size() / 2], v[p99]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string size = argc > 1 ? argv[1] : "1080x1920";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5, frames = argc > 3 ? std::atoi(argv[3]) : 120;
    WindowOptions options;
    if (std::sscanf(size.c_str(), "%dx%d", &options.width, &options.height) != 2 || rounds < 1 || frames < 2) {
        std::fprintf(stderr, "usage: bench_continue_frame [WxH] [rounds] [frames a round]\n");
        return 2;
    }
    options.timeParts = true;
    std::string whyNot;
    std::unique_ptr<VideoBackend> window = sdl::OpenWindow(options, whyNot);
    if (!window) {
        std::fprintf(stderr, "bench_continue_frame: no window: %s\n", whyNot.c_str());
        return 1;
    }
    const char* prefix = std::getenv("SCREENSHOTS");

    // The scene's own runner stands aside for one that draws into the window.
    bench::PlayingScene play("continue-frame");
    play.runner.reset();
    HeadlessRunner runner(*play.scene, HeadlessRunner::kFrameTime, window.get());
    PictureTaker pictures;
    if (prefix) pictures.offerPath = std::string(prefix) + "-1.ppm";
    runner.loop().AddDriver(pictures);
    GameManager& gm = *GameManager::instance;
    double cpuBefore = 0;
    auto step = [&] {
        cpuBefore = ProcessCpuMs();
        runner.Step();
    };
    auto sample = [&] {
        const FrameTimes& t = runner.loop().lastTimes();
        return Sample{t.scene, t.ui, t.work, ProcessCpuMs() - cpuBefore};
    };

    std::vector<Sample> first, later;
    for (int round = 0; round < rounds; ++round) {
        if (gm.state != GameState::GamePlay) {
            gm.StartGame();
            if (!runner.RunUntil([&] { return gm.state == GameState::GamePlay; }, 20)) {
                std::fprintf(stderr, "bench_continue_frame: the run did not start\n");
                return 1;
            }
        }
        // Long enough a run that the hidden panel's glowing texts are made ahead, as in play.
        runner.RunFor(2);
        runner.input().Press();  // fires until a shot meets an enemy
        if (!runner.RunUntil([&] { return gm.state == GameState::Dead; }, 60)) {
            std::fprintf(stderr, "bench_continue_frame: no shot met an enemy\n");
            return 1;
        }
        runner.input().Release();
        bool offered = false;
        for (int i = 0; i < 300 && !offered; ++i) {
            step();
            offered = std::string(ShownScreen()) == "continue";
        }
        if (!offered) {
            std::fprintf(stderr, "bench_continue_frame: the end panel made no offer (screen %s)\n", ShownScreen());
            return 1;
        }
        first.push_back(sample());
        for (int i = 2; i <= frames; ++i) {
            if (prefix && round == 0 && i == 30) pictures.path = std::string(prefix) + "-" + std::to_string(i) + ".ppm";
            step();
            later.push_back(sample());
        }
        UIManager::instance->EndGameGoToMenuButton();
        runner.RunUntil([] { return std::string(ShownScreen()) == "menu"; }, 10);
    }
    auto column = [](const std::vector<Sample>& s, double Sample::*m) {
        std::vector<double> v;
        for (const Sample& x : s) v.push_back(x.*m);
        return v;
    };
    std::printf("continue offer at %s, LP_NUM_THREADS=%s, load %s: %d rounds, %d frames each (ms, median / p99)\n",
                size.c_str(), std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "-",
                bench::LoadAverage().c_str(), rounds, frames);
    std::printf("                  3D view           UI                work              CPU, all threads\n");
    std::printf("  first frame   %s   %s   %s   %s\n", Stats(column(first, &Sample::scene)).c_str(),
                Stats(column(first, &Sample::ui)).c_str(), Stats(column(first, &Sample::work)).c_str(), Stats(column(first, &Sample::cpu)).c_str());
    std::printf("  later frames  %s   %s   %s   %s\n", Stats(column(later, &Sample::scene)).c_str(),
                Stats(column(later, &Sample::ui)).c_str(), Stats(column(later, &Sample::work)).c_str(), Stats(column(later, &Sample::cpu)).c_str());
    return 0;
}
