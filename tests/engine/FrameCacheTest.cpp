/*
 * Exercises a cache whose entries live from frame to frame only while they are used, with EndFrame
 * and Clear passing each value they drop to a callback, which records it here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FrameCache.h"

using engine::FrameCache;

TEST(FrameCacheTest, AnEntryStaysWhileEachFrameUsesItAndGoesAtTheEndOfTheFirstThatDoesNot) {
    FrameCache<std::string, int> cache;
    std::vector<int> released;
    auto endFrame = [&] { cache.EndFrame([&](int& v) { released.push_back(v); }); };

    cache.Add("SCORE 4", 1);
    cache.Add("GAME OVER", 2);
    endFrame();
    EXPECT_TRUE(released.empty()) << "made this frame: kept for the next";

    // This lookup is the use that carries "GAME OVER" through the next endFrame; "SCORE 4" gets
    // none and goes.
    ASSERT_NE(cache.Find("GAME OVER"), nullptr);
    EXPECT_EQ(*cache.Find("GAME OVER"), 2);
    EXPECT_EQ(cache.Find("SCORE 5"), nullptr);
    cache.Add("SCORE 5", 3);  // the score changed: "SCORE 4" is not drawn this frame
    endFrame();
    EXPECT_EQ(released, std::vector<int>{1});
    EXPECT_EQ(cache.Find("SCORE 4"), nullptr) << "let go, not found again";

    released.clear();
    endFrame();  // a frame that draws none of them
    // "GAME OVER" and "SCORE 5" go together; only the count is checked, so their release order is
    // left open.
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(FrameCacheTest, ClearLetsEveryEntryGo) {
    FrameCache<int, int> cache;
    cache.Add(1, 10);
    cache.Add(2, 20);
    int sum = 0;
    cache.Clear([&](int& v) { sum += v; });
    EXPECT_EQ(sum, 30);
    EXPECT_EQ(cache.Find(1), nullptr);
}
