#include "stage/StageTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "assets/PresenceAssets.h"
#include "assets/VAsset.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDmxIndex.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "core/object/UndoApplier.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace stagetest;

class StageObjectInspectorTest : public uitest::PanelHarness<StageTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 980), [this] {
            if (shown) shown->DrawInspector();
            if (table) table();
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

    // The y of the item rowsAbove items above the "Uniform size" box (Name, Position, Rotation,
    // Uniform size: Position's first field is two above, Rotation's one); -1 when not found.
    float RowAboveUniformSize(long rowsAbove)
    {
        const ImGuiID uniform = IdOf("Uniform size");
        const auto items = ItemsDown(14.0f, 0.0f, 600.0f);
        const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == uniform; });
        if (at == items.end() || at - items.begin() < rowsAbove) return -1.0f;
        return (at - rowsAbove)->second + 1.0f;
    }
    // A key down for one frame and up the next, Backspace and End mapped as the platform layer
    // maps them.
    void PressKey(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeyMap[ImGuiKey_End] = 279;
        io.KeysDown[key] = true;
        Redraw();
        io.KeysDown[key] = false;
        Redraw();
    }
    // A press at the row's left and six steps of step pixels to the right, still held.
    void HoldAndDragRight(float y, float step)
    {
        Mouse(14.0f, y, false);
        Redraw();
        Mouse(14.0f, y, true);
        Redraw();
        for (int i = 1; i <= 6; ++i)
        {
            Mouse(14.0f + step * float(i), y, true);
            Redraw();
        }
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    ViewportActor* shown = nullptr;
    std::function<void()> table;  // a shared piece drawn after the inspector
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
        {"tracking system", ViewportActorType_ZovAdaruSystem, false, true, false, true},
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

TEST_F(StageObjectInspectorTest, RenamingUnderASearchDropsTheObjectOnceTheNameNoLongerMatches)
{
    TestObject* left = Add(ViewportActorType_Primitive, {0, 0, 0}, "Left");
    TestObject* right = Add(ViewportActorType_Primitive, {1, 0, 0}, "Right");
    ObjectsWindow& w = GetObjectsWindow();
    w.SearchText = "lef";
    w.ApplySearchFilter(ObjectsView_Objects);
    const int slot = SearchMatchSlot(ObjectsView_Objects);
    ASSERT_EQ(left->SearchMatch[slot], 1);
    ASSERT_EQ(right->SearchMatch[slot], 0);

    shown = left;
    const float y = Find("Name");
    ASSERT_GE(y, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    auto press = [&](int key) { PressKey(key); };
    Click(14.0f, y + 1.0f);
    press(279);
    press(8);
    EXPECT_STREQ(left->Name.Text(), "Lef");
    EXPECT_EQ(left->SearchMatch[slot], 1) << "\"Lef\" still matches";
    press(8);
    EXPECT_STREQ(left->Name.Text(), "Le");
    EXPECT_EQ(left->SearchMatch[slot], 0) << "dropped while the name is being typed";
    io.AddInputCharacter('f');
    Redraw();
    Redraw();
    EXPECT_EQ(left->SearchMatch[slot], 1) << "listed again as soon as it matches";
    EXPECT_EQ(right->SearchMatch[slot], 0);
    w.SearchText.clear();
    w.ApplySearchFilter(ObjectsView_Objects);
}

// A locked object shows where it is as text, its colour as a swatch that a click does not open,
// and a "Locked" box that unlocks it as one undo step.
TEST_F(StageObjectInspectorTest, ALockedObjectShowsItsPlaceAsTextAndItsColourAsASwatchOnly)
{
    TestObject* o = Add(ViewportActorType_Primitive, {1, 2, 3}, "Quad");
    o->Size.SetSilently({2.0f, 0.5f, 4.0f});
    o->Color.SetSilently({0.25f, 0.5f, 0.75f});
    o->Locked.SetSilently(true);
    shown = o;
    const auto panelText = [&] {
        std::string text;
        PanelFrame(ImVec2(420, 980), [&] {
            ImGui::LogToBuffer();
            o->DrawInspector();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    };
    struct Case
    {
        int32_t index;
        const char* line;
    };
    for (const Case& c : {Case{-1, "Index: Not assigned"}, Case{7, "Index: 7"}})
    {
        o->DMXIndex.SetSilently(c.index);
        const std::string text = panelText();
        for (const char* line : {"Name: Quad", c.line, "Position: 1.000, 2.000, 3.000", "Rotation: 0.000, 0.000, 0.000",
                                 "Size: 2.000, 0.500, 4.000"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    undo->ClearHistory();
    const float swatch = Find("Edit color");
    ASSERT_GE(swatch, 0.0f) << "no colour swatch";
    Click(14.0f, swatch + 1.0f);
    Redraw();
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the swatch of a locked object opened a picker";
    EXPECT_EQ(o->Color.current, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(undo->History().empty());

    const float box = Find("Locked");
    ASSERT_GE(box, 0.0f);
    Click(14.0f, box + 1.0f);
    EXPECT_FALSE(o->Locked.current);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_GE(Find("Name"), 0.0f) << "unlocked, the name is a field again";
    EXPECT_LT(Find("Edit color"), 0.0f) << "unlocked, the colour is an editor, not a swatch";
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
    // The first component of Position.
    const float y = RowAboveUniformSize(2);
    ASSERT_GE(y, 0.0f);
    HoldAndDragRight(y, 10.0f);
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

// A drag on Rotation's first field turns the object while it runs and is one undo step when it
// is let go; undo gives back the turn and the angles the field shows.
TEST_F(StageObjectInspectorTest, DraggingRotationTurnsLiveAndCommitsOnce)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    shown = o;
    undo->ClearHistory();
    // Rotation's first component.
    const float y = RowAboveUniformSize(1);
    ASSERT_GE(y, 0.0f);
    HoldAndDragRight(y, 5.0f);
    const glm::quat during = o->Rotation.current;
    const float roll = o->Rotation.EulerDegrees.x;
    EXPECT_GT(roll, 1.0f) << "the object turns while the drag runs";
    EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded during the drag";
    Mouse(44.0f, y, false);
    Redraw();
    Redraw();
    EXPECT_EQ(o->Rotation.current, during);
    ASSERT_EQ(undo->History().size(), 1u) << "the drag is one undo step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::angle(o->Rotation.current * glm::inverse(glm::quat(1, 0, 0, 0))), 0.0f, 1e-5f);
    EXPECT_NEAR(o->Rotation.EulerDegrees.x, 0.0f, 1e-4f);
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(o->Rotation.EulerDegrees.x, roll, 1e-3f);
}

// "1/0" typed into Position's first field leaves the object where it was; a number typed there
// moves it, as one undo step.
TEST_F(StageObjectInspectorTest, ATypedInfinityInPositionLeavesTheObjectWhereItWas)
{
    TestObject* o = Add(ViewportActorType_Primitive, {1, 2, 3}, "Box");
    shown = o;
    const float y = RowAboveUniformSize(2);
    ASSERT_GE(y, 0.0f);
    // Enter ends the typing, as the platform layer maps it.
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    auto type = [&](const char* text) {
        Mouse(14.0f, y, false);
        ImGui::GetIO().DeltaTime = 0.5f;
        Redraw();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            Mouse(14.0f, y, true);
            Redraw();
            Mouse(14.0f, y, false);
            Redraw();
        }
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Redraw();
        ImGui::GetIO().KeysDown[UiKey_Enter] = true;
        Redraw();
        ImGui::GetIO().KeysDown[UiKey_Enter] = false;
        Redraw();
        Redraw();
    };
    undo->ClearHistory();
    type("1/0");
    EXPECT_EQ(o->Position.current, glm::vec3(1, 2, 3));
    EXPECT_EQ(undo->History().size(), 0u);
    type("7");
    EXPECT_EQ(o->Position.current, glm::vec3(7, 2, 3));
    EXPECT_EQ(undo->History().size(), 1u);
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

// The notes commit once when their edit ends; a later edit that types a letter and takes it
// back leaves the text as it was and records nothing.
TEST_F(StageObjectInspectorTest, NotesCommitWhenTheEditEndsAndATextTakenBackRecordsNothing)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    o->Notes.SetText("abcdef");
    shown = o;
    undo->ClearHistory();
    const float header = Find("Notes");
    ASSERT_GE(header, 0.0f);
    Click(14.0f, header + 1.0f);
    const float field = Find("##vpnotes");
    ASSERT_GE(field, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    auto press = [&](int key) { PressKey(key); };
    auto leave = [&] {
        Click(700.0f, 990.0f);
        Redraw();
    };
    Click(30.0f, field + 2.0f);
    press(279);
    for (int i = 0; i < 3; ++i) press(8);
    leave();
    EXPECT_STREQ(o->Notes.Text(), "abc");
    ASSERT_EQ(undo->History().size(), 1u);

    Click(30.0f, field + 2.0f);
    press(279);
    io.AddInputCharacter('x');
    Redraw();
    Redraw();
    EXPECT_STREQ(o->Notes.Text(), "abcx");
    press(8);
    leave();
    EXPECT_STREQ(o->Notes.Text(), "abc");
    EXPECT_EQ(undo->History().size(), 1u) << "the text came back as it was";
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(o->Notes.Text(), "abcdef");
}

// The object's own "Show labels" box says when the viewport shows every label anyway: the
// viewport's switch (the L key, the settings menu and the project's stored option).
TEST_F(StageObjectInspectorTest, TheLabelsBoxSaysWhenTheViewportsShowLabelsOverridesIt)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    shown = o;
    ObjectsWindow& w = GetObjectsWindow();
    for (const bool on : {false, true})
    {
        w.ShowLabels = on;
        std::string text;
        PanelFrame(ImVec2(420, 980), [&] {
            ImGui::LogToBuffer();
            o->DrawInspector();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        EXPECT_EQ(text.find("Property overridden by \"Viewport > Show labels\".") != std::string::npos, on) << on;
    }
    w.ShowLabels = false;
}

// A surface that content areas are mapped onto offers "Show content areas" right under "Show
// labels"; the box is one undo step. Objects without areas, or holding areas without being a
// surface (projectors), do not offer it.
TEST_F(StageObjectInspectorTest, SurfacesOfferTheirContentAreasSwitchBesideTheLabels)
{
    const struct
    {
        const char* what;
        int32_t type, capabilities;
        bool offered;
    } cases[] = {
        {"video screen", ViewportActorType_VideoScreen, 0x1F, true},
        {"3D model", ViewportActorType_Model3D, 0x1B, true},
        {"primitive", ViewportActorType_Primitive, 0x02, false},
        {"projector", ViewportActorType_Projector, 0x1D, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* o = CreateObjectWithNewId<TestObject>(glm::vec3(0.0f), c.type, c.capabilities);
        o->Name.SetText("Surface");
        root->AddActor(o);
        shown = o;
        const float y = Find("Show content areas");
        EXPECT_EQ(y >= 0.0f, c.offered);
        if (c.offered && y >= 0.0f)
        {
            const float labels = Find("Show labels");
            ASSERT_GE(labels, 0.0f);
            const ImGuiID box = IdOf("Show content areas");
            const auto items = ItemsDown(14.0f, labels, y + 4.0f);
            ASSERT_GE(items.size(), 2u);
            EXPECT_EQ(items[1].first, box) << "the next item after the labels' box";
            undo->ClearHistory();
            Click(14.0f, y + 1.0f);
            EXPECT_TRUE(o->ShowContentAreas.current);
            EXPECT_EQ(undo->History().size(), 1u);
            ASSERT_TRUE(undo->Undo());
            EXPECT_FALSE(o->ShowContentAreas.current);
        }
        ClearStage();
    }
}

// ---- the DMX index ------------------------------------------------------------------------------

namespace
{
// The open popup window drawn last (a combo's list or a modal).
ImGuiWindow* TopPopup()
{
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Active || w->WasActive) && (w->Flags & ImGuiWindowFlags_Popup)) found = w;
    return found;
}

bool IsWindowShown(const char* name)
{
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->WasActive;
}
}  // namespace

class StageObjectInspectorPiecesTest : public StageObjectInspectorTest
{
protected:
    // Clicks the entry with this label in the open popup; false when it is not found.
    bool ChooseInPopup(const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID wanted = popup->GetID(label);
        const float x = popup->Pos.x + 10.0f;
        for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId != wanted) continue;
            Click(x, y);
            return true;
        }
        return false;
    }
    // Clicks the first item found at x inside the child window whose name holds `part`.
    bool ClickInChild(const char* part, float fromRight)
    {
        Redraw();
        for (ImGuiWindow* w : GImGui->Windows)
        {
            if (!(w->Active || w->WasActive) || !std::strstr(w->Name, part)) continue;
            const float x = fromRight > 0.0f ? w->Pos.x + w->Size.x - fromRight : w->Pos.x - fromRight;
            for (float y = w->Pos.y + 1.0f; y < w->Pos.y + w->Size.y; y += 2.0f)
            {
                Mouse(x, y, false);
                Redraw();
                Redraw();
                if (GImGui->HoveredId == 0) continue;
                Click(x, y);
                return true;
            }
        }
        return false;
    }
};

TEST_F(StageObjectInspectorPiecesTest, TheIndexDropDownsSetCollectionAndIndex)
{
    struct Case
    {
        const char* what;
        int32_t before;
        const char* collection;  // the entry chosen in "Collection"
        int32_t after;
    };
    const Case cases[] = {
        {"no index yet", -1, "3 [768:1023]", 768},
        {"the index in the collection is kept", 770, "5 [1280:1535]", 1282},
    };
    for (const Case& c : cases)
    {
        TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Lamp");
        o->DMXIndex.SetSilently(c.before);
        shown = o;
        undo->ClearHistory();
        const float y = Find("Collection");
        ASSERT_GE(y, 0.0f) << c.what;
        Click(14.0f, y + 1.0f);
        ASSERT_TRUE(ChooseInPopup(c.collection)) << c.what;
        EXPECT_EQ(o->DMXIndex.current, c.after) << c.what;
        EXPECT_EQ(undo->History().size(), 1u) << c.what;
        EXPECT_FALSE(IsWindowShown("Warning: Index taken##dmxindexer")) << c.what;
        ClearStage();
    }

    // The index list of the collection: the object's own entry counts as in use.
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Lamp");
    o->DMXIndex.SetSilently(768);
    shown = o;
    const float y = Find("Index");
    ASSERT_GE(y, 0.0f);
    Click(14.0f, y + 1.0f);
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->GetID("0 (768) - In use"), 0u);
    ASSERT_TRUE(ChooseInPopup("2 (770)"));
    EXPECT_EQ(o->DMXIndex.current, 770);
}

// The two index lists are padded at the interface scale, as every other popup is.
TEST_F(StageObjectInspectorPiecesTest, TheIndexListsArePaddedAtTheInterfaceScale)
{
    // The scale goes back however the test ends.
    struct KeptScale
    {
        float before = UiScale;
        ~KeptScale() { UiScale = before; }
    } kept;
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Lamp");
    o->DMXIndex.SetSilently(770);
    shown = o;
    for (float scale : {1.0f, 2.0f})
    {
        UiScale = scale;
        for (const char* list : {"Collection", "Index"})
        {
            const float y = Find(list);
            ASSERT_GE(y, 0.0f) << list;
            Click(14.0f, y + 1.0f);
            ImGuiWindow* popup = TopPopup();
            ASSERT_NE(popup, nullptr) << list;
            // (A combo list lines its text up with the field's: its sides take the frame's padding.)
            EXPECT_EQ(popup->WindowPadding.y, 8.0f * scale) << list << " at " << scale;
            ImGui::GetIO().KeysDown[UiKey_Escape] = true;
            Redraw();
            ImGui::GetIO().KeysDown[UiKey_Escape] = false;
            Redraw();
            Redraw();
        }
    }
}

TEST_F(StageObjectInspectorPiecesTest, ATakenIndexIsSetAndWarnedAbout)
{
    TestObject* first = Add(ViewportActorType_Primitive, {0, 0, 0}, "First");
    first->DMXIndex.SetSilently(1282);
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Second");
    o->DMXIndex.SetSilently(770);
    shown = o;
    const float y = Find("Collection");
    ASSERT_GE(y, 0.0f);
    Click(14.0f, y + 1.0f);
    ASSERT_TRUE(ChooseInPopup("5 [1280:1535]"));
    Redraw();
    EXPECT_EQ(o->DMXIndex.current, 1282) << "the index stays set";
    EXPECT_TRUE(IsWindowShown("Warning: Index taken##dmxindexer"));
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Redraw();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Redraw();
    Redraw();
    EXPECT_FALSE(IsWindowShown("Warning: Index taken##dmxindexer"));
}

// A canvas's section picks its index among the canvases: an index another kind of object holds
// is free there, one another canvas holds is in use and warned about.
TEST_F(StageObjectInspectorPiecesTest, ACanvasSectionCountsOnlyCanvasesAsHoldingAnIndex)
{
    // Real canvases, as the stage's start-up registers them.
    RegisterCanvasAndPrimitiveKinds();
    struct Unregister
    {
        ~Unregister() { UnregisterCanvasAndPrimitiveKinds(); }
    } unregister;
    TestObject* screen = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Screen");
    screen->DMXIndex.SetSilently(5);
    VCanvas* other = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    ASSERT_TRUE(AddStageObject(other));
    other->DMXIndex.SetSilently(7);
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    ASSERT_TRUE(AddStageObject(canvas));
    canvas->DMXIndex.SetSilently(3);
    shown = canvas;

    float y = Find("Index");
    ASSERT_GE(y, 0.0f);
    Click(14.0f, y + 1.0f);
    ASSERT_TRUE(ChooseInPopup("5 (5)")) << "the screen's index is free among the canvases";
    Redraw();
    EXPECT_EQ(canvas->DMXIndex.current, 5);
    EXPECT_FALSE(IsWindowShown("Warning: Index taken##dmxindexer"));

    y = Find("Index");
    ASSERT_GE(y, 0.0f);
    Click(14.0f, y + 1.0f);
    ASSERT_TRUE(ChooseInPopup("7 (7) - In use"));
    Redraw();
    EXPECT_EQ(canvas->DMXIndex.current, 7);
    EXPECT_TRUE(IsWindowShown("Warning: Index taken##dmxindexer"));
}

TEST_F(StageObjectInspectorPiecesTest, LookupsAnswerTheFirstHolderAndFindFreeIndexes)
{
    TestObject* screen = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Screen");
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    screen->DMXIndex.SetSilently(5);
    canvas->DMXIndex.SetSilently(5);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_StageObject, 0), canvas) << "canvases come first";
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Canvas, 0), canvas);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Mapping, 0), canvas);
    canvas->DMXIndex.SetSilently(6);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_StageObject, 0), screen);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Canvas, 0), nullptr);
    EXPECT_EQ(FindByDmxIndex(*root, 5, 42, 0), nullptr);

    for (int32_t i : {0, 1, 3}) Add(ViewportActorType_Primitive)->DMXIndex.SetSilently(i);
    int32_t index = 0;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Mapping, 0);
    EXPECT_EQ(index, 2);
    index = DmxIndexNotAssigned;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Mapping, 0);
    EXPECT_EQ(index, 2) << "a start below 0 looks from 0";
    EXPECT_EQ(FindByDmxIndex(*root, DmxIndexNotAssigned, DmxObjectKind_StageObject, 0), nullptr)
        << "objects without an index hold none";
    for (int32_t kind : {DmxObjectKind_StageObject, DmxObjectKind_Canvas})
    {
        index = 0;
        FindFreeDmxIndex(*root, index, kind, 0);
        EXPECT_EQ(index, 0) << kind;
    }
    EXPECT_TRUE(SetObjectDmxIndex(9, screen));
    EXPECT_EQ(screen->DMXIndex.current, 9);
    EXPECT_TRUE(SetObjectDmxIndex(9, nullptr));

    // With every index from the start to the last one (65535) held there is no free index:
    // the answer is "Not assigned", never a number past the range.
    for (int32_t i : {65534, 65535}) Add(ViewportActorType_Primitive)->DMXIndex.SetSilently(i);
    index = 65534;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Mapping, 0);
    EXPECT_EQ(index, DmxIndexNotAssigned);
    index = 65533;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Mapping, 0);
    EXPECT_EQ(index, 65533);
}

