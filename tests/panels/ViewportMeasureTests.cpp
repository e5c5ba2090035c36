// The viewport window's measures, warnings panel and the Preferences window's viewport part in
// real Dear ImGui frames: two clicks of the measuring mode on the floor give a measure with its
// "%.5f m" label, the warnings panel follows Show warnings, and the preferences hide the floor
// controls with the floor and write the preference. Over a real stage, a measure's click and a
// paste reach the pick target as it stands after a camera move or a new object.
#include "ui/HeadlessImGui.h"
#include "panels/ViewportFrameKit.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectInsertion.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/object/UndoController.h"
#include "core/util/Preferences.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSettings.h"
#include "ui/UiStyle.h"
#include "support/TestFolders.h"
#include "panels/ViewportWindow.h"

#include <imgui_internal.h>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <vector>

namespace
{
class ViewportMeasureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetStageViewport(&viewport);
        snapBefore = GetVertexSnap();
        StageWarnings().clear();
    }
    void TearDown() override
    {
        ClearMeasures();
        StageWarnings().clear();
        SetVertexSnap(snapBefore);
        SetStageViewport(nullptr);
        // The shared programs and meshes belong to this test's context.
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    void Frame()
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
    }
    void Click(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    // Where a stage point shows on the screen.
    ImVec2 OnScreen(const glm::vec3& world)
    {
        glm::vec2 local;
        EXPECT_TRUE(viewport.ProjectToScreen(world, local));
        return ImVec2(local.x + static_cast<float>(viewport.screenOrigin.x),
                      local.y + static_cast<float>(viewport.screenOrigin.y));
    }

    // The camera above the floor, looking down on the tiles around (1, 0, 1), settled over two frames.
    void LookDownOnTheFloor()
    {
        viewport.LookAt({1, 9, 9}, {1, 0, 1});
        Frame();
        Frame();
    }
    // One measure placed in measure mode from the origin to `end`; null where it did not come to be.
    MeasureObject* MeasureFromTheOriginTo(const glm::vec3& end)
    {
        ToggleMeasureMode();
        PlaceMeasurePoint(false, {0, 0, 0});
        PlaceMeasurePoint(true, {0, 0, 0});
        PlaceMeasurePoint(true, end);
        EXPECT_EQ(CountMeasures(), 1);
        return CountMeasures() == 1 ? GetMeasureList().items[0] : nullptr;
    }
    // The press inside the measure's point 2 arrow head, a few pixels from its tip toward point 1;
    // where the pointer pressed.
    ImVec2 PressOnTheArrowHead(const MeasureObject& m)
    {
        const ImVec2 tip = OnScreen(m.Point2.Value()), other = OnScreen(m.Point1.Value());
        const glm::vec2 d = glm::normalize(glm::vec2(other.x - tip.x, other.y - tip.y));
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(tip.x + d.x * 8.0f, tip.y + d.y * 8.0f);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        return io.MousePos;
    }

    vxapp::EglHeadlessContext context;
    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
    bool snapBefore = false;
};
}  // namespace

TEST_F(ViewportMeasureTest, TwoMeasureClicksOnTheFloorGiveTheDistanceLabel)
{
    LookDownOnTheFloor();
    // Grid snapping puts both clicks on tile corners: 3 m by 4 m apart.
    SetVertexSnap(true);
    ToggleMeasureMode();
    ASSERT_TRUE(IsMeasureModeActive());
    const ImVec2 a = OnScreen({0, 0, 0}), b = OnScreen({3, 0, 4});
    Click(ImVec2(a.x + 2.0f, a.y - 1.0f));
    ASSERT_TRUE(IsMeasureModeActive());
    ASSERT_NE(PendingMeasure(), nullptr);
    EXPECT_TRUE(PendingMeasure()->point2Placed);
    ImGui::GetIO().MousePos = ImVec2(b.x - 1.0f, b.y + 2.0f);
    Frame();
    // The pending measure follows the cursor and already shows its length.
    EXPECT_EQ(PendingMeasure()->labelText, "5.00000 m");
    Click(ImVec2(b.x - 1.0f, b.y + 2.0f));

    EXPECT_FALSE(IsMeasureModeActive());
    ASSERT_EQ(CountMeasures(), 1);
    MeasureObject* m = GetMeasureList().items[0];
    EXPECT_EQ(m->Point1.Value(), glm::vec3(0, 0, 0));
    EXPECT_EQ(m->Point2.Value(), glm::vec3(3, 0, 4));
    EXPECT_EQ(m->labelText, "5.00000 m");
    EXPECT_TRUE(std::regex_match(m->labelText, std::regex(R"(\d+\.\d{5} m)")));
    EXPECT_STREQ(m->Name.Text(), "Measure 1");
    EXPECT_GT(m->labelSize.x, 0.0f);
    // The camera did not move under the clicks.
    EXPECT_EQ(viewport.camera.eye, glm::vec3(1, 9, 9));

    // Without snapping a click lands where the cursor ray meets the floor.
    SetVertexSnap(false);
    ToggleMeasureMode();
    const ImVec2 c = OnScreen({0.5f, 0, 0.25f});
    Click(c);
    Click(c);
    ASSERT_EQ(CountMeasures(), 2);
    EXPECT_LT(glm::length(GetMeasureList().items[1]->Point1.Value() - glm::vec3(0.5f, 0, 0.25f)), 0.05f);
    EXPECT_EQ(GetMeasureList().items[1]->labelText, "0.00000 m");
}

