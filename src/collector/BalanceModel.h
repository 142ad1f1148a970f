#pragma once
// The clear rates glowshot-balance predicts: its printed table (the program's
// standard output, saved to a file) read back as one curve per mistake rate,
// for the dashboard to draw beside the players' own.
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
    std::string label;  // "mistakes 0.1"
    std::vector<ModelPoint> points;
};

class BalanceModel {
public:
    // Null, with the reason, when the text holds no table of clear rates.
    static std::optional<BalanceModel> Parse(std::string_view text, std::string& error);
    static std::optional<BalanceModel> Load(const std::string& path, std::string& error);

    const std::vector<ModelCurve>& curves() const { return curves_; }

private:
    std::vector<ModelCurve> curves_;
};

}  // namespace glowshot::collector
