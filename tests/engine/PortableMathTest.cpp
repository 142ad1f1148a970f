/*
 * Compares the engine's own math functions with the C library's. One test draws many random
 * arguments and allows a small error that grows with a scale given for each function. The other
 * checks fixed arguments at the edges, where the result must match exactly or be NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/PortableMath.h"

namespace portable = engine::portable;

// Against the C library over the ranges play uses: within a few units in the
// last place of a double, so the float forms round to the library's float or
// its neighbour.
TEST(PortableMathTest, AgreesWithTheLibraryToAFewUnitsOfADouble) {
    // A fixed seed gives the same arguments on each run with the same library, so a failure can be
    // repeated.
    std::mt19937_64 dice(3);
    const auto near = [](double ours, double library, double scale) {
        // The scale never counts as less than 1, so results near zero are not held to a vanishing
        // error. With scale 1 the limit is about 1.8e-15, with an angle of 4000 about 7.1e-12.
        return std::fabs(ours - library) <= 8 * std::numeric_limits<double>::epsilon() * std::max(1.0, scale);
    };
    std::uniform_real_distribution<double> angle(-4000, 4000), unit(-1, 1), positive(1e-6, 1e6), any(-50, 50);
    for (int i = 0; i < 20000; ++i) {
        const double a = angle(dice), u = unit(dice), p = positive(dice), y = any(dice), x = any(dice);
        ASSERT_TRUE(near(portable::Sin(a), std::sin(a), std::fabs(a))) << "sin " << a;
        ASSERT_TRUE(near(portable::Cos(a), std::cos(a), std::fabs(a))) << "cos " << a;
        ASSERT_TRUE(near(portable::Atan2(y, x), std::atan2(y, x), 4)) << "atan2 " << y << " " << x;
        ASSERT_TRUE(near(portable::Asin(u), std::asin(u), 2)) << "asin " << u;
        ASSERT_TRUE(near(portable::Acos(u), std::acos(u), 4)) << "acos " << u;
        ASSERT_TRUE(near(portable::Log(p), std::log(p), std::fabs(std::log(p)))) << "log " << p;
        ASSERT_TRUE(near(portable::Exp(y), std::exp(y), std::exp(y))) << "exp " << y;
        // The exponent runs from -10 to 10. At 10 the power is 1024 and the scale 65536, which
        // allows an error of about 1.2e-10.
        ASSERT_TRUE(near(portable::Pow(2.0, y / 5), std::pow(2.0, y / 5), 64 * std::pow(2.0, y / 5))) << "pow " << y;
    }
}

TEST(PortableMathTest, KeepsTheLibrarysEdges) {
    EXPECT_EQ(portable::Sin(0.0), 0.0);
    EXPECT_EQ(portable::Cos(0.0), 1.0);
    EXPECT_EQ(portable::Atan2(0.0, 1.0), 0.0);
    EXPECT_EQ(portable::Atan2(0.0, -1.0), std::atan2(0.0, -1.0));
    // The sign of a zero first argument picks the side: 0.0 gives pi and -0.0 gives minus pi.
    EXPECT_EQ(portable::Atan2(-0.0, -1.0), std::atan2(-0.0, -1.0));
    EXPECT_EQ(portable::Atan2(1.0, 0.0), std::atan2(1.0, 0.0));
    EXPECT_EQ(portable::Asin(1.0), std::asin(1.0));
    EXPECT_EQ(portable::Acos(1.0), 0.0);
    EXPECT_EQ(portable::Log(1.0), 0.0);
    EXPECT_EQ(portable::Exp(0.0), 1.0);
    EXPECT_EQ(portable::Pow(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(portable::Pow(5.0, 0.0), 1.0);
    // NaN is unequal even to itself, so these two need isnan and not an equality check.
    EXPECT_TRUE(std::isnan(portable::Asin(1.5)));
    EXPECT_TRUE(std::isnan(portable::Log(-1.0)));
    EXPECT_EQ(portable::Log(0.0), -INFINITY);
}
