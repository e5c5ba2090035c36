// Editing the stage from the Objects window and the viewport keys, in real Dear ImGui frames
// where the keys and the mouse matter and on the model otherwise: copy, paste and duplicate
// (names and share names of the copies, the paste under the mouse, collections and their
// nesting, hostile clipboard text), deletion as one undo step, renaming, new collections and
// the map editors' visibility buttons.
#include "stage/StageTestKit.h"

#include "ui/UiTestKit.h"
#include "support/DuplicateKeepsClipboard.h"
#include "core/util/DragDropState.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageDragDrop.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"

#include <imgui_internal.h>

#include <algorithm>
#include <glm/gtx/string_cast.hpp>

namespace
{
using stagetest::StageTest;
using stagetest::TestObject;

constexpr int kKeyC = 'c', kKeyV = 'v', kKeyW = 'w', kKeyDelete = 127, kKeyEnter = 13;

// A projector or thrower of the tests: a test object that also has the share name the copies
// must keep unique.
class ShareObject : public TestObject
{
public:
    ShareObject(uint32_t id, const glm::vec3& position, int32_t type)
        : TestObject(id, position, type), ShareName(this, 187, "", RecordPropertyChange)
    {
        AddProperty(&ShareName);
    }
    void WriteJson(JsonWriter& w) override
    {
        ViewportActor::WriteJson(w);
        w.Key("Data");
        w.StartObject();
        w.Member("ShareName", ShareName.Text());
        w.EndObject();
    }
    void ReadDataJson(const JsonValue& data) override
    {
        const JsonValue* name = FindJsonMember("ShareName", data);
        if (name && name->IsString()) ShareName.SetText(name->GetString());
    }
    VXSizedStringProperty<32> ShareName;
};

class ObjectsEditingTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        for (int32_t type : {3, 4})
        {
            UnregisterStageObjectMaker(type);
            RegisterStageObjectMaker(type, StageObjectMaker{[type](uint32_t id, const glm::vec3& p, const JsonValue&) {
                                                                return static_cast<ViewportActor*>(
                                                                    CreateObject<ShareObject>(id, p, type));
                                                            },
                                                            false});
        }
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
        SetClipboardText("");
        // The viewport fills the display and looks at the origin from (0, 10, 10).
        viewport = std::make_unique<StageViewport>();
        viewport->width = 1280;
        viewport->height = 720;
        viewport->screenOrigin = {0, 0};
        viewport->LookAt({0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
        SetStageViewport(viewport.get());
    }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        viewport.reset();
        GetObjectsWindow() = ObjectsWindow{};
        ClearDragPayload();
        SetClipboardText("");
        ImGui::DestroyContext();
        StageTest::TearDown();
    }

    ShareObject* AddDevice(int32_t type, const glm::vec3& position, const char* name, const char* share)
    {
        auto* o = CreateObjectWithNewId<ShareObject>(position, type);
        o->Name.SetText(name);
        o->ShareName.SetText(share);
        root->AddActor(o);
        return o;
    }

    // One frame: the Objects tool window on the left half, and the viewport's key handling for
    // the frame when the mouse is over the right half.
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        GetObjectsWindow().Draw(viewFlags);
        ImGui::End();
        if (ImGui::GetIO().MousePos.x > 500.0f) HandleStageEditShortcuts();
        ImGui::Render();
    }
    void MouseAt(float x, float y, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }
    void Press(int key, bool ctrl)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
        io.KeyCtrl = false;
    }
    // The y of each browser row, found by moving the pointer down the name column.
    std::vector<float> RowsY()
    {
        std::vector<float> ys;
        ImGuiID last = 0;
        int items = 0;
        for (float y = 1.0f; y < 400.0f; y += 2.0f)
        {
            MouseAt(kRowX, y);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0 || id == last) continue;
            last = id;
            if (++items > 2) ys.push_back(y + 3.0f);
        }
        MouseAt(-100.0f, -100.0f);
        Frame();
        return ys;
    }
    void Click(float y, float x = kRowX)
    {
        MouseAt(x, y);
        Frame();
        MouseAt(x, y, true);
        Frame();
        MouseAt(x, y);
        Frame();
    }
    static std::vector<ViewportActor*> Stage() { return CollectEveryActor(); }
    ViewportActor* Named(const std::string& name)
    {
        for (ViewportActor* a : Stage())
            if (name == a->Name.Text()) return a;
        return nullptr;
    }
    // The events of the newest undo step with that stage and event number.
    int CountEvents(int stage, int event, int propId = -1)
    {
        if (undo->History().empty()) return -1;
        rapidjson::Document d;
        d.Parse(undo->History().back().record.c_str());
        int n = 0;
        for (const JsonValue& e : d["UndoRedo"].GetArray())
            if (e["Stage"].GetInt() == stage && e["Event"].GetInt() == event &&
                (propId < 0 || (e.HasMember("PropId") && e["PropId"].GetInt() == propId)))
                ++n;
        return n;
    }

    // The x of each button right of the name on a row, left to right.
    std::vector<float> ButtonsX(float y)
    {
        MouseAt(kRowX, y);
        Frame();
        Frame();
        const ImGuiID name = GImGui->HoveredId;
        std::vector<float> xs;
        ImGuiID last = name;
        for (float x = kRowX; x < 500.0f; x += 1.0f)
        {
            MouseAt(x, y);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != name && id != last) xs.push_back(x + 2.0f);
            last = id;
        }
        MouseAt(-100.0f, -100.0f);
        Frame();
        return xs;
    }

    // A double-click on the first letters of the name in the row at y, which opens its rename
    // field, and the frames the field takes to open.
    void DoubleClickName(float y)
    {
        Click(y, kNameX);
        MouseAt(kNameX, y, true);
        Frame();
        MouseAt(kNameX, y);
        Frame();
        Frame();
    }

    // Escape in an open name field closes it, gives back the name the object had and leaves
    // nothing to undo.
    template <class Named>
    void ExpectEscapeGivesTheNameBack(Named& object, const char* was)
    {
        Press(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        Frame();
        EXPECT_FALSE(ImGui::IsAnyItemActive());
        EXPECT_STREQ(object.Name.Text(), was);
        EXPECT_EQ(undo->History().size(), 0u);
    }

    static constexpr float kRowX = 120.0f;
    // Over the first letters of a row's name, right of its arrow's room and its icon.
    static constexpr float kNameX = 76.0f;
    uint32_t viewFlags = kObjectsToolWindowFlags;
    std::unique_ptr<StageViewport> viewport;
    vxtest::LogCapture log;
};

TEST_F(ObjectsEditingTest, PastedProjectorTakesTheNextFreeNumberAndLandsUnderTheMouse)
{
    ShareObject* first = AddDevice(4, {2.0f, 1.0f, 3.0f}, "Projector 1", "Left");
    AddDevice(4, {-2.0f, 1.0f, 0.0f}, "Projector 3", "Right");
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    Click(rows[0]);
    ASSERT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{first});
    Press(kKeyC, true);
    EXPECT_TRUE(log.Contains("Selection copied to clipboard"));

    // Ctrl+V over the middle of the viewport: the ray from (0, 10, 10) through the origin meets
    // the copies' height 1 at (0, 1, 1).
    MouseAt(640.0f, 360.0f);
    Press(kKeyV, true);
    ASSERT_EQ(Stage().size(), 3u);
    ViewportActor* copy = Named("Projector 4");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->VXId(), first->VXId());
    EXPECT_NEAR(copy->Position.current.x, 0.0f, 1e-3f) << glm::to_string(copy->Position.current);
    EXPECT_NEAR(copy->Position.current.y, 1.0f, 1e-3f);
    EXPECT_NEAR(copy->Position.current.z, 1.0f, 1e-3f);
    EXPECT_EQ(first->Position.current, glm::vec3(2.0f, 1.0f, 3.0f));
    EXPECT_STREQ(static_cast<ShareObject*>(copy)->ShareName.Text(), "Left.copy");
    EXPECT_EQ(copy->DMXIndex.Value(), -1);
    // Only the copy is selected.
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{copy});
    EXPECT_FALSE(first->Selected);

    // One undo step takes it away; redo brings it back under its id.
    const uint32_t id = copy->VXId();
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Stage().size(), 2u);
    EXPECT_EQ(Named("Projector 4"), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_NE(Named("Projector 4"), nullptr);
    EXPECT_EQ(Named("Projector 4")->VXId(), id);
    EXPECT_EQ(Stage().size(), 3u);
}

