// The Viewport window's overlays and keys in real frames over a real stage: L toggles the
// labels (of the selection, or the global switch and its preference), which objects get a
// label and what it reads, the mode banner, the thumbnail size, the editing keys reaching their
// hooks, and a picture of the window with labels and the axis widget rendered in process.
#include "ViewportPanelTestKit.h"
#include "support/NamedIconSheet.h"

#include "core/object/MasterObjectList.h"
#include "core/util/NodeTexture.h"
#include "core/util/Preferences.h"
#include "platform_app/WindowImagePng.h"
#include "stage/ContentDrawing.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportSection.h"
#include "support/ImGuiOffscreen.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/ViewportLabels.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "stage/objects/StageObjectInsertion.h"
#include "app/panels/PanelsRegistration.h"
#include "core/wiring/Registrar.h"
#include "treemenus/ObjectTreeMenu.h"
#include "platform_app/KeyCodes.h"
#include "stage/objects/VBatch.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>

#include <filesystem>

namespace
{
using paneltest::ViewportPanelTest;
using stagetest::TestObject;

constexpr int kKeyL = 'l';

class ViewportOverlayTest : public ViewportPanelTest
{
protected:
    // A point over the picture, away from the toolbar, the axis widget and the info button.
    static ImVec2 OverPicture() { return ImVec2(500.0f, 300.0f); }

    TestObject* Place(int32_t type, glm::vec3 at, const char* name)
    {
        TestObject* o = Add(type, at, name);
        o->UpdateWorldMatrix();
        return o;
    }
    // The labels one frame of overlays draws for the viewport as it is sized now.
    std::vector<std::string> Labels(bool showLabels, bool hideVirtual, bool suppressed = false)
    {
        std::vector<ViewportLabelEntry> labels;
        ImGui::NewFrame();
        labels = DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), showLabels, hideVirtual,
                                    suppressed);
        ImGui::Render();
        std::vector<std::string> texts;
        for (const ViewportLabelEntry& l : labels) texts.push_back(l.text);
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // The icons one frame of overlays draws at the objects, with the virtual objects hidden or
    // not. They go to the current window's list, as they do in the viewport's child window.
    std::vector<DrawnIcon> IconsAtObjects(bool hideVirtual)
    {
        ImGui::NewFrame();
        ImDrawList* window = ImGui::GetWindowDrawList();
        DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), false, hideVirtual, false);
        ImGui::Render();
        return AtlasIconsDrawn(*window);
    }
    // A few frames of the window drawn by Dear ImGui's own GL back end into an image.
    vxapp::WindowImage RenderWindow(int frames = 3)
    {
        vxtest::ImGuiOffscreen target(1200, 1040);
        EXPECT_TRUE(target.Ready());
        for (int frame = 0; frame < frames; ++frame)
        {
            target.NewFrame();
            Frame();
        }
        return target.Draw();
    }
    static glm::ivec3 Pixel(const vxapp::WindowImage& image, float x, float y)
    {
        const size_t i = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
        return glm::ivec3(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]);
    }
};
}  // namespace

TEST_F(ViewportOverlayTest, LWithNothingSelectedFlipsTheSwitchAndStoresIt)
{
    Mouse(OverPicture(), false);
    Frame();
    ASSERT_FALSE(GetObjectsWindow().ShowLabels);
    Key(kKeyL);
    EXPECT_TRUE(GetObjectsWindow().ShowLabels);
    bool stored = false;
    ASSERT_TRUE(ReadBoolPreference("ShowLabels", stored));
    EXPECT_TRUE(stored);
    Key(kKeyL);
    EXPECT_FALSE(GetObjectsWindow().ShowLabels);
    ASSERT_TRUE(ReadBoolPreference("ShowLabels", stored));
    EXPECT_FALSE(stored);
}

// The switch L sets is the one the project saves and reopens with, and a project opened with
// labels on lets L turn them off again.
TEST_F(ViewportOverlayTest, TheLabelsSwitchLSetsIsTheOneTheProjectSavesAndReopensWith)
{
    Mouse(OverPicture(), false);
    Frame();
    ASSERT_FALSE(GetObjectsWindow().ShowLabels);
    Key(kKeyL);
    ASSERT_TRUE(GetObjectsWindow().ShowLabels);
    const std::string saved = WriteSection();
    EXPECT_NE(saved.find(R"("ShowLabels": true)"), std::string::npos) << saved;

    // Turned off, then the saved project read back: the labels come back on.
    Key(kKeyL);
    ASSERT_FALSE(GetObjectsWindow().ShowLabels);
    rapidjson::Document d = Parse(saved);
    ASSERT_FALSE(d.HasParseError());
    ASSERT_TRUE(ReadViewportSection(d));
    EXPECT_TRUE(GetObjectsWindow().ShowLabels);
    EXPECT_TRUE(ViewportShowsEveryLabel());

    // L over the reopened project turns them off, in the view and in the next save.
    Mouse(OverPicture(), false);
    Frame();
    Key(kKeyL);
    EXPECT_FALSE(GetObjectsWindow().ShowLabels);
    EXPECT_FALSE(ViewportShowsEveryLabel());
    EXPECT_NE(WriteSection().find(R"("ShowLabels": false)"), std::string::npos) << WriteSection();
}

