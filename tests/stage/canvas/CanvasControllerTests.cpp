// The canvas maps' controller on a real stage: canvases made from presets (also through the
// preset popup in real Dear ImGui frames), the selection lists and their cleaning when objects
// go, and the deletion of canvases and canvas folders as one undo step.
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageObjectEditing.h"

#include "core/object/UndoApplier.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/ObjectsTestKit.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace objectstest;

namespace
{
template <class T, class U>
bool Holds(const std::vector<T*>& list, const U* item)
{
    return std::find_if(list.begin(), list.end(), [item](T* t) {
               return static_cast<const void*>(static_cast<const U*>(t)) == static_cast<const void*>(item);
           }) != list.end();
}

class CanvasControllerTest : public CanvasMapsTest
{
protected:
    void TearDown() override
    {
        CanvasMapsTest::TearDown();
        EXPECT_EQ(GetCanvasController(), nullptr) << "the registrar's end takes the controller";
    }

    VXObjectCollection* AddFolder(const char* name, VXObjectCollection* parent = nullptr)
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        folder->Name.SetText(name);
        if (parent)
        {
            folder->Parent.SetSilently(parent);
            parent->Collections.Items().push_back(folder);
        }
        CanvasCollectionList().push_back(folder);
        return folder;
    }
    static void Join(ViewportActor* canvas, VXObjectCollection* folder)
    {
        canvas->Collection.SetSilently(folder);
        folder->Children.Items().push_back(canvas);
    }
    bool Listed(const VXObject* canvas) const { return Holds(root->CanvasCollection.Items(), canvas); }
    static bool FolderListed(const VXObjectCollection* folder) { return Holds(CanvasCollectionList(), folder); }
    // One undo step around the deletion, as the canvas tree's menu and keys make it.
    void DeleteAsOneStep()
    {
        undo->BeginTransaction("");
        controller->DeleteSelectedCanvases();
        undo->EndTransaction(true);
    }
};

TEST(CanvasPresets, FourNamedPresetsAndTheirResolutions)
{
    const auto& presets = CanvasPresets();
    const char* labels[] = {"UHD 4K", "WUXGA", "Full HD", "HD"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(presets[i].id, i);
        EXPECT_STREQ(presets[i].label, labels[i]);
    }
    const struct
    {
        int32_t preset;
        glm::ivec2 size;
    } cases[] = {{0, {3840, 2160}}, {1, {1920, 1200}}, {2, {1920, 1080}}, {3, {1280, 720}},
                 {7, {640, 360}},   {-1, {640, 360}}};
    for (const auto& c : cases) EXPECT_EQ(CanvasPresetResolution(c.preset), c.size) << c.preset;
}

TEST_F(CanvasControllerTest, ACanvasFromAPresetIsOneUndoStepNamedAfterTheCanvasCount)
{
    // Three canvases, one of them already called "Canvas 4": the new one is still number 4.
    for (const char* name : {"Main", "Canvas 4", "Side"})
    {
        VCanvas* c = CreateObjectWithNewId<VCanvas>(glm::ivec2(8, 8));
        c->Name.SetText(name);
        root->AddActor(c);
    }
    const size_t steps = undo->History().size();

    VCanvas* canvas = CreateCanvas(1);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(1920, 1200));
    EXPECT_STREQ(canvas->Name.Text(), "Canvas 4");
    EXPECT_TRUE(Listed(canvas));
    ASSERT_NE(canvas->SourceEntry, nullptr);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_FALSE(InTransaction());

    const uint32_t id = canvas->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(root->CanvasCollection.Size(), 3u);
    ASSERT_TRUE(undo->Redo());
    VCanvas* again = AsCanvas(FindObjectById(id));
    ASSERT_NE(again, nullptr) << "redo brings it back with its id";
    EXPECT_EQ(again->GetResolution(), glm::ivec2(1920, 1200));
    EXPECT_TRUE(Listed(again));
}

TEST_F(CanvasControllerTest, InsideAnOpenStepTheCanvasJoinsIt)
{
    const size_t steps = undo->History().size();
    undo->BeginTransaction("");
    VCanvas* a = CreateCanvas(3);
    VCanvas* b = CreateCanvas(9);
    EXPECT_TRUE(InTransaction());
    undo->EndTransaction(true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->GetResolution(), glm::ivec2(640, 360));
    EXPECT_STREQ(b->Name.Text(), "Canvas 2");
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(root->CanvasCollection.Empty());
}