// Assets of different kinds may share an index: the asset kind narrows the lookup, and without
// one the dispersed assets are searched before those of the repository.
TEST_F(StageObjectInspectorPiecesTest, AssetLookupsAreNarrowedByTheAssetKind)
{
    auto asset = [&](SceneListProperty<VAsset>& list, int kind) {
        VAsset* a = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path(), kind);
        a->Type = kind;
        a->DMXIndex.SetSilently(5);
        list.items.push_back(a);
        return a;
    };
    VAsset* repositoryVideo = asset(root->RepositoryAssets, 2);
    VAsset* repositoryModel = asset(root->RepositoryAssets, 4);
    struct Case
    {
        int32_t assetKind;
        VXObject* found;
    };
    for (const Case& c : {Case{0, repositoryVideo}, Case{2, repositoryVideo}, Case{4, repositoryModel}, Case{8, nullptr}})
        EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Asset, c.assetKind), c.found) << c.assetKind;
    VAsset* dispersedModel = asset(root->DispersedAssets, 4);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Asset, 0), dispersedModel) << "dispersed first";
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_Asset, 2), repositoryVideo);
    EXPECT_EQ(FindByDmxIndex(*root, 5, DmxObjectKind_StageObject, 0), nullptr) << "assets are no stage objects";
    int32_t index = 5;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Asset, 2);
    EXPECT_EQ(index, 6);
    index = 5;
    FindFreeDmxIndex(*root, index, DmxObjectKind_Asset, 8);
    EXPECT_EQ(index, 5) << "no asset of that kind holds 5";
    root->DispersedAssets.items.clear();
    root->RepositoryAssets.items.clear();
}