TEST_F(ObjectsEditingTest, ShareNamesStayUniqueAmongProjectorsAndThrowersTogether)
{
    ShareObject* projector = AddDevice(4, {0.0f, 0.0f, 0.0f}, "Projector 1", "Left");
    AddDevice(3, {0.0f, 0.0f, 0.0f}, "Thrower 1", "Left.copy");
    ShareObject* longName = AddDevice(4, {0.0f, 0.0f, 0.0f}, "Projector 2", "abcdefghijklmnopqrstuvwxyz0");
    ObjectsWindow& w = GetObjectsWindow();

    // A thrower holds "Left.copy" already: the projector's copy gets random letters.
    w.ClearSelection();
    w.SelectActor(projector, false, false);
    w.DuplicateSelection(false);
    ASSERT_EQ(w.SelectedObjects.size(), 1u);
    const std::string share = static_cast<ShareObject*>(w.SelectedObjects.front())->ShareName.Text();
    ASSERT_EQ(share.size(), std::string("Left.copy_").size() + 8) << share;
    EXPECT_EQ(share.substr(0, 10), "Left.copy_");
    EXPECT_TRUE(std::all_of(share.begin() + 10, share.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    // A duplicate leaves the clipboard as it was (empty here) and the copy where the original is.
    EXPECT_TRUE(GetClipboardText().empty());
    EXPECT_EQ(w.SelectedObjects.front()->Position.current, projector->Position.current);

    // 27 characters and ".copy" are cut to 28 characters and "...".
    w.ClearSelection();
    w.SelectActor(longName, false, false);
    w.DuplicateSelection(false);
    EXPECT_STREQ(static_cast<ShareObject*>(w.SelectedObjects.front())->ShareName.Text(),
                 "abcdefghijklmnopqrstuvwxyz0....");
}

// The line each pasted object logs (the status line shows it) names the object the stage now
// holds, under the name the paste gave it, not the copied object's name again.
TEST_F(ObjectsEditingTest, EachCopyLogsItsCreationUnderItsOwnName)
{
    ShareObject* first = AddDevice(4, {0.0f, 0.0f, 0.0f}, "Projector 1", "Left");
    AddDevice(4, {1.0f, 0.0f, 0.0f}, "Projector 3", "Right");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(first, false, false);
    log.Reset();
    w.DuplicateSelection(false);
    ASSERT_NE(Named("Projector 4"), nullptr);
    EXPECT_TRUE(log.Contains("\"Projector 4\" created")) << log.Text();
    EXPECT_FALSE(log.Contains("\"Projector 1\" created")) << log.Text();
}

// An object duplicate leaves what the operator had copied on the clipboard.
TEST_F(ObjectsEditingTest, ADuplicateKeepsWhatTheOperatorHadCopied)
{
    ShareObject* projector = AddDevice(4, {0.0f, 0.0f, 0.0f}, "Projector 1", "Left");
    ObjectsWindow& w = GetObjectsWindow();
    vxtest::ExpectADuplicateKeepsTheClipboard([&] { return Stage().size(); }, [&] {
        w.ClearSelection();
        w.SelectActor(projector, false, false);
        w.DuplicateSelection(true);
    });
}

// A share name as long as the property holds, copied twice: the second copy's name is its own
// within the property's 31 characters (the random letters kept, the name before them cut), not
// the first copy's name again once cut to fit.
TEST_F(ObjectsEditingTest, ASecondCopyOfALongShareNameGetsANameOfItsOwn)
{
    ShareObject* longName = AddDevice(4, {0.0f, 0.0f, 0.0f}, "Projector 2", "abcdefghijklmnopqrstuvwxyz0");
    ObjectsWindow& w = GetObjectsWindow();
    std::vector<std::string> shares{longName->ShareName.Text()};
    for (int i = 0; i < 2; ++i)
    {
        w.ClearSelection();
        w.SelectActor(longName, false, false);
        w.DuplicateSelection(false);
        ASSERT_EQ(w.SelectedObjects.size(), 1u);
        shares.emplace_back(static_cast<ShareObject*>(w.SelectedObjects.front())->ShareName.Text());
    }
    EXPECT_EQ(shares[1], "abcdefghijklmnopqrstuvwxyz0....");
    EXPECT_NE(shares[2], shares[1]) << "two copies share the name " << shares[2];
    EXPECT_NE(shares[2], shares[0]);
    ASSERT_EQ(shares[2].size(), 31u) << shares[2];
    EXPECT_EQ(shares[2].substr(0, 22), shares[1].substr(0, 22));
    EXPECT_EQ(shares[2][22], '_');
    EXPECT_TRUE(std::all_of(shares[2].begin() + 23, shares[2].end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        << shares[2];
}

// Names as long as their fields hold, copied twice: each copy's name is its own within its field
// (31 characters for an object, 127 for a collection), not the original's again, or the first
// copy's, once the number added for uniqueness is cut off.
TEST_F(ObjectsEditingTest, CopiesOfFullLengthNamesGetNamesOfTheirOwnThatFit)
{
    struct Case
    {
        std::string object;
        std::string folder;
    };
    for (const Case& c : {Case{"Downstage right video wall edge", std::string(127, 'f')},
                          Case{"Upstage left truss projector 99", std::string(124, 'g') + " 99"}})
    {
        SCOPED_TRACE(c.object);
        ASSERT_EQ(c.object.size(), 31u);
        ASSERT_EQ(c.folder.size(), 127u);
        TestObject* object = Add(13, {0.0f, 0.0f, 0.0f}, c.object.c_str());
        VXObjectCollection* folder = NewObjectCollection(c.folder);
        ASSERT_EQ(folder->Name.Text(), c.folder);
        ObjectsWindow& w = GetObjectsWindow();
        std::vector<std::string> objects{c.object}, folders{c.folder};
        for (int i = 0; i < 2; ++i)
        {
            w.ClearSelection();
            w.SelectActor(object, false, false);
            w.SelectCollection(folder, false, false);
            w.DuplicateSelection(false);
            ASSERT_EQ(w.SelectedObjects.size(), 1u);
            ASSERT_EQ(w.SelectedCollections.size(), 1u);
            objects.emplace_back(w.SelectedObjects.front()->Name.Text());
            folders.emplace_back(w.SelectedCollections.front()->Name.Text());
        }
        for (const std::vector<std::string>* names : {&objects, &folders})
            for (size_t i = 0; i < names->size(); ++i)
                for (size_t j = i + 1; j < names->size(); ++j)
                    EXPECT_NE((*names)[i], (*names)[j]) << "names " << i << " and " << j << " are the same";
        EXPECT_EQ(objects[1].substr(0, 20), c.object.substr(0, 20));
        EXPECT_EQ(folders[1].substr(0, 100), c.folder.substr(0, 100));
    }
}

TEST_F(ObjectsEditingTest, CopiedCollectionsKeepTheirNestingWithTheNewCopies)
{
    VXObjectCollection* outer = NewObjectCollection("Stage");
    VXObjectCollection* inner = NewObjectCollection("Truss");
    VXObjectCollection* other = NewObjectCollection("Other");
    TestObject* a = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
    TestObject* b = Add(13, {2.0f, 0.0f, 0.0f}, "Marker 1");
    TestObject* loose = Add(13, {3.0f, 0.0f, 0.0f}, "Marker 2");
    MoveIntoObjectCollection(inner, *outer);
    MoveIntoObjectCollection(a, *outer);
    MoveIntoObjectCollection(b, *inner);
    MoveIntoObjectCollection(loose, *other);
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();

    w.SelectCollection(outer, false, false);
    w.SelectActor(loose, false, false);
    w.DuplicateSelection(false);

    // Two collections and three objects were pasted, and only they are selected.
    ASSERT_EQ(w.SelectedCollections.size(), 2u);
    ASSERT_EQ(ObjectCollectionList().size(), 5u);
    VXObjectCollection* outerCopy = w.SelectedCollections[0];
    VXObjectCollection* innerCopy = w.SelectedCollections[1];
    EXPECT_STREQ(outerCopy->Name.Text(), "Stage 1");
    EXPECT_STREQ(innerCopy->Name.Text(), "Truss 1");
    EXPECT_EQ(innerCopy->Parent.current, outerCopy);
    EXPECT_EQ(outerCopy->Collections.items, std::vector<VXObjectCollection*>{innerCopy});
    EXPECT_EQ(outer->Collections.items, std::vector<VXObjectCollection*>{inner});
    ASSERT_EQ(w.SelectedObjects.size(), 3u);
    for (ViewportActor* copy : w.SelectedObjects) EXPECT_TRUE(copy->Selected);
    EXPECT_FALSE(a->Selected);
    ViewportActor* aCopy = Named("Null 2");
    // The loose marker was selected first, the collection's content joins after it.
    ViewportActor* looseCopy = Named("Marker 3");
    ViewportActor* bCopy = Named("Marker 4");
    ASSERT_TRUE(aCopy && bCopy && looseCopy);
    EXPECT_EQ(aCopy->Collection.current, outerCopy);
    EXPECT_EQ(bCopy->Collection.current, innerCopy);
    // A copy whose collection was not copied joins that same collection.
    EXPECT_EQ(looseCopy->Collection.current, other);
    EXPECT_EQ(other->Children.items, (std::vector<ViewportActor*>{loose, looseCopy}));

    // The whole duplicate is one undo step.
    ASSERT_EQ(undo->History().size(), 1u);
    // The copies are found again after the redo by their ids, read while they stand.
    const uint32_t outerId = outerCopy->VXId(), innerId = innerCopy->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(ObjectCollectionList().size(), 3u);
    EXPECT_EQ(Stage().size(), 3u);
    EXPECT_EQ(other->Children.items, std::vector<ViewportActor*>{loose});

    // Redo brings the copies back with their nesting and their folders.
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(ObjectCollectionList().size(), 5u);
    EXPECT_EQ(Stage().size(), 6u);
    auto* outerBack = dynamic_cast<VXObjectCollection*>(FindObjectById(outerId));
    auto* innerBack = dynamic_cast<VXObjectCollection*>(FindObjectById(innerId));
    ASSERT_TRUE(outerBack && innerBack);
    EXPECT_EQ(innerBack->Parent.current, outerBack);
    EXPECT_EQ(outerBack->Collections.items, std::vector<VXObjectCollection*>{innerBack});
    ViewportActor* bBack = Named("Marker 4");
    ViewportActor* looseBack = Named("Marker 3");
    ASSERT_TRUE(bBack && looseBack);
    EXPECT_EQ(bBack->Collection.current, innerBack);
    EXPECT_EQ(innerBack->Children.items, std::vector<ViewportActor*>{bBack});
    EXPECT_EQ(looseBack->Collection.current, other);
    EXPECT_EQ(other->Children.items, (std::vector<ViewportActor*>{loose, looseBack}));
}

// A folder chosen on its own brings what it holds to the copy: its sub-folders and their
// members. A member's child objects stand outside the folder and stay out of the copy, and the
// copy marks none of them selected.
TEST_F(ObjectsEditingTest, ACopiedFolderBringsItsMembersButNotTheirChildObjects)
{
    VXObjectCollection* folder = NewObjectCollection("Rig");
    VXObjectCollection* sub = NewObjectCollection("Truss");
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
    TestObject* child = Add(13, {2.0f, 0.0f, 0.0f}, "Marker 1");
    TestObject* deep = Add(13, {3.0f, 0.0f, 0.0f}, "Marker 2");
    MoveIntoObjectCollection(sub, *folder);
    MoveIntoObjectCollection(group, *folder);
    MoveIntoObjectCollection(deep, *sub);
    AttachActorToParent(child, group, false);
    ASSERT_EQ(child->Collection.current, nullptr);
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectCollection(folder, false, false);
    w.CopySelectionToClipboard(false);

    rapidjson::Document text;
    text.Parse(GetClipboardText().c_str());
    ASSERT_TRUE(text.IsObject());
    const JsonValue& data = text["Data"];
    std::vector<uint32_t> copied;
    for (const JsonValue& id : data["OldObjects"].GetArray()) copied.push_back(id.GetUint());
    EXPECT_EQ(copied, (std::vector<uint32_t>{deep->VXId(), group->VXId()}));
    EXPECT_EQ(data["Collections"].Size(), 2u);
    EXPECT_EQ(w.SelectedCollections, (std::vector<VXObjectCollection*>{folder, sub}));
    EXPECT_TRUE(group->Selected && deep->Selected);
    EXPECT_FALSE(child->Selected);
}

TEST_F(ObjectsEditingTest, AGroupCopiedWithItsChildKeepsTheChildInTheCopy)
{
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
    TestObject* child = Add(13, {3.0f, 1.0f, 0.0f}, "Marker 1");
    AttachActorToParent(child, group, false);
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(group, true, false);
    ASSERT_EQ(w.SelectedObjects.size(), 2u);
    w.DuplicateSelection(false);

    ViewportActor* groupCopy = Named("Null 2");
    ViewportActor* childCopy = Named("Marker 2");
    ASSERT_TRUE(groupCopy && childCopy);
    EXPECT_EQ(childCopy->Parent.current, groupCopy);
    EXPECT_EQ(groupCopy->Children.items, std::vector<ViewportActor*>{childCopy});
    EXPECT_EQ(child->Parent.current, group);
    childCopy->UpdateWorldMatrix();
    const glm::vec3 world = childCopy->GetWorldPosition();
    EXPECT_NEAR(world.x, 3.0f, 1e-4f);
    EXPECT_NEAR(world.y, 1.0f, 1e-4f);

    // A child copied alone joins its group.
    w.ClearSelection();
    w.SelectActor(child, false, false);
    w.DuplicateSelection(false);
    ViewportActor* second = Named("Marker 3");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Parent.current, group);

    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Stage().size(), 2u);
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{child});
}

// Ctrl+C and Ctrl+V over the picture put the copied group's dock point (the mean of the copies'
// world positions) under the mouse at their mean height: every copy moves by the same world
// offset, a child pasted with its group as well as one that joins an existing, turned group.
TEST_F(ObjectsEditingTest, APasteUnderTheMouseMovesEveryCopyByOneWorldOffset)
{
    struct Case
    {
        const char* what;
        float groupTurn;     // degrees about +y
        bool copyGroupToo;   // else the child alone, whose copy joins the original group
    };
    for (const Case& c : {Case{"group and child", 0.0f, true}, Case{"child alone under a turned group", 90.0f, false},
                          Case{"turned group and child", 90.0f, true}})
    {
        TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
        group->Rotation.SetSilently(glm::angleAxis(glm::radians(c.groupTurn), glm::vec3(0, 1, 0)));
        group->UpdateWorldMatrix();
        TestObject* child = Add(13, {3.0f, 1.0f, 0.0f}, "Marker 1");
        AttachActorToParent(child, group, false);
        root->UpdateTransforms();
        ObjectsWindow& w = GetObjectsWindow();
        w.ClearSelection();
        if (c.copyGroupToo) w.SelectActor(group, true, false);
        else w.SelectActor(child, false, false);
        std::vector<glm::vec3> worlds;
        for (ViewportActor* a : w.SelectedObjects) worlds.push_back(a->GetWorldPosition());
        glm::vec3 dock(0.0f);
        for (const glm::vec3& p : worlds) dock += p;
        dock /= static_cast<float>(worlds.size());
        // The ray from (0, 10, 10) through the origin meets the height h at (0, h, h).
        const glm::vec3 offset = glm::vec3(0.0f, dock.y, dock.y) - dock;

        MouseAt(640.0f, 360.0f);
        Press(kKeyC, true);
        Press(kKeyV, true);
        const std::vector<ViewportActor*> copies = w.SelectedObjects;
        ASSERT_EQ(copies.size(), worlds.size()) << c.what;
        for (size_t i = 0; i < copies.size(); ++i)
        {
            copies[i]->UpdateWorldMatrix();
            const glm::vec3 expected = worlds[i] + offset;
            const glm::vec3 got = copies[i]->GetWorldPosition();
            EXPECT_LT(glm::distance(got, expected), 1e-3f)
                << c.what << ": " << copies[i]->Name.Text() << " at " << glm::to_string(got) << ", expected "
                << glm::to_string(expected);
        }
        if (!c.copyGroupToo)
        {
            EXPECT_EQ(copies[0]->Parent.current, group) << c.what;
        }
        EXPECT_LT(glm::distance(child->GetWorldPosition(), glm::vec3(3.0f, 1.0f, 0.0f)), 1e-4f) << c.what;

        // Undone and done again, the copies stand where the paste put them.
        std::vector<uint32_t> ids;
        for (ViewportActor* copy : copies) ids.push_back(copy->VXId());
        ASSERT_TRUE(undo->Undo()) << c.what;
        ASSERT_TRUE(undo->Redo()) << c.what;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            ViewportActor* again = AsViewportActor(FindObjectById(ids[i]));
            ASSERT_NE(again, nullptr) << c.what;
            again->UpdateWorldMatrix();
            EXPECT_LT(glm::distance(again->GetWorldPosition(), worlds[i] + offset), 1e-3f)
                << c.what << " after redo: " << again->Name.Text();
        }

        w.ClearSelection();
        for (ViewportActor* a : Stage()) w.SelectActor(a, false, false);
        DeleteSelectionAsUndoStep();
        ASSERT_TRUE(Stage().empty()) << c.what;
    }
}

