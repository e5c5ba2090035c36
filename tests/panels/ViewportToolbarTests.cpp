// The Viewport window's toolbar in real frames: creation clicks through the hooks, the split
// buttons' quick click and long press, the kind lists, the gizmo mode, buttons that depend on
// what exists, "Collapse all", and a creation button dragged into the picture.
#include "ViewportPanelTestKit.h"
#include "support/NamedIconSheet.h"
#include "panels/StageObjectCreation.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "render/shaders/IconSheet.h"
#include "support/IconFontNames.h"
#include "ui/Tooltips.h"

#include <string>
#include <vector>

namespace
{
using paneltest::ViewportPanelTest;

struct Created
{
    int32_t kind;
    int32_t variant;
    glm::vec3 point;
};

class ViewportToolbarTest : public ViewportPanelTest
{
protected:
    void SetUp() override
    {
        ViewportPanelTest::SetUp();
        GetViewportToolbarHooks().addObjectAt = [this](int32_t kind, int32_t variant, glm::vec3 point) {
            created.push_back({kind, variant, point});
        };
        GetViewportToolbarHooks().prepareNewObjectRequest = [this](int32_t kind, int32_t model) {
            prepared.push_back(kind);
            EXPECT_EQ(model, -1);
        };
        ResetStageKindLists();
    }
    // Escape pressed for one frame (it closes an open creation popup).
    void PressEscape()
    {
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
    }
    // A press held over the button for 13 frames of 1/60 s, then let go.
    void HoldPress(ImVec2 button)
    {
        Mouse(button, false);
        Frame();
        Mouse(button, true);
        for (int frame = 0; frame < 13; ++frame) Frame();
        Mouse(button, false);
        Frame();
        Frame();
    }
    // The middle of the index-th entry of the kind list on top.
    ImVec2 KindEntry(int index) const
    {
        const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        const float side = 26.0f, spacing = ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(popup->DC.CursorStartPos.x + side * 0.5f,
                      popup->DC.CursorStartPos.y + float(index) * (side + spacing) + side * 0.5f);
    }
    std::vector<Created> created;
    std::vector<int32_t> prepared;
};
}  // namespace

TEST_F(ViewportToolbarTest, ClickingNullObjectTwiceMakesTwoAtDifferentRandomPoints)
{
    const ImVec2 button = FindToolbarButton("vp_addnullobject");
    ASSERT_GE(button.y, 0.0f);
    randoms = {0.0f, 1.0f};  // x = -1, z = 1
    Click(button);
    randoms = {0.75f, 0.25f};  // x = 0.5, z = -0.5
    Click(button);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].kind, ViewportActorType_NullObject);
    EXPECT_EQ(created[0].point, glm::vec3(-1.0f, 1.0f, 1.0f));
    EXPECT_EQ(created[1].point, glm::vec3(0.5f, 1.0f, -0.5f));
}

TEST_F(ViewportToolbarTest, FixedPlacesOfTheVortrackAndOkulButtons)
{
    struct Case
    {
        const char* button;
        int32_t kind;
        glm::vec3 point;
    };
    const Case cases[] = {
        {"vp_add3dsensor", ViewportActorType_VortrackSensor, {0, 3, 0}},
        {"vp_addokulsystem", ViewportActorType_OkulSystem, {0, 1, 0}},
        {"vp_addokul", ViewportActorType_Okul, {0, 1, 0}},
        {"vp_addmarker", ViewportActorType_Marker, {0, 1, 0}},  // the random source gives 0.5: the middle
    };
    for (const Case& c : cases)
    {
        created.clear();
        const ImVec2 button = FindToolbarButton(c.button);
        ASSERT_GE(button.y, 0.0f) << c.button;
        Click(button);
        ASSERT_EQ(created.size(), 1u) << c.button;
        EXPECT_EQ(created[0].kind, c.kind) << c.button;
        EXPECT_EQ(created[0].point, c.point) << c.button;
    }
}

// The systems and the fixture placement go to a random point within a metre of the origin, 1 m
// up; the placement only asks the project manager's import to place its fixtures there.
TEST_F(ViewportToolbarTest, RandomPlacesOfTheSystemsAndOfTheFixturePlacement)
{
    std::vector<glm::vec3> placements;
    GetViewportToolbarHooks().requestFixturePlacement = [&](glm::vec3 point) { placements.push_back(point); };
    struct Case
    {
        const char* button;
        int32_t kind;  // -1: the fixture placement request
    };
    const Case cases[] = {
        {"vp_addvortracksystemobject", ViewportActorType_VortrackSystem},
        {"vp_addtrackerobject", ViewportActorType_ZovAdaruSystem},
        {"vp_addfixtureplacement", -1},
    };
    for (const Case& c : cases)
    {
        created.clear();
        placements.clear();
        const ImVec2 button = FindToolbarButton(c.button);
        ASSERT_GE(button.y, 0.0f) << c.button;
        randoms = {0.25f, 1.0f};  // x = -0.5, z = 1
        Click(button);
        const glm::vec3 expected(-0.5f, 1.0f, 1.0f);
        if (c.kind < 0)
        {
            EXPECT_TRUE(created.empty()) << c.button;
            EXPECT_EQ(placements, std::vector<glm::vec3>{expected}) << c.button;
            continue;
        }
        EXPECT_TRUE(placements.empty()) << c.button;
        ASSERT_EQ(created.size(), 1u) << c.button;
        EXPECT_EQ(created[0].kind, c.kind) << c.button;
        EXPECT_EQ(created[0].point, expected) << c.button;
    }
}

