// The window-policy layer over offscreen windows of the headless back end: every move reaches
// the window and, while recording, the call list.
#include "platform_app/WindowPolicy.h"

#include "platform_app/HeadlessBackend.h"

#include <gtest/gtest.h>

using namespace vxapp;

TEST(WindowPolicy, MovesReachTheWindowAndAreRecordedOnlyWhileRecording)
{
    HeadlessBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(WindowFormat{}, 0);
    std::unique_ptr<AppWindow> output = backend.CreateAppWindow(WindowFormat{}, 1);
    ASSERT_TRUE(main && output);

    WindowPolicy policy;
    policy.Minimise(*main);
    EXPECT_TRUE(main->IsMinimised());
    EXPECT_TRUE(policy.Calls().empty());

    policy.SetRecording(true);
    policy.SetKeyboardLock(*output, true);
    policy.BringToFront(*main);
    policy.Maximise(*output);
    policy.BringToFront(*output);
    EXPECT_TRUE(output->IsKeyboardLocked());
    EXPECT_FALSE(main->IsMinimised());
    EXPECT_TRUE(output->IsMaximised());

    ASSERT_EQ(policy.Calls().size(), 4u);
    EXPECT_EQ(policy.Calls()[0].windowId, 1);
    EXPECT_EQ(policy.Calls()[0].action, WindowPolicy_KeyboardLock);
    EXPECT_TRUE(policy.Calls()[0].on);
    EXPECT_STREQ(WindowPolicyActionName(policy.Calls()[1].action), "bring to front");
    EXPECT_EQ(policy.CountCalls(1, WindowPolicy_BringToFront), 1);
    EXPECT_EQ(policy.CountCalls(0, WindowPolicy_BringToFront), 1);
    policy.SetKeyboardLock(*output, false);
    EXPECT_FALSE(output->IsKeyboardLocked());
    EXPECT_FALSE(policy.Calls().back().on);
    policy.ClearCalls();
    EXPECT_TRUE(policy.Calls().empty());
}