// The selection's order is the clipboard's: a child chosen before its group is written before
// it, and its copy still goes under the group's copy, not under the original group.
TEST_F(ObjectsEditingTest, AChildChosenBeforeItsGroupGoesUnderTheGroupsCopy)
{
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
    TestObject* child = Add(13, {3.0f, 1.0f, 0.0f}, "Marker 1");
    AttachActorToParent(child, group, false);
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(child, false, false);
    w.SelectActor(group, false, false);
    ASSERT_EQ(w.SelectedObjects, (std::vector<ViewportActor*>{child, group}));
    w.DuplicateSelection(false);

    ViewportActor* groupCopy = Named("Null 2");
    ViewportActor* childCopy = Named("Marker 2");
    ASSERT_TRUE(groupCopy && childCopy);
    EXPECT_EQ(childCopy->Parent.current, groupCopy);
    EXPECT_EQ(groupCopy->Children.items, std::vector<ViewportActor*>{childCopy});
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{child});
    childCopy->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(childCopy->GetWorldPosition(), glm::vec3(3.0f, 1.0f, 0.0f)), 1e-4f);

    const uint32_t groupId = groupCopy->VXId(), childId = childCopy->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Stage().size(), 2u);
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{child});
    ASSERT_TRUE(undo->Redo());
    auto* groupAgain = AsViewportActor(FindObjectById(groupId));
    auto* childAgain = AsViewportActor(FindObjectById(childId));
    ASSERT_TRUE(groupAgain && childAgain);
    EXPECT_EQ(childAgain->Parent.current, groupAgain);
    EXPECT_EQ(groupAgain->Children.items, std::vector<ViewportActor*>{childAgain});
    childAgain->UpdateWorldMatrix();
    EXPECT_LT(glm::distance(childAgain->GetWorldPosition(), glm::vec3(3.0f, 1.0f, 0.0f)), 1e-4f);
}