TEST_F(CanvasControllerTest, ThePresetPopupChoosesByClickOrByHeldDigit)
{
    HeadlessImGui ui;
    const CanvasPreset* chosen = nullptr;
    bool open = false;
    auto frame = [&](bool openPopup) {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("Thumbnails host");
            if (openPopup) ImGui::OpenPopup("preset menu");
            open = ImGui::BeginPopup("preset menu");
            if (open)
            {
                if (const CanvasPreset* p = DrawCanvasPresetMenu()) chosen = p;
                ImGui::EndPopup();
            }
            ImGui::End();
        });
    };

    // With "2" held, the second entry is chosen and the popup closes.
    ImGuiIO& io = ImGui::GetIO();
    frame(true);
    ASSERT_TRUE(open);
    EXPECT_EQ(chosen, nullptr);
    io.KeysDown[UiKey_1 + 1] = true;
    frame(false);
    io.KeysDown[UiKey_1 + 1] = false;
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->label, "WUXGA");
    frame(false);
    EXPECT_FALSE(open);
    VCanvas* canvas = CreateCanvas(chosen->id);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(1920, 1200));

    // A click on "HD" (the fourth row) chooses it.
    chosen = nullptr;
    frame(true);
    ASSERT_TRUE(open);
    ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const float row = ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.y * 2 + ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 at(popup->Pos.x + 20, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + row * 3.5f);
    ui.Mouse(at, false);
    frame(false);
    ui.Mouse(at, true);
    frame(false);
    ui.Mouse(at, false);
    frame(false);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->label, "HD");
}

// Every stage object going at once (the stage cleared for another project) leaves no selection
// holding one: a later clearing of the canvas maps' selection wrote into the freed canvases.
TEST_F(CanvasControllerTest, ClearingTheWholeStageLeavesNoSelectionHoldingAGoneObject)
{
    VCanvas* canvas = CreateCanvas(2);
    controller->SelectCanvas(canvas);
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    RemoveAllStageObjects();
    EXPECT_TRUE(controller->selectedCanvases.empty());
    EXPECT_TRUE(controller->selectedObjects.empty());
    controller->ClearSelection();
}

TEST_F(CanvasControllerTest, DeletingACanvasAndItsFolderIsOneStepAndUndoRestoresBoth)
{
    CapturedLog log;
    VCanvas* canvas = CreateCanvas(2);
    VCanvas* other = CreateCanvas(2);
    VXObjectCollection* folder = AddFolder("Screens");
    Join(canvas, folder);
    Join(other, folder);
    const uint32_t canvasId = canvas->VXId(), folderId = folder->VXId(), otherId = other->VXId();
    controller->SelectCanvasCollection(folder, false);
    controller->SelectCanvas(canvas);
    const size_t steps = undo->History().size();

    DeleteAsOneStep();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(FindObjectById(canvasId), nullptr);
    EXPECT_EQ(FindObjectById(folderId), nullptr);
    EXPECT_TRUE(CanvasCollectionList().empty());
    EXPECT_TRUE(controller->selectedCanvases.empty());
    EXPECT_TRUE(controller->selectedCanvasCollections.empty());
    // The canvas that was only in the folder stays, outside any folder.
    ASSERT_EQ(FindObjectById(otherId), other);
    EXPECT_EQ(other->Collection.current, nullptr);
    EXPECT_TRUE(Listed(other));
    EXPECT_TRUE(log.Has("Viewport", "\"Canvas 1\" removed"));

    ASSERT_TRUE(undo->Undo());
    VCanvas* back = AsCanvas(FindObjectById(canvasId));
    auto* folderBack = dynamic_cast<VXObjectCollection*>(FindObjectById(folderId));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(folderBack, nullptr);
    EXPECT_EQ(folderBack->VXType, VXType_CanvasCollection);
    EXPECT_STREQ(folderBack->Name.Text(), "Screens");
    EXPECT_TRUE(FolderListed(folderBack));
    EXPECT_TRUE(Listed(back));
    EXPECT_EQ(back->Collection.current, folderBack);
    EXPECT_EQ(other->Collection.current, folderBack);
    EXPECT_EQ(folderBack->Children.Size(), 2u);
    EXPECT_TRUE(Holds(folderBack->Children.Items(), static_cast<ViewportActor*>(back)));

    // Redo deletes both again.
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindObjectById(canvasId), nullptr);
    EXPECT_EQ(FindObjectById(folderId), nullptr);
    EXPECT_TRUE(CanvasCollectionList().empty());
    EXPECT_EQ(other->Collection.current, nullptr);
    EXPECT_TRUE(Listed(other));
}

