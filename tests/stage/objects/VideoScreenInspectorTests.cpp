// The video screen's inspector in real Dear ImGui frames: the LED tiles calculator's popup opens
// from its button, shows the screen it would make, holds every field at 1 or more and applies
// size and resolution as one undo step; the shape section offers each shape's fields, and its
// normals choice moves the content to the other layer as one undo step; the render-mode section
// offers a flat screen's opacity mask, whose picks of an asset or a texture variable are one undo
// step each.
#include "stage/objects/ObjectsTestKit.h"

#include "assets/VXGraphicsAsset.h"
#include "stage/SceneRoot.h"
#include "ui/HeadlessImGui.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "stage/objects/VVideoScreen.h"

#include <imgui_internal.h>

#include <cstring>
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
        PanelFrame(ImVec2(420, wholeInspector ? 980.0f : 600.0f), [this] {
            if (wholeInspector)
            {
                screen->DrawInspector();  // as Properties draws the selected object
                return;
            }
            ImGui::PushID(static_cast<int>(screen->VXId()));
            if (maskSection)
                screen->DrawRenderModeSection();
            else if (shapeSection)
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
    bool maskSection = false;
    bool wholeInspector = false;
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

// The screen's inspector, as Properties draws it, has the "Content" section between "General"
// and "Rendering": the resolution, "Never downsample", the tiles calculator's button, "Output
// opacity" and the "Sources" the screen is lit by, for a flat and for a curved screen; the
// button there opens the calculator.
TEST_F(VideoScreenInspectorTest, TheInspectorsContentSectionHoldsTheTilesCalculator)
{
    wholeInspector = true;
    for (const int32_t shape : {VideoScreenShape_Flat, VideoScreenShape_Curved})
    {
        SCOPED_TRACE(shape);
        screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(1920, 1080), shape);
        ASSERT_TRUE(AddStageObject(screen));
        std::string text;
        Redraw();
        PanelFrame(ImVec2(420, 980), [&] { text = TextDrawnBy([&] { screen->DrawInspector(); }); });
        size_t at = 0;
        for (const char* line : {"General", "Content", "Resolution", "Never downsample", "Calculate size and resolution",
                                 "Output opacity", "Sources", "Rendering"})
        {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at << " in:\n" << text;
            if (found != std::string::npos) at = found + std::strlen(line);
        }
        const float button =
            FindItemUnder(static_cast<int>(screen->VXId()), "Calculate size and resolution", 60.0f, 900.0f);
        ASSERT_GE(button, 0.0f);
        Click(60.0f, button);
        ASSERT_NE(TopPopup(), nullptr) << "the button opens the calculator";
        ASSERT_TRUE(ClickInPopup("Cancel"));
        EXPECT_EQ(TopPopup(), nullptr);
        RemoveObject(screen);
        screen = nullptr;
    }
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

TEST_F(VideoScreenInspectorTest, TheOpacityMaskTakesAnAssetOrAGlobalTextureVariableAsOneUndoStepEach)
{
    maskSection = true;
    // A curved screen offers no mask; a flat one its switch, and the choices once it is on.
    screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(320, 180), VideoScreenShape_Curved);
    EXPECT_GE(FindItemUnder(static_cast<int>(screen->VXId()), "Render mode##render", 200.0f, 300.0f), 0.0f);
    EXPECT_LT(FindItemUnder(static_cast<int>(screen->VXId()), "Use opacity mask", 20.0f, 300.0f), 0.0f);
    RemoveObject(screen);

    // As start-up sets them: an asset reference is kept and recorded by its object id.
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    UpwardCast<VAsset>::toObject = [](VAsset* a) { return static_cast<VXObject*>(a); };
    auto* image = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
    image->Name.SetText("outline");
    root->RepositoryAssets.Items() = {image};
    VVariableList* globals = GetGlobalVariableList();
    const bool ownGlobals = globals == nullptr;
    if (ownGlobals) globals = CreateGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    VVariableSubList* group = globals->CreateSubList("Masks");
    ASSERT_NE(group, nullptr);
    auto* matte = CreateObjectWithNewId<VTextureVariable>(group);
    matte->Name.SetText("matte");
    group->Vars.items.push_back(matte);

    screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(320, 180), VideoScreenShape_Flat);
    ASSERT_TRUE(AddStageObject(screen));
    undo->ClearHistory();
    const int owner = static_cast<int>(screen->VXId());
    EXPECT_LT(FindItemUnder(owner, "Opacity mask", 200.0f, 300.0f), 0.0f) << "no choice while the mask is off";
    const float toggle = FindItemUnder(owner, "Use opacity mask", 20.0f, 300.0f);
    ASSERT_GE(toggle, 0.0f);
    Click(20.0f, toggle);
    EXPECT_TRUE(screen->TranMask.current);
    EXPECT_EQ(undo->History().size(), 1u);

    // The combo lists "None", the image under "[Asset]" and the variable under "[Variable]".
    const float combo = FindItemUnder(owner, "Opacity mask", 200.0f, 300.0f);
    ASSERT_GE(combo, 0.0f);
    auto choose = [&](size_t entry) {
        Click(200.0f, combo);
        ImGuiWindow* popup = TopPopup();
        if (!popup)
        {
            ADD_FAILURE() << "no popup";
            return false;
        }
        const auto entries = PopupEntriesDown(200.0f, combo, combo + 150.0f);
        if (entries.size() != 3)
        {
            ADD_FAILURE() << "entries " << entries.size() << " popup " << popup->Pos.y << " " << popup->Size.y;
            return false;
        }
        Click(200.0f, entries[entry].second + 2.0f);
        return TopPopup() == nullptr;
    };
    ASSERT_TRUE(choose(1));
    EXPECT_EQ(screen->TranMaskAsset.current, image);
    EXPECT_EQ(screen->TranMaskVar.current, nullptr);
    ASSERT_TRUE(choose(2));
    EXPECT_EQ(screen->TranMaskVar.current, matte);
    EXPECT_EQ(screen->TranMaskAsset.current, nullptr) << "a variable takes the asset's place";
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(screen->TranMaskAsset.current, image) << "both references went back in one step";
    EXPECT_EQ(screen->TranMaskVar.current, nullptr);
    ASSERT_TRUE(choose(0));
    EXPECT_EQ(screen->TranMaskAsset.current, nullptr);
    EXPECT_EQ(screen->TranMaskVar.current, nullptr);

    // The channel the opacity is taken from.
    const float channel = FindItemUnder(owner, "Channel##transparencyMask", 200.0f, 300.0f);
    ASSERT_GE(channel, 0.0f);
    Click(200.0f, channel);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    const auto channels = PopupEntriesDown(200.0f, channel, channel + 150.0f);
    ASSERT_EQ(channels.size(), 4u) << "Alpha, Red, Green, Blue";
    Click(200.0f, channels[1].second + 2.0f);
    EXPECT_EQ(screen->TranChan.current, 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(screen->TranChan.current, 0);

    root->RepositoryAssets.Items().clear();
    if (ownGlobals) DestroyGlobalVariableList();
    UpwardCast<VAsset>::fn = nullptr;
    UpwardCast<VAsset>::toObject = nullptr;
}