// The clipboard outlives the show, and ids start again in the next: there the old ids of the
// copied objects' folder and group, and of a copied folder's parent, name unrelated ones. The
// copies then go to the top, never into those.
TEST_F(ObjectsEditingTest, PastedInAnotherShowTheCopiesTakeNoFolderOrGroupThatOnlySharesAnOldId)
{
    VXObjectCollection* folder = NewObjectCollection("Truss");
    VXObjectCollection* outer = NewObjectCollection("Stage");
    VXObjectCollection* inner = NewObjectCollection("Floor");
    MoveIntoObjectCollection(inner, *outer);
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Null 1");
    TestObject* inFolder = Add(13, {2.0f, 0.0f, 0.0f}, "Marker 1");
    TestObject* inGroup = Add(13, {3.0f, 0.0f, 0.0f}, "Marker 2");
    MoveIntoObjectCollection(inFolder, *folder);
    AttachActorToParent(inGroup, group, false);
    const uint32_t folderId = folder->VXId(), outerId = outer->VXId(), groupId = group->VXId();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(inFolder, false, false);
    w.SelectActor(inGroup, false, false);
    w.SelectCollection(inner, false, false);
    w.CopySelectionToClipboard(false);

    // The next show: its own folders and group, made under the ids the copied show used.
    w.ClearSelection();
    ClearStage();
    undo->ClearHistory();
    std::vector<VXObjectCollection*> others;
    for (uint32_t id : {folderId, outerId})
    {
        auto* other = CreateObject<VXObjectCollection>(id, VXType_ObjectCollection);
        ASSERT_EQ(other->VXId(), id);
        other->Name.SetText(id == folderId ? "Lights" : "Sound");
        ObjectCollectionList().push_back(other);
        others.push_back(other);
    }
    auto* otherGroup = CreateObject<TestObject>(groupId, glm::vec3(5.0f, 0.0f, 0.0f), 9);
    ASSERT_EQ(otherGroup->VXId(), groupId);
    otherGroup->Name.SetText("Null 7");
    root->AddActor(otherGroup);
    {
        ScopedUndoStep step("");
        w.PasteFromClipboard();
    }
    ViewportActor* folderCopy = Named("Marker 1");
    ViewportActor* groupCopy = Named("Marker 2");
    ASSERT_TRUE(folderCopy && groupCopy);
    EXPECT_EQ(folderCopy->Collection.current, nullptr) << "the copy went into another show's folder";
    EXPECT_EQ(groupCopy->Parent.current, nullptr) << "the copy went under another show's group";
    for (VXObjectCollection* other : others)
    {
        EXPECT_TRUE(other->Children.items.empty()) << other->Name.Text();
        EXPECT_TRUE(other->Collections.items.empty()) << other->Name.Text();
    }
    EXPECT_TRUE(otherGroup->Children.items.empty());
    ASSERT_EQ(w.SelectedCollections.size(), 1u);
    EXPECT_STREQ(w.SelectedCollections[0]->Name.Text(), "Floor");
    EXPECT_EQ(w.SelectedCollections[0]->Parent.current, nullptr);
}