// ---- "Run on", observed objects, tracker follow ------------------------------------------------

namespace
{
class NamedMachine : public MachineEntry
{
public:
    NamedMachine(std::string name, std::string address, int32_t role = MachineRole_Primary, std::string group = "Group1")
        : mName(std::move(name)), mAddress(std::move(address)), mRole(role), mGroup(std::move(group))
    {
    }
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mGroup; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mName, mAddress;
    int32_t mRole;
    std::string mGroup;
};

// A kind that observes every object offered to it.
class Observer : public TestObject
{
public:
    Observer(uint32_t id) : TestObject(id, glm::vec3(0.0f), ViewportActorType_Projector, 0) {}
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override
    {
        AddObservedObjects(objects);
        return true;
    }
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override
    {
        RemoveObservedObjects(objects);
        return true;
    }
};
}  // namespace

TEST_F(StageObjectInspectorPiecesTest, RunOnPicksMachinesByAddressInACluster)
{
    // "there" is a Secondary of the cluster whose Primary is "here".
    NamedMachine here("here", "10.0.0.1"), there("there", "10.0.0.2", MachineRole_Secondary, "here");
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here, &there};
    TestObject* o = Add(ViewportActorType_Projector, {0, 0, 0}, "Beamer");  // runs on machines
    shown = o;
    EXPECT_LT(Find("Mode"), 0.0f) << "no section without a cluster";
    DefaultClusterLink().enabled = true;
    EXPECT_GE(Find("Mode"), 0.0f);

    o->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    ImGui::NewFrame();
    ImGui::Begin(uitest::kPanelWindow);
    ImGui::PushID(static_cast<int>(o->VXId()));
    ImGui::PushID(1);  // the second machine row, drawn under its number
    const ImGuiID thereBox = ImGui::GetID("##name");
    ImGui::PopID();
    ImGui::PopID();
    ImGui::End();
    ImGui::Render();
    float y = -1.0f;
    for (const auto& [id, at] : ItemsDown(14.0f, 0.0f, 900.0f))
        if (id == thereBox) y = at;
    ASSERT_GE(y, 0.0f);
    undo->ClearHistory();
    Click(14.0f, y + 1.0f);
    EXPECT_EQ(o->WorkOn.Items(), std::vector<std::string>{"10.0.0.2"}) << "the machine's data address is kept";
    EXPECT_EQ(undo->History().size(), 1u);
    Click(14.0f, y + 1.0f);
    EXPECT_TRUE(o->WorkOn.Empty());
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

