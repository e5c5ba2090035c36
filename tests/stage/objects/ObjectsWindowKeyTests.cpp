// The Objects tool window's keys in real Dear ImGui frames: the arrow keys' row cursor with and
// without Shift, Ctrl+A over objects and every folder, Ctrl+L on one projector's field-of-view
// lock, Shift+L on the selection's Locked flags and Ctrl+F into the search field; and what the
// three browsers list at their top level.
#include "stage/objects/ProjectorTestKit.h"
#include "stage/objects/ObjectsWindowFrames.h"

#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"
#include "platform_app/KeyCodes.h"
#include "stage/ObjectsWindow.h"
#include "stage/ViewportSection.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <set>
#include <vector>

using namespace projectortest;
using stagetest::TestObject;

namespace
{
class ObjectsWindowKeys : public ProjectorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectorFixture::SetUp());
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        ImGui::DestroyContext();
        ProjectorFixture::TearDown();
    }

    // One frame of the Objects tool window, the pointer resting on its empty lower part.
    void Frame() { objectstest::ObjectsWindowFrame(MapsPanel()); }
    bool withMapsPanel = false;
    void Press(int key, bool ctrl = false, bool shift = false)
    {
        objectstest::PressInObjectsWindow(key, ctrl, shift, MapsPanel());
    }
    // The canvas maps' side panel beside the window, drawn later in the frame as the program
    // does, when withMapsPanel is set.
    std::function<void()> MapsPanel() const
    {
        if (!withMapsPanel) return {};
        return [] {
            ImGui::SetNextWindowPos(ImVec2(520, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            GetObjectsWindow().Draw(ObjectsView_CanvasMaps);
            ImGui::End();
        };
    }
    static std::set<ViewportActor*> Selected()
    {
        const std::vector<ViewportActor*>& s = GetObjectsWindow().SelectedObjects;
        return {s.begin(), s.end()};
    }
};
}  // namespace

TEST_F(ObjectsWindowKeys, ArrowsMoveTheRowCursorAndShiftStretchesTheRange)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    Frame();
    struct Step
    {
        int key;
        bool shift;
        std::set<ViewportActor*> selected;
    };
    // The drawn frame put the cursor on the first row.
    const Step steps[] = {
        {KeyCode_Down, false, {b}},        // the cursor moves down one row
        {KeyCode_Down, false, {c}},        // and the row it left lets go
        {KeyCode_Up, true, {b, c}},        // Shift stretches the range from the anchor
        {KeyCode_Up, true, {a, b, c}},
        {KeyCode_Down, true, {b, c}},      // and draws it back
        {KeyCode_Up, false, {b}},          // without Shift: one row above the anchor, alone
        {KeyCode_Up, false, {a}},
        {KeyCode_Up, false, {}},           // above the first row nothing is selected ...
        {KeyCode_Down, false, {b}},        // ... and the cursor came back to the first row
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        Press(steps[i].key, false, steps[i].shift);
        EXPECT_EQ(Selected(), steps[i].selected);
        for (TestObject* o : {a, b, c}) EXPECT_EQ(o->Selected, steps[i].selected.count(o) == 1);
    }
}

TEST_F(ObjectsWindowKeys, CtrlASelectsEveryObjectAndEveryFolderNestedOrNot)
{
    TestObject* loose = Add(4, glm::vec3(0.0f), "Loose");
    TestObject* group = Add(9, glm::vec3(0.0f), "Group");
    TestObject* child = Add(4, glm::vec3(0.0f), "Child");
    AttachActorToParent(child, group, false);
    VXObjectCollection* top = NewObjectCollection("Top");
    VXObjectCollection* inner = NewObjectCollection("Inner");
    inner->Parent.SetSilently(top);
    top->Collections.items.push_back(inner);
    TestObject* filed = Add(4, glm::vec3(0.0f), "Filed");
    filed->Collection.SetSilently(inner);
    inner->Children.items.push_back(filed);
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectedCollections.push_back(inner);  // selected before: listed once after
    Frame();

    Press(KeyCode_A, true);
    EXPECT_EQ(Selected(), (std::set<ViewportActor*>{loose, group, child, filed}));
    for (TestObject* o : {loose, group, child, filed}) EXPECT_TRUE(o->Selected);
    EXPECT_EQ(std::set<VXObjectCollection*>(w.SelectedCollections.begin(), w.SelectedCollections.end()),
              (std::set<VXObjectCollection*>{top, inner}));
    EXPECT_EQ(w.SelectedCollections.size(), 2u);

    // A alone is no shortcut.
    w.ClearSelection();
    Press(KeyCode_A);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(w.SelectedCollections.empty());
}