TEST_F(ViewportMeasureTest, HidingVirtualObjectsHidesTheStoredMeasuresButNotTheOneBeingPlaced)
{
    // Every vertex the frame's windows draw: the stage picture is one image either way, so
    // what a measure adds is its lines, handles and label.
    const auto drawn = [this] {
        Frame();
        return ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : -1;
    };
    LookDownOnTheFloor();
    SetVertexSnap(true);
    // The pointer rests where nothing answers it.
    const ImVec2 away(200.0f, 300.0f);
    ImGui::GetIO().MousePos = away;
    viewport.look.hideVirtualObjects = true;
    const int nothing = drawn();
    viewport.look.hideVirtualObjects = false;
    const int nothingShown = drawn();

    ToggleMeasureMode();
    const ImVec2 a = OnScreen({0, 0, 0}), b = OnScreen({3, 0, 4});
    Click(ImVec2(a.x + 2.0f, a.y - 1.0f));
    Click(ImVec2(b.x - 1.0f, b.y + 2.0f));
    ASSERT_EQ(CountMeasures(), 1);
    ImGui::GetIO().MousePos = away;
    EXPECT_GT(drawn(), nothingShown) << "a stored measure shows while virtual objects do";

    viewport.look.hideVirtualObjects = true;
    EXPECT_EQ(drawn(), nothing) << "the stored measure is hidden with the virtual objects";

    // The measure being placed is the tool in the operator's hand: it still shows.
    ToggleMeasureMode();
    ImGui::GetIO().MousePos = OnScreen({2, 0, 2});
    EXPECT_GT(drawn(), nothing);
    ToggleMeasureMode();
    viewport.look.hideVirtualObjects = false;
}

TEST_F(ViewportMeasureTest, EscapeEndsTheMeasuringMode)
{
    Frame();
    Frame();
    ToggleMeasureMode();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(300, 200);
    Frame();
    io.KeysDown[27] = true;  // Esc
    Frame();
    io.KeysDown[27] = false;
    Frame();
    EXPECT_FALSE(IsMeasureModeActive());
    EXPECT_EQ(CountMeasures(), 0);
}

// The click that finishes a measure is kept from the viewport in its own frame only: after a
// project change, a click in the frame of the same number of another interface (frame numbers
// start again with it) reaches the viewport.
TEST_F(ViewportMeasureTest, TheFinishingClicksFrameIsForgottenWithTheProject)
{
    LookDownOnTheFloor();
    ToggleMeasureMode();
    const ImVec2 a = OnScreen({0, 0, 0}), b = OnScreen({3, 0, 4});
    Click(a);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = b;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    ASSERT_EQ(CountMeasures(), 1);
    ASSERT_TRUE(MeasureTookClickThisFrame());
    const int clickFrame = ImGui::GetFrameCount();
    io.MouseDown[0] = false;
    Frame();
    EXPECT_FALSE(MeasureTookClickThisFrame());
    ClearMeasures();

    HeadlessImGui next{ImVec2(1280, 800)};
    bool reached = false, kept = false;
    while (!reached)
        next.Frame([&] {
            if (ImGui::GetFrameCount() != clickFrame) return;
            reached = true;
            kept = MeasureTookClickThisFrame();
        });
    EXPECT_FALSE(kept) << "a click in frame " << clickFrame << " of the next interface";
}

TEST_F(ViewportMeasureTest, TheWarningsPanelFollowsShowWarnings)
{
    auto panelShown = [] {
        ImGuiWindow* w = ImGui::FindWindowByName("viewport_warnings");
        return w && w->Active;
    };
    Frame();
    Frame();
    EXPECT_FALSE(panelShown()) << "no warnings, no panel";
    StageWarnings() = {{ViewportWarning_NoVornetEntry, ""}, {ViewportWarning_ShadedSource, "Plane"},
                       {ViewportWarning_NoVornetRepository, ""}};
    Frame();
    EXPECT_TRUE(panelShown());
    viewport.look.showWarnings = false;
    Frame();
    EXPECT_FALSE(panelShown());
    viewport.look.showWarnings = true;
    GetViewportWarningPanel().expanded = false;
    Frame();
    EXPECT_FALSE(panelShown()) << "collapsed";
    GetViewportWarningPanel().expanded = true;
}

namespace
{
class ViewportPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetStageViewport(&viewport); }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    void Frame()
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 600));
            ImGui::Begin("Prefs", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportPreferences();
            ImGui::End();
        });
    }
    // The items under the pointer from the top of the window down, at x = 40.
    std::vector<ImGuiID> ItemsDown()
    {
        std::vector<ImGuiID> items;
        for (float y = 2.0f; y < 560.0f; y += 3.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(40.0f, y);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && (items.empty() || items.back() != id)) items.push_back(id);
        }
        return items;
    }
    ImGuiID Id(const char* label) { return ImGui::FindWindowByName("Prefs")->GetID(label); }

    vxtest::ScopedAppFolders folders;
    HeadlessImGui ui{ImVec2(1280, 800)};
    StageViewport viewport;
};
}  // namespace

TEST_F(ViewportPreferencesTest, HidingTheFloorHidesItsControlsAndWritesThePreference)
{
    Frame();
    std::vector<ImGuiID> items = ItemsDown();
    const ImGuiID drawFloor = Id("Draw floor##preferences"), tiles = Id("Number of tiles##preferences");
    const ImGuiID tileSize = Id("Tile size [m]##preferences");
    auto has = [&](ImGuiID id) { return std::find(items.begin(), items.end(), id) != items.end(); };
    ASSERT_TRUE(has(drawFloor));
    EXPECT_TRUE(has(tiles));
    EXPECT_TRUE(has(tileSize));

    // Find the checkbox again and click it.
    float checkboxY = 0.0f;
    for (float y = 2.0f; y < 560.0f && checkboxY == 0.0f; y += 3.0f)
    {
        ImGui::GetIO().MousePos = ImVec2(40.0f, y);
        Frame();
        Frame();
        if (GImGui->HoveredId == drawFloor) checkboxY = y;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(40.0f, checkboxY);
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    EXPECT_FALSE(viewport.look.drawFloor);
    bool stored = true;
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.ReadBool("DrawFloor", stored, false));
    store.Close();
    EXPECT_FALSE(stored);

    items = ItemsDown();
    EXPECT_TRUE(has(drawFloor));
    EXPECT_FALSE(has(tiles));
    EXPECT_FALSE(has(tileSize));
}

