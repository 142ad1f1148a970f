// glowshot-levelgen: generates the level table and writes it as JSON.
#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>

#include "app/CommonOptions.h"
#include "engine/HeadlessRunner.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "game/level/LevelGenerator.h"
#include "levelgen/FairWindows.h"
#include "scene/EnemyCurves.h"
#include "scene/SceneValues.h"

// Exits with 0 once the table is written, 1 when writing fails, 2 when the common options cannot
// be applied, or with the status Parse sets when it ends the program.
int main(int argc, char** argv) {
    CLI::App app{"Generates the Glowshot level table (6000 records sorted by difficulty)"};
    glowshot::CommonOptions common;
    common.AddTo(app);
    // The shipped table's settings (measured with glowshot-balance, docs/balance.md).
    int level = glowshot::SceneValues::levelGeneratorLevel;
    // These starting values are also the defaults shown in the help, as capture_default_str reads
    // them when the option is added, so they must be set before that.
    float fairWindow = glowshot::SceneValues::fairWindowSeconds;
    uint64_t seed = 1;
    std::string out;
    app.add_option("--level", level, "Generator level: enemy counts 2..min(level/10+2, 12)")
        ->capture_default_str()->check(glowshot::CommonOptions::WholeNumber(1, INT_MAX));
    app.add_option("--seed", seed, "Random seed; the same seed gives the same table")
        ->capture_default_str()->check(glowshot::CommonOptions::WholeNumber(0));
    app.add_option("--fair-window", fairWindow, "Seconds a ring's widest gap must keep the bullet's path clear at its "
                                                "group's fastest turn; rings short of it are drawn again (0: keep all)")
        ->capture_default_str()->check(glowshot::CommonOptions::Number(0, 10));
    app.add_option("--out", out, "File to write (default: Levels.json in the assets folder)");
    if (int status = 0; !glowshot::CommonOptions::Parse(app, argc, argv, status)) return status;
    if (!common.Apply()) return 2;

    // The seed has to be set before the scene steps, since that is when the table is drawn; later
    // it would no longer decide the result.
    engine::Random::InitState(seed);
    engine::Scene scene;
    glowshot::LevelGenerator* generator = nullptr;
    const glowshot::FairWindows windows(fairWindow, glowshot::EnemyCurves::Build());
    scene.Build([&] {
        generator = &scene.CreateObject("LevelGenerator").AddComponent<glowshot::LevelGenerator>();
        generator->level = level;
        generator->outputPath = out;
        // The lambda holds windows by reference, so windows must live until the step below is
        // done. With a limit of 0 no filter is installed at all.
        if (fairWindow > 0) generator->accept = [&windows](const glowshot::Level& r) { return windows.Accepts(r); };
    });
    // The generator's fields must be filled in by this point, because this step already uses them.
    engine::HeadlessRunner(scene).Step();  // the scene starts: the table is generated
    if (!generator->SafeToJson()) return 1;
    // Goes to stderr, and only after a successful write. The count of rings drawn again shows how
    // hard the chosen window bites.
    std::fprintf(stderr, "glowshot-levelgen: wrote %zu records (level %d, seed %llu, fair window %g s: %d drawn again)\n",
                 generator->records().size(), level, static_cast<unsigned long long>(seed), fairWindow, generator->refused);
    return 0;
}
