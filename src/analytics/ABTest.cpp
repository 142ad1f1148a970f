/*
 * Derives membership and group from one stored draw per test name, so both agree across calls and
 * launches.
 */
#include "analytics/ABTest.h"

#include <cmath>

#include "analytics/PlatformServices.h"
#include "engine/PlayerPrefs.h"

namespace Zentrofa::Analytics {

ABTest::ABTest(float percent, std::string name, int groupCount) : randomNumberCache(-1) {
    Percent = percent;
    Name = std::move(name);
    GroupCount = groupCount;
}

float ABTest::RandomNumber() {
    // Negative means no draw yet.
    if (randomNumberCache >= 0) return randomNumberCache;
    randomNumberCache = engine::PlayerPrefs::GetFloat(kPrefPrefix + Name, -1);
    if (randomNumberCache < 0) {
        randomNumberCache = Services().Random01();
        engine::PlayerPrefs::SetFloat(kPrefPrefix + Name, randomNumberCache);
    }
    return randomNumberCache;
}

bool ABTest::IsInTest() { return RandomNumber() < Percent; }

int ABTest::GroupID() {
    const float r = RandomNumber();
    // A Percent of 0 leaves here, before the division.
    if (!(r < Percent)) return 0;
    // With Percent 0.5 and two groups, a draw of 0.2 gives ceil(0.8) = 1 and 0.3 gives ceil(1.2) =
    // 2.
    const float share = r / Percent;
    const float scaled = share * static_cast<float>(GroupCount);
    return static_cast<int>(std::ceil(scaled));
}

}  // namespace Zentrofa::Analytics
