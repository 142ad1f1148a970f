#pragma once
// Readable names for the cases of parameterised tests: gtest lists a case by
// its name and prints its value (with PrintTo), so neither is a byte dump.
#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

// A description as a test name: letters and digits, every other run of
// characters one underscore, at most 60 characters.
inline std::string CaseName(std::string_view description) {
    std::string name;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
        if (name.size() >= 60) break;
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "empty" : name;
}

}  // namespace testing_support
