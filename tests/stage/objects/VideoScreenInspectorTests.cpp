// The video screen's inspector in real Dear ImGui frames: the LED tiles calculator's popup opens
// from its button, shows the screen it would make, holds every field at 1 or more and applies
// size and resolution as one undo step; the shape section offers each shape's fields, and its
// normals choice moves the content to the other layer as one undo step.
#include "stage/objects/ObjectsTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "stage/objects/VVideoScreen.h"

#include <imgui_internal.h>

#include <vector>

namespace
{
class VideoScreenInspectorTest : public uitest::PanelHarness<objectstest::ObjectsTest>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(objectstest::ObjectsTest::SetUp());
        RegisterVideoScreenKind();
    }
    void TearDown() override
    {
        objectstest::ObjectsTest::TearDown();
        UnregisterVideoScreenKind();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 600), [this] {
            ImGui::PushID(static_cast<int>(screen->VXId()));
            if (shapeSection)
                screen->DrawTypeSection();
            else
                screen->DrawContentSettings();
            ImGui::PopID();
        });
    }
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // Clicks the item with this label in the open popup; false when it is not found.
    bool ClickInPopup(const char* label)
    {
        Redraw();
        Redraw();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID wanted = ImHashStr(label, 0, popup->ID);
        const ImRect rect = popup->Rect();
        for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            for (float x = rect.Min.x + 8.0f; x < rect.Max.x; x += 24.0f)
            {
                Mouse(x, y, false);
                Redraw();
                if (GImGui->HoveredId != wanted) continue;
                Click(x, y);
                return true;
            }
        return false;
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    VVideoScreen* screen = nullptr;
    bool shapeSection = false;
};
}  // namespace

TEST_F(VideoScreenInspectorTest, TheTilesPopupAppliesEightByFourPanelsAsOneUndoStep)
{
    screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(1920, 1080), VideoScreenShape_Flat);
    ASSERT_TRUE(AddStageObject(screen));
    undo->ClearHistory();
    const float y = FindItemUnder(static_cast<int>(screen->VXId()), "Calculate size and resolution", 60.0f, 400.0f);
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y);
    ASSERT_NE(TopPopup(), nullptr) << "the button opens the popup";

    // What an operator types, and a 0 in a field, which the popup holds at 1.
    screen->Tiles.panelWidth = 500.0f;
    screen->Tiles.panelHeight = 500.0f;
    screen->Tiles.panelResolution = {128, 128};
    screen->Tiles.columns = 8;
    screen->Tiles.rows = 0;
    Redraw();
    EXPECT_EQ(screen->Tiles.rows, 1);
    screen->Tiles.rows = 4;
    ASSERT_TRUE(ClickInPopup("Apply"));
    EXPECT_EQ(TopPopup(), nullptr) << "Apply closes the popup";
    EXPECT_NEAR(screen->Size.current.x, 4.0f, 1e-5f);
    EXPECT_NEAR(screen->Size.current.y, 2.0f, 1e-5f);
    EXPECT_NEAR(screen->Size.current.z, 0.01f, 1e-6f);
    EXPECT_EQ(screen->Resolution.current, glm::ivec2(1024, 512));
    EXPECT_EQ(screen->Content.Size(), glm::ivec2(1024, 512));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(screen->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_NEAR(screen->Size.current.x, 1.92f, 1e-5f);
    EXPECT_FALSE(Undo()) << "size and resolution went back in one step";

    // Cancel closes without a change.
    Click(60.0f, y);
    ASSERT_NE(TopPopup(), nullptr);
    ASSERT_TRUE(ClickInPopup("Cancel"));
    EXPECT_EQ(TopPopup(), nullptr);
    EXPECT_EQ(screen->Resolution.current, glm::ivec2(1920, 1080));

    // So does Escape.
    Click(60.0f, y);
    ASSERT_NE(TopPopup(), nullptr);
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Redraw();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Redraw();
    EXPECT_EQ(TopPopup(), nullptr) << "Escape closes the popup";
    EXPECT_EQ(screen->Resolution.current, glm::ivec2(1920, 1080));
}

TEST_F(VideoScreenInspectorTest, TheShapeSectionOffersEachShapesFieldsAndTheNormalsChoiceIsOneStep)
{
    shapeSection = true;
    struct Case
    {
        int32_t shape;
        std::vector<const char*> present, absent;
    };
    const Case cases[] = {
        {VideoScreenShape_Flat, {}, {"Shape##1", "Normals"}},
        {VideoScreenShape_Curved, {"Depth", "Segments", "Normals"}, {"Angle", "Segments Long"}},
        {VideoScreenShape_Dome, {"Segments Lat", "Segments Long", "Normals"}, {"Depth", "Angle"}},
        {VideoScreenShape_Cylinder, {"Segments", "Angle", "Normals"}, {"Depth", "Segments Long"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(320, 180), c.shape);
        const int owner = static_cast<int>(screen->VXId());
        for (const char* label : c.present) EXPECT_GE(FindItemUnder(owner, label, 200.0f, 560.0f), 0.0f) << label;
        for (const char* label : c.absent) EXPECT_LT(FindItemUnder(owner, label, 200.0f, 560.0f), 0.0f) << label;
        RemoveObject(screen);
    }

    screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(320, 180), VideoScreenShape_Curved);
    ASSERT_TRUE(AddStageObject(screen));
    undo->ClearHistory();
    const size_t front = screen->Built.contentVertexBegin;
    const float y = FindItemUnder(static_cast<int>(screen->VXId()), "Normals", 200.0f, 560.0f);
    ASSERT_GE(y, 0.0f);
    Click(200.0f, y);
    ASSERT_TRUE(ClickInPopup("Back"));
    EXPECT_FALSE(screen->NormalInside.current);
    EXPECT_NE(screen->Built.contentVertexBegin, front) << "the content moved to the back layer";
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(screen->NormalInside.current);
    EXPECT_EQ(screen->Built.contentVertexBegin, front) << "undo rebuilds the mesh too";
    EXPECT_FALSE(Undo());
}