TEST_F(ObjectsEditingTest, ClipboardTextThatIsNotTheStagesChangesNothing)
{
    TestObject* a = Add(13, {0.0f, 0.0f, 0.0f}, "Marker 1");
    const std::string object = R"({"VXId":)" + std::to_string(a->VXId()) +
                               R"(,"VXType":0,"Type":13,"Name":"Marker 1","Pos":[1,2,3]})";
    struct Case
    {
        std::string text;
        size_t objectsAfter;
        bool errorLine;
    };
    const std::vector<Case> cases = {
        {"{\"Source\": \"Viewport\", \"Data\": {", 1, true},
        {"not json at all", 1, true},
        {"[1, 2, 3]", 1, false},
        {R"({"Source": "Timeline", "Data": {"Objects": [)" + object + "]}}", 1, false},
        {R"({"Source": 7, "Data": {"Objects": [)" + object + "]}}", 1, false},
        {R"({"Source": "Viewport"})", 1, false},
        {R"({"Source": "Viewport", "Data": {"Collections": [{"VXId": 5, "VXType": 24, "Name": "F"}]}})", 1, false},
        {R"({"Source": "Viewport", "Data": {"Objects": 5, "OldObjects": "x"}})", 1, false},
        // Fewer "OldObjects" than "Objects", and entries that are not ids: copies from JSON alone.
        {R"({"Source": "Viewport", "Data": {"OldObjects": [], "Objects": [)" + object + "," + object + "]}}", 3, false},
        {R"({"Source": "Viewport", "Data": {"OldObjects": ["x", -4, 1e30], "Objects": [)" + object + ", 17, []]}}", 4, false},
        // Collections naming each other as parents: no loop is made.
        {R"({"Source": "Viewport", "Data": {"Collections": [{"VXId": 900001, "VXType": 24, "Name": "F", "Parent": 900002},
             {"VXId": 900002, "VXType": 24, "Name": "G", "Parent": 900001}], "Objects": []}})",
         4, false},
        // A 3D model from another project: its source is not here, so it loads like a new one.
        {R"({"Source": "Viewport", "Data": {"OldObjects": [999999], "Objects": [{"VXId": 999999, "VXType": 0, "Type": 12, "Name": "Car"}]}})",
         5, false},
    };
    ObjectsWindow& w = GetObjectsWindow();
    for (const Case& c : cases)
    {
        log.Reset();
        SetClipboardText(c.text);
        {
            ScopedUndoStep step("");
            w.PasteFromClipboard();
        }
        EXPECT_EQ(Stage().size(), c.objectsAfter) << c.text;
        EXPECT_EQ(log.Contains("Failed to parse clipboard contents"), c.errorLine) << c.text;
        EXPECT_STREQ(a->Name.Text(), "Marker 1");
        EXPECT_EQ(GetClipboardText(), c.text);
    }
    EXPECT_STREQ(Named("Marker 3")->Name.Text(), "Marker 3");
    ASSERT_EQ(ObjectCollectionList().size(), 2u);
    EXPECT_EQ(ObjectCollectionList()[0]->Parent.current, ObjectCollectionList()[1]);
    EXPECT_EQ(ObjectCollectionList()[1]->Parent.current, nullptr);
    EXPECT_TRUE(IsCollectionChainShownInCanvasMap(ObjectCollectionList()[0]));
    ASSERT_NE(Named("Car"), nullptr);
    EXPECT_EQ(Named("Car")->Mesh, nullptr);
}

// A dock point is three numbers a float holds: hand-made text with a number past a float, a
// short array or a text in it has no dock point, and its copies land where their "Pos" puts them
// rather than at an infinite offset (or one taken from made-up zeros).
TEST_F(ObjectsEditingTest, ADockPointThatIsNotThreeFloatsLeavesTheCopiesOnTheirOwnPlaces)
{
    const std::string object = R"({"VXId": 4242, "VXType": 0, "Type": 13, "Name": "Marker 1", "Pos": [1, 2, 3]})";
    ObjectsWindow& w = GetObjectsWindow();
    MouseAt(640.0f, 360.0f);  // over the viewport: a usable dock point would move the copy
    for (const char* dock : {"[1e300, 0, 0]", "[0, -1e39, 0]", "[1, 2]", "[1, \"2\", 3]"})
    {
        SetClipboardText(R"({"Source": "Viewport", "Data": {"OldObjects": [4242], "Objects": [)" + object +
                         R"(], "Dock": )" + dock + "}}");
        {
            ScopedUndoStep step("");
            w.PasteFromClipboard();
        }
        ASSERT_EQ(w.SelectedObjects.size(), 1u) << dock;
        const glm::vec3 at = w.SelectedObjects[0]->Position.current;
        EXPECT_EQ(at, glm::vec3(1.0f, 2.0f, 3.0f)) << dock << ": " << glm::to_string(at);
    }
}

TEST_F(ObjectsEditingTest, DeletingACollectionLeavesItsContentAtTheTopLevel)
{
    VXObjectCollection* folder = NewObjectCollection("Stage");
    VXObjectCollection* sub = NewObjectCollection("Truss");
    TestObject* a = Add(13, {0.0f, 0.0f, 0.0f}, "A");
    TestObject* b = Add(13, {0.0f, 0.0f, 0.0f}, "B");
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Group");
    TestObject* child = Add(13, {2.0f, 0.0f, 0.0f}, "Child");
    TestObject* canvas = Add(0, {0.0f, 0.0f, 0.0f}, "Canvas");
    MoveIntoObjectCollection(a, *folder);
    MoveIntoObjectCollection(b, *folder);
    MoveIntoObjectCollection(sub, *folder);
    AttachActorToParent(child, group, false);
    const uint32_t groupId = group->VXId(), childId = child->VXId(), folderId = folder->VXId();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectCollection(folder, false, false);
    w.SelectActor(group, false, false);
    w.SelectActor(child, false, false);
    w.SelectActor(canvas, false, false);
    DeleteSelectionAsUndoStep();

    EXPECT_EQ(ObjectCollectionList(), std::vector<VXObjectCollection*>{sub});
    EXPECT_EQ(sub->Parent.current, nullptr);
    EXPECT_EQ(a->Collection.current, nullptr);
    EXPECT_EQ(b->Collection.current, nullptr);
    // The canvas stays for the canvas maps to delete; the group and its child go.
    EXPECT_EQ(Stage(), (std::vector<ViewportActor*>{canvas, a, b}));
    EXPECT_EQ(w.SelectedObjects, std::vector<ViewportActor*>{canvas});

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(ObjectCollectionList().size(), 2u);
    EXPECT_EQ(Stage().size(), 5u);
    ASSERT_NE(a->Collection.current, nullptr);
    EXPECT_EQ(a->Collection.current->VXId(), folderId);
    ASSERT_NE(sub->Parent.current, nullptr);
    EXPECT_EQ(sub->Parent.current->VXId(), folderId);
    // The child is back in its group.
    ViewportActor* childBack = FindActorByVXId(childId);
    ASSERT_NE(childBack, nullptr);
    ASSERT_NE(childBack->Parent.current, nullptr);
    EXPECT_EQ(childBack->Parent.current->VXId(), groupId);
}

