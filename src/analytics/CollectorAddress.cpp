#include "analytics/CollectorAddress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace Zentrofa::Analytics {

namespace {

constexpr std::string_view kScheme = "https://";

bool HasHttpsScheme(std::string_view address) {
    return address.size() > kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), address.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool CollectorAddress::Usable(std::string_view address) { return HasHttpsScheme(address); }

std::string CollectorAddress::Problem(std::string_view address) {
    if (Usable(address)) return {};
    return fmt::format("must be an https address, not {:?}", address);
}

std::string CollectorAddress::Origin(std::string_view address) {
    std::string origin = std::string(kScheme) + std::string(address.substr(kScheme.size()));
    while (origin.size() > kScheme.size() && origin.back() == '/') origin.pop_back();
    return origin;
}

}  // namespace Zentrofa::Analytics