TEST_F(ObjectsWindowKeys, CtrlLInvertsTheFieldOfViewLockOfOneSelectedProjectorOnly)
{
    VProjector* projector = AddProjector();
    VProjector* other = AddProjector();
    TestObject* plain = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "Plain");
    ObjectsWindow& w = GetObjectsWindow();
    struct Case
    {
        const char* what;
        std::vector<ViewportActor*> selection;
        bool lockAfter;
    };
    undo->ClearHistory();
    const Case cases[] = {
        {"one projector", {projector}, true},
        {"the same again", {projector}, false},
        {"a projector and another object", {projector, plain}, false},
        {"two projectors", {projector, other}, false},
        {"one object that is no projector", {plain}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        w.ClearSelection();
        for (ViewportActor* a : c.selection) w.SelectActor(a, false, false);
        Frame();
        Press('l', true);
        EXPECT_EQ(projector->VFovLocked.current, c.lockAfter);
        EXPECT_FALSE(undo->InTransaction());
        EXPECT_FALSE(other->VFovLocked.current);
        // Ctrl+L is neither the labels' L nor Shift+L's lock.
        EXPECT_FALSE(w.ShowLabels);
        for (ViewportActor* a : c.selection) EXPECT_FALSE(a->Locked.current);
    }
    // Each inversion was one undo step.
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(projector->VFovLocked.current);
}

TEST_F(ObjectsWindowKeys, ShiftLLocksAndUnlocksTheSelectionEachAsOneUndoStep)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "A");
    TestObject* b = Add(4, glm::vec3(0.0f), "B");
    TestObject* c = Add(4, glm::vec3(0.0f), "C");
    VXObjectCollection* folder = NewObjectCollection("Folder");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(a, false, false);
    w.SelectActor(b, false, false);
    w.SelectedCollections.push_back(folder);
    Frame();
    undo->ClearHistory();

    Press('l', false, true);
    EXPECT_TRUE(a->Locked.current);
    EXPECT_TRUE(b->Locked.current);
    EXPECT_TRUE(folder->Locked.current);
    EXPECT_FALSE(c->Locked.current);
    EXPECT_FALSE(w.ShowLabels);
    EXPECT_FALSE(a->ShowLabel);

    Press('l', false, true);
    EXPECT_FALSE(a->Locked.current);
    EXPECT_FALSE(folder->Locked.current);

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(a->Locked.current);
    EXPECT_TRUE(b->Locked.current);
    EXPECT_TRUE(folder->Locked.current);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(a->Locked.current);
    EXPECT_FALSE(b->Locked.current);
    EXPECT_FALSE(folder->Locked.current);
}

TEST_F(ObjectsWindowKeys, CtrlFPutsTheKeyboardIntoTheSearchField)
{
    TestObject* a = Add(4, glm::vec3(0.0f), "Alpha");
    Add(4, glm::vec3(0.0f), "Beta");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(a, false, false);
    Frame();
    ASSERT_FALSE(ImGui::IsAnyItemActive());

    Press('f', true);
    Frame();
    EXPECT_FALSE(w.FocusSearch);  // the field took the focus
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    // What is typed now goes into the search, not to the window's single keys.
    ImGui::GetIO().AddInputCharactersUTF8("h");
    Press('h');
    EXPECT_EQ(w.SearchText, "h");
    EXPECT_FALSE(a->Hidden.Value());

    // F without Ctrl asks for no focus.
    w.FocusSearch = false;
    ImGui::ClearActiveID();
    Frame();
    Press('f');
    EXPECT_FALSE(w.FocusSearch);
}

// Ctrl+F in the Objects tool window focuses its own search field, also while the canvas maps'
// side panel, drawn after it in the same frame, shows the same browser.
TEST_F(ObjectsWindowKeys, CtrlFFocusesTheSearchFieldOfTheWindowItWasPressedIn)
{
    Add(4, glm::vec3(0.0f), "Alpha");
    withMapsPanel = true;
    Frame();
    ASSERT_FALSE(ImGui::IsAnyItemActive());
    Press('f', true);
    Frame();
    EXPECT_FALSE(GetObjectsWindow().FocusSearch);
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ASSERT_NE(GImGui->ActiveIdWindow, nullptr);
    EXPECT_STREQ(GImGui->ActiveIdWindow->Name, "OBJECTS");
}

