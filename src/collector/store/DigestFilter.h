#pragma once
// The digests a store holds, in memory, as a Bloom filter: "not held" is
// certain, "maybe held" wrong about one time in a hundred. It grows by adding
// a filter twice the last one's size when that one is full, so the odds stay
// near that at any count without knowing the count ahead.
#include <cstdint>
#include <vector>

#include "collector/wire/Record.h"

namespace glowshot::collector {

class DigestFilter {
public:
    // `room`: the digests the first filter takes before the next is added.
    explicit DigestFilter(uint64_t room = 1u << 20);

    void Add(const RecordId& id);
    bool MayHold(const RecordId& id) const;
    uint64_t Count() const { return count_; }
    uint64_t Bytes() const;

private:
    struct Part {
        std::vector<uint64_t> words;  // a power of two of bits
        uint64_t room = 0, count = 0;
    };
    static constexpr int kProbes = 7;          // 10 bits a digest: about 1 % "maybe" wrongly
    static constexpr uint64_t kBitsEach = 10;  // bits a digest, rounded up to a power of two a filter
    void AddPart(uint64_t room);

    std::vector<Part> parts_;
    uint64_t count_ = 0;
};

}  // namespace glowshot::collector
