#pragma once
// Reads a form body back: finds one field and percent-decodes its value
// ("+" is a space, as browsers send it). The reverse of FormEncoder, for the
// collector's side of the wire.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Zentrofa::Analytics {

class FormDecoder {
public:
    struct Result {
        bool ok = true;
        size_t badAt = 0;  // offset of the first malformed escape in the text, when !ok
    };

    // Appends the decoded bytes of `text` to `out`. A "%" not followed by two
    // hexadecimal digits fails; what came before it is still appended.
    static Result Decode(std::string_view text, std::string& out);
    // The still-encoded value of the first field called `name`, if any.
    static std::optional<std::string_view> Field(std::string_view body, std::string_view name);
};

}  // namespace Zentrofa::Analytics