TEST_F(ViewportOverlayTest, LWithASelectionSwitchesTheSelectedObjectsLabels)
{
    TestObject* a = Place(9, {0, 0, 0}, "A");
    TestObject* b = Place(9, {1, 0, 0}, "B");
    TestObject* other = Place(9, {0, 0, 1}, "C");
    a->ShowLabel = true;
    GetObjectsWindow().SelectActor(a, false, false);
    GetObjectsWindow().SelectActor(b, false, false);
    Mouse(OverPicture(), false);
    Frame();
    // One of the two shows its label: both go off.
    Key(kKeyL);
    EXPECT_FALSE(a->ShowLabel);
    EXPECT_FALSE(b->ShowLabel);
    Key(kKeyL);
    EXPECT_TRUE(a->ShowLabel);
    EXPECT_TRUE(b->ShowLabel);
    EXPECT_FALSE(other->ShowLabel);
    EXPECT_FALSE(GetObjectsWindow().ShowLabels);
    // Away from the window the key does nothing.
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    Frame();
    Key(kKeyL);
    EXPECT_TRUE(a->ShowLabel);
}

TEST_F(ViewportOverlayTest, WhichObjectsGetLabelsAndWhatTheyRead)
{
    Frame();
    Frame();
    TestObject* noted = Place(9, {0, 0, 0}, "Box");
    noted->Notes.SetText("check the rigging");
    Place(11, {1, 0, 0}, "Sphere");
    TestObject* hidden = Place(11, {0, 0, 1}, "Hidden");
    hidden->Hidden.SetSilently(true);
    TestObject* inFolder = Place(11, {1, 0, 1}, "In folder");
    VXObjectCollection* folder = NewObjectCollection("Folder");
    folder->Hidden.SetSilently(true);
    inFolder->Collection.current = folder;
    Place(9, {20, 0, 20}, "Behind");  // behind the camera
    struct Case
    {
        const char* what;
        bool showLabels;
        bool hideVirtual;
        bool suppressed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"all labels", true, false, false, {"*Box", "Sphere"}},
        {"virtual objects hidden", true, true, false, {"Sphere"}},
        {"no switch", false, false, false, {}},
        {"a point pick runs", true, false, true, {"*Box", "Sphere"}},
    };
    for (const Case& c : cases)
    {
        // A point label another overlay queued: drawn unless a pick or the study runs.
        ViewportLabelEntry point;
        point.text = "01";
        QueuedViewportLabels().push_back(point);
        std::vector<std::string> expected = c.expected;
        if (!c.suppressed) expected.push_back("01");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Labels(c.showLabels, c.hideVirtual, c.suppressed), expected) << c.what;
        EXPECT_TRUE(QueuedViewportLabels().empty()) << c.what;
    }
    // An object's own flag labels it without the switch.
    hidden->Hidden.SetSilently(false);
    hidden->ShowLabel = true;
    EXPECT_EQ(Labels(false, false), std::vector<std::string>{"Hidden"});
}

TEST_F(ViewportOverlayTest, KindAndLockIconsAtTheObjects)
{
    const vxtest::NamedIconSheet sheet;
    Frame();
    Frame();
    Place(9, {0, 0, 0}, "Null");
    Place(13, {1, 0, 0}, "Plain marker");
    Place(13, {0, 0, 1}, "Locked marker")->Locked.SetSilently(true);
    Place(9, {1, 0, 1}, "Locked null")->Locked.SetSilently(true);
    TestObject* inFolder = Place(13, {0.5f, 0, 0.5f}, "In a locked folder");
    VXObjectCollection* folder = NewObjectCollection("Folder");
    folder->Locked.SetSilently(true);
    inFolder->Collection.current = folder;
    Place(18, {-1, 0, 0}, "Vortrack");
    Place(19, {0, 0, -1}, "Okul");
    Place(16, {-1, 0, -1}, "ZovAdaru");
    std::vector<int> icons;
    for (const DrawnIcon& icon : IconsAtObjects(false)) icons.push_back(icon.index);
    std::sort(icons.begin(), icons.end());
    // A locked object, itself or through its collection, carries the closed padlock the lanes
    // show while locked (icon 3); the kinds with an icon of their own carry their type's: null
    // object 35, Okul system 75, Vortrack system 65, ZovAdaru system 101. A plain marker has none.
    EXPECT_EQ(icons, (std::vector<int>{3, 3, 3, 35, 35, 65, 75, 101}));
    EXPECT_EQ(ViewportActorTypeIcon(9), 35);
    EXPECT_EQ(ViewportActorTypeIcon(18), 65);
    EXPECT_EQ(ViewportActorTypeIcon(19), 75);
    EXPECT_EQ(ViewportActorTypeIcon(16), 101);
}

TEST_F(ViewportOverlayTest, AModelWithoutItsFileCarriesTheModelIconInTheWarningColour)
{
    const vxtest::NamedIconSheet sheet;
    Frame();
    Frame();
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(model));
    model->UpdateWorldMatrix();
    // A model that has its file shows no icon of its kind.
    ASSERT_FALSE(model->Placeholder);
    EXPECT_TRUE(IconsAtObjects(false).empty());

    // Its load finds no file: it stands as a placeholder, and the viewport marks it, also while
    // the virtual objects are hidden (a model is none).
    model->LoadPending = true;
    model->UpdateFrame();
    model->LoadPending = false;
    ASSERT_TRUE(model->Placeholder);
    for (bool hideVirtual : {false, true})
    {
        const std::vector<DrawnIcon> drawn = IconsAtObjects(hideVirtual);
        ASSERT_EQ(drawn.size(), 1u) << hideVirtual;
        EXPECT_EQ(drawn[0].index, ViewportActorTypeIcon(ViewportActorType_Model3D));
        EXPECT_EQ(drawn[0].colour, PaletteColorU32(13)) << "in the warning colour, not the object's";
    }
}