TEST_F(CanvasControllerTest, TwoCanvasesGoAsOneStepWithTwoLogLines)
{
    CapturedLog log;
    VCanvas* a = CreateCanvas(3);
    VCanvas* b = CreateCanvas(3);
    CreateCanvas(3);
    controller->SelectCanvas(a);
    controller->SelectCanvas(b);
    const size_t steps = undo->History().size();
    DeleteAsOneStep();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_TRUE(log.Has("Viewport", "\"Canvas 1\" removed"));
    EXPECT_TRUE(log.Has("Viewport", "\"Canvas 2\" removed"));
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(root->CanvasCollection.Size(), 3u);
    EXPECT_STREQ(root->CanvasCollection.Items()[0]->Name.Text(), "Canvas 1");
    EXPECT_STREQ(root->CanvasCollection.Items()[1]->Name.Text(), "Canvas 2");
}

TEST_F(CanvasControllerTest, AnUnselectedSubFolderOfADeletedFolderStaysAtTheTop)
{
    VXObjectCollection* top = AddFolder("Top");
    VXObjectCollection* sub = AddFolder("Sub", top);
    const uint32_t topId = top->VXId();
    VCanvas* inSub = CreateCanvas(3);
    Join(inSub, sub);
    controller->SelectCanvasCollection(top, false);
    DeleteAsOneStep();
    EXPECT_FALSE(IsObjectListed(top));
    ASSERT_TRUE(IsObjectListed(sub));
    EXPECT_EQ(sub->Parent.current, nullptr);
    EXPECT_TRUE(FolderListed(sub));
    EXPECT_EQ(inSub->Collection.current, sub) << "the sub-folder keeps its canvases";
    ASSERT_TRUE(undo->Undo());
    auto* topBack = dynamic_cast<VXObjectCollection*>(FindObjectById(topId));
    ASSERT_NE(topBack, nullptr);
    EXPECT_EQ(sub->Parent.current, topBack);
    EXPECT_TRUE(Holds(topBack->Collections.Items(), sub));
}

// A deleted sub-folder made again by undo names its parent by id; the next frame step takes
// that parent, in either of its two calls, without a change record. A parent that is gone
// leaves the folder at the top.
TEST_F(CanvasControllerTest, AFolderMadeAgainByUndoFindsItsParentAtTheNextFrameStep)
{
    VXObjectCollection* top = AddFolder("Top");
    VXObjectCollection* sub = AddFolder("Sub", top);
    const uint32_t subId = sub->VXId();
    controller->SelectCanvasCollection(sub, false);
    DeleteAsOneStep();
    ASSERT_FALSE(IsObjectListed(sub));
    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXObjectCollection*>(FindObjectById(subId));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Holds(top->Collections.Items(), back));
    const size_t steps = undo->History().size();
    controller->Update(false);
    EXPECT_EQ(back->Parent.current, top);
    EXPECT_FALSE(back->PendingParent.valid);
    EXPECT_EQ(undo->History().size(), steps);

    VXObjectCollection* orphan = AddFolder("Orphan");
    orphan->PendingParent.valid = true;
    orphan->PendingParent.byId = true;
    orphan->PendingParent.id = 999999;
    controller->Update(true);
    EXPECT_EQ(orphan->Parent.current, nullptr);
    EXPECT_FALSE(orphan->PendingParent.valid);

    // A parent id naming a folder of stage objects (or a canvas) is no canvas folder: the folder
    // stays at the top of the canvas tree rather than hang under something the tree never shows.
    auto* objectFolder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    VCanvas* canvas = CreateCanvas(3);
    for (VXObject* wrong : {static_cast<VXObject*>(objectFolder), static_cast<VXObject*>(canvas)})
    {
        orphan->PendingParent.valid = true;
        orphan->PendingParent.byId = true;
        orphan->PendingParent.id = wrong->VXId();
        controller->Update(true);
        EXPECT_EQ(orphan->Parent.current, nullptr) << wrong->VXType;
        EXPECT_FALSE(orphan->PendingParent.valid);
    }
    RemoveObject(objectFolder);
}

