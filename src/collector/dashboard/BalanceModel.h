#pragma once
// The clear rates glowshot-balance predicts: its levels file (--csv) read back
// as one curve per player it played (a person's skill, or the bot at a mistake
// rate), for the dashboard to draw beside the players' own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glowshot::collector {

struct ModelPoint {
    int level = 0;
    double rate = 0, low = 0, high = 1;  // 0..1
};

struct ModelCurve {
    std::string label;  // the player: "average", "bot 0.1"
    std::vector<ModelPoint> points;
};

class BalanceModel {
public:
    // Null, with the reason (naming the line), when the text is not such a file.
    static std::optional<BalanceModel> Parse(std::string_view text, std::string& error);
    static std::optional<BalanceModel> Load(const std::string& path, std::string& error);

    const std::vector<ModelCurve>& curves() const { return curves_; }

private:
    std::vector<ModelCurve> curves_;
};

}  // namespace glowshot::collector
