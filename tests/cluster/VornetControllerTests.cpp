// The Vornet controller: its names as a window of the registry.
#include "cluster/VornetController.h"

#include <gtest/gtest.h>

TEST(VornetController, IsTheVornetManagementWindowAndStartsSwitchedOff)
{
    VornetController controller;
    EXPECT_STREQ(controller.GetName(), "Vornet");
    EXPECT_EQ(controller.GetTitle(), "VORNET MANAGEMENT");
    EXPECT_FALSE(controller.enabled);
}