TEST_F(ViewportOverlayTest, LabelTextIsCutAtFortyEightBytesOnACharacterBoundary)
{
    EXPECT_EQ(ObjectLabelText("Projector 1", false), "Projector 1");
    EXPECT_EQ(ObjectLabelText("Projector 1", true), "*Projector 1");
    EXPECT_EQ(ObjectLabelText(std::string(60, 'a'), false), std::string(48, 'a'));
    // "*" and 46 letters, then a two-byte character across the limit: it goes whole.
    EXPECT_EQ(ObjectLabelText(std::string(46, 'b') + "\xC3\xA9" + "c", true), "*" + std::string(46, 'b'));
}

TEST_F(ViewportOverlayTest, ThumbnailSizes)
{
    const struct
    {
        int w, h;
        float x, y;
    } cases[] = {{1920, 1080, 227.5556f, 128.0f}, {1920, 960, 256.0f, 128.0f}, {1000, 250, 256.0f, 64.0f}, {0, 10, 0, 0}};
    for (const auto& c : cases)
    {
        const ImVec2 s = ViewportThumbnailSize(c.w, c.h);
        EXPECT_NEAR(s.x, c.x, 1e-3f) << c.w << "x" << c.h;
        EXPECT_NEAR(s.y, c.y, 1e-3f) << c.w << "x" << c.h;
    }
}

TEST_F(ViewportOverlayTest, ModeBannerTakesTheFirstThatApplies)
{
    bool study = false, measuring = false;
    int pick = 0;
    GetViewportWindowHooks().projectionStudyActive = [&] { return study; };
    GetViewportWindowHooks().pointPickState = [&] { return pick; };
    GetViewportToolbarHooks().measureToolActive = [&] { return measuring; };
    struct Case
    {
        bool study;
        int pick;
        bool measuring;
        const char* banner;
    };
    const Case cases[] = {{false, 0, false, ""},          {false, 0, true, "MEASURING"},
                          {false, 2, true, "PICK A POINT"}, {false, 1, true, ""},
                          {true, 2, true, "PROJECTION STUDY"}};
    for (const Case& c : cases)
    {
        study = c.study;
        pick = c.pick;
        measuring = c.measuring;
        EXPECT_EQ(ViewportModeBanner(), c.banner);
    }
}

TEST_F(ViewportOverlayTest, EditingKeysActOnTheSelectionOnlyOverThePicture)
{
    int groups = 0, groupsWithShift = 0, cancels = 0;
    ViewportWindowHooks& hooks = GetViewportWindowHooks();
    hooks.groupSelection = [&](bool shift) { ++(shift ? groupsWithShift : groups); };
    hooks.cancelPointPick = [&] { ++cancels; };
    TestObject* a = Place(9, {0, 0, 0}, "A");
    TestObject* b = Place(9, {1, 0, 0}, "B");
    const uint32_t idA = a->VXId();
    GetObjectsWindow().SelectActor(a, false, false);
    Mouse(OverPicture(), false);
    Frame();
    Key('g', true);
    Key('g', true, true);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(groupsWithShift, 1);
    // Delete over the picture removes the selected object, and only it.
    Key(127);
    EXPECT_EQ(FindObjectById(idA), nullptr);
    EXPECT_NE(FindObjectById(b->VXId()), nullptr);
    // Escape ends the point pick over the picture; the selection goes with the main window's
    // global Escape, run by the update after the frame.
    GetObjectsWindow().SelectActor(b, false, false);
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Frame();
    HandleGlobalShortcuts();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Frame();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
    // Away from the picture Delete leaves the selection alone.
    GetObjectsWindow().SelectActor(b, false, false);
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    Frame();
    Key(127);
    EXPECT_NE(FindObjectById(b->VXId()), nullptr);
}