TEST_F(StageObjectInspectorPiecesTest, TheObservedTableAddsAndRemovesThroughTheClass)
{
    Observer* observer = CreateObjectWithNewId<Observer>();
    observer->Name.SetText("Beamer");
    root->AddActor(observer);
    TestObject* a = Add(ViewportActorType_Primitive, {0, 0, 0}, "A");
    Add(ViewportActorType_Thrower, {0, 0, 0}, "Not a candidate");
    table = [observer] { observer->DrawObservedObjectsTable({ViewportActorType_Primitive}, false); };
    ASSERT_TRUE(ClickInChild("RenderContentSourcesTableExEx_src", 12.0f));
    EXPECT_EQ(observer->ObservedObjects.Items(), std::vector<ViewportActor*>{a});
    EXPECT_FALSE(ClickInChild("RenderContentSourcesTableExEx_src", 12.0f)) << "nothing is left to add";
    ASSERT_TRUE(ClickInChild("RenderContentSourcesTableExEx_dst", -12.0f));
    EXPECT_TRUE(observer->ObservedObjects.Empty());
    table = nullptr;
}

TEST_F(StageObjectInspectorPiecesTest, TrackerFollowPlacesPointsAndShowsTheFollowerWithADevice)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Followed");  // follows trackers
    shown = o;
    EXPECT_LT(Find("Add point##follower"), 0.0f) << "the section starts closed";
    const float header = Find("ZovAdaru");
    ASSERT_GE(header, 0.0f);
    Click(14.0f, header + 1.0f);
    const float add = Find("Add point##follower");
    ASSERT_GE(add, 0.0f);
    Click(14.0f, add + 1.0f);
    EXPECT_EQ(SurfacePointPlacing().mode, 1);
    EXPECT_EQ(SurfacePointPlacing().target, o);
    const float stop = Find("Stop adding##follower");
    ASSERT_GE(stop, 0.0f);
    Click(14.0f, stop + 1.0f);
    EXPECT_EQ(SurfacePointPlacing().mode, 0);
    EXPECT_EQ(SurfacePointPlacing().target, nullptr);
    EXPECT_LT(Find("Apply tracking follower transform"), 0.0f) << "the follower needs a device";
    const bool snap = GetVertexSnap();
    const float snapBox = Find("Snap to vertex");
    ASSERT_GE(snapBox, 0.0f);
    Click(14.0f, snapBox + 1.0f);
    EXPECT_EQ(GetVertexSnap(), !snap) << "the global snapping choice";
    SetVertexSnap(snap);
    // The section only asks whether a device is set; the device class is not part of these tests.
    alignas(16) static char device[64];
    o->TrackFolDevice.SetSilently(reinterpret_cast<VDeviceNode*>(device));
    EXPECT_GE(Find("Apply tracking follower transform"), 0.0f);
    EXPECT_GE(Find("Velocity buffer size"), 0.0f);
    EXPECT_LT(Find("Multiplier"), 0.0f) << "shown only with interpolation on";
    o->InterpolateData.SetSilently(true);
    EXPECT_GE(Find("Multiplier"), 0.0f);
    o->TrackFolDevice.SetSilently(nullptr);

    // Deleting the target ends the placing.
    SurfacePointPlacing() = {1, o};
    shown = nullptr;
    ClearStage();
    EXPECT_EQ(SurfacePointPlacing().mode, 0);
    EXPECT_EQ(SurfacePointPlacing().target, nullptr);
}

