#pragma once
// The slots of one enemy group, kept inside its level record: a ring has
// twenty slots, so a group never needs more, and the 6,000-record table loads
// without a heap allocation per record. A slot is 0..19, so a byte holds it and
// a record stays small (36 bytes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace glowshot {

class SlotList {
public:
    static constexpr size_t kCapacity = 20;  // slots of a ring

    SlotList() = default;
    SlotList(std::initializer_list<int> slots) { Assign(slots.begin(), slots.size()); }
    SlotList(const std::vector<int>& slots) { Assign(slots.data(), slots.size()); }  // NOLINT: a vector reads as one
    SlotList(const int* slots, size_t count) { Assign(slots, count); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return slots_.data(); }
    const uint8_t* end() const { return slots_.data() + size_; }
    int operator[](size_t i) const { return slots_[i]; }

    friend bool operator==(const SlotList& a, const SlotList& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i) {
            if (a.slots_[i] != b.slots_[i]) return false;
        }
        return true;
    }
    friend bool operator==(const SlotList& a, const std::vector<int>& b) { return a == SlotList(b); }

private:
    void Assign(const int* slots, size_t count) {
        if (count > kCapacity) {
            // Readers refuse such lists with a line of their own; reaching here is a caller's mistake.
            std::fprintf(stderr, "SlotList: %zu slots, more than a ring's %zu\n", count, kCapacity);
            std::abort();
        }
        for (size_t i = 0; i < count; ++i) {
            if (slots[i] < 0 || slots[i] >= static_cast<int>(kCapacity)) {
                std::fprintf(stderr, "SlotList: slot %d is not one of a ring's %zu\n", slots[i], kCapacity);
                std::abort();
            }
            slots_[i] = static_cast<uint8_t>(slots[i]);
        }
        size_ = static_cast<uint8_t>(count);
    }

    std::array<uint8_t, kCapacity> slots_{};
    uint8_t size_ = 0;
};

}  // namespace glowshot