TEST_F(ViewportToolbarTest, ProjectorClickPreparesTheRequestAndOpensItsPopup)
{
    const ImVec2 button = FindToolbarButton("vp_addprojector");
    Click(button);
    EXPECT_EQ(prepared, std::vector<int32_t>{ViewportActorType_Projector});
    EXPECT_TRUE(PopupOpen(kPopupProjectorCreate));
    EXPECT_TRUE(created.empty());
}

TEST_F(ViewportToolbarTest, VideoScreenQuickClickCreatesLongPressListsKinds)
{
    // The creation popup as its owner draws it: closed by Escape.
    GetViewportToolbarHooks().drawPopups = [] {
        if (!ImGui::BeginPopup(kPopupVideoScreenCreate)) return;
        ImGui::TextUnformatted("Add");
        EndPopupOnEscape();
    };
    const ImVec2 button = FindToolbarButton("vp_addvideoScreen");
    Click(button);
    EXPECT_TRUE(PopupOpen(kPopupVideoScreenCreate));
    EXPECT_EQ(prepared, std::vector<int32_t>{ViewportActorType_VideoScreen});

    // Escape closes it; then a press held for 200 ms opens the kind list, and the release
    // opens no creation popup.
    PressEscape();
    ASSERT_FALSE(PopupOpen(kPopupVideoScreenCreate));
    prepared.clear();
    HoldPress(button);
    EXPECT_TRUE(PopupOpen(kPopupVideoScreenKinds));
    EXPECT_FALSE(PopupOpen(kPopupVideoScreenCreate));
    EXPECT_TRUE(prepared.empty());

    // The list's third entry is "Dome": choosing it makes it the default and puts "Video
    // screen" where it was.
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    Click(KindEntry(2));
    EXPECT_EQ(VideoScreenTypeLabels[0].label, std::string("Dome"));
    EXPECT_EQ(VideoScreenTypeLabels[2].label, std::string("Video screen"));
    EXPECT_EQ(VideoScreenTypeLabels[1].label, std::string("Curved video screen"));
    EXPECT_FALSE(PopupOpen(kPopupVideoScreenKinds));
}

// The thrower button is a split button like the video screen's: a quick click asks in the
// thrower's creation popup, a press held over it lists the kinds, and the kind chosen there
// becomes the button's own.
TEST_F(ViewportToolbarTest, ThrowerQuickClickAsksLongPressListsKinds)
{
    const ImVec2 button = FindToolbarButton("vp_addthrower");
    ASSERT_GE(button.y, 0.0f);
    Click(button);
    EXPECT_TRUE(PopupOpen(kPopupThrowerCreate));
    EXPECT_FALSE(PopupOpen(kPopupThrowerKinds));
    EXPECT_EQ(prepared, std::vector<int32_t>{ViewportActorType_Thrower});
    EXPECT_TRUE(created.empty());

    PressEscape();
    prepared.clear();
    HoldPress(button);
    EXPECT_TRUE(PopupOpen(kPopupThrowerKinds));
    EXPECT_FALSE(PopupOpen(kPopupThrowerCreate));
    EXPECT_TRUE(prepared.empty());

    // The fourth entry is "Ortho thrower": it swaps places with "Perspective thrower".
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    Click(KindEntry(3));
    EXPECT_EQ(ThrowerTypeLabels[0].label, std::string("Ortho thrower"));
    EXPECT_EQ(ThrowerTypeLabels[3].label, std::string("Perspective thrower"));
    EXPECT_FALSE(PopupOpen(kPopupThrowerKinds));
}

TEST_F(ViewportToolbarTest, GizmoModeButtons)
{
    const char* buttons[] = {"vp_translate", "vp_rotate", "vp_scale"};
    for (int mode : {2, 0, 1})
    {
        Click(FindToolbarButton(buttons[mode]));
        EXPECT_EQ(GizmoMode(), mode) << buttons[mode];
    }
}

