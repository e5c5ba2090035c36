// The sections of the MIDI and OSC binding tables in real Dear ImGui frames: a header for every
// timeline by the timeline's name.
#include "BindingsTestKit.h"

#include "devices/bindings/BindingTables.h"
#include "timeline/VXTimeline.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

using namespace bindtest;

namespace
{
class BindingTablesTest : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        BindingsTest::TearDown();
    }
    // One frame of the headers in a window at the top-left corner; the text it drew.
    std::string Frame()
    {
        return DrawnWindowText("Bindings", ImVec2(600, 500), [this] { DrawBindingTimelineHeaders({}, layout); });
    }
    // A timeline's header: a name header (ui/Buttons.h NameCollapsingHeader) under its id.
    static ImGuiID HeaderId(VXTimeline* timeline)
    {
        const int id = static_cast<int>(timeline->VXId());
        return ImHashStr("##name", 0, ImHashData(&id, sizeof id, ImGui::FindWindowByName("Bindings")->ID));
    }
    // Open unless toggled closed: the headers start open.
    static bool IsOpen(VXTimeline* timeline)
    {
        return ImGui::FindWindowByName("Bindings")->StateStorage.GetInt(HeaderId(timeline), 1) != 0;
    }
    BindingTableLayout layout;
};
}  // namespace

// Timeline names are the operator's: a header shows one holding "##" whole, and two that agree
// up to it are two headers, each opening and closing on its own.
TEST_F(BindingTablesTest, TimelineNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    TimelineManager* manager = GetTimelineManager();
    ASSERT_NE(manager, nullptr);
    manager->CreateGroup();
    VXTimeline* left = manager->AllTimelines().back();
    manager->CreateGroup();
    VXTimeline* right = manager->AllTimelines().back();
    ASSERT_NE(left, right);
    left->Name.SetText("Show##left");
    right->Name.SetText("Show##right");
    const std::string shown = Frame();
    EXPECT_NE(shown.find("Show##left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Show##right"), std::string::npos) << shown;

    ImGuiIO& io = ImGui::GetIO();
    float y = -1.0f;
    for (float at = 2.0f; at < 500.0f && y < 0.0f; at += 2.0f)
    {
        io.MousePos = ImVec2(100.0f, at);
        Frame();
        Frame();
        if (GImGui->HoveredId == HeaderId(right)) y = at + 1.0f;
    }
    ASSERT_GE(y, 0.0f) << "the second timeline's header was not found";
    io.MousePos = ImVec2(100.0f, y);
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    EXPECT_FALSE(IsOpen(right));
    EXPECT_TRUE(IsOpen(left));
}
