#pragma once
// The collector's form body: "datas=" and the batch, byte-exactly
// percent-encoded with lower-case hex.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Zentrofa::Analytics {

class FormEncoder {
public:
    static std::string Encode(std::string_view text);
    static std::string Body(std::string_view batch);
    // The body of the batch "[" + the records joined with "," + "]", made
    // straight from the records: the batch text itself is never built.
    static std::string BatchBody(const std::vector<std::string>& records);
    // How many records from the front of `records` make a batch body of at
    // most `maxBodyBytes` with at most `maxRecords` of them; at least one.
    // Whole records only are measured (a bound from their length, their
    // encoding only near the limit), so a short log costs a pass over sizes.
    static size_t RecordsThatFit(const std::vector<std::string>& records, size_t maxRecords, size_t maxBodyBytes);

    // The encoding's length.
    static size_t EncodedSize(std::string_view text);
    // Writes the encoding at `out` and returns its end. The encoder writes in
    // words: `out` needs EncodedSize(text) + kSlack bytes of room.
    static constexpr size_t kSlack = 32;
    static char* EncodeTo(char* out, std::string_view text);
};

}  // namespace Zentrofa::Analytics
