// The store's filter of digests held: never "not held" for a digest added,
// however far past its first room it grows, and "maybe" for few of the rest.
#include <gtest/gtest.h>

#include <string>

#include "collector/store/DigestFilter.h"

namespace {

using glowshot::collector::DigestFilter;
using glowshot::collector::RecordId;

RecordId Digest(const std::string& prefix, int i) { return RecordId::Of(prefix + std::to_string(i)); }

TEST(DigestFilterTest, HoldsEveryDigestAddedAsItGrows) {
    const int room = 1000;
    DigestFilter filter(room);
    for (int i = 0; i < 7 * room; ++i) {
        filter.Add(Digest("held ", i));
        // Each digest at once, and the first one still once the filter has grown.
        ASSERT_TRUE(filter.MayHold(Digest("held ", i))) << i;
        ASSERT_TRUE(filter.MayHold(Digest("held ", 0))) << i;
    }
    for (int i = 0; i < 7 * room; ++i) ASSERT_TRUE(filter.MayHold(Digest("held ", i))) << i;
    EXPECT_EQ(filter.Count(), 7u * room);
    int wrong = 0;
    for (int i = 0; i < 100000; ++i) wrong += filter.MayHold(Digest("other ", i));
    // Three filters (room, twice and four times it), each under about 1 % at its fill.
    EXPECT_LT(wrong, 3000);
}

TEST(DigestFilterTest, AnEmptyFilterHoldsNothing) {
    const DigestFilter filter(1);
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(filter.MayHold(Digest("", i)));
}

}  // namespace
