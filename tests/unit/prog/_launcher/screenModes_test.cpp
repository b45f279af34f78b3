/*
 * Checks that isWideMode puts its limit at a width to height of exactly 7 to 5, which itself still
 * counts as wide.
 */
#include "prog/_launcher/script/screenModes.h"

#include <gtest/gtest.h>

TEST(ScreenModes, WideFromSevenToFiveExactly)
{
    const struct {
        unsigned width;
        unsigned height;
        bool wide;
    } cases[] = {
        {1400, 1000, true},  {1400, 1001, false}, {1680, 1050, true}, {1280, 1024, false},
        {1400, 1050, false}, {1920, 1080, true},  {1024, 768, false}, {7, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher::isWideMode(c.width, c.height), c.wide) << c.width << " x " << c.height;
}