// Two folders made again by records (a peer's, or a broken history) that name each other as
// parent: the second would close a ring, in which neither folder hangs from the top of the tree
// and neither, with its canvases, is drawn. It is refused with a warning and stays at the top.
TEST_F(CanvasControllerTest, FoldersMadeAgainNamingEachOtherAsParentMakeNoRing)
{
    const uint32_t a = AllocateObjectId(nullptr), b = AllocateObjectId(nullptr);
    auto record = [](uint32_t id, const char* name, uint32_t parent) {
        return R"({"VXType": 47, "VXId": )" + std::to_string(id) + R"(, "Name": ")" + name + R"(", "Parent": )" +
               std::to_string(parent) + "}";
    };
    for (const std::string& json : {record(a, "A", b), record(b, "B", a)})
    {
        rapidjson::Document d = Parse(json);
        ASSERT_TRUE(controller->ApplyCollectionUndo(d, false)) << json;
    }
    auto* folderA = dynamic_cast<VXObjectCollection*>(FindObjectById(a));
    auto* folderB = dynamic_cast<VXObjectCollection*>(FindObjectById(b));
    ASSERT_NE(folderA, nullptr);
    ASSERT_NE(folderB, nullptr);
    CapturedLog log;
    controller->Update(true);
    EXPECT_EQ(folderA->Parent.current, folderB);
    EXPECT_EQ(folderB->Parent.current, nullptr) << "B stays at the top rather than close the ring";
    EXPECT_FALSE(folderB->PendingParent.valid);
    EXPECT_TRUE(log.Has("Viewport", "would contain itself")) << log.Text();
}

TEST_F(CanvasControllerTest, DeletingWithNothingSelectedRemovesNothing)
{
    CreateCanvas(3);
    AddFolder("Kept");
    const size_t objects = MasterObjectCount();
    DeleteAsOneStep();
    EXPECT_EQ(MasterObjectCount(), objects);
    EXPECT_EQ(CanvasCollectionList().size(), 1u);
}

// A removed object, whichever way it goes, leaves all four selection lists; clearing the
// selection afterwards touches nothing of it.
TEST_F(CanvasControllerTest, ARemovedObjectLeavesBothSelectionLists)
{
    VCanvas* canvas = CreateCanvas(3);
    VXObjectCollection* folder = AddFolder("F");
    Join(canvas, folder);
    controller->SelectCanvasCollection(folder, true);
    controller->selectedObjects.push_back(canvas);  // the target pane lists canvases' neighbours too
    controller->selectedObjectCollections.push_back(folder);
    ASSERT_TRUE(controller->IsCanvasSelected(canvas));

    // The undo of the canvas's creation removes it through the stage's own removal.
    const uint32_t id = canvas->VXId();
    rapidjson::Document d = Parse(R"({"Type": 0, "VXId": )" + std::to_string(id) + "}");
    ASSERT_TRUE(ApplyActorUndoEvent(d));
    ASSERT_EQ(FindObjectById(id), nullptr);
    EXPECT_TRUE(controller->selectedCanvases.empty());
    EXPECT_TRUE(controller->selectedObjects.empty());

    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(folder)));
    EXPECT_TRUE(controller->selectedCanvasCollections.empty());
    EXPECT_TRUE(controller->selectedObjectCollections.empty());
    controller->ClearSelection();
}

TEST_F(CanvasControllerTest, ClearingTheSelectionUnselectsEveryCanvasArea)
{
    VCanvas* canvas = CreateCanvas(3);
    controller->SelectCanvas(canvas);
    ASSERT_NE(canvas->SourceEntry, nullptr);
    ASSERT_NE(canvas->SourceEntry->DefaultArea, nullptr);
    canvas->SourceEntry->DefaultArea->SelectMode = 1;
    ClearSelections(SelectionSet_CanvasMaps);
    EXPECT_FALSE(controller->IsCanvasSelected(canvas));
    EXPECT_EQ(canvas->SourceEntry->DefaultArea->SelectMode, 0);
}