// Ctrl+C over the picture copies the selection with its dock point (the copied objects' mean
// position); Ctrl+V over the picture pastes it as one undo step with that point where the ray
// through the mouse meets the copies' height, the copy alone selected. Away from the picture
// the viewport's keys paste nothing.
TEST_F(ViewportOverlayTest, CtrlCAndCtrlVOverThePictureCopyAndPasteUnderTheMouse)
{
    TestObject* a = Place(ViewportActorType_NullObject, {0.5f, 1.0f, -0.5f}, "Null 1");
    viewport.LookAt({0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
    SetClipboardText("");
    GetObjectsWindow().SelectActor(a, false, false);
    Mouse(OverPicture(), false);
    Frame();
    Key('c', true);
    rapidjson::Document copied = Parse(GetClipboardText());
    ASSERT_TRUE(copied.IsObject()) << GetClipboardText();
    EXPECT_STREQ(copied["Source"].GetString(), "Viewport");
    ASSERT_TRUE(copied["Data"].HasMember("Dock"));
    const JsonValue& dock = copied["Data"]["Dock"];
    EXPECT_EQ(glm::vec3(dock[0].GetFloat(), dock[1].GetFloat(), dock[2].GetFloat()), glm::vec3(0.5f, 1.0f, -0.5f));
    EXPECT_TRUE(undo->History().empty()) << "a copy is no edit";

    const ImVec2 drop(400.0f, 350.0f);
    Mouse(drop, false);
    Frame();
    const glm::vec2 local(drop.x - static_cast<float>(viewport.screenOrigin.x),
                          drop.y - static_cast<float>(viewport.screenOrigin.y));
    const glm::vec3 under = viewport.RayHitOnPlane(local, glm::vec3(0.0f, 1.0f, 0.0f));
    ASSERT_NE(under, glm::vec3(0.0f, 1.0f, 0.0f));
    Key('v', true);
    ASSERT_EQ(root->ActorCollection.items.size(), 2u);
    const std::vector<ViewportActor*> selected = GetObjectsWindow().SelectedObjects;
    ASSERT_EQ(selected.size(), 1u);
    ViewportActor* copy = selected.front();
    EXPECT_NE(copy, a);
    EXPECT_STREQ(copy->Name.Text(), "Null 2");
    EXPECT_FALSE(a->Selected);
    EXPECT_LT(glm::distance(copy->Position.current, under), 1e-3f)
        << copy->Position.current.x << ", " << copy->Position.current.y << ", " << copy->Position.current.z;
    EXPECT_EQ(a->Position.current, glm::vec3(0.5f, 1.0f, -0.5f));
    ASSERT_EQ(undo->History().size(), 1u);

    // Beside the window the keys are not the viewport's: nothing more is pasted.
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    Frame();
    Key('v', true);
    EXPECT_EQ(root->ActorCollection.items.size(), 2u);

    // The paste is undone in one step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->ActorCollection.items, std::vector<ViewportActor*>{a});
}
// Ctrl+G over the picture, bound as the panels' registration binds it, is the Objects tree's
// own collection action: it asks for the new collection's name, then moves the selected objects
// into it, or, with no object and exactly one collection selected, puts the new collection
// inside that one. The main window draws the tree menus after the picture.
TEST_F(ViewportOverlayTest, CtrlGOverThePictureIsTheObjectsTreesCollectionAction)
{
    Registrar registrar;
    registrar.Register(Subsystem_Panels, RegisterPanels, UnregisterPanels);
    ImGuiIO& io = ImGui::GetIO();
    const auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(windowSize);
        DrawViewportPanel();
        DrawObjectsTreeContextMenu();
        ImGui::Render();
        EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
    };
    const auto key = [&](int code, bool ctrl) {
        io.KeyCtrl = ctrl;
        io.KeysDown[code] = true;
        frame();
        io.KeysDown[code] = false;
        io.KeyCtrl = false;
        frame();
        frame();
    };
    const auto newCollection = [](const std::vector<VXObjectCollection*>& before) -> VXObjectCollection* {
        for (VXObjectCollection* c : ObjectCollectionList())
            if (std::find(before.begin(), before.end(), c) == before.end()) return c;
        return nullptr;
    };
    TestObject* a = Place(9, {0, 0, 0}, "A");
    TestObject* b = Place(9, {1, 0, 0}, "B");
    ObjectsWindow& objects = GetObjectsWindow();
    Mouse(OverPicture(), false);
    frame();

    // Two objects: the name is asked for first, and Enter takes the one offered.
    objects.SelectActor(a, false, false);
    objects.SelectActor(b, true, false);
    std::vector<VXObjectCollection*> before = ObjectCollectionList();
    key(KeyCode_A + ('g' - 'a'), true);
    EXPECT_EQ(ObjectCollectionList().size(), before.size()) << "nothing made before the name is given";
    key(UiKey_Enter, false);
    VXObjectCollection* folder = newCollection(before);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(a->Collection.current, folder);
    EXPECT_EQ(b->Collection.current, folder);

    // One collection and no object: the new collection goes inside it, which stays where it is.
    objects.ClearSelection();
    objects.SelectedCollections = {folder};
    before = ObjectCollectionList();
    key(KeyCode_A + ('g' - 'a'), true);
    key(UiKey_Enter, false);
    VXObjectCollection* inner = newCollection(before);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Parent.current, folder);
    EXPECT_EQ(folder->Parent.current, nullptr);
    EXPECT_EQ(a->Collection.current, folder) << "the objects stay in their collection";
}

// The selection keys of the picture: H hides and shows, Shift+L locks and unlocks, each as one
// undo step; Ctrl+A selects every object and Ctrl+F asks for the search field. None of them
// acts while the mouse is away from the picture.
TEST_F(ViewportOverlayTest, SelectionKeysOverThePictureHideLockSelectAllAndSearch)
{
    TestObject* a = Place(9, {0, 0, 0}, "A");
    TestObject* b = Place(9, {1, 0, 0}, "B");
    ObjectsWindow& objects = GetObjectsWindow();
    objects.SelectActor(a, false, false);
    Mouse(OverPicture(), false);
    Frame();
    struct Step
    {
        int key;
        bool ctrl, shift;
        bool hiddenA, lockedA;
    };
    const Step steps[] = {
        {'h', false, false, true, false},
        {'h', false, false, false, false},
        {'l', false, true, false, true},
        {'l', false, true, false, false},
    };
    for (const Step& s : steps)
    {
        const size_t before = undo->History().size();
        Key(s.key, s.ctrl, s.shift);
        EXPECT_EQ(a->Hidden.current, s.hiddenA) << static_cast<char>(s.key);
        EXPECT_EQ(a->Locked.current, s.lockedA) << static_cast<char>(s.key);
        EXPECT_FALSE(b->Hidden.current || b->Locked.current) << "only the selection";
        EXPECT_EQ(undo->History().size(), before + 1) << "one undo step";
    }
    Key('a', true);
    EXPECT_EQ(objects.SelectedObjects.size(), 2u);
    objects.FocusSearch = false;
    Key('f', true);
    EXPECT_TRUE(objects.FocusSearch);

    // Away from the picture the same keys leave everything as it is.
    objects.FocusSearch = false;
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    Frame();
    Key('h');
    Key('l', false, true);
    Key('f', true);
    EXPECT_FALSE(a->Hidden.current || b->Hidden.current || a->Locked.current || b->Locked.current);
    EXPECT_FALSE(objects.FocusSearch);
}