// Tracker names are the operator's: one holding "##" is listed and previewed whole, and two
// that agree up to it are two entries, each choosing its own device.
TEST_F(StageObjectInspectorPiecesTest, TrackerDeviceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Followed");
    shown = o;
    // The section only reads a device through the hooks; the device class is not part of these tests.
    alignas(16) static char devices[2][64];
    VDeviceNode* left = reinterpret_cast<VDeviceNode*>(devices[0]);
    VDeviceNode* right = reinterpret_cast<VDeviceNode*>(devices[1]);
    TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    const TrackerDeviceHooks kept = hooks;
    hooks.name = [left](VDeviceNode& d) { return std::string(&d == left ? "Tracker##left" : "Tracker##right"); };
    hooks.type = [](VDeviceNode&) { return 10013; };
    std::vector<VDeviceNode*>& listed = GetSceneRoot()->DeviceNodeCollection.items;
    listed.push_back(left);
    listed.push_back(right);
    struct Restore
    {
        TrackerDeviceHooks& hooks;
        const TrackerDeviceHooks& kept;
        std::vector<VDeviceNode*>& listed;
        ~Restore()
        {
            hooks = kept;
            listed.resize(listed.size() - 2);
        }
    } restore{hooks, kept, listed};

    const float header = Find("ZovAdaru");
    ASSERT_GE(header, 0.0f);
    Click(14.0f, header + 1.0f);
    const float combo = Find("Tracker device");
    ASSERT_GE(combo, 0.0f);
    Click(200.0f, combo + 1.0f);
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    Redraw();  // the list as it stands once fitted to its rows
    const std::string letters = LettersDrawnInWindow(list);
    EXPECT_NE(letters.find("Tracker##left"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Tracker##right"), std::string::npos) << letters;
    // The second tracker's row, as a name row (ui/Buttons.h NameSelectable) draws it.
    const ImGuiID wanted = NameRowId(list, 1);
    float entry = -1.0f;
    for (const auto& [id, y] : PopupEntriesDown(list->Pos.x + 10.0f, list->Pos.y, list->Pos.y + list->Size.y))
        if (id == wanted) entry = y;
    ASSERT_GE(entry, 0.0f) << "the entry of the second tracker was not found";
    Click(list->Pos.x + 10.0f, entry + 1.0f);
    EXPECT_EQ(o->TrackFolDevice.current, right);
    Redraw();
    const std::string preview = LettersDrawnInWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
    EXPECT_NE(preview.find("Tracker##right"), std::string::npos) << preview;
    o->TrackFolDevice.SetSilently(nullptr);
}

TEST_F(StageObjectInspectorPiecesTest, ThePointTableEditsAndRemovesEachPointAsOneUndoStep)
{
    RegisterObjectUndoHandlers(VXType_TransformCoordinator, ZovAdaruPointUndoHandlers());
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Followed");
    o->AddZovAdaruPoint({0.1f, 0.2f, 0.3f});
    o->AddZovAdaruPoint({-0.4f, 0.5f, 0.0f});
    ASSERT_EQ(o->TrackFolObjPts.items.size(), 2u);
    const uint32_t firstId = o->FollowPoint(0)->VXId();
    shown = o;
    const float header = Find("ZovAdaru");
    ASSERT_GE(header, 0.0f);
    Click(14.0f, header + 1.0f);
    undo->ClearHistory();

    // The rows lie between the section's header and "Add point": a header row, then one row
    // per point; across a row its name, X, Y, Z, colour and remove button.
    const float add = Find("Add point##follower");
    ASSERT_GT(add, header);
    const auto down = ItemsDown(14.0f, header + 4.0f, add - 1.0f);
    ASSERT_GE(down.size(), 2u);
    const float row0 = down[down.size() - 2].second + 2.0f;  // the last two are the rows
    const std::vector<float> across = ItemsAcross(row0, 418.0f, 3.0f);
    ASSERT_EQ(across.size(), 6u) << "name, X, Y, Z, colour, remove";

    // A drag on X moves the point while it runs and commits once.
    ZovAdaruPoint* first = o->FollowPoint(0);
    const float x = first->Pos.current.x;
    Mouse(across[1], row0, false);
    Redraw();
    Mouse(across[1], row0, true);
    Redraw();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(across[1] + 5.0f * float(i), row0, true);
        Redraw();
    }
    EXPECT_GT(first->Pos.current.x, x);
    EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded during the drag";
    Mouse(across[1] + 30.0f, row0, false);
    Redraw();
    Redraw();
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(o->SpheresDirty);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(first->Pos.current.x, x);

    // The remove button of the first row: one step, which undo takes back whole.
    const glm::vec3 where = first->Pos.current;
    Click(across[5], row0);
    ASSERT_EQ(o->TrackFolObjPts.items.size(), 1u);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    EXPECT_STREQ(o->FollowPoint(0)->Name.Text(), "CTP-02");
    EXPECT_EQ(undo->History().size(), 1u) << "after the undone drag, the removal alone";
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(o->TrackFolObjPts.items.size(), 2u);
    ZovAdaruPoint* back = o->FollowPoint(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), firstId);
    EXPECT_EQ(back->Pos.current, where);
    EXPECT_EQ(back->Owner, o);
    UnregisterObjectUndoHandlers(VXType_TransformCoordinator);
}

