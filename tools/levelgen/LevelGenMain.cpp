// glowshot-levelgen: generates the level table and writes it as JSON.
#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>

#include "app/CommonOptions.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"

int main(int argc, char** argv) {
    CLI::App app{"Generates the Glowshot level table (6000 records sorted by difficulty)"};
    glowshot::CommonOptions common;
    common.AddTo(app);
    // The shipped table's setting: up to nine enemies a ring, so no ring is a fence of
    // enemies on every second slot (measured with glowshot-balance, docs/balance.md).
    int level = 70;
    uint64_t seed = 1;
    std::string out;
    app.add_option("--level", level, "Generator level: enemy counts 2..min(level/10+2, 12)")
        ->capture_default_str()->check(glowshot::CommonOptions::WholeNumber(1, INT_MAX));
    app.add_option("--seed", seed, "Random seed; the same seed gives the same table")
        ->capture_default_str()->check(glowshot::CommonOptions::WholeNumber(0));
    app.add_option("--out", out, "File to write (default: Levels.json in the assets folder)");
    if (int status = 0; !glowshot::CommonOptions::Parse(app, argc, argv, status)) return status;
    if (!common.Apply()) return 2;

    engine::Random::InitState(seed);
    engine::Scene scene;
    glowshot::LevelGenerator* generator = nullptr;
    scene.Build([&] {
        generator = &scene.CreateObject("LevelGenerator").AddComponent<glowshot::LevelGenerator>();
        generator->level = level;
        generator->outputPath = out;
    });
    engine::HeadlessRunner(scene).Step();  // the scene starts: the table is generated
    if (!generator->SafeToJson()) return 1;
    std::fprintf(stderr, "glowshot-levelgen: wrote %zu records (level %d, seed %llu)\n", generator->records().size(),
                 level, static_cast<unsigned long long>(seed));
    return 0;
}