// "Reset" under the viewport preferences puts the look back to its defaults and stores them, so
// that the next start shows the same.
TEST_F(ViewportPreferencesTest, ResetRestoresAndStoresTheDefaultLook)
{
    viewport.look.backgroundColour = glm::vec3(1.0f, 0.0f, 0.0f);
    viewport.look.floorColour = glm::vec3(0.0f, 1.0f, 0.0f);
    viewport.look.tileCount = 30;
    viewport.look.tileSize = 4;
    viewport.look.showWarnings = false;
    HelperSphereRadius() = 70;
    Frame();
    const ImGuiID reset = Id("Reset");
    float resetY = 0.0f;
    for (float y = 2.0f; y < 560.0f && resetY == 0.0f; y += 3.0f)
    {
        ImGui::GetIO().MousePos = ImVec2(40.0f, y);
        Frame();
        Frame();
        if (GImGui->HoveredId == reset) resetY = y;
    }
    ASSERT_GT(resetY, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    const ViewportSettings defaults;
    EXPECT_EQ(viewport.look.backgroundColour, defaults.backgroundColour);
    EXPECT_EQ(viewport.look.floorColour, defaults.floorColour);
    EXPECT_EQ(viewport.look.tileCount, 10);
    EXPECT_EQ(viewport.look.tileSize, 1);
    EXPECT_TRUE(viewport.look.showWarnings);
    EXPECT_EQ(HelperSphereRadius(), 10);
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    std::string background, floor;
    int32_t tiles = 0, size = 0, radius = 0;
    bool warnings = false, drawFloor = false;
    EXPECT_TRUE(store.ReadValue("BackgroundColor", background, false));
    EXPECT_TRUE(store.ReadValue("FloorColor", floor, false));
    EXPECT_TRUE(store.ReadInt("TileCount", tiles, false));
    EXPECT_TRUE(store.ReadInt("TileSize", size, false));
    EXPECT_TRUE(store.ReadInt("HelpSphereRadius", radius, false));
    EXPECT_TRUE(store.ReadBool("ShowWarnings", warnings, false));
    EXPECT_TRUE(store.ReadBool("DrawFloor", drawFloor, false));
    store.Close();
    EXPECT_EQ(background, "0.600000;0.640000;0.690000");
    EXPECT_EQ(floor, "0.150000;0.170000;0.200000");
    EXPECT_EQ(tiles, 10);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(radius, 10);
    EXPECT_TRUE(warnings);
    EXPECT_TRUE(drawFloor);
}

// A colour chosen in the picker that the colour's square opens is stored when the choice ends,
// as one typed into its fields is.
TEST_F(ViewportPreferencesTest, ABackgroundColourChosenInItsPickerIsStored)
{
    {
        PreferencesStore& store = GetPreferencesStore();
        ASSERT_TRUE(store.Open());
        store.WriteValue("BackgroundColor", "0.600000;0.640000;0.690000");
        store.Close();
    }
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiID square = ImHashStr("##ColorButton", 0, Id("Background color##preferences"));
    ImVec2 squareAt(0.0f, 0.0f);
    for (float y = 2.0f; y < 200.0f && squareAt.x == 0.0f; y += 3.0f)
        for (float x = 10.0f; x < 490.0f && squareAt.x == 0.0f; x += 4.0f)
        {
            io.MousePos = ImVec2(x, y);
            Frame();
            if (GImGui->HoveredId == square) squareAt = io.MousePos;
        }
    ASSERT_GT(squareAt.x, 0.0f) << "the colour's square";
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    Frame();
    ImGuiWindow* popup = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr) << "the picker opened";
    // The saturation and value square: the first item of the picker under the pointer.
    ImVec2 pickAt(0.0f, 0.0f);
    for (float y = popup->Pos.y + 4.0f; y < popup->Pos.y + popup->Size.y && pickAt.x == 0.0f; y += 3.0f)
    {
        io.MousePos = ImVec2(popup->Pos.x + 30.0f, y);
        Frame();
        if (GImGui->HoveredWindow == popup && GImGui->HoveredId != 0) pickAt = io.MousePos;
    }
    ASSERT_GT(pickAt.x, 0.0f) << "the picker's square";
    const glm::vec3 before = viewport.look.backgroundColour;
    io.MouseDown[0] = true;
    Frame();
    io.MousePos = ImVec2(pickAt.x + 25.0f, pickAt.y + 30.0f);
    Frame();
    Frame();
    io.MouseDown[0] = false;
    Frame();
    Frame();
    ASSERT_NE(viewport.look.backgroundColour, before) << "the drag changed the colour";
    std::string stored;
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.ReadValue("BackgroundColor", stored, false));
    store.Close();
    EXPECT_EQ(stored, FormatColourPreference(viewport.look.backgroundColour));
}