TEST_F(ViewportOverlayTest, PictureWithLabelsAndAxisRenderedInProcess)
{
    Place(9, {0, 0, 0}, "Null object 1");
    TestObject* noted = Place(11, {2, 0, -1}, "Sphere");
    noted->Notes.SetText("a note");
    GetObjectsWindow().ShowLabels = true;
    viewport.LookAt({6, 4, 6}, {0, 0, 0});
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    const vxapp::WindowImage image = RenderWindow();
    const int w = image.width;

    const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / "viewport-window.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    if (const char* keep = std::getenv("VX_KEEP_PICTURES"))
        std::filesystem::copy_file(png, std::filesystem::path(keep) / png.filename(),
                                   std::filesystem::copy_options::overwrite_existing);

    auto pixel = [&](float x, float y) {
        const size_t i = (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4;
        return glm::ivec3(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]);
    };
    ImGuiWindow* picture = FindWindowContaining("ViewportWindow");
    ASSERT_NE(picture, nullptr);
    const ImVec2 max(picture->Pos.x + picture->Size.x, picture->Pos.y + picture->Size.y);
    // The axis widget's centre, 48 px in from the corner, lies on the lines of its handles;
    // the stage's background there is a light grey-blue, the handles are saturated.
    bool saturated = false;
    for (float dy = -40.0f; dy <= 40.0f && !saturated; dy += 1.0f)
        for (float dx = -40.0f; dx <= 40.0f && !saturated; dx += 1.0f)
        {
            const glm::ivec3 p = pixel(max.x - 48.0f + dx, max.y - 48.0f + dy);
            const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
            saturated = hi - lo > 120;
        }
    EXPECT_TRUE(saturated) << "no axis handle near the bottom-right corner";
    // The null object's label box sits one line above its projected point: dark box, light text.
    glm::vec2 at;
    ASSERT_TRUE(viewport.ProjectToScreen(glm::vec3(0.0f), at));
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 labelCentre(static_cast<float>(viewport.screenOrigin.x) + at.x,
                             static_cast<float>(viewport.screenOrigin.y) + at.y - line);
    int dark = 0, light = 0;
    for (float dx = -40.0f; dx <= 40.0f; dx += 1.0f)
    {
        const glm::ivec3 p = pixel(labelCentre.x + dx, labelCentre.y);
        if (p.r + p.g + p.b < 150) ++dark;
        if (p.r + p.g + p.b > 600) ++light;
    }
    EXPECT_GT(dark, 10);
    EXPECT_GT(light, 3);
}

TEST_F(ViewportOverlayTest, DeleteWhileTypingInAFieldDeletesNothing)
{
    TestObject* a = Place(9, {0, 0, 0}, "A");
    const uint32_t id = a->VXId();
    GetObjectsWindow().SelectActor(a, false, false);
    // A text field in a window beside the viewport, active while the mouse is back over the picture.
    static char text[32] = "abc";
    auto frame = [this] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight));
        DrawViewportPanel();
        ImGui::SetNextWindowPos(ImVec2(kWindowWidth + 5.0f, 400.0f));
        ImGui::SetNextWindowSize(ImVec2(190.0f, 80.0f));
        ImGui::Begin("Field", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
        ImGui::Render();
    };
    const ImVec2 field(kWindowWidth + 40.0f, 415.0f);
    Mouse(field, false);
    frame();
    Mouse(field, true);
    frame();
    Mouse(field, false);
    frame();
    ASSERT_NE(GImGui->ActiveId, 0u);
    Mouse(OverPicture(), false);
    frame();
    ImGui::GetIO().KeysDown[127] = true;
    frame();
    ImGui::GetIO().KeysDown[127] = false;
    frame();
    EXPECT_NE(FindObjectById(id), nullptr);
    // With the field let go, Delete over the picture deletes.
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    frame();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    frame();
    ASSERT_EQ(GImGui->ActiveId, 0u);
    GetObjectsWindow().SelectActor(a, false, false);
    Key(127);
    EXPECT_EQ(FindObjectById(id), nullptr);
}

TEST_F(ViewportOverlayTest, InfoButtonNeedsAPictureWiderThan32Pixels)
{
    auto infoHovered = [this](float windowWidth) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(windowWidth, 400.0f));
        DrawViewportPanel();
        ImGui::Render();
        ImGuiWindow* picture = FindWindowContaining("ViewportWindow");
        if (!picture) return false;
        const ImGuiID info = ImHashStr("#image", 0, picture->GetID("vp_info"));
        const ImVec2 at(picture->Pos.x + picture->Size.x - 17.0f, picture->Pos.y + 17.0f);
        for (int frame = 0; frame < 3; ++frame)
        {
            Mouse(at, false);
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(windowWidth, 400.0f));
            DrawViewportPanel();
            ImGui::Render();
        }
        return GImGui->HoveredId == info;
    };
    EXPECT_TRUE(infoHovered(600.0f));
    EXPECT_FALSE(infoHovered(60.0f));
    // Any warning takes its place.
    StageWarnings().push_back(StageWarning{1, "Projector 1"});
    EXPECT_FALSE(infoHovered(600.0f));
    StageWarnings().clear();
}

namespace
{
// A stage object with a content picture of its own.
class ContentObject : public TestObject
{
public:
    ContentObject(uint32_t id, const glm::vec3& p) : TestObject(id, p, ViewportActorType_VideoScreen) {}
    std::shared_ptr<NodeTexture> GetContentTexture() override { return texture; }
    std::shared_ptr<NodeTexture> texture;
};
}  // namespace

