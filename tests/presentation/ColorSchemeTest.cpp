/*
 * Checks how lamp colours are drawn from a scheme: a gradient that steps through hues, or two hues
 * in turn. Most expectations are in degrees, so HueOf turns a colour back into its hue. The first
 * two tests write the scheme's fields directly to get known numbers, and the last one draws many
 * random schemes and checks their ranges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "presentation/ColorManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::Color;

class ColorSchemeTest : public testing_support::GameFixture {
protected:
    ColorManager& colors() { return *ColorManager::instance; }
    // The usual RGB to HSV hue, ignoring alpha. Grey has no hue and returns 0, which also avoids
    // dividing by zero. When red is largest the result can be negative: for (1, 0, 1) it is -60,
    // which the last line turns into 300.
    static float HueOf(Color c) {
        const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
        if (mx == mn) return 0;
        float h;
        if (mx == c.r) h = 60 * std::fmod((c.g - c.b) / (mx - mn), 6.0f);
        else if (mx == c.g) h = 60 * ((c.b - c.r) / (mx - mn) + 2);
        else h = 60 * ((c.r - c.g) / (mx - mn) + 4);
        return h < 0 ? h + 360 : h;
    }
    void Gradient(float start, float end) {
        // What GenerateNewColors leaves for a gradient from start towards end.
        colors().isIn2ColorMode = false;
        colors().startH = colors().currentH = start;
        // The way from start to end always goes upwards through the hues. From 300 to 60 the
        // difference is -240, which becomes 120, or 6 degrees for each of 20 steps. Equal ends
        // give a step of 0.
        float d = end - start;
        if (d < 0) d += 360;
        colors().colorStepIndex = d / 20;
        colors().endH = end;
    }
};

TEST_F(ColorSchemeTest, GradientWrapsThroughZeroAndKeepsSteppingPastTwenty) {
    Gradient(300, 60);
    EXPECT_FLOAT_EQ(colors().colorStepIndex, 6);
    std::vector<float> hues;
    for (int i = 0; i < 25; ++i) {
        const Color c = colors().GetColor();
        EXPECT_FLOAT_EQ(c.a, 0.7f);
        hues.push_back(HueOf(c));
    }
    EXPECT_NEAR(hues[0], 300, 0.01f);
    // Ten steps of 6 from 300 reach 360, which is hue 0. Nineteen reach 414, or 54, and
    // twenty-four reach 444, or 84.
    EXPECT_NEAR(hues[10], 0, 0.01f);
    EXPECT_NEAR(hues[19], 54, 0.01f) << "the twentieth stops one step short of the end";
    EXPECT_NEAR(hues[24], 84, 0.01f) << "a continue keeps stepping past the end";
    Gradient(120, 120);
    EXPECT_EQ(colors().GetColor(), colors().GetColor()) << "equal ends: one hue throughout";
}

TEST_F(ColorSchemeTest, TwoColourModeAlternatesFromTheStartHue) {
    colors().isIn2ColorMode = true;
    colors().colorCounterFor2ColorMode = 0;
    colors().startH = 120;
    colors().endH = 240;
    const Color green{0, 1, 0, 0.7f}, blue{0, 0, 1, 0.7f};
    // Even calls give the start hue and odd calls the end hue. Running 22 calls takes the
    // alternation past the 20 lamps of a ring.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(colors().GetColor(), i % 2 ? blue : green) << i;
}

TEST_F(ColorSchemeTest, DrawnSchemesStayInTheirRanges) {
    int twoColour = 0;
    for (int i = 0; i < 400; ++i) {
        colors().GenerateNewColors();
        if (colors().isIn2ColorMode) {
            ++twoColour;
            EXPECT_EQ(colors().colorCounterFor2ColorMode, 0);
            EXPECT_GE(colors().startH, 10);
            EXPECT_LE(colors().startH, 179);
            EXPECT_GE(colors().endH, 190);
            EXPECT_LE(colors().endH, 358);
        } else {
            EXPECT_EQ(colors().currentH, colors().startH);
            EXPECT_GE(colors().colorStepIndex, 0);
            // Twenty steps of 18 would be a full circle, so a step below 18 keeps the gradient
            // short of coming back to its start.
            EXPECT_LT(colors().colorStepIndex, 18);
            EXPECT_EQ(colors().startH, std::floor(colors().startH));
        }
    }
    // If both modes are equally likely, about 200 of 400 draws are two-coloured with a standard
    // deviation of 10. The bounds lie five deviations out, so chance alone hardly ever fails them.
    EXPECT_GT(twoColour, 150);
    EXPECT_LT(twoColour, 250);
}