TEST_F(ViewportMeasureTest, TheCameraPopupStoresUnderTheNameAndSuggestsTheNextOne)
{
    ClearStoredCameras();
    bool closed = false;
    auto popupFrame = [&](bool enter) {
        ImGui::GetIO().KeysDown[13] = enter;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove);
            if (!ImGui::IsPopupOpen("vp_camera")) ImGui::OpenPopup("vp_camera");
            if (ImGui::BeginPopup("vp_camera"))
            {
                closed = DrawStoreCameraPosition() || closed;
                ImGui::EndPopup();
            }
            ImGui::End();
        });
    };
    viewport.newCameraName = "Stage left";
    viewport.LookAt({2, 3, 4}, {0, 0, 0});
    popupFrame(false);
    popupFrame(true);
    popupFrame(false);
    EXPECT_TRUE(closed);
    ASSERT_EQ(StoredCameraPositions().size(), 1u);
    EXPECT_EQ(StoredCameraPositions()[0].name, "Stage left");
    EXPECT_EQ(StoredCameraPositions()[0].eye, glm::vec3(2, 3, 4));
    EXPECT_EQ(viewport.newCameraName, "Custom camera position (1)");
    // An empty name stores nothing, but the name is reset and the popup closes all the same.
    closed = false;
    viewport.newCameraName.clear();
    popupFrame(true);
    popupFrame(false);
    EXPECT_TRUE(closed);
    EXPECT_EQ(StoredCameraPositions().size(), 1u);
    EXPECT_EQ(viewport.newCameraName, "Custom camera position (1)");
    ClearStoredCameras();
}

// Enter still held from an earlier field when the camera popup opens stores nothing, not even
// once the key repeats; a press made while the popup shows stores the camera. Sixteen stored
// cameras keep their oldest, which a stray store would have dropped.
TEST_F(ViewportMeasureTest, AnEnterHeldFromBeforeThePopupStoresNoCamera)
{
    ClearStoredCameras();
    for (int i = 0; i < 16; ++i) StoreCameraPosition(viewport, "Kept " + std::to_string(i));
    ASSERT_EQ(StoredCameraPositions().size(), 16u);
    bool closed = false;
    auto frame = [&](bool enter, bool popup) {
        ImGui::GetIO().KeysDown[13] = enter;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove);
            if (popup && !ImGui::IsPopupOpen("vp_camera")) ImGui::OpenPopup("vp_camera");
            if (ImGui::BeginPopup("vp_camera"))
            {
                closed = DrawStoreCameraPosition() || closed;
                ImGui::EndPopup();
            }
            ImGui::End();
        });
    };
    viewport.newCameraName = "Stray";
    // Enter goes down elsewhere and stays down past the key repeat's delay, then the popup opens.
    const int repeatFrames = static_cast<int>(ImGui::GetIO().KeyRepeatDelay / ImGui::GetIO().DeltaTime) + 2;
    for (int i = 0; i < repeatFrames; ++i) frame(true, false);
    for (int i = 0; i < repeatFrames; ++i) frame(true, true);
    EXPECT_FALSE(closed);
    ASSERT_EQ(StoredCameraPositions().size(), 16u);
    EXPECT_EQ(StoredCameraPositions()[0].name, "Kept 0");
    EXPECT_EQ(viewport.newCameraName, "Stray");
    // Let go and press again with the popup open: that press stores.
    frame(false, true);
    frame(true, true);
    frame(false, false);
    EXPECT_TRUE(closed);
    ASSERT_EQ(StoredCameraPositions().size(), 16u);
    EXPECT_EQ(StoredCameraPositions().back().name, "Stray");
    EXPECT_EQ(StoredCameraPositions()[0].name, "Kept 1");
    ClearStoredCameras();
}