TEST_F(ViewportOverlayTest, SelectedObjectLabelNeedsAContentTexture)
{
    auto* screen = CreateObjectWithNewId<ContentObject>(glm::vec3(0.0f));
    screen->Name.SetText("Screen");
    root->AddActor(screen);
    auto drawnVertices = [&](ViewportActor* object) {
        int vertices = 0;
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        const int before = list->VtxBuffer.Size;
        DrawViewportObjectLabel(list, object, ImVec2(20.0f, 700.0f));
        vertices = list->VtxBuffer.Size - before;
        ImGui::Render();
        return vertices;
    };
    EXPECT_EQ(drawnVertices(nullptr), 0);
    EXPECT_EQ(drawnVertices(screen), 0);
    screen->texture = NodeTexture::Create(1920, 1080, GL_RGBA8);
    ASSERT_TRUE(screen->texture);
    EXPECT_GT(drawnVertices(screen), 0);
    // The window passes the single selected object only: with two selected it passes none.
    TestObject* other = Place(9, {1, 0, 0}, "Other");
    GetObjectsWindow().SelectActor(screen, false, false);
    EXPECT_EQ(GetObjectsWindow().GetSingleSelectedActor(), screen);
    GetObjectsWindow().SelectActor(other, false, false);
    EXPECT_EQ(GetObjectsWindow().GetSingleSelectedActor(), nullptr);
}

// An Okul camera's label shows, beside its view, what it captures: the live device picture, or
// without a device the image it captured last; a camera with neither shows the error cross.
TEST_F(ViewportOverlayTest, AnOkulCameraLabelShowsItsCapturedImageWithoutADevice)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    root->AddActor(camera);
    camera->Resolution.SetSilently(glm::ivec2(640, 480));
    camera->RecreateStreamTarget();
    ASSERT_TRUE(camera->GetContentTexture());
    ASSERT_FALSE(camera->GetCaptureTexture()) << "no device";
    struct Drawn
    {
        bool image = false;
        int crossVertices = 0;
    };
    auto draw = [&](const std::shared_ptr<NodeTexture>& image) {
        Drawn drawn;
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        const int before = list->VtxBuffer.Size;
        DrawViewportObjectLabel(list, camera, ImVec2(20.0f, 700.0f));
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (image && cmd.ElemCount > 0 &&
                cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image->GetId())))
                drawn.image = true;
        // The cross is the only red the label draws for a camera whose label is not in error.
        for (int i = before; i < list->VtxBuffer.Size; ++i)
        {
            const ImU32 c = list->VtxBuffer[i].col;
            if ((c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100) ++drawn.crossVertices;
        }
        ImGui::Render();
        return drawn;
    };
    EXPECT_GT(draw(nullptr).crossVertices, 0) << "neither picture: the cross";
    camera->CaptureTexture = NodeTexture::Create(320, 240, GL_RGBA8);
    ASSERT_TRUE(camera->CaptureTexture);
    const Drawn withImage = draw(camera->CaptureTexture);
    EXPECT_TRUE(withImage.image) << "the captured image beside the view";
    EXPECT_EQ(withImage.crossVertices, 0);
}

TEST_F(ViewportOverlayTest, ADraggedKindOutlinesThePictureInTheHighlightColour)
{
    Mouse(OverPicture(), false);
    const vxapp::WindowImage before = RenderWindow();
    ImGuiWindow* picture = FindWindowContaining("ViewportWindow");
    ASSERT_NE(picture, nullptr);
    // The outline's left edge, half way down the picture.
    const float x = picture->Pos.x, y = picture->Pos.y + picture->Size.y * 0.5f;
    DragDropState().newObjectType = ViewportActorType_Projector;
    const vxapp::WindowImage during = RenderWindow();
    const ImVec4 hc = ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered);
    const glm::ivec3 highlight(static_cast<int>(hc.x * 255.0f + 0.5f), static_cast<int>(hc.y * 255.0f + 0.5f),
                               static_cast<int>(hc.z * 255.0f + 0.5f));
    const glm::ivec3 edge = Pixel(during, x, y);
    EXPECT_LE(std::abs(edge.r - highlight.r) + std::abs(edge.g - highlight.g) + std::abs(edge.b - highlight.b), 12)
        << edge.r << "," << edge.g << "," << edge.b;
    EXPECT_NE(Pixel(before, x, y), edge);
}

TEST_F(ViewportOverlayTest, SelectedObjectLabelTone)
{
    VXObjectCollection* parentFolder = NewObjectCollection("Parent");
    VXObjectCollection* folder = NewObjectCollection("Child");
    folder->Parent.current = parentFolder;
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t contentState;
        bool disabled;
        bool folderDisabled;
        ObjectLabelTone tone;
    };
    const Case cases[] = {
        {"plain object", 9, ContentState_None, false, false, ObjectLabelTone_Idle},
        {"canvas", 0, ContentState_None, false, false, ObjectLabelTone_Active},
        {"content from nodes", 1, ContentState_Nodes, false, false, ObjectLabelTone_Active},
        {"content override", 1, ContentState_Override, false, false, ObjectLabelTone_Error},
        {"disabled", 1, ContentState_Nodes, true, false, ObjectLabelTone_Error},
        {"parent folder disabled", 0, ContentState_None, false, true, ObjectLabelTone_Error},
    };
    for (const Case& c : cases)
    {
        TestObject* o = Place(c.type, {0, 0, 0}, c.what);
        o->ContentState = c.contentState;
        o->Disabled.SetSilently(c.disabled);
        o->Collection.current = folder;
        parentFolder->Disabled.SetSilently(c.folderDisabled);
        EXPECT_EQ(ViewportObjectLabelTone(*o), c.tone) << c.what;
        o->Collection.current = nullptr;
    }
}