// A folder deleted from inside another lets go of its parent's list and its own members; undo
// gives it back at its place in the parent, with its members in it.
TEST_F(ObjectsEditingTest, DeletingANestedFolderAloneAndUndoingPutsItBackInItsParent)
{
    VXObjectCollection* stage = NewObjectCollection("Stage");
    VXObjectCollection* first = NewObjectCollection("Truss");
    VXObjectCollection* second = NewObjectCollection("Floor");
    TestObject* lamp = Add(13, {0.0f, 0.0f, 0.0f}, "Lamp");
    MoveIntoObjectCollection(first, *stage);
    MoveIntoObjectCollection(second, *stage);
    MoveIntoObjectCollection(lamp, *first);
    ASSERT_EQ(stage->Collections.items, (std::vector<VXObjectCollection*>{first, second}));
    const uint32_t firstId = first->VXId();
    undo->ClearHistory();
    GetObjectsWindow().SelectCollection(first, false, false);
    DeleteSelectionAsUndoStep();

    EXPECT_EQ(stage->Collections.items, std::vector<VXObjectCollection*>{second});
    EXPECT_EQ(lamp->Collection.current, nullptr) << "the member stays, at the top level";
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{lamp});
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    // The frame's step that joins folders read with a parent to it.
    root->ResolveCollectionReferences();
    ASSERT_EQ(stage->Collections.items.size(), 2u);
    VXObjectCollection* back = stage->Collections.items[0];
    EXPECT_EQ(back->VXId(), firstId) << "back at its place, first in the parent";
    EXPECT_EQ(back->Parent.current, stage);
    EXPECT_EQ(back->Children.items, std::vector<ViewportActor*>{lamp});
    EXPECT_EQ(lamp->Collection.current, back);
}

// Three selected objects go as one undo step, each with its line in the log; undo brings them
// back in their places in the stage's list and redo takes them again.
TEST_F(ObjectsEditingTest, DeletingThreeObjectsIsOneStepWithALogLineEach)
{
    vxtest::LogCapture log;
    TestObject* first = Add(13, {0.0f, 0.0f, 0.0f}, "First");
    TestObject* kept = Add(13, {0.0f, 0.0f, 0.0f}, "Kept");
    TestObject* second = Add(11, {1.0f, 0.0f, 0.0f}, "Second");
    TestObject* third = Add(9, {2.0f, 0.0f, 0.0f}, "Third");
    const std::vector<std::string> before{"First", "Kept", "Second", "Third"};
    auto names = [this] {
        std::vector<std::string> out;
        for (ViewportActor* a : Stage()) out.push_back(a->Name.Text());
        return out;
    };
    ASSERT_EQ(names(), before);
    ASSERT_NE(kept, nullptr);
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    for (ViewportActor* a : {static_cast<ViewportActor*>(first), static_cast<ViewportActor*>(second),
                             static_cast<ViewportActor*>(third)})
        w.SelectActor(a, true, false);
    DeleteSelectionAsUndoStep();

    EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
    EXPECT_TRUE(w.SelectedObjects.empty());
    EXPECT_EQ(undo->History().size(), 1u);
    const std::string text = log.Text();
    for (const char* name : {"First", "Second", "Third"})
    {
        const std::string line = std::string("\"") + name + "\" removed";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << "one line each: " << line;
    }

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(names(), before);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(names(), std::vector<std::string>{"Kept"});
}

TEST_F(ObjectsEditingTest, RemovedObjectLeavesTheSelectionAndEndsTheDragThatCarriesIt)
{
    TestObject* a = Add(13, {0.0f, 0.0f, 0.0f}, "A");
    TestObject* b = Add(13, {0.0f, 0.0f, 0.0f}, "B");
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(a, false, false);
    w.SelectActor(b, false, false);
    SetDragPayload(new VDragDropItemCollection({a, b}));
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(a)));
    EXPECT_EQ(w.SelectedObjects, std::vector<ViewportActor*>{b});
    EXPECT_EQ(DragDropState().payload, nullptr);
    // A drag of something else is left alone.
    SetDragPayload(b);
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(a)));
    EXPECT_EQ(DragDropState().payload, b);
}

TEST_F(ObjectsEditingTest, DoubleClickOnANameRenamesTheObjectAsOneUndoStep)
{
    TestObject* a = Add(4, {0.0f, 0.0f, 0.0f}, "Projector 1");
    TestObject* b = Add(13, {0.0f, 0.0f, 0.0f}, "Marker 1");
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 2u);
    // On the name's first letters: only a double-click on the name itself renames, and how
    // far the name reaches depends on the face.
    DoubleClickName(rows[0]);
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    // The keys of the browser stand down while the name is typed.
    ImGui::GetIO().AddInputCharactersUTF8("Left beam");
    Press('h', false);
    Frame();
    EXPECT_FALSE(a->Hidden.Value());
    Press(kKeyEnter, false);
    EXPECT_FALSE(ImGui::IsAnyItemActive());
    EXPECT_STREQ(a->Name.Text(), "Left beam");
    EXPECT_STREQ(b->Name.Text(), "Marker 1");
    EXPECT_GE(a->invalidations, 1);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(a->Name.Text(), "Projector 1");
}

// A name made to the whole length its text holds (31 bytes of an object's 32, 127 of a
// collection's 128: a default name, a model's file name, a peer's record) is one character more
// than the rename field lets be typed. Opening the field and leaving it without a key keeps the
// whole name and records nothing.
TEST_F(ObjectsEditingTest, AFullLengthNameSurvivesAVisitToItsRenameField)
{
    VXObjectCollection* folder = NewObjectCollection(std::string(127, 'c'));
    TestObject* object = Add(13, {0.0f, 0.0f, 0.0f}, "");
    object->Name.SetFormatted("%s", std::string(31, 'n').c_str());
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();  // the collection, then the object
    ASSERT_EQ(rows.size(), 2u);
    const struct
    {
        const char* row;
        float y;
        std::function<std::string()> name;
        std::string whole;
    } cases[] = {
        {"collection", rows[0], [&] { return std::string(folder->Name.Text()); }, std::string(127, 'c')},
        {"object", rows[1], [&] { return std::string(object->Name.Text()); }, std::string(31, 'n')},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.name(), c.whole) << c.row;
        DoubleClickName(c.y);
        ASSERT_TRUE(ImGui::IsAnyItemActive()) << c.row << ": the rename field is open";
        Frame();
        // A click on the empty list below the rows ends the edit.
        Click(380.0f, kRowX);
        Frame();
        EXPECT_FALSE(ImGui::IsAnyItemActive()) << c.row;
        EXPECT_EQ(c.name(), c.whole) << c.row;
        EXPECT_EQ(undo->History().size(), 0u) << c.row;
    }
}

// Escape in the rename field gives the name back: even after a longer text was typed, the
// object keeps its name as it was and no rename is recorded.
TEST_F(ObjectsEditingTest, EscapeInTheRenameFieldKeepsTheNameAndRecordsNothing)
{
    TestObject* a = Add(13, {0.0f, 0.0f, 0.0f}, "A");
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 1u);
    DoubleClickName(rows[0]);
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ImGui::GetIO().AddInputCharactersUTF8("Downstage left");
    Frame();
    ASSERT_STREQ(a->Name.Text(), "Downstage left");
    ExpectEscapeGivesTheNameBack(*a, "A");
}