// A radius typed as 0 or below is stored as 1 mm, and the helper sphere the viewport draws
// follows the finished edit.
TEST_F(ViewportPreferencesTest, ATypedRadiusOfZeroOrBelowIsStoredAsOne)
{
    for (const char* typed : {"0", "-5"})
    {
        SCOPED_TRACE(typed);
        HelperSphereRadius() = 10;
        Frame();
        const ImGuiID field = ImHashStr("", 0, Id("Helper sphere radius [mm]"));
        float fieldY = 0.0f;
        for (float y = 2.0f; y < 560.0f && fieldY == 0.0f; y += 3.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(40.0f, y);
            Frame();
            Frame();
            if (GImGui->HoveredId == field) fieldY = y;
        }
        ASSERT_GT(fieldY, 0.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeyMap[ImGuiKey_End] = 279;
        // Into the field, to the end of "10", both digits away, then the typed text.
        io.MousePos = ImVec2(40.0f, fieldY);
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        for (int key : {279, 8, 8})
        {
            io.KeysDown[key] = true;
            Frame();
            io.KeysDown[key] = false;
            Frame();
        }
        for (const char* c = typed; *c; ++c)
        {
            io.AddInputCharacter(static_cast<unsigned>(*c));
            Frame();
        }
        Frame();
        // A click elsewhere ends the edit.
        io.MousePos = ImVec2(490.0f, 590.0f);
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        EXPECT_EQ(HelperSphereRadius(), 1);
        int32_t stored = 0;
        PreferencesStore& store = GetPreferencesStore();
        ASSERT_TRUE(store.Open());
        EXPECT_TRUE(store.ReadInt("HelpSphereRadius", stored, false));
        store.Close();
        EXPECT_EQ(stored, 1);
        // The helper sphere the viewport draws follows the finished edit: one millimetre.
        const TriangleMesh& sphere = GetObjectsWindow().HelperSphere();
        ASSERT_FALSE(sphere.Empty());
        EXPECT_EQ(sphere.normals.size(), sphere.positions.size());
        float farthest = 0.0f;
        for (const glm::vec3& p : sphere.positions) farthest = std::max(farthest, glm::length(p));
        EXPECT_NEAR(farthest, 0.001f, 1e-6f);
    }
    HelperSphereRadius() = 10;
}

// The radius field's step buttons finish an edit as typing does: the new radius is written
// and the helper sphere follows it.
TEST_F(ViewportPreferencesTest, TheHelperSphereRadiusStepButtonsStoreTheRadius)
{
    HelperSphereRadius() = 10;
    Frame();
    const ImGuiID field = ImHashStr("", 0, Id("Helper sphere radius [mm]"));
    const ImGuiID plus = ImHashStr("+", 0, Id("Helper sphere radius [mm]"));
    const ImGuiID minus = ImHashStr("-", 0, Id("Helper sphere radius [mm]"));
    ImGuiIO& io = ImGui::GetIO();
    auto find = [&](ImGuiID wanted, ImVec2& at) {
        for (float y = 2.0f; y < 560.0f; y += 3.0f)
            for (float x = 10.0f; x < 490.0f; x += 6.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == wanted)
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    };
    auto click = [&](ImVec2 at) {
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        Frame();
    };
    auto stored = [&] {
        int32_t value = 0;
        PreferencesStore& store = GetPreferencesStore();
        EXPECT_TRUE(store.Open());
        EXPECT_TRUE(store.ReadInt("HelpSphereRadius", value, false));
        store.Close();
        return value;
    };
    auto sphereRadius = [] {
        float farthest = 0.0f;
        for (const glm::vec3& p : GetObjectsWindow().HelperSphere().positions) farthest = std::max(farthest, glm::length(p));
        return farthest;
    };
    ImVec2 plusAt, minusAt, fieldAt;
    ASSERT_TRUE(find(field, fieldAt));
    ASSERT_TRUE(find(plus, plusAt));
    ASSERT_TRUE(find(minus, minusAt));
    struct Step
    {
        ImVec2 at;
        int radius;
    };
    const Step steps[] = {{plusAt, 11}, {plusAt, 12}, {minusAt, 11}};
    for (const Step& s : steps)
    {
        click(s.at);
        EXPECT_EQ(HelperSphereRadius(), s.radius);
        EXPECT_EQ(stored(), s.radius) << "the preference after a step to " << s.radius;
        EXPECT_NEAR(sphereRadius(), 0.001f * static_cast<float>(s.radius), 1e-6f) << "the sphere after a step";
    }
    // Stepping down from 1 keeps 1.
    HelperSphereRadius() = 1;
    click(minusAt);
    EXPECT_EQ(HelperSphereRadius(), 1);
    EXPECT_EQ(stored(), 1);
    HelperSphereRadius() = 10;
}

// The floor's two steppers in the Preferences window stop at their ends, rebuild the floor and
// store the value they show; a finished step at an end stores that end.
TEST_F(ViewportPreferencesTest, TheTileSteppersStopAtTheirEndsRebuildTheFloorAndStoreTheirValue)
{
    struct Case
    {
        const char* label;
        int ViewportSettings::*field;
        const char* key;
        int start;
        const char* button;
        int expected;
    };
    const Case cases[] = {
        {"Number of tiles##preferences", &ViewportSettings::tileCount, "TileCount", 63, "+", 64},
        {"Number of tiles##preferences", &ViewportSettings::tileCount, "TileCount", 64, "+", 64},
        {"Number of tiles##preferences", &ViewportSettings::tileCount, "TileCount", 2, "-", 1},
        {"Number of tiles##preferences", &ViewportSettings::tileCount, "TileCount", 1, "-", 1},
        {"Tile size [m]##preferences", &ViewportSettings::tileSize, "TileSize", 9, "+", 10},
        {"Tile size [m]##preferences", &ViewportSettings::tileSize, "TileSize", 10, "+", 10},
        {"Tile size [m]##preferences", &ViewportSettings::tileSize, "TileSize", 2, "-", 1},
        {"Tile size [m]##preferences", &ViewportSettings::tileSize, "TileSize", 1, "-", 1},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + " " + c.button + " from " + std::to_string(c.start));
        viewport.look.tileCount = 10;
        viewport.look.tileSize = 1;
        viewport.look.*c.field = c.start;
        viewport.RebuildFloor();
        {
            PreferencesStore& store = GetPreferencesStore();
            ASSERT_TRUE(store.Open());
            store.WriteInt(c.key, c.start);
            store.Close();
        }
        Frame();
        const ImGuiID button = ImHashStr(c.button, 0, Id(c.label));
        ImVec2 at(0.0f, 0.0f);
        for (float y = 2.0f; y < 560.0f && at.x == 0.0f; y += 3.0f)
            for (float x = 10.0f; x < 490.0f && at.x == 0.0f; x += 6.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == button) at = io.MousePos;
            }
        ASSERT_GT(at.x, 0.0f) << "the step button";
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        Frame();
        EXPECT_EQ(viewport.look.*c.field, c.expected);
        int32_t stored = 0;
        PreferencesStore& store = GetPreferencesStore();
        ASSERT_TRUE(store.Open());
        EXPECT_TRUE(store.ReadInt(c.key, stored, false));
        store.Close();
        EXPECT_EQ(stored, c.expected);
        // The grid drawn is the one of the tiles shown: the two centre lines, then four ends
        // for each other line, out to tiles x size metres.
        const int tiles = viewport.look.tileCount, size = viewport.look.tileSize;
        ASSERT_EQ(viewport.gridLines.size(), static_cast<size_t>(4 + 8 * tiles));
        EXPECT_FLOAT_EQ(viewport.gridLines[1].position.z, static_cast<float>(tiles * size));
    }
    viewport.look.tileCount = 10;
    viewport.look.tileSize = 1;
}