TEST_F(ViewportToolbarTest, EachButtonShowsThePictureOfWhatItDoes)
{
    const vxtest::NamedIconSheet sheet;
    GetViewportToolbarHooks().fixtureModelCount = [] { return 1; };
    GetViewportToolbarHooks().modelAssetCount = [] { return 1; };
    GetViewportToolbarHooks().peopleModelCount = [] { return 1; };
    Frame();
    Frame();
    ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
    ASSERT_NE(toolbar, nullptr);
    int count = 0;
    const IconGlyph* glyphs = IconGlyphTable(count);
    std::vector<std::string> shown;
    for (const DrawnIcon& icon : AtlasIconsDrawn(*toolbar->DrawList))
        shown.push_back(icon.index >= 0 && icon.index < count ? vxtest::IconFontGlyphName(glyphs[icon.index].glyph)
                                                              : "icon " + std::to_string(icon.index));
    // The buttons top to bottom, named by the icon font's glyph each shows.
    const std::vector<std::string> expected = {
        "cog",          // viewport preferences
        "magnet",       // snap to vertex
        "arrows",       // translate
        "repeat",       // rotate
        "expand",       // scale
        "desktop",      // video screen
        "video-camera", // projector
        "bullhorn",     // (perspective) thrower
        "lightbulb-o",  // DMX fixture
        "th",           // DMX fixture placement
        "cube",         // imported 3D models
        "diamond",      // primitives
        "users",        // Vortrack system
        "binoculars",   // Vortrack sensor
        "qrcode",       // Okul system
        "camera-retro", // Okul camera
        "dot-circle-o", // ZovAdaru system
        "crosshairs",   // null object
        "map-marker",   // marker
        "arrows-h",     // distance measure
        "male",         // people
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(ViewportToolbarTest, ButtonsShownOnlyWhenTheirObjectsExist)
{
    const int base = CountToolbarItems();
    struct Case
    {
        const char* button;
        std::function<int()> ViewportToolbarHooks::*hook;
    };
    const Case cases[] = {{"vp_addfixture", &ViewportToolbarHooks::fixtureModelCount},
                          {"vp_addimported", &ViewportToolbarHooks::modelAssetCount},
                          {"vp_addmodel", &ViewportToolbarHooks::peopleModelCount}};
    for (const Case& c : cases)
    {
        EXPECT_LT(FindToolbarButton(c.button).y, 0.0f) << c.button;
        GetViewportToolbarHooks().*c.hook = [] { return 1; };
        EXPECT_GE(FindToolbarButton(c.button).y, 0.0f) << c.button;
        EXPECT_EQ(CountToolbarItems(), base + 1) << c.button;
        GetViewportToolbarHooks().*c.hook = [] { return 0; };
    }
}

TEST_F(ViewportToolbarTest, PeopleClickPlacesAPersonOnTheFloorWithinTheGrid)
{
    std::vector<std::pair<int, glm::vec3>> people;
    GetViewportToolbarHooks().peopleModelCount = [] { return 3; };
    GetViewportToolbarHooks().gridHalfExtent = [] { return 10.0f; };
    GetViewportToolbarHooks().addPerson = [&](int index, glm::vec3 p) { people.push_back({index, p}); };
    const ImVec2 button = FindToolbarButton("vp_addmodel");
    ASSERT_GE(button.y, 0.0f);
    randoms = {0.99f, 0.0f, 0.75f};  // the last model, x = -10, z = 5
    Click(button);
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].first, 2);
    EXPECT_EQ(people[0].second, glm::vec3(-10.0f, 0.0f, 5.0f));
}

TEST_F(ViewportToolbarTest, CollapseAllFromAnyHeaderCollapsesEverySection)
{
    // The flags live with the workspace layout; the Okul section starts collapsed there.
    bool layout[ViewportToolbarState::kSectionCount] = {true, true, true, false, true};
    GetViewportToolbarHooks().sectionFlags = [&layout] { return layout; };
    Frame();
    ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
    ASSERT_NE(toolbar, nullptr);
    // The tools header: right-click opens its menu, whose third entry is "Collapse all".
    const ImVec2 null = FindToolbarButton("vp_addnullobject");
    const ImVec2 header(null.x, null.y - 13.0f - ImGui::GetStyle().ItemSpacing.y - 3.0f);
    Mouse(header, false);
    Frame();
    ImGui::GetIO().MouseDown[1] = true;
    Frame();
    ImGui::GetIO().MouseDown[1] = false;
    Frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    // Items: "Collapse", separator, "Collapse all", "Expand all".
    const ImVec2 start = menu->DC.CursorStartPos;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float separator = ImGui::GetStyle().ItemSpacing.y + 1.0f;
    Click(ImVec2(start.x + 20.0f, start.y + line + separator + line * 0.5f));
    for (bool open : layout) EXPECT_FALSE(open);
    // Collapsed headers leave no buttons in the column.
    EXPECT_LT(FindToolbarButton("vp_translate").y, 0.0f);
}

