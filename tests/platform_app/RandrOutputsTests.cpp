// The X server's outputs read through RandR from a real X server (Xvfb when the test has no
// display of its own): the lit output covers the screen from the desktop's top-left corner.
#include "platform_app/RandrOutputs.h"

#include "support/XvfbRerun.h"

#include <gtest/gtest.h>

TEST(RandrOutputs, TheLitOutputOfTheXServerCoversItsScreen)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();
    const std::vector<vxapp::RandrOutput> outputs = vxapp::ListRandrOutputs();
    ASSERT_FALSE(outputs.empty());
    const vxapp::RandrOutput* lit = nullptr;
    for (const vxapp::RandrOutput& o : outputs)
        if (o.active) lit = &o;
    ASSERT_NE(lit, nullptr);
    EXPECT_FALSE(lit->name.empty());
    EXPECT_EQ(lit->x, 0);
    EXPECT_EQ(lit->y, 0);
    EXPECT_GT(lit->width, 0);
    EXPECT_GT(lit->height, 0);
    // Whatever the server reports as EDID is whole blocks or nothing.
    EXPECT_EQ(lit->edid.size() % 128, 0u);
}

TEST(RandrOutputs, WithoutADisplayThereAreNone)
{
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(vxapp::ListRandrOutputs().empty());
    if (!kept.empty()) ::setenv("DISPLAY", kept.c_str(), 1);
}