// The Objects window's own clearing takes the areas' selection with it, on the canvases and on
// the objects that show them; the canvas maps keep their own list until they are cleared.
TEST_F(CanvasControllerTest, TheObjectsWindowsClearingUnselectsTheAreasOfEveryObject)
{
    RegisterOutputClasses();
    struct Unregister
    {
        ~Unregister() { UnregisterOutputClasses(); }
    } unregister;
    VCanvas* canvas = CreateCanvas(3);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    ASSERT_NE(projector->ContentSources, nullptr);
    ASSERT_NE(canvas->SourceEntry, nullptr);
    canvas->SourceEntry->AddAreaRel({0.0f, 0.0f}, {0.5f, 0.5f});
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    InputContentArea* cut = canvas->SourceEntry->Areas.front();
    OutputContentArea* placed = projector->ContentSources->CreateOutputArea(cut, {0, 0}, false);
    ASSERT_NE(placed, nullptr);
    projector->ContentSources->AddArea(placed);
    controller->SelectCanvas(canvas);
    for (int mode : {1, 2})
    {
        canvas->SourceEntry->DefaultArea->SelectMode = mode;
        cut->SelectMode = mode;
        placed->SelectMode = mode;
        GetObjectsWindow().ClearSelection();
        EXPECT_EQ(canvas->SourceEntry->DefaultArea->SelectMode, 0) << mode;
        EXPECT_EQ(cut->SelectMode, 0) << mode;
        EXPECT_EQ(placed->SelectMode, 0) << mode;
    }
    EXPECT_TRUE(controller->IsCanvasSelected(canvas)) << "the canvas maps' list is theirs to clear";
}

// Records that name no canvas folder, or none at all, change nothing.
TEST_F(CanvasControllerTest, FolderUndoRecordsWithoutAUsableIdChangeNothing)
{
    VXObjectCollection* kept = AddFolder("Kept");
    VCanvas* canvas = CreateCanvas(3);
    const struct
    {
        const char* json;
        bool remove;
        bool result;
    } cases[] = {
        {R"({"VXType": 47})", false, false},
        {R"({"VXType": 47, "VXId": "x"})", true, false},
        {R"([1, 2])", true, false},
        {R"({"VXType": 47, "VXId": 99999})", true, true},
    };
    for (const auto& c : cases)
    {
        rapidjson::Document d = Parse(c.json);
        EXPECT_EQ(controller->ApplyCollectionUndo(d, c.remove), c.result) << c.json;
    }
    // A canvas's id in a folder record is not a folder: the canvas stays.
    rapidjson::Document d = Parse(R"({"VXType": 47, "VXId": )" + std::to_string(canvas->VXId()) + "}");
    EXPECT_TRUE(controller->ApplyCollectionUndo(d, true));
    EXPECT_TRUE(IsObjectListed(canvas));
    EXPECT_TRUE(FolderListed(kept));
}
}  // namespace

namespace
{
// A canvas shown on a receiving object: deleting the canvas takes the object's area that shows
// it in the same undo step, and undo brings both back.
TEST_F(CanvasControllerTest, DeletingAMappedCanvasTakesTheAreasShowingItInTheSameStep)
{
    // The areas' own undo handlers, as the outputs bring them at start-up.
    RegisterOutputClasses();
    struct Unregister
    {
        ~Unregister() { UnregisterOutputClasses(); }
    } unregister;
    VCanvas* canvas = CreateCanvas(3);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    ASSERT_NE(projector->ContentSources, nullptr);
    ASSERT_NE(canvas->SourceEntry, nullptr);
    OutputContentArea* area = projector->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
    ASSERT_NE(area, nullptr);
    projector->ContentSources->AddArea(area);
    const uint32_t canvasId = canvas->VXId();
    controller->SelectCanvas(canvas);
    controller->selectedObjects.push_back(projector);
    const size_t steps = undo->History().size();

    DeleteAsOneStep();
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_TRUE(projector->ContentSources->Blocks.empty());
    ASSERT_EQ(controller->selectedObjects.size(), 1u) << "the target stays selected";

    ASSERT_TRUE(undo->Undo());
    VCanvas* back = AsCanvas(FindObjectById(canvasId));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(projector->ContentSources->Blocks.size(), 1u);
    ASSERT_NE(back->SourceEntry, nullptr);
    EXPECT_EQ(projector->ContentSources->Blocks[0]->InputArea, back->SourceEntry->DefaultArea);
}
}  // namespace