// The measurement table's name field gives the name back on Escape the same way.
TEST_F(ObjectsEditingTest, EscapeInAMeasurementsNameFieldKeepsTheNameAndRecordsNothing)
{
    ToggleMeasureMode();
    for (const glm::vec3& p : {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f)})
    {
        PlaceMeasurePoint(false, p);
        PlaceMeasurePoint(true, p);
    }
    ASSERT_EQ(GetMeasureList().items.size(), 1u);
    MeasureObject* m = GetMeasureList().items.front();
    m->Name.SetText("M");
    undo->ClearHistory();
    const std::vector<float> rows = RowsY();
    ASSERT_EQ(rows.size(), 1u);
    Click(rows[0], kRowX);
    Frame();
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ImGui::GetIO().AddInputCharactersUTF8("Front truss span");
    Frame();
    ASSERT_STRNE(m->Name.Text(), "M");
    ExpectEscapeGivesTheNameBack(*m, "M");
}

TEST_F(ObjectsEditingTest, MapEditorListsHideTheirOwnDisplayOfTheSelection)
{
    VXObjectCollection* folder = NewObjectCollection("Stage");
    TestObject* a = Add(9, {0.0f, 0.0f, 0.0f}, "A");
    TestObject* b = Add(9, {0.0f, 0.0f, 0.0f}, "B");
    TestObject* c = Add(9, {0.0f, 0.0f, 0.0f}, "C");
    MoveIntoObjectCollection(c, *folder);
    viewFlags = ObjectsView_CanvasMaps;
    const std::vector<float> rows = RowsY();  // Stage, C, A, B
    ASSERT_EQ(rows.size(), 4u);
    GetObjectsWindow().SelectActor(b, false, false);

    // One button only (no lock, no remove); on an unselected row it takes that row alone.
    const std::vector<float> buttons = ButtonsX(rows[2]);
    ASSERT_EQ(buttons.size(), 1u);
    MouseAt(buttons[0], rows[2]);
    Frame();
    MouseAt(buttons[0], rows[2], true);
    Frame();
    MouseAt(buttons[0], rows[2]);
    Frame();
    EXPECT_FALSE(a->ShownInCanvasMaps);
    EXPECT_TRUE(b->ShownInCanvasMaps);
    EXPECT_TRUE(a->ShownInOutputMaps);
    EXPECT_FALSE(a->Hidden.Value());
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{a});
    EXPECT_FALSE(IsActorShownInCanvasMap(a));

    // A collection hidden in the canvas maps hides what it holds there.
    EXPECT_TRUE(IsActorShownInCanvasMap(c));
    folder->ShownInCanvasMaps = false;
    EXPECT_FALSE(IsActorShownInCanvasMap(c));
    EXPECT_FALSE(IsCollectionChainShownInCanvasMap(folder));

}

// A folder deleted together with the folder it sits in: both go, the member of the inner one
// stays at the top level, and one undo gives back both folders nested as they were, with the
// member in the inner one; redo takes both again.
TEST_F(ObjectsEditingTest, AFolderDeletedWithItsParentFolderComesBackNestedByOneUndo)
{
    VXObjectCollection* outer = NewObjectCollection("Stage");
    VXObjectCollection* inner = NewObjectCollection("Truss");
    TestObject* lamp = Add(13, {0.0f, 0.0f, 0.0f}, "Lamp");
    MoveIntoObjectCollection(inner, *outer);
    MoveIntoObjectCollection(lamp, *inner);
    const uint32_t outerId = outer->VXId(), innerId = inner->VXId();
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    for (const bool innerFirst : {false, true})
    {
        SCOPED_TRACE(innerFirst ? "inner folder selected first" : "outer folder selected first");
        auto* outerNow = dynamic_cast<VXObjectCollection*>(FindObjectById(outerId));
        auto* innerNow = dynamic_cast<VXObjectCollection*>(FindObjectById(innerId));
        ASSERT_NE(outerNow, nullptr);
        ASSERT_NE(innerNow, nullptr);
        w.SelectCollection(innerFirst ? innerNow : outerNow, false, false);
        w.SelectCollection(innerFirst ? outerNow : innerNow, false, false);
        DeleteSelectionAsUndoStep();
        EXPECT_TRUE(ObjectCollectionList().empty());
        EXPECT_EQ(Stage(), std::vector<ViewportActor*>{lamp});
        EXPECT_EQ(lamp->Collection.current, nullptr);
        EXPECT_TRUE(w.SelectedCollections.empty());

        ASSERT_TRUE(undo->Undo());
        root->ResolveCollectionReferences();
        auto* outerBack = dynamic_cast<VXObjectCollection*>(FindObjectById(outerId));
        auto* innerBack = dynamic_cast<VXObjectCollection*>(FindObjectById(innerId));
        ASSERT_NE(outerBack, nullptr);
        ASSERT_NE(innerBack, nullptr);
        EXPECT_EQ(ObjectCollectionList().size(), 2u);
        EXPECT_EQ(outerBack->Collections.items, std::vector<VXObjectCollection*>{innerBack});
        EXPECT_EQ(innerBack->Parent.current, outerBack);
        EXPECT_EQ(innerBack->Children.items, std::vector<ViewportActor*>{lamp});
        EXPECT_EQ(lamp->Collection.current, innerBack);

        ASSERT_TRUE(undo->Redo());
        EXPECT_TRUE(ObjectCollectionList().empty());
        EXPECT_EQ(lamp->Collection.current, nullptr);
        ASSERT_TRUE(undo->Undo());
        root->ResolveCollectionReferences();
        w.ClearSelection();
    }
}


// An object that watches another, deleted together with it in one step: undo gives back both,
// the watcher watching the other again, and redo takes both.
TEST_F(ObjectsEditingTest, AWatcherDeletedWithWhatItWatchesWatchesItAgainAfterOneUndo)
{
    TestObject* watcher = Add(13, {0.0f, 0.0f, 0.0f}, "Watcher");
    TestObject* watched = Add(13, {1.0f, 0.0f, 0.0f}, "Watched");
    TestObject* kept = Add(13, {2.0f, 0.0f, 0.0f}, "Kept");
    watcher->ObservedObjects.Items().push_back(watched);
    kept->ObservedObjects.Items().push_back(watched);
    const uint32_t watcherId = watcher->VXId(), watchedId = watched->VXId();
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(watcher, true, false);
    w.SelectActor(watched, true, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{kept});
    EXPECT_TRUE(kept->ObservedObjects.items.empty());

    ASSERT_TRUE(undo->Undo());
    ViewportActor* watcherBack = FindActorByVXId(watcherId);
    ViewportActor* watchedBack = FindActorByVXId(watchedId);
    ASSERT_NE(watcherBack, nullptr);
    ASSERT_NE(watchedBack, nullptr);
    root->ResolveCollectionReferences();
    EXPECT_EQ(watcherBack->ObservedObjects.items, std::vector<ViewportActor*>{watchedBack});
    EXPECT_EQ(kept->ObservedObjects.items, std::vector<ViewportActor*>{watchedBack});

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{kept});
    EXPECT_TRUE(kept->ObservedObjects.items.empty());
}


