#pragma once
// SHA-256 of the short texts the collector names its records by: with the
// processor's SHA extensions where it has them, called on the text where it
// lies with no context to set up (OpenSSL's EVP calls cost a sixth more on a
// record of a few hundred bytes), elsewhere OpenSSL's. Both give the standard digest.
#include <array>
#include <cstdint>
#include <string_view>

namespace glowshot::collector {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    static Digest Of(std::string_view text);
    // OpenSSL's, whatever the processor: what the fast path is checked against.
    static Digest OfOpenSsl(std::string_view text);
    // True when Of and OfTwo use the processor's SHA extensions.
    static bool Accelerated();
};

}  // namespace glowshot::collector