// In a cluster, the "Run on" summary of an object left to the automatic choice with no machine
// chosen yet says where it runs, and says so with the downsampling while the object is drawn
// smaller on this machine.
TEST_F(StageObjectInspectorPiecesTest, TheRunOnSummarySaysEverywhereAndWhenTheObjectIsDownsampled)
{
    NamedMachine here("here", "10.0.0.1");
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    DefaultClusterLink().enabled = true;
    struct Case
    {
        int32_t type;
        bool downsampled;
        const char* summary;
    };
    const Case cases[] = {
        {ViewportActorType_Projector, false, "Everywhere"},
        {ViewportActorType_Projector, true, "Everywhere (downsampled)"},
        {ViewportActorType_Fixture, false, "Everywhere"},
        {ViewportActorType_Fixture, true, "Everywhere (downsampled)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + (c.downsampled ? " downsampled" : ""));
        TestObject* o = Add(c.type, {0, 0, 0}, "Runs");
        o->CapabilityFlags |= CapabilityFlags_RunOnMachines;
        o->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
        o->Downsampled = c.downsampled;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 980));
        ImGui::Begin(uitest::kPanelWindow);
        const std::string text = TextDrawnBy([&] { o->DrawInspector(); });
        ImGui::End();
        ImGui::Render();
        const bool saysDownsampled = text.find("Everywhere (downsampled)") != std::string::npos;
        EXPECT_NE(text.find(c.summary), std::string::npos) << text;
        EXPECT_EQ(saysDownsampled, c.downsampled) << text;
        ClearStage();
    }
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