// Every object a canvas-maps selection lists carries the selected flag, which the Thumbnails
// tiles and the viewport read; emptying the lists takes the flag away again.
TEST_F(CanvasControllerTest, SelectedObjectsCarryTheSelectedFlagUntilTheSelectionIsCleared)
{
    struct Case
    {
        const char* what;
        std::function<void(VCanvas*, VXObjectCollection*)> select;
        std::function<void()> clear;
    };
    const std::vector<Case> cases{
        {"one canvas", [&](VCanvas* c, VXObjectCollection*) { controller->SelectCanvas(c); },
         [&] { controller->ClearSelection(); }},
        {"a canvas folder", [&](VCanvas*, VXObjectCollection* f) { controller->SelectCanvasCollection(f, true); },
         [&] { controller->ClearSelection(); }},
        {"an object folder", [&](VCanvas*, VXObjectCollection* f) { controller->SelectObjectCollection(f, true); },
         [&] { controller->ClearSelection(); }},
        {"everything", [&](VCanvas*, VXObjectCollection*) { controller->SelectAllCanvases(false); },
         [&] { controller->SelectAllCanvases(true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VCanvas* canvas = AddCanvas("Member");
        VXObjectCollection* folder = AddFolder("F");
        Join(canvas, folder);
        ASSERT_FALSE(canvas->Selected);
        c.select(canvas, folder);
        std::vector<ViewportActor*> listed = controller->selectedCanvases;
        listed.insert(listed.end(), controller->selectedObjects.begin(), controller->selectedObjects.end());
        ASSERT_TRUE(Holds(listed, canvas));
        for (ViewportActor* a : listed) EXPECT_TRUE(a->Selected) << a->Name.Text();
        c.clear();
        EXPECT_FALSE(canvas->Selected);
        controller->ClearSelection();
    }
}

// The areas a stage object receives are lettered in list order. Whichever way the canvas maps
// take one of three away (its canvas deleted, or the area itself deleted in the panes), the two
// left are "A" and "B" again, and an undo gives the three their letters back in order.
TEST_F(CanvasControllerTest, TheAreasLeftOnATargetAreLetteredAgainAfterARemoval)
{
    RegisterOutputClasses();
    struct Unregister
    {
        ~Unregister() { UnregisterOutputClasses(); }
    } unregister;
    const struct
    {
        const char* what;
        bool wholeCanvas;
    } cases[] = {{"the middle canvas deleted", true}, {"the middle area deleted", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
        ASSERT_NE(projector->ContentSources, nullptr);
        std::vector<VCanvas*> canvases;
        for (const char* name : {"Left", "Middle", "Right"})
        {
            VCanvas* canvas = AddCanvas(name);
            ASSERT_NE(canvas->SourceEntry, nullptr);
            canvases.push_back(canvas);
            OutputContentArea* area =
                projector->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
            ASSERT_NE(area, nullptr);
            projector->ContentSources->AddArea(area);
        }
        projector->ContentSources->RelabelAreas();
        auto letters = [&] {
            std::string text;
            for (OutputContentArea* area : projector->ContentSources->Blocks) text += static_cast<char>(area->Letter);
            return text;
        };
        ASSERT_EQ(letters(), "ABC");

        if (c.wholeCanvas)
        {
            controller->SelectCanvas(canvases[1]);
            DeleteAsOneStep();
        }
        else
        {
            projector->ContentSources->Blocks[1]->MarkedForDeletion = true;
            controller->deleteRequested = true;
            controller->Update(true);
        }
        ASSERT_EQ(projector->ContentSources->Blocks.size(), 2u);
        EXPECT_EQ(letters(), "AB");

        ASSERT_TRUE(undo->Undo());
        ASSERT_EQ(projector->ContentSources->Blocks.size(), 3u);
        EXPECT_EQ(letters(), "ABC");

        controller->ClearSelection();
        GetObjectsWindow().ClearSelection();
        ClearStage();
        undo->ClearHistory();
    }
}
