#pragma once
// The dashboard's page, script and style, built into the program from
// src/collector/dashboard/ (EmbedAssets.cmake writes their definitions).
#include <string_view>

namespace glowshot::collector {

extern const std::string_view kDashboardHtml;
extern const std::string_view kDashboardJs;
extern const std::string_view kDashboardCss;

}  // namespace glowshot::collector