// What each of the three browsers lists at its top level: the Objects window every kind, the
// map editors' side panels only what they map and null objects; objects in a folder or under a
// parent only below it; the "Virtual object hidden" line while virtual objects are hidden.
TEST_F(ObjectsWindowKeys, EachBrowserListsItsOwnKindsAndOnlyTopLevelRowsAtTheTop)
{
    struct Kind
    {
        int32_t type;
        const char* name;
        bool inMaps;
    };
    const Kind kinds[] = {
        {ViewportActorType_Thrower, "KThrower", true},    {ViewportActorType_VideoScreen, "KScreen", true},
        {ViewportActorType_Model3D, "KModel", true},      {ViewportActorType_Fixture, "KFixture", true},
        {ViewportActorType_NullObject, "KNull", true},    {ViewportActorType_Primitive, "KPrimitive", false},
        {ViewportActorType_Marker, "KMarker", false},     {ViewportActorType_Prop, "KProp", false},
        {ViewportActorType_ZovAdaruSystem, "KTracking", false}, {ViewportActorType_Okul, "KOkul", false},
    };
    for (const Kind& k : kinds) Add(k.type, glm::vec3(0.0f), k.name);
    TestObject* group = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "KGroup");
    TestObject* child = Add(ViewportActorType_Fixture, glm::vec3(0.0f), "KChild");
    AttachActorToParent(child, group, false);
    VXObjectCollection* folder = NewObjectCollection("KFolder");
    TestObject* filed = Add(ViewportActorType_Fixture, glm::vec3(0.0f), "KFiled");
    filed->Collection.SetSilently(folder);
    folder->Children.items.push_back(filed);
    for (uint32_t view : {ObjectsView_Objects, ObjectsView_CanvasMaps, ObjectsView_OutputMaps})
        GetObjectsWindow().ApplySearchFilter(view);

    auto drawn = [](uint32_t flags) {
        ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 800));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        std::string text = TextDrawnBy([&] { GetObjectsWindow().Draw(flags); });
        ImGui::End();
        ImGui::Render();
        return text;
    };
    auto shows = [](const std::string& text, const char* name) { return text.find(name) != std::string::npos; };
    for (uint32_t flags : {kObjectsToolWindowFlags, uint32_t(ObjectsView_CanvasMaps), uint32_t(ObjectsView_OutputMaps)})
    {
        SCOPED_TRACE(flags);
        const bool maps = flags != kObjectsToolWindowFlags;
        const std::string text = drawn(flags);
        for (const Kind& k : kinds) EXPECT_EQ(shows(text, k.name), !maps || k.inMaps) << k.name << " in \"" << text << "\"";
        EXPECT_TRUE(shows(text, "KGroup"));
        EXPECT_TRUE(shows(text, "KFolder"));
        // Not rows of their own at the top: the folder (open, and drawn before the loose
        // objects) shows its member once, under it; the closed group its child not at all.
        const size_t filedAt = text.find("KFiled");
        ASSERT_NE(filedAt, std::string::npos);
        EXPECT_EQ(text.find("KFiled", filedAt + 1), std::string::npos);
        EXPECT_LT(text.find("KFolder"), filedAt);
        EXPECT_LT(filedAt, text.find("KThrower"));
        EXPECT_FALSE(shows(text, "KChild"));
        EXPECT_FALSE(shows(text, "Virtual object hidden"));
    }
    GetViewportSectionOptions().hideVirtual = true;
    EXPECT_TRUE(shows(drawn(kObjectsToolWindowFlags), "Virtual object hidden"));
    GetViewportSectionOptions().hideVirtual = false;
}

// A left or a right click in the browser that hits no row lets go of the selection, objects and
// collections alike; a click outside the window changes nothing.
TEST_F(ObjectsWindowKeys, AClickOnNoRowDeselectsEverything)
{
    TestObject* a = Add(ViewportActorType_Primitive, glm::vec3(0.0f), "A");
    VXObjectCollection* folder = NewObjectCollection("Folder");
    ObjectsWindow& w = GetObjectsWindow();
    struct Case
    {
        const char* what;
        ImVec2 at;
        int button;
        bool deselects;
    };
    const Case cases[] = {
        {"left click below the rows", {120.0f, 380.0f}, 0, true},
        {"right click below the rows", {120.0f, 380.0f}, 1, true},
        {"left click outside the window", {700.0f, 380.0f}, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        w.ClearSelection();
        w.SelectActor(a, false, false);
        w.SelectedCollections.push_back(folder);
        ImGuiIO& io = ImGui::GetIO();
        for (bool down : {false, true, false})
        {
            io.MouseDown[c.button] = down;
            io.MousePos = c.at;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            w.Draw(kObjectsToolWindowFlags);
            ImGui::End();
            ImGui::Render();
        }
        EXPECT_EQ(w.SelectedObjects.empty(), c.deselects);
        EXPECT_EQ(w.SelectedCollections.empty(), c.deselects);
        EXPECT_EQ(a->Selected, !c.deselects);
    }
}