// A group's child is listed under the group's folder: disabling that folder (or one above it)
// takes the child's content off the outputs and gives its label the disabled tone, as for the
// group itself.
TEST_F(ViewportOverlayTest, AGroupsChildInADisabledFolderCountsAsDisabled)
{
    VXObjectCollection* above = NewObjectCollection("Above");
    VXObjectCollection* folder = NewObjectCollection("Folder");
    folder->Parent.current = above;
    TestObject* group = Place(ViewportActorType_NullObject, {0, 0, 0}, "Group");
    TestObject* child = Place(1, {1, 0, 0}, "Child");
    AttachActorToParent(child, group, false);
    child->ContentState = ContentState_Nodes;
    group->Collection.current = folder;
    EXPECT_FALSE(IsContentSourceDisabled(child));
    EXPECT_EQ(ViewportObjectLabelTone(*child), ObjectLabelTone_Active);
    for (VXObjectCollection* off : {folder, above})
    {
        off->Disabled.SetSilently(true);
        EXPECT_TRUE(IsContentSourceDisabled(child)) << off->Name.Text();
        EXPECT_EQ(ViewportObjectLabelTone(*child), ObjectLabelTone_Error) << off->Name.Text();
        off->Disabled.SetSilently(false);
    }
    group->Collection.current = nullptr;
}

// The axis widget is the quick way to a view along an axis: a click on a handle puts the
// camera on that axis looking back at the stage, and the click is the widget's alone (the
// selection stays, no rectangle starts). The handle pointing up on screen is +Y's.
TEST_F(ViewportOverlayTest, AClickOnAnAxisHandleLooksAlongThatAxisAndKeepsTheSelection)
{
    TestObject* kept = Place(9, {0, 0, 0}, "Null object 1");
    GetObjectsWindow().SelectActor(kept, false, false);
    const glm::vec3 startEye(6.0f, 4.0f, 3.0f);
    viewport.LookAt(startEye, {0, 0, 0});
    Mouse(OverPicture(), false);
    Frame();
    Frame();
    ImGuiWindow* picture = FindWindowContaining("ViewportWindow");
    ASSERT_NE(picture, nullptr);
    const ImVec2 centre(picture->Pos.x + picture->Size.x - 48.0f, picture->Pos.y + picture->Size.y - 48.0f);
    // Every item the pointer meets within the widget's reach (handles of radius 8 at most 32
    // from its centre; the window's resize grip lies beyond), with one point on it.
    std::vector<std::pair<ImGuiID, ImVec2>> handles;
    for (float dy = -40.0f; dy <= 40.0f; dy += 4.0f)
        for (float dx = -40.0f; dx <= 40.0f; dx += 4.0f)
        {
            if (dx * dx + dy * dy > 40.0f * 40.0f) continue;
            const ImVec2 at(centre.x + dx, centre.y + dy);
            Mouse(at, false);
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0) continue;
            if (std::none_of(handles.begin(), handles.end(), [id](const auto& h) { return h.first == id; }))
                handles.emplace_back(id, at);
        }
    ASSERT_EQ(handles.size(), 6u) << "one handle per axis direction";
    std::vector<glm::vec3> eyes;
    for (const auto& [id, at] : handles)
    {
        viewport.LookAt(startEye, {0, 0, 0});
        Click(at);
        const glm::vec3 eye = viewport.camera.eye;
        // On one axis, ten metres out (a hair off the others so that "up" stays defined).
        int axis = -1;
        for (int k = 0; k < 3; ++k)
            if (std::abs(std::abs(eye[k]) - 10.0f) < 1e-3f) axis = k;
        ASSERT_GE(axis, 0) << "eye " << eye.x << "," << eye.y << "," << eye.z;
        const glm::vec3 snapped = axis == 0 ? glm::vec3(eye.x, 0, 0) : axis == 1 ? glm::vec3(0, eye.y, 0)
                                                                               : glm::vec3(0, 0, eye.z);
        EXPECT_TRUE(std::none_of(eyes.begin(), eyes.end(), [&](const glm::vec3& e) { return e == snapped; }));
        eyes.push_back(snapped);
        if (snapped == glm::vec3(0, 10, 0))
        {
            EXPECT_LT(at.y, centre.y) << "+Y points up on screen";
        }
        if (snapped == glm::vec3(0, -10, 0))
        {
            EXPECT_GT(at.y, centre.y) << "-Y points down on screen";
        }
        EXPECT_TRUE(GetObjectsWindow().IsSelected(kept));
        EXPECT_EQ(GetObjectsWindow().SelectedObjects.size(), 1u);
        EXPECT_FALSE(viewport.IsRectangleSelectionActive());
    }
    EXPECT_EQ(eyes.size(), 6u);
}

