// glowshot: the game. For now it runs the headless flow demo.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/CommonOptions.h"
#include "app/FlowDemo.h"
#include "engine/PlayerPrefs.h"

int main(int argc, char** argv) {
    CLI::App app{"Glowshot: a one-finger arcade game"};
    glowshot::CommonOptions common;
    common.AddTo(app);
    bool headless = false;
    glowshot::FlowDemo::Options demo;
    app.add_flag("--headless", headless, "Run without a window (the flow demo)");
    app.add_option("--hit-interval", demo.hitInterval, "Game seconds between hits in the demo")
        ->check(CLI::PositiveNumber);
    app.add_option("--level-ups", demo.levelUps, "Level-ups the demo plays through")->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    if (!common.Apply()) return 2;
    if (!headless) std::fprintf(stderr, "glowshot: no window backend in this build yet; running headless\n");
    engine::PlayerPrefs::Open();
    const int result = glowshot::FlowDemo::Run(demo, stdout);
    engine::PlayerPrefs::Close();
    return result;
}
