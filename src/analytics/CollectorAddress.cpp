/*
 * Checks a collector base address by hand, piece by piece, and brings a good one into a uniform
 * form. One private check walks scheme, characters, authority, host and port in that order and
 * stops at the first fault; the yes/no test and the worded message both rest on it, so they cannot
 * disagree. Normalising does no checking of its own and relies on an address that has already
 * passed. Nothing here keeps state.
 */
#include "analytics/CollectorAddress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace Zentrofa::Analytics {

namespace {

constexpr std::string_view kScheme = "https://";

bool HasHttpsScheme(std::string_view address) {
    // The size test comes first because std::equal reads as many characters from the address as
    // the scheme has.
    return address.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), address.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A host name's characters (letters, digits, "-._~", the sub-delimiters and percent escapes).
bool HostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// An IPv6 address as written between brackets, a zone ("%25eth0") allowed.
bool Ipv6Literal(std::string_view inside) {
    const size_t zone = inside.find('%');
    const std::string_view address = inside.substr(0, zone);
    // Without a colon, plain hex such as "[1234]" would pass the character test below.
    if (address.find(':') == std::string_view::npos) return false;
    return std::all_of(address.begin(), address.end(), [](char c) { return IsHex(c) || c == ':' || c == '.'; });
}

}  // namespace

const char* CollectorAddress::Fault(std::string_view address) {
    // Three results are possible: null for usable, empty text for a wrong scheme, and otherwise a
    // reason, which Problem appends.
    if (!HasHttpsScheme(address)) return "";
    const std::string_view rest = address.substr(kScheme.size());
    for (const char c : rest) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "it holds a space or a control character";
    }
    if (rest.find_first_of("?#") != std::string_view::npos) return "a base address has no query or fragment";
    // Cutting at the first slash before looking for "@" keeps an "@" in the path from being taken
    // for the end of user info.
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return "no \"]\" closes its IPv6 host";
        if (!Ipv6Literal(authority.substr(1, close - 1))) return "its IPv6 host is not an IPv6 address";
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return "only a port may follow its IPv6 host";
        if (!after.empty()) port = after.substr(1);
        // A lone ":" leaves port empty, which the range check below would skip as no port given.
        if (after.size() == 1) return "its port is empty";
    } else {
        const size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty()) return "it names no host";
        if (!std::all_of(host.begin(), host.end(), HostCharacter)) return "its host holds a character a host name cannot";
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return "its port is empty";
        }
    }
    if (!port.empty()) {
        // Five digits at most keep the sum within int: "70000" passes here and fails the range
        // test, "123456" stops here.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return "its port is not a number from 1 to 65535";
        }
        int number = 0;
        for (const char c : port) number = number * 10 + (c - '0');
        if (number < 1 || number > 65535) return "its port is not a number from 1 to 65535";
    }
    return nullptr;
}

bool CollectorAddress::Usable(std::string_view address) { return Fault(address) == nullptr; }

std::string CollectorAddress::Problem(std::string_view address) {
    const char* fault = Fault(address);
    if (!fault) return {};
    // The {:?} format quotes and escapes the address, so control characters in it cannot break up
    // the line.
    if (!*fault) return fmt::format("must be an https address, not {:?}", address);
    return fmt::format("must be an https address, not {:?}: {}", address, fault);
}

std::string CollectorAddress::Origin(std::string_view address) {
    std::string origin = std::string(kScheme) + std::string(address.substr(kScheme.size()));
    while (origin.size() > kScheme.size() && origin.back() == '/') origin.pop_back();
    return origin;
}

}  // namespace Zentrofa::Analytics
