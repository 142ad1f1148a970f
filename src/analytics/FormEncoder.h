#pragma once
// The collector's form body: "datas=" and the batch, byte-exactly
// percent-encoded with lower-case hex.
#include <string>
#include <string_view>

namespace Zentrofa::Analytics {

class FormEncoder {
public:
    static std::string Encode(std::string_view text);
    static std::string Body(std::string_view batch) { return "datas=" + Encode(batch); }
};

}  // namespace Zentrofa::Analytics
