// Buttons in the bodies of the system nodes, pressed in real Dear ImGui frames: "Open Console
// window" opens the Console window, and a failed nDisplay launch offers "Check logs", which
// opens the UnrealLink window; a loaded node shows no old failure.
#include "logic/LogicTestKit.h"

#include "logicdata/ConsoleLogNodes.h"
#include "logicdata/NDisplayBridge.h"
#include "logicdata/ProcessNodes.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "ui/WindowRegistry.h"

#include <chrono>

using namespace std::chrono_literals;

namespace
{
constexpr int kUnrealLinkWindow = 16;

class NodeBodyButtonTest : public uitest::PanelHarness<logictest::LogicNodesTest>
{
protected:
    void SetUp() override
    {
        PanelHarness::SetUp();
        ASSERT_NE(BuildWindowRegistry(), nullptr);
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 300), [this] {
            if (node) node->DrawNodeUi();
        });
    }
    float ItemY(const char* label) { return FindItem(label, ImVec2(400, 300), 20.0f, 200.0f); }

    HeadlessImGui imgui;
    VLayerNode* node = nullptr;
};

TEST_F(NodeBodyButtonTest, OpenConsoleWindowButtonOpensIt)
{
    node = Make(kPrintToConsoleNodeType);
    VWindowBase* console = RegistryEntry(Window_Console)->window;
    console->open = false;
    const float y = ItemY("Open Console window");
    ASSERT_GE(y, 0.0f);
    Click(20.0f, y);
    EXPECT_TRUE(console->open);
}

TEST_F(NodeBodyButtonTest, AFailedLaunchOffersCheckLogsWhichOpensTheUnrealLinkWindow)
{
    auto* launch = static_cast<VLaunchNDisplayNode*>(Make(kLaunchNDisplayNodeType));
    node = launch;
    EXPECT_LT(ItemY("Check logs"), 0.0f);  // nothing failed yet
    clock.Advance(5100ms);
    launch->ranThisFrame = false;
    launch->Execute(nullptr);  // no bridge on this machine: the launch fails
    ASSERT_FALSE(launch->lastLaunchOk);
    VWindowBase* unreal = RegistryEntry(kUnrealLinkWindow)->window;
    unreal->open = false;
    const float y = ItemY("Check logs");
    ASSERT_GE(y, 0.0f);
    Click(20.0f, y);
    EXPECT_TRUE(unreal->open);
    EXPECT_EQ(RegistryEntry(kUnrealLinkWindow)->title, "UNREALLINK");
}
} // namespace
