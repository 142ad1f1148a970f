/*
 * Sets and tests seven bits per digest in a list of growing bit arrays. Add writes only to the
 * last one, opening another when its room is used up, while MayHold must ask them in turn, since a
 * digest stays where it was first put.
 */
#include "collector/store/DigestFilter.h"

#include <algorithm>
#include <bit>

namespace glowshot::collector {

namespace {

// The digest is already uniform: its halves are the two hashes of the probe sequence.
template <typename F>
void EachProbe(const RecordId& id, uint64_t mask, int probes, F&& f) {
    uint64_t h = id.high;
    // An odd step shares no factor with the power-of-two bit count, so the seven probes land on
    // different bits.
    const uint64_t step = id.low | 1;
    for (int i = 0; i < probes; ++i, h += step) f(h & mask);
}

}  // namespace

DigestFilter::DigestFilter(uint64_t room) { AddPart(room); }

void DigestFilter::AddPart(uint64_t room) {
    Part p;
    p.room = room;
    // A room of 1048576 asks for 10485760 bits and gets 16777216, or 262144 words.
    p.words.assign(std::bit_ceil(std::max<uint64_t>(room * kBitsEach, 64)) / 64, 0);
    parts_.push_back(std::move(p));
}

void DigestFilter::Add(const RecordId& id) {
    if (parts_.back().count >= parts_.back().room) AddPart(parts_.back().room * 2);
    Part& p = parts_.back();
    const uint64_t mask = p.words.size() * 64 - 1;
    EachProbe(id, mask, kProbes, [&](uint64_t bit) { p.words[bit >> 6] |= uint64_t{1} << (bit & 63); });
    ++p.count;
    ++count_;
}

bool DigestFilter::MayHold(const RecordId& id) const {
    for (const Part& p : parts_) {
        const uint64_t mask = p.words.size() * 64 - 1;
        bool all = true;
        EachProbe(id, mask, kProbes, [&](uint64_t bit) { all = all && (p.words[bit >> 6] >> (bit & 63) & 1); });
        if (all) return true;
    }
    return false;
}

uint64_t DigestFilter::Bytes() const {
    uint64_t bytes = 0;
    for (const Part& p : parts_) bytes += p.words.size() * 8;
    return bytes;
}

}  // namespace glowshot::collector