// The floor's and the grid's colours show while their editors drag and reach the preferences
// once the drag ends; the grid's lines take the grid colour at once.
TEST_F(ViewportPreferencesTest, FloorAndGridColoursShowWhileDraggedAndAreStoredWhenLetGo)
{
    struct Case
    {
        const char* label;
        glm::vec3 ViewportSettings::*field;
        const char* key;
    };
    const Case cases[] = {
        {"Floor color##preferences", &ViewportSettings::floorColour, "FloorColor"},
        {"Grid color##preferences", &ViewportSettings::gridColour, "GridColor"},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string before = "0.200000;0.200000;0.200000";
        viewport.look.*c.field = glm::vec3(0.2f);
        viewport.RebuildFloor();
        {
            PreferencesStore& store = GetPreferencesStore();
            ASSERT_TRUE(store.Open());
            store.WriteValue(c.key, before);
            store.Close();
        }
        auto stored = [&] {
            std::string value;
            PreferencesStore& store = GetPreferencesStore();
            EXPECT_TRUE(store.Open());
            EXPECT_TRUE(store.ReadValue(c.key, value, false));
            store.Close();
            return value;
        };
        Frame();
        // The red part of the editor: its first drag field.
        const ImGuiID red = ImHashStr("##X", 0, Id(c.label));
        ImVec2 at(0.0f, 0.0f);
        for (float y = 2.0f; y < 560.0f && at.x == 0.0f; y += 3.0f)
            for (float x = 10.0f; x < 490.0f && at.x == 0.0f; x += 4.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == red) at = io.MousePos;
            }
        ASSERT_GT(at.x, 0.0f) << "the red field";
        io.MouseDown[0] = true;
        Frame();
        for (int i = 1; i <= 6; ++i)
        {
            io.MousePos = ImVec2(at.x + 8.0f * static_cast<float>(i), at.y);
            Frame();
        }
        const glm::vec3 dragged = viewport.look.*c.field;
        EXPECT_GT(dragged.r, 0.2f + 1e-3f) << "the colour follows the drag";
        EXPECT_FLOAT_EQ(dragged.g, 0.2f);
        EXPECT_EQ(stored(), before) << "nothing is stored while it drags";
        if (c.field == &ViewportSettings::gridColour)
        {
            ASSERT_GT(viewport.gridLines.size(), 4u);
            EXPECT_EQ(viewport.gridLines[4].colour, dragged) << "the grid is rebuilt in the colour at once";
        }
        io.MouseDown[0] = false;
        Frame();
        Frame();
        EXPECT_EQ(stored(), FormatColourPreference(viewport.look.*c.field));
        viewport.look.*c.field = ViewportSettings{}.*c.field;
    }
}


TEST_F(ViewportMeasureTest, DraggingAnEndPointMovesItAsOneUndoStepAndEscapePutsItBack)
{
    UndoController undo;
    SetUndoController(&undo);
    LookDownOnTheFloor();
    SetVertexSnap(true);
    MeasureObject* m = MeasureFromTheOriginTo({3, 0, 4});
    ASSERT_NE(m, nullptr);
    const size_t history = undo.History().size();

    // Press inside point 2's arrow head.
    auto pressOnArrow = [&] { return PressOnTheArrowHead(*m); };
    auto moveTo = [&](ImVec2 from, ImVec2 to) {
        for (int i = 1; i <= 6; ++i)
        {
            ImGui::GetIO().MousePos = ImVec2(from.x + (to.x - from.x) * i / 6.0f, from.y + (to.y - from.y) * i / 6.0f);
            Frame();
        }
    };
    ImVec2 start = pressOnArrow();
    EXPECT_TRUE(IsMeasurePointDragged());
    EXPECT_EQ(GetMeasureList().selected, 0);
    moveTo(start, OnScreen({2, 0, 4}));
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    EXPECT_EQ(m->Point2.Value(), glm::vec3(2, 0, 4));
    EXPECT_EQ(m->labelText, "4.47214 m");
    EXPECT_EQ(undo.History().size(), history + 1);

    // Esc during a drag: back where it was, nothing recorded.
    start = pressOnArrow();
    moveTo(start, OnScreen({-2, 0, 3}));
    ImGui::GetIO().KeysDown[27] = true;
    Frame();
    ImGui::GetIO().KeysDown[27] = false;
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    Frame();
    EXPECT_EQ(m->Point2.Value(), glm::vec3(2, 0, 4));
    EXPECT_EQ(m->labelText, "4.47214 m");
    EXPECT_EQ(undo.History().size(), history + 1);

    // Hidden with the virtual objects in the middle of a drag: the drag ends where it got to,
    // as its one undo step, and the picture's clicks are the viewport's again.
    start = pressOnArrow();
    moveTo(start, OnScreen({3, 0, 4}));
    ASSERT_TRUE(IsMeasurePointDragged());
    viewport.look.hideVirtualObjects = true;
    Frame();
    EXPECT_FALSE(IsMeasurePointDragged());
    EXPECT_EQ(m->Point2.Value(), glm::vec3(3, 0, 4));
    EXPECT_EQ(undo.History().size(), history + 2);
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    viewport.look.hideVirtualObjects = false;
    Frame();
    EXPECT_EQ(undo.History().size(), history + 2);
    ClearMeasures();
    SetUndoController(nullptr);
}

