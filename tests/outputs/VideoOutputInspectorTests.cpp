// The output's menu in real Dear ImGui frames with synthetic clicks: the settings each override
// mode shows, Freeze as one undo step, and Delete raising the delete request.
#include "stage/outputs/VideoOutput.h"

#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "core/util/LogCapture.h"
#include "outputs/VideoOutputTestKit.h"

namespace
{
class VideoOutputInspectorTest : public uitest::PanelHarness<vxtest::VideoOutputTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 980), [this] {
            if (shown) shown->DrawInspector();
        });
    }
    // The y of the item with this label in the panel, searched from `top` down; -1 where
    // there is none. Passing over "Content override" opens its submenu over the rows below.
    float Find(const char* label, float top = 0.0f)
    {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        const ImGuiID wanted = ImGui::GetID(label);
        ImGui::End();
        ImGui::Render();
        for (const auto& [id, y] : ItemsDown(20.0f, top, 900.0f))
            if (id == wanted) return y;
        return -1.0f;
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    VideoOutput* shown = nullptr;
};

TEST_F(VideoOutputInspectorTest, EachOverrideModeShowsItsOwnSettings)
{
    shown = Output();
    struct Case
    {
        int32_t mode;
        const char* label;
        bool present;
    } cases[] = {
        {0, "1/Column##thick", false},       {9, "1/Column##thick", true},     {11, "Line thickness##thick", true},
        {12, "Symbols", true},               {8, "Circle box size##thick", true}, {1, "Circle box size##thick", false},
    };
    for (const Case& c : cases)
    {
        shown->Override.SetSilently(c.mode);
        // Below the "Content override" menu row.
        EXPECT_EQ(Find(c.label, 136.0f) >= 0.0f, c.present) << c.mode << " " << c.label;
    }
}

TEST_F(VideoOutputInspectorTest, FreezeIsOneUndoStepAndDeleteOnlyRaisesTheRequest)
{
    vxtest::LogCapture log;
    shown = Output();
    shown->Name.SetText("Main");
    undo->ClearHistory();
    const float freeze = Find("Freeze");
    ASSERT_GE(freeze, 0.0f);
    Click(20.0f, freeze + 1.0f);
    EXPECT_TRUE(shown->Freeze.Value());
    EXPECT_TRUE(env.recountFrozen);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_GE(Find("Unfreeze"), 0.0f);

    const float del = Find("Delete");
    ASSERT_GE(del, 0.0f);
    Click(20.0f, del + 1.0f);
    EXPECT_TRUE(shown->DeleteRequested);
    EXPECT_TRUE(log.Contains("Removing \"Main\""));
    EXPECT_TRUE(IsObjectListed(shown));
    // Enable and Unmap belong to mapped outputs only.
    EXPECT_LT(Find("Enable"), 0.0f);
    shown->Mapped.SetSilently(true);
    EXPECT_GE(Find("Enable"), 0.0f);
}
}  // namespace