// The axis widget needs a picture at least 128 pixels wide and high (at UI scale 1): in a
// smaller one its handles would cover the picture and the corner's other marks.
TEST_F(ViewportOverlayTest, TheAxisWidgetNeedsAPictureOf128PixelsEachWay)
{
    viewport.LookAt({6.0f, 4.0f, 3.0f}, {0, 0, 0});
    // The distinct items the pointer meets within the widget's reach of its centre, 48 pixels in
    // from the picture's bottom-right corner.
    auto handlesIn = [this](ImVec2 window) {
        auto frame = [&] {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(window);
            DrawViewportPanel();
            ImGui::Render();
        };
        frame();
        frame();
        ImGuiWindow* picture = FindWindowContaining("ViewportWindow");
        if (!picture) return -1;
        const ImVec2 centre(picture->Pos.x + picture->Size.x - 48.0f, picture->Pos.y + picture->Size.y - 48.0f);
        std::vector<ImGuiID> seen;
        for (float dy = -40.0f; dy <= 40.0f; dy += 4.0f)
            for (float dx = -40.0f; dx <= 40.0f; dx += 4.0f)
            {
                if (dx * dx + dy * dy > 40.0f * 40.0f) continue;
                Mouse(ImVec2(centre.x + dx, centre.y + dy), false);
                frame();
                const ImGuiID id = GImGui->HoveredId;
                if (id != 0 && std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
            }
        return static_cast<int>(seen.size());
    };
    struct Case
    {
        ImVec2 window;
        int handles;
    };
    // The window's title bar and the toolbar column take their share of the window.
    const Case cases[] = {{ImVec2(600, 400), 6}, {ImVec2(150, 400), 0}, {ImVec2(600, 140), 0}};
    for (const Case& c : cases) EXPECT_EQ(handlesIn(c.window), c.handles) << c.window.x << " x " << c.window.y;
}

// A thrower or screen picked in the canvas maps or the thumbnails carries the selected flag but
// is not in the Objects window's selection: it keeps its label and its icons in the picture like
// every other object of its kind.
TEST_F(ViewportOverlayTest, AnObjectSelectedInTheCanvasMapsKeepsItsLabelAndIcon)
{
    const vxtest::NamedIconSheet sheet;
    Frame();
    Frame();
    TestObject* inObjects = Place(11, {0, 0, 0}, "In the Objects window");
    TestObject* inCanvasMaps = Place(9, {1, 0, 0}, "In the canvas maps");
    Place(11, {0, 0, 1}, "Not selected");
    GetObjectsWindow().SelectActor(inObjects, false, false);
    // As the canvas maps' selection marks it: the flag alone.
    inCanvasMaps->Selected = true;
    EXPECT_EQ(Labels(true, false),
              (std::vector<std::string>{"In the Objects window", "In the canvas maps", "Not selected"}));

    std::vector<int> icons;
    for (const DrawnIcon& icon : IconsAtObjects(false)) icons.push_back(icon.index);
    EXPECT_EQ(icons, std::vector<int>{35}) << "the null object's own icon";
    inCanvasMaps->Selected = false;
    GetObjectsWindow().ClearSelection();
}

// Objects dragged out of the picture get an arrow to the cursor: the Objects window's
// selection, which the drag carries, not what the canvas maps have selected.
TEST_F(ViewportOverlayTest, OnlyTheDraggedSelectionGetsArrowsToTheCursor)
{
    Frame();
    Frame();
    TestObject* dragged = Place(11, {0, 0, 0}, "Dragged");
    TestObject* inCanvasMaps = Place(11, {1, 0, 0}, "In the canvas maps");
    auto vertices = [this] {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        DrawObjectOverlays(list, viewport, ImVec2(0, 0), false, false, false, true);
        const int count = list->VtxBuffer.Size;
        ImGui::Render();
        return count;
    };
    const int none = vertices();
    inCanvasMaps->Selected = true;
    EXPECT_EQ(vertices(), none) << "an object the drag does not carry";
    GetObjectsWindow().SelectActor(dragged, false, false);
    EXPECT_GT(vertices(), none) << "the dragged object";
    inCanvasMaps->Selected = false;
    GetObjectsWindow().ClearSelection();
}

// The status box of the viewport's lower-right corner: the text sits inset from the corner by
// the same UI-scaled distance each way, on a box of black at alpha 136 grown 4 pixels round it.
TEST_F(ViewportOverlayTest, TheOverlayTextBoxSitsInsetFromItsCornerOnAHalfBlackBox)
{
    const float savedScale = UiScale;
    const ImVec2 corner(800.0f, 600.0f);
    const char* text = "Fly speed: 1.50";
    struct Drawn
    {
        ImVec2 boxMin, boxMax, textSize;
        ImU32 boxColour = 0;
        int vertices = 0;
    };
    auto draw = [&](float scale) {
        UiScale = scale;
        Drawn d;
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        const int before = list->VtxBuffer.Size;
        DrawOverlayTextBox(list, corner, text);
        d.vertices = list->VtxBuffer.Size - before;
        d.textSize = ImGui::CalcTextSize(text);
        if (d.vertices >= 4)
        {
            // The box is the first quad drawn, the text over it.
            d.boxMin = d.boxMax = list->VtxBuffer[before].pos;
            for (int i = before; i < before + 4; ++i)
            {
                const ImVec2 p = list->VtxBuffer[i].pos;
                d.boxMin = ImVec2(std::min(d.boxMin.x, p.x), std::min(d.boxMin.y, p.y));
                d.boxMax = ImVec2(std::max(d.boxMax.x, p.x), std::max(d.boxMax.y, p.y));
            }
            d.boxColour = list->VtxBuffer[before].col;
        }
        ImGui::Render();
        return d;
    };
    const Drawn one = draw(1.0f);
    const Drawn two = draw(2.0f);
    UiScale = savedScale;

    ASSERT_GT(one.vertices, 4) << "a box and the text's glyphs";
    EXPECT_EQ(one.boxColour, IM_COL32(0, 0, 0, 136));
    // The box is the text's rectangle grown by 4 pixels on every side.
    EXPECT_FLOAT_EQ(one.boxMax.x - one.boxMin.x, one.textSize.x + 8.0f);
    EXPECT_FLOAT_EQ(one.boxMax.y - one.boxMin.y, one.textSize.y + 8.0f);
    // The text's lower-right corner lies as far left of the corner as above it, and that inset
    // follows the UI scale.
    const float insetX = corner.x - (one.boxMax.x - 4.0f), insetY = corner.y - (one.boxMax.y - 4.0f);
    EXPECT_GT(insetX, 0.0f);
    EXPECT_FLOAT_EQ(insetX, insetY);
    EXPECT_FLOAT_EQ(corner.x - (two.boxMax.x - 4.0f), 2.0f * insetX);
    EXPECT_FLOAT_EQ(corner.y - (two.boxMax.y - 4.0f), 2.0f * insetY);

    // No text, or no list: nothing is drawn.
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int before = list->VtxBuffer.Size;
    DrawOverlayTextBox(list, corner, nullptr);
    DrawOverlayTextBox(nullptr, corner, text);
    EXPECT_EQ(list->VtxBuffer.Size, before);
    ImGui::Render();
}
