#pragma once
// One A/B test: a per-device draw in [0, 1], kept in the preference store,
// decides membership (draw < Percent) and the group.
#include <string>

namespace Zentrofa::Analytics {

class ABTest {
public:
    static constexpr const char* kPrefPrefix = "abr_";

    ABTest(float percent, std::string name, int groupCount);

    float Percent;  // a fraction, 0.5 is half the users
    std::string Name;
    int GroupCount;

    bool IsInTest();
    // 0 outside the test; 1..GroupCount inside it.
    int GroupID();

private:
    float RandomNumber();
    float randomNumberCache;
};

}  // namespace Zentrofa::Analytics