namespace
{
// The orientation an object takes from Euler angles in degrees, as the inspector and the
// set-object nodes give them: GLM's Euler-angle quaternion, the angles kept as given.
TEST_F(StageObjectInspectorTest, EulerAnglesGiveTheOrientationQuaternion)
{
    TestObject* o = Add(ViewportActorType_Primitive, {0, 0, 0}, "Box");
    const struct
    {
        glm::vec3 degrees;
        glm::quat expected;  // w, x, y, z
    } cases[] = {
        {{0, 0, 0}, glm::quat(1, 0, 0, 0)},
        {{0, 90, 0}, glm::quat(0.7071068f, 0, 0.7071068f, 0)},
        {{90, 0, 0}, glm::quat(0.7071068f, 0.7071068f, 0, 0)},
        {{0, 0, 180}, glm::quat(0, 0, 0, 1)},
        {{10, 20, 30}, glm::quat(0.9515485f, 0.0381346f, 0.1893079f, 0.2392983f)},
    };
    for (const auto& c : cases)
    {
        o->UpdateOrientationFromEuler(c.degrees, PropFlag_Intermediate);
        const glm::quat q = o->Rotation.current;
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f) << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z;
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f);
        EXPECT_EQ(o->Rotation.EulerDegrees, c.degrees);
    }
}
}  // namespace
