#include "stage/StageTestKit.h"

#include "../ui/HeadlessImGui.h"
#include "../ui/PanelTestKit.h"

#include <algorithm>

using namespace stagetest;

class StageObjectInspectorTest : public uitest::PanelHarness<StageTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 980), [this] {
            if (shown) shown->DrawInspector();
        });
    }
    float Find(const char* label) { return FindItemUnder(static_cast<int>(shown->VXId()), label, 14.0f, 900.0f); }
    ImGuiID IdOf(const char* label)
    {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        ImGui::PushID(static_cast<int>(shown->VXId()));
        const ImGuiID id = ImGui::GetID(label);
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        return id;
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    ViewportActor* shown = nullptr;
};

TEST_F(StageObjectInspectorTest, TheGeneralSectionShowsTheFieldsTheObjectAllows)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool locked;
        bool name, scale, lockedBox;
    };
    const Case cases[] = {
        {"primitive", ViewportActorType_Primitive, false, true, true, true},
        {"projector", ViewportActorType_Projector, false, true, false, true},
        {"marker", ViewportActorType_Marker, false, true, false, true},
        {"locked primitive", ViewportActorType_Primitive, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        TestObject* o = Add(c.type, {1, 2, 3}, "Quad");
        o->Locked.SetSilently(c.locked);
        shown = o;
        EXPECT_EQ(Find("Name") >= 0.0f, c.name) << c.what;
        EXPECT_EQ(Find("Uniform size") >= 0.0f, c.scale) << c.what;
        EXPECT_EQ(Find("Locked") >= 0.0f, c.lockedBox) << c.what;
        EXPECT_EQ(Find("Hidden") >= 0.0f, !c.locked) << c.what;
        ClearStage();
    }
}

TEST_F(StageObjectInspectorTest, UniformSizeIsOneUndoStep)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    o->Size.SetSilently({2, 3, 4});
    shown = o;
    undo->ClearHistory();
    const float y = Find("Uniform size");
    ASSERT_GE(y, 0.0f);
    Click(14.0f, y + 1.0f);
    EXPECT_EQ(o->Size.current, glm::vec3(2, 2, 2));
    EXPECT_TRUE(o->Uniform.current);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(o->Size.current, glm::vec3(2, 3, 4));
    EXPECT_FALSE(o->Uniform.current);
}

TEST_F(StageObjectInspectorTest, DraggingPositionRunsLiveAndCommitsOnce)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    shown = o;
    undo->ClearHistory();
    // The first component of Position is the item two above the "Uniform size" box (Name,
    // Position, Rotation, Uniform size).
    const ImGuiID uniform = IdOf("Uniform size");
    const auto items = ItemsDown(14.0f, 0.0f, 600.0f);
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == uniform; });
    ASSERT_NE(at, items.end());
    ASSERT_GE(at - items.begin(), 2);
    const float y = (at - 2)->second + 1.0f;
    Mouse(14.0f, y, false);
    Redraw();
    Mouse(14.0f, y, true);
    Redraw();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(14.0f + 10.0f * float(i), y, true);
        Redraw();
    }
    const float during = o->Position.current.x;
    EXPECT_GT(during, 0.0f) << "the object moves while the drag runs";
    EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded during the drag";
    Mouse(74.0f, y, false);
    Redraw();
    Redraw();
    EXPECT_EQ(o->Position.current.x, during);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(o->Position.current, glm::vec3(0.0f));
}

TEST_F(StageObjectInspectorTest, TrackerFollowGreysTheTransformButNotTheFlags)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Followed");  // follows trackers
    o->Size.SetSilently({2, 3, 4});
    o->Apply.SetSilently(true);
    shown = o;
    const float uniform = Find("Uniform size");
    const float hidden = Find("Hidden");
    ASSERT_GE(uniform, 0.0f);
    ASSERT_GE(hidden, 0.0f);
    Click(14.0f, uniform + 1.0f);
    EXPECT_FALSE(o->Uniform.current) << "the transform fields are disabled";
    EXPECT_EQ(o->Size.current, glm::vec3(2, 3, 4));
    Click(14.0f, hidden + 1.0f);
    EXPECT_TRUE(o->Hidden.current) << "the flags stay editable";
    o->Apply.SetSilently(false);
    Click(14.0f, uniform + 1.0f);
    EXPECT_TRUE(o->Uniform.current);
}
