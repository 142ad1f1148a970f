/*
 * Writes a level table that gives each speed curve a level of its own, and supplies the start
 * levels and row labels for a pass over it. The three agree by order: curve c is level c + 1 and
 * row c, so a change to one must be made in all.
 */
#include "CurveProbe.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "game/level/LevelGenerator.h"

namespace glowshot::balance {

namespace fs = std::filesystem;

bool CurveProbe::WriteAssets(const std::string& folder, const std::string& settingsFrom, std::string& error) const {
    std::vector<Level> records;
    for (int i = 0; i < LevelGenerator::kRecordCount; ++i) {
        // Six records make a level, so record 20 belongs to curve 3 and takes ring (20 % 6) / 2 =
        // 1. Records beyond the last curve's six repeat that curve, which fills the table to its
        // full count.
        const int curve = std::min(i / 6, kCurves - 1);
        const Ring& r = rings[(i % 6) / 2];  // records 6c, 6c + 2 and 6c + 4 are the level's three rings
        records.emplace_back(LevelGenerator::CurveDifficulties()[static_cast<size_t>(curve)], r.turnSpeed, curve,
                             LevelGenerator::LayOutSlots(r.enemyCount, r.spaceBetweenEnemies, r.gap));
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream out(fs::path(folder) / "Levels.json", std::ios::binary);
    out << LevelGenerator::ToJson(records);
    // Closing before the test flushes the file, so a failed write shows here too, as does a folder
    // that could not be created.
    out.close();
    if (!out) {
        error = "cannot write the probe table in " + folder;
        return false;
    }
    const fs::path settings = fs::path(settingsFrom) / "settings.json";
    if (fs::is_regular_file(settings, ec)) fs::copy_file(settings, fs::path(folder) / "settings.json", ec);
    if (ec) {
        error = "cannot copy " + settings.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::vector<int> CurveProbe::Levels() {
    std::vector<int> levels;
    for (int c = 0; c < kCurves; ++c) levels.push_back(c + 1);
    return levels;
}

std::vector<std::string> CurveProbe::RowLabels() {
    std::vector<std::string> labels;
    for (int c = 0; c < kCurves; ++c) {
        labels.push_back(fmt::format("curve {:>2} (weight {:.3f})", c, LevelGenerator::CurveDifficulties()[c]));
    }
    return labels;
}

}  // namespace glowshot::balance