// A measure whose one end lies outside the picture, beside it or behind the camera, still shows
// its line from the end in view toward the other.
TEST_F(ViewportMeasureTest, AMeasureWithOneEndOutsideThePictureStillShowsItsLine)
{
    LookDownOnTheFloor();
    MeasureObject* m = MeasureFromTheOriginTo({200, 0, 0});
    ASSERT_NE(m, nullptr);
    glm::vec2 far(0.0f);
    ASSERT_FALSE(viewport.ProjectToScreen(m->Point2.Value(), far)) << "point 2 lies outside the picture";
    const ImVec2 near = OnScreen(m->Point1.Value());

    // The line's colour (an unselected measure), counted among the vertices drawn around an end.
    ImVec4 tint = UiPalette.floats[5];
    tint.w = 0.5f;
    auto lineVerticesNear = [](ImVec2 at, ImU32 colour) {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour && std::fabs(v.pos.x - at.x) <= 3.0f && std::fabs(v.pos.y - at.y) <= 3.0f) ++n;
        return n;
    };
    struct Case
    {
        const char* what;
        glm::vec3 far;
        bool line;
    };
    const Case cases[] = {
        {"the far end beside the picture", {200, 0, 0}, true},
        {"the far end behind the camera", {1, 20, 30}, true},
        {"both ends in the picture", {2, 0, 2}, true},
    };
    for (const Case& c : cases)
    {
        m->Point2.SetSilently(c.far);
        m->UpdateLabel();
        Frame();
        ASSERT_TRUE(ImGui::GetCurrentContext());
        const ImU32 colour = ImGui::GetColorU32(tint);
        EXPECT_EQ(lineVerticesNear(ImVec2(near.x + 0.5f, near.y + 0.5f), colour) > 0, c.line) << c.what;
    }
    ClearMeasures();
}

// An end point dragged to where the floor lies beside the picture leaves its arrow head, and
// with it the button that held the drag: the drag still ends where it got to, as its one undo
// step, instead of leaving the point moved without a record.
TEST_F(ViewportMeasureTest, AnEndPointDraggedOutOfThePictureIsCommittedWhereItGotTo)
{
    UndoController undo;
    SetUndoController(&undo);
    LookDownOnTheFloor();
    MeasureObject* m = MeasureFromTheOriginTo({3, 0, 4});
    ASSERT_NE(m, nullptr);
    const size_t history = undo.History().size();

    const ImVec2 tip = OnScreen(m->Point2.Value());
    const ImVec2 start = PressOnTheArrowHead(*m);
    ASSERT_TRUE(IsMeasurePointDragged());
    // Down past the picture's bottom edge, where the floor still lies in front of the camera.
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 below(tip.x, static_cast<float>(viewport.screenOrigin.y + viewport.height) + 20.0f);
    for (int i = 1; i <= 6; ++i)
    {
        io.MousePos = ImVec2(start.x + (below.x - start.x) * i / 6.0f, start.y + (below.y - start.y) * i / 6.0f);
        Frame();
    }
    glm::vec2 seen(0.0f);
    ASSERT_FALSE(viewport.ProjectToScreen(m->Point2.Value(), seen)) << "point 2 went out of the picture";
    ASSERT_NE(m->Point2.Value(), glm::vec3(3, 0, 4));
    io.MouseDown[0] = false;
    Frame();
    Frame();
    EXPECT_FALSE(IsMeasurePointDragged());
    EXPECT_EQ(m->Point2.committed, m->Point2.Value());
    EXPECT_EQ(undo.History().size(), history + 1);
    ClearMeasures();
    SetUndoController(nullptr);
}

// A measure hidden in the middle of an end-point drag (a peer's record, an undo step) draws no
// handle any more: the drag ends where it got to, as its one undo step, and the picture's clicks
// are the viewport's again, as when the virtual objects are hidden.
TEST_F(ViewportMeasureTest, AMeasureHiddenDuringAnEndPointDragEndsTheDrag)
{
    UndoController undo;
    SetUndoController(&undo);
    LookDownOnTheFloor();
    SetVertexSnap(true);
    MeasureObject* m = MeasureFromTheOriginTo({3, 0, 4});
    ASSERT_NE(m, nullptr);
    const size_t history = undo.History().size();

    const ImVec2 start = PressOnTheArrowHead(*m);
    const ImVec2 to = OnScreen({2, 0, 4});
    for (int i = 1; i <= 6; ++i)
    {
        ImGui::GetIO().MousePos = ImVec2(start.x + (to.x - start.x) * i / 6.0f, start.y + (to.y - start.y) * i / 6.0f);
        Frame();
    }
    ASSERT_TRUE(IsMeasurePointDragged());
    ASSERT_EQ(m->Point2.Value(), glm::vec3(2, 0, 4));
    m->Hidden.Set(true, PropFlag_FromRecord);
    Frame();
    EXPECT_FALSE(IsMeasurePointDragged());
    EXPECT_EQ(m->Point2.committed, glm::vec3(2, 0, 4));
    EXPECT_EQ(undo.History().size(), history + 1);
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    m->Hidden.Set(false, PropFlag_FromRecord);
    Frame();
    EXPECT_FALSE(IsMeasurePointDragged());
    EXPECT_EQ(undo.History().size(), history + 1);
    ClearMeasures();
    SetUndoController(nullptr);
}

namespace
{
// A real stage under the viewport window: the measuring tool snaps to the objects the pick
// target shows.
class ViewportMeasureSnapTest : public vxtest::ViewportFrameTest
{
protected:
    void TearDown() override
    {
        ClearMeasures();
        vxtest::ViewportFrameTest::TearDown();
    }
};
}  // namespace

// The measuring tool's click takes the object now under the cursor, also right after the
// camera turned, rather than what stood there before.
TEST_F(ViewportMeasureSnapTest, AClickAfterTheCameraMovedSnapsToTheObjectNowUnderTheCursor)
{
    auto* cube = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.5f, 0.0f), PrimitiveType_Cube);
    ASSERT_TRUE(AddStageObject(cube));
    // The cube is seen from the side first and the pick target read with it there.
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {3.0f, 0.0f, -3.0f});
    Frame();
    Frame();
    // The camera turns onto the cube; nothing on the stage changed.
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f});
    Frame();
    ToggleMeasureMode();
    const ImVec2 onCube = ScreenOf({0.0f, 0.5f, 0.0f});
    Click(onCube, 0);
    ASSERT_NE(PendingMeasure(), nullptr);
    ASSERT_TRUE(PendingMeasure()->point1Placed);
    // On the cube's surface toward the camera, not on the floor behind it.
    const glm::vec3 first = PendingMeasure()->Point1.Value();
    EXPECT_GT(first.y, 0.25f) << first.x << ", " << first.y << ", " << first.z;
    EXPECT_LT(glm::distance(first, glm::vec3(0.0f, 0.5f, 0.0f)), 1.0f) << first.x << ", " << first.y << ", " << first.z;
    CancelMeasureMode();
}