// A child deleted alone, out of a turned and scaled group that stays: undo gives it back in
// the group, where it stood in the world and with the offset it had in the group.
TEST_F(ObjectsEditingTest, AChildDeletedAloneComesBackInItsGroupWhereItStoodByOneUndo)
{
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Group");
    group->Size.SetSilently({2.0f, 2.0f, 2.0f});
    group->Rotation.SetSilently(glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0)));
    TestObject* child = Add(13, {1.0f, 0.5f, 0.0f}, "Child");
    AttachActorToParent(child, group, false);
    root->UpdateTransforms();
    const glm::mat4 childWorld = child->GetModelMatrix();
    const glm::vec3 offset = child->Position.current;
    const uint32_t childId = child->VXId();
    undo->ClearHistory();
    GetObjectsWindow().SelectActor(child, true, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{group});
    EXPECT_TRUE(group->Children.items.empty());

    ASSERT_TRUE(undo->Undo());
    ViewportActor* childBack = FindActorByVXId(childId);
    ASSERT_NE(childBack, nullptr);
    root->ResolveCollectionReferences();
    root->UpdateTransforms();
    EXPECT_EQ(childBack->Parent.current, group);
    EXPECT_EQ(group->Children.items, std::vector<ViewportActor*>{childBack});
    stagetest::ExpectMatNear(childBack->GetModelMatrix(), childWorld, 1e-4f);
    EXPECT_NEAR(glm::distance(childBack->Position.current, offset), 0.0f, 1e-4f)
        << glm::to_string(childBack->Position.current);
}


TEST_F(ObjectsEditingTest, ClearStageEmptiesTheStageAndLooksAtTheOriginAgain)
{
    Add(13, {0.0f, 0.0f, 0.0f}, "A");
    NewObjectCollection("F");
    GetObjectsWindow().SearchText = "a";
    ResetSelectionForProjectChange(3);
    EXPECT_EQ(GetMeasureList().selected, 3);
    ::ClearStage();
    EXPECT_TRUE(Stage().empty());
    EXPECT_TRUE(ObjectCollectionList().empty());
    EXPECT_TRUE(GetObjectsWindow().SearchText.empty());
    EXPECT_EQ(GetMeasureList().selected, -1);
    EXPECT_NEAR(viewport->camera.eye.x, 5.0f, 1e-4f);
    EXPECT_NEAR(viewport->camera.eye.y, 2.0f, 1e-4f);
    EXPECT_NEAR(viewport->camera.eye.z, 5.0f, 1e-4f);
}
}  // namespace

// A group deleted alone lets its unselected child go to the top level where it stands; undo
// gives the group back with the child in it again.
TEST_F(ObjectsEditingTest, DeletingAGroupAloneKeepsItsChildWhereItStandsAndUndoPutsItBack)
{
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Group");
    group->Size.SetSilently({2.0f, 2.0f, 2.0f});
    TestObject* child = Add(13, {1.0f, 0.5f, 0.0f}, "Child");
    AttachActorToParent(child, group, false);
    root->UpdateTransforms();
    const glm::vec3 world(child->WorldMatrix[3]), local = child->Position.current;
    const uint32_t groupId = group->VXId();
    GetObjectsWindow().SelectActor(group, false, false);
    DeleteSelectionAsUndoStep();

    EXPECT_EQ(Stage(), (std::vector<ViewportActor*>{child}));
    EXPECT_EQ(child->Parent.current, nullptr);
    child->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(glm::vec3(child->WorldMatrix[3]), world), 0.0f, 1e-4f) << glm::to_string(glm::vec3(child->WorldMatrix[3]));

    ASSERT_TRUE(undo->Undo());
    ViewportActor* back = FindActorByVXId(groupId);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(child->Parent.current, nullptr);
    EXPECT_EQ(child->Parent.current, back);
    EXPECT_NE(std::find(back->Children.items.begin(), back->Children.items.end(), child), back->Children.items.end());
    root->UpdateTransforms();
    EXPECT_NEAR(glm::distance(glm::vec3(child->WorldMatrix[3]), world), 0.0f, 1e-4f) << glm::to_string(glm::vec3(child->WorldMatrix[3]));
    EXPECT_EQ(child->Position.current, local);

    // Redo deletes the group again and lets the child go where it stands.
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindActorByVXId(groupId), nullptr);
    EXPECT_EQ(Stage(), (std::vector<ViewportActor*>{child}));
    EXPECT_EQ(child->Parent.current, nullptr);
    child->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(glm::vec3(child->WorldMatrix[3]), world), 0.0f, 1e-4f);
}

// Placing surface points on an object ends when that object is deleted, and goes on when
// another one is.
TEST_F(ObjectsEditingTest, DeletingTheObjectPointsArePlacedOnEndsThePlacing)
{
    TestObject* wall = Add(11, {0.0f, 0.0f, 0.0f}, "Wall");
    TestObject* other = Add(11, {2.0f, 0.0f, 0.0f}, "Other");
    SurfacePointPlacing() = {1, wall};
    GetObjectsWindow().SelectActor(other, false, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(SurfacePointPlacing().mode, 1);
    EXPECT_EQ(SurfacePointPlacing().target, wall);

    GetObjectsWindow().SelectActor(wall, false, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(SurfacePointPlacing().mode, 0);
    EXPECT_EQ(SurfacePointPlacing().target, nullptr);
    SurfacePointPlacing() = {};
}

// A group and its child selected together go as one step; undo brings both back with the
// child under the group where it stood, and the object in its folder, at their places.
TEST_F(ObjectsEditingTest, AGroupDeletedWithItsChildAndAFolderMemberComeBackLinkedByOneUndo)
{
    VXObjectCollection* folder = NewObjectCollection("Rig");
    TestObject* group = Add(9, {1.0f, 0.0f, 0.0f}, "Group");
    group->Size.SetSilently({2.0f, 2.0f, 2.0f});
    group->Rotation.SetSilently(glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0)));
    TestObject* child = Add(13, {1.0f, 0.5f, 0.0f}, "Child");
    TestObject* member = Add(13, {3.0f, 0.0f, 0.0f}, "Member");
    TestObject* kept = Add(13, {4.0f, 0.0f, 0.0f}, "Kept");
    MoveIntoObjectCollection(kept, *folder);
    MoveIntoObjectCollection(member, *folder);
    AttachActorToParent(child, group, false);
    root->UpdateTransforms();
    const glm::mat4 childWorld = child->GetModelMatrix();
    const uint32_t groupId = group->VXId(), childId = child->VXId(), memberId = member->VXId();
    undo->ClearHistory();
    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(group, true, false);
    w.SelectActor(child, true, false);
    w.SelectActor(member, true, false);
    DeleteSelectionAsUndoStep();
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{kept});
    EXPECT_EQ(folder->Children.items, std::vector<ViewportActor*>{kept});
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    ViewportActor* groupBack = FindActorByVXId(groupId);
    ViewportActor* childBack = FindActorByVXId(childId);
    ViewportActor* memberBack = FindActorByVXId(memberId);
    ASSERT_NE(groupBack, nullptr);
    ASSERT_NE(childBack, nullptr);
    ASSERT_NE(memberBack, nullptr);
    root->ResolveCollectionReferences();
    root->UpdateTransforms();
    EXPECT_EQ(childBack->Parent.current, groupBack);
    EXPECT_EQ(groupBack->Children.items, std::vector<ViewportActor*>{childBack});
    stagetest::ExpectMatNear(childBack->GetModelMatrix(), childWorld, 1e-4f);
    EXPECT_EQ(memberBack->Collection.current, folder);
    EXPECT_EQ(folder->Children.items, (std::vector<ViewportActor*>{kept, memberBack}));
    EXPECT_EQ(Stage().size(), 4u);

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Stage(), std::vector<ViewportActor*>{kept});
    EXPECT_EQ(folder->Children.items, std::vector<ViewportActor*>{kept});
}
