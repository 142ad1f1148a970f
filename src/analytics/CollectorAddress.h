#pragma once
// The collector's base address: an https URL with a host, an optional port
// and an optional path, no query or fragment (the package's own path follows
// it). Schemes are case-insensitive, so "HTTPS://" serves as well. Every
// place that takes an address checks it here.
#include <string>
#include <string_view>

namespace Zentrofa::Analytics {

class CollectorAddress {
public:
    // Empty when the address is usable; otherwise why not, as the tail of a
    // line that names the address's source ("--collector must be ...").
    static std::string Problem(std::string_view address);
    // The same check without the words: cheap enough for every frame.
    static bool Usable(std::string_view address);
    // A usable address with its scheme in lower case and no trailing slash.
    static std::string Origin(std::string_view address);

private:
    // Why the address is not usable, or null.
    static const char* Fault(std::string_view address);
};

}  // namespace Zentrofa::Analytics