TEST_F(ViewportToolbarTest, ACreationButtonDraggedIntoThePictureCarriesItsKind)
{
    const ImVec2 button = FindToolbarButton("vp_addprojector");
    Mouse(button, false);
    Frame();
    Mouse(button, true);
    Frame();
    EXPECT_EQ(DragDropState().newObjectType, ViewportActorType_Projector);
    for (float x = button.x; x < 500.0f; x += 60.0f)
    {
        Mouse(ImVec2(x, 400.0f), true);
        Frame();
    }
    EXPECT_EQ(DragDropState().newObjectType, ViewportActorType_Projector);
    Mouse(ImVec2(500.0f, 400.0f), false);
    Frame();
    // Released over the picture: no click action, and the record clears the frame after.
    EXPECT_TRUE(prepared.empty());
    EXPECT_FALSE(PopupOpen(kPopupProjectorCreate));
    Frame();
    EXPECT_EQ(DragDropState().newObjectType, -1);
}

TEST_F(ViewportToolbarTest, MeasureButtonTogglesAndEscapeEndsTheToolWhileToolsAreOpen)
{
    bool measuring = false;
    int ended = 0;
    GetViewportToolbarHooks().measureToolActive = [&] { return measuring; };
    GetViewportToolbarHooks().toggleMeasureTool = [&] { measuring = !measuring; };
    GetViewportToolbarHooks().endMeasureTool = [&] {
        ++ended;
        measuring = false;
    };
    const ImVec2 button = FindToolbarButton("vp_addmeasure");
    ASSERT_GE(button.y, 0.0f);
    Click(button);
    EXPECT_TRUE(measuring);
    EXPECT_EQ(DragDropState().newObjectType, -1);  // the measure button starts no drag
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[UiKey_Escape] = true;
    Frame();
    io.KeysDown[UiKey_Escape] = false;
    Frame();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(measuring);
    // With the tools section collapsed Escape leaves a running tool alone.
    measuring = true;
    GetViewportToolbarState().sections[ViewportToolbarState::Section_Tools] = false;
    io.KeysDown[UiKey_Escape] = true;
    Frame();
    io.KeysDown[UiKey_Escape] = false;
    Frame();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(measuring);
}

TEST_F(ViewportToolbarTest, SnapToVertexButtonTogglesAndStoresThePreference)
{
    SetVertexSnap(false);
    const ImVec2 button = FindToolbarButton("snap_to_vertex");
    ASSERT_GE(button.y, 0.0f);
    Click(button);
    EXPECT_TRUE(GetVertexSnap());
    bool stored = false;
    ASSERT_TRUE(ReadBoolPreference("VertexSnap", stored));
    EXPECT_TRUE(stored);
    Click(button);
    EXPECT_FALSE(GetVertexSnap());
}

TEST_F(ViewportToolbarTest, WhileTheToolbarScrollbarIsDraggedTheMouseStartsNothingInThePicture)
{
    // A window too short for the toolbar: it scrolls, and its scrollbar shows while hovered.
    windowSize = ImVec2(kWindowWidth, 260.0f);
    const ImVec2 picture(600.0f, 150.0f);
    ImGuiIO& io = ImGui::GetIO();
    const auto rightClick = [&] {
        io.MouseDown[1] = true;
        Frame();
        io.MouseDown[1] = false;
        Frame();
        Frame();
    };
    // Without the scrollbar in hand a right click on empty space opens the add menu.
    Mouse(picture, false);
    Frame();
    Frame();
    rightClick();
    ASSERT_TRUE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
    Key(UiKey_Escape);
    Frame();
    ASSERT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));

    ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
    ASSERT_NE(toolbar, nullptr);
    Mouse(ImVec2(toolbar->Pos.x + toolbar->Size.x * 0.5f, toolbar->Pos.y + 40.0f), false);
    Frame();
    Frame();
    Frame();
    ASSERT_TRUE(toolbar->ScrollbarY) << "the toolbar does not scroll in a window this short";
    const ImRect bar = ImGui::GetWindowScrollbarRect(toolbar, ImGuiAxis_Y);
    const ImVec2 grab(bar.GetCenter().x, bar.Min.y + 6.0f);
    Mouse(grab, false);
    Frame();
    Mouse(grab, true);
    Frame();
    ASSERT_TRUE(GetViewportToolbarState().scrollbarDragged);
    // With the scrollbar held the pointer wanders into the picture: a right click there opens
    // no menu, and the left button's drag is no rectangle selection.
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(ImVec2(grab.x + (picture.x - grab.x) * i / 6.0f, grab.y + (picture.y - grab.y) * i / 6.0f), true);
        Frame();
    }
    rightClick();
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
    EXPECT_NE(viewport.dragMode, ViewportDrag_Rectangle);
    Mouse(picture, false);
    Frame();
    Frame();
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
}
