// The Antilatency receiver's panel in real Dear ImGui frames with synthetic mouse and keyboard
// input: "Parse" asks the cluster and the device to read the edited link again, and an
// interval typed below zero is taken as zero.
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "platform/sdk/antilatency/AntilatencyTestSdk.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

namespace
{
class AntilatencyPanelTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        CreateGlobalObject();
        receiver = CreateObjectWithNewId<AntilatencyReceiverDeviceNode>(glm::vec2(0.0f));
        DefaultClusterLink().enabled = true;
        DefaultClusterLink().sent.clear();
    }
    void TearDown() override
    {
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        ReleaseAllObjects();
        UiFrameTest::TearDown();
    }
    // One frame of the panel in a tall window; the id of `label` inside it.
    ImGuiID Draw(const char* label = "")
    {
        ImGuiID id = 0;
        RawFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            id = ImGui::GetID(label);
            receiver->DrawSettings();
            ImGui::End();
        });
        ImGuiIO& io = ImGui::GetIO();
        for (int i = 0; i < 5; ++i) io.MouseDown[i] = mouseHeld[i];
        return id;
    }
    // Moves the pointer down the panel (at x) until it is over the item with this label.
    bool Find(const char* label, ImVec2& at, float x = 200.0f)
    {
        for (float y = 2.0f; y < 700.0f; y += 3.0f)
        {
            MouseTo(x, y);
            const ImGuiID wanted = Draw(label);
            Draw(label);
            if (GImGui->HoveredId == wanted)
            {
                at = ImVec2(x, y);
                return true;
            }
        }
        return false;
    }
    void Click(ImVec2 at)
    {
        MouseTo(at.x, at.y);
        MouseDown(true);
        Draw();
        MouseDown(false);
        Draw();
        Draw();
    }
    AntilatencyReceiverDeviceNode* receiver = nullptr;
};

TEST_F(AntilatencyPanelTest, ParseReadsTheEditedLinkAtTheNextStepHereAndOnThePeers)
{
    vxalt::AntilatencyTestSdk sdk;
    receiver->RefreshStatus();  // the first step parses the default link
    ASSERT_EQ(receiver->EnvName, "Ceiling_Example");
    receiver->EnvCodeLink.SetText("room?data=XYZ&name=Studio");
    ImVec2 parse;
    ASSERT_TRUE(Find("Parse", parse));
    Click(parse);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_NE(DefaultClusterLink().sent[0].payload.find("ParseEnvironment"), std::string::npos)
        << DefaultClusterLink().sent[0].payload;
    EXPECT_EQ(receiver->EnvName, "Ceiling_Example");  // not before the step
    receiver->RefreshStatus();
    EXPECT_EQ(receiver->EnvCode, "XYZ");
    EXPECT_EQ(receiver->EnvName, "Studio");
    EXPECT_TRUE(receiver->Client().HasEnvironment());
}

// "Enable estimate position" switches the client to look-ahead and the field below it from the
// averaging interval to the look-ahead time, and back.
TEST_F(AntilatencyPanelTest, EstimatePositionSwitchesTheClientAndItsField)
{
    const struct
    {
        bool estimate;
        const char* shown;
        const char* gone;
    } steps[] = {
        {true, "Delta time [ms]", "Average sample interval [ms]"},
        {false, "Average sample interval [ms]", "Delta time [ms]"},
    };
    for (const auto& step : steps)
    {
        ImVec2 box;
        ASSERT_TRUE(Find("Enable estimate position", box, 20.0f)) << step.estimate;  // the box itself
        Click(box);
        EXPECT_EQ(receiver->EstimatePos.Value(), step.estimate);
        EXPECT_EQ(receiver->Client().extrapolate, step.estimate);
        ImVec2 field;
        EXPECT_TRUE(Find(step.shown, field)) << step.shown;
        EXPECT_FALSE(Find(step.gone, field)) << step.gone;
    }
}

TEST_F(AntilatencyPanelTest, AnIntervalTypedBelowZeroBecomesZero)
{
    receiver->AvgInterval.SetSilently(20.0f);
    receiver->OnPropertyChanged(222);
    ASSERT_NEAR(receiver->Client().averagingInterval, 0.020f, 1e-7f);
    ImVec2 field;
    ASSERT_TRUE(Find("Average sample interval [ms]", field));
    // A long idle frame, then a double click types into the field.
    ImGui::GetIO().DeltaTime = 0.5f;
    Draw();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    MouseTo(field.x, field.y);
    for (int click = 0; click < 2; ++click)
    {
        MouseDown(true);
        Draw();
        MouseDown(false);
        Draw();
    }
    Type("-5");
    Draw();
    Key(UiKey_Enter, true);
    Draw();
    Key(UiKey_Enter, false);
    Draw();
    Draw();
    EXPECT_EQ(receiver->AvgInterval.Value(), 0.0f);
    EXPECT_EQ(receiver->Client().averagingInterval, 0.0f);
}
}  // namespace