namespace
{
class ViewportPasteTest : public ViewportMeasureSnapTest
{
};
}  // namespace

// Pasted objects are picked where they stand from the next frame on, as objects made any other
// way are: hovering, the measuring tool and the surface points read the pick target between
// clicks.
TEST_F(ViewportPasteTest, APastedObjectIsInThePickTargetAfterTheNextFrame)
{
    auto* cube = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.5f, 0.0f), PrimitiveType_Cube);
    ASSERT_TRUE(AddStageObject(cube));
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f});
    Frame();
    Frame();
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(cube, false, false);
    window.CopySelectionToClipboard(false);
    // The copy moved to the side, as hand-made or edited text may place it.
    std::string text = GetClipboardText();
    const std::string pos = "\"Pos\":";
    const size_t at = text.find(pos);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find(']', at);
    text.replace(at, end - at + 1, pos + "[0,0.5,2]");
    SetClipboardText(text);
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
    ASSERT_EQ(Objects().size(), 2u);
    ViewportActor* copy = Objects()[1];
    ASSERT_EQ(copy->Position.current, glm::vec3(0.0f, 0.5f, 2.0f));
    Frame();
    glm::vec2 local(0.0f);
    ASSERT_TRUE(viewport.ProjectToScreen({0.0f, 0.5f, 2.0f}, local));
    EXPECT_EQ(viewport.PickActorAt(glm::ivec2(local)), copy);
}

// Hovering, the surface-point marker and the object menu read the pick target between clicks:
// after a camera move that no mouse gesture made (a stored camera, a look set from code), the
// next frame's pick target shows the object now under the cursor, not what the old view had
// there.
TEST_F(ViewportMeasureSnapTest, ThePickTargetFollowsACameraMoveByTheNextFrame)
{
    auto* cube = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.5f, 0.0f), PrimitiveType_Cube);
    ASSERT_TRUE(AddStageObject(cube));
    // The view onto the cube, stored as a camera to go back to.
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f});
    Frame();
    ClearStoredCameras();
    ASSERT_TRUE(StoreCameraPosition(viewport, "onto the cube"));
    struct Case
    {
        const char* name;
        std::function<void()> move;
    };
    const std::vector<Case> cases = {
        {"a look set onto the cube", [this] { viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f}); }},
        {"the stored camera applied", [this] { ASSERT_TRUE(ApplyStoredCamera(viewport, 0)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The camera turned away from the cube first, the pick target read with that view (as
        // a click or a new object reads it).
        viewport.LookAt({5.0f, 2.0f, 5.0f}, {10.0f, 0.0f, 10.0f});
        Frame();
        viewport.ReadPickBuffer();
        Frame();
        c.move();
        const ImVec2 onCube = ScreenOf({0.0f, 0.5f, 0.0f});
        const glm::ivec2 pixel(static_cast<int>(onCube.x) - viewport.screenOrigin.x,
                               static_cast<int>(onCube.y) - viewport.screenOrigin.y);
        ImGui::GetIO().MousePos = onCube;
        Frame();
        EXPECT_EQ(viewport.PickActorAt(pixel), cube);
    }
    ClearStoredCameras();
}

// Objects moved or hidden by what is no gesture in the viewport (a timeline, a cue, a peer's
// record) are picked where they now stand from the next frame on: hovering and the measuring
// tool read the pick target between clicks.
TEST_F(ViewportMeasureSnapTest, ThePickTargetFollowsAnObjectChangedFromElsewhereByTheNextFrame)
{
    struct Case
    {
        const char* name;
        std::function<void(VPrimitive&)> change;
        bool pickedThere;  // at its new place (moved) or at its old one (hidden)
    };
    const std::vector<Case> cases = {
        {"moved", [](VPrimitive& c) { c.Position.Set(glm::vec3(0.0f, 0.5f, 2.0f)); }, true},
        {"hidden", [](VPrimitive& c) { c.Hidden.Set(true); }, false},
    };
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 1.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* cube = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.5f, 0.0f), PrimitiveType_Cube);
        ASSERT_TRUE(AddStageObject(cube));
        Frame();
        Frame();
        const ImVec2 was = ScreenOf({0.0f, 0.5f, 0.0f}), now = ScreenOf({0.0f, 0.5f, 2.0f});
        auto pixel = [this](ImVec2 p) {
            return glm::ivec2(static_cast<int>(p.x) - viewport.screenOrigin.x, static_cast<int>(p.y) - viewport.screenOrigin.y);
        };
        ASSERT_EQ(viewport.PickActorAt(pixel(was)), cube);
        ASSERT_NE(viewport.PickActorAt(pixel(now)), cube);
        ImGui::GetIO().MousePos = now;
        Frame();
        c.change(*cube);
        root->UpdateTransforms();  // the frame's update step, before its draw
        Frame();
        EXPECT_NE(viewport.PickActorAt(pixel(was)), cube);
        EXPECT_EQ(viewport.PickActorAt(pixel(now)) == cube, c.pickedThere);
        RemoveObject(cube);
        Frame();
    }
}
