// The canvas maps' frame step, its "Canvases" project section, its filter and its canvas
// clipboard, on a real stage with real canvases and projectors as receiving objects.
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"

#include "core/object/UndoApplier.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/StageHierarchy.h"
#include "stage/objects/ObjectsTestKit.h"
#include "ui/CapturedLog.h"
#include "support/DuplicateKeepsClipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

using namespace objectstest;

namespace
{
class CanvasMapsFrameTest : public CanvasMapsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CanvasMapsTest::SetUp());
        // The areas' own undo handlers, as the outputs bring them at start-up.
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        UnregisterOutputClasses();
        CanvasMapsTest::TearDown();
    }
    // A canvas with two cut areas, both shown on each of the projectors given.
    VCanvas* MappedCanvas(const char* name, const std::vector<stagetest::TestObject*>& targets)
    {
        VCanvas* canvas = AddCanvas(name, {640, 360});
        EXPECT_NE(canvas->SourceEntry, nullptr);
        InputContentArea* left = canvas->SourceEntry->AddAreaAt({0, 0}, {320, 360});
        InputContentArea* right = canvas->SourceEntry->AddAreaAt({320, 0}, {320, 360});
        for (stagetest::TestObject* target : targets)
            for (InputContentArea* area : {left, right})
            {
                OutputContentArea* shown = target->ContentSources->CreateOutputArea(area, {0, 0}, false);
                shown->UlDock.SetSilently(area == left ? glm::ivec2(100, 50) : glm::ivec2(900, 50));
                shown->Rot.SetSilently(area == left ? 90.0f : 0.0f);
                target->ContentSources->AddArea(shown);
            }
        return canvas;
    }
    size_t Shown(stagetest::TestObject* target, const InputContentArea* input) const
    {
        size_t n = 0;
        for (OutputContentArea* a : target->ContentSources->Blocks)
            if (a->InputArea == input) ++n;
        return n;
    }
    rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document d;
        d.Parse(text.c_str());
        return d;
    }
};

// A cut area marked for deletion goes in the first of the two calls of a frame, with every
// area showing it on every receiving object, as one undo step that undo takes back whole.
TEST_F(CanvasMapsFrameTest, MarkedAreasGoInTheFirstCallWithTheirPlacementsAsOneStep)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    stagetest::TestObject* p2 = Add(ViewportActorType_Projector, glm::vec3(1.0f), "Projector 2");
    VCanvas* canvas = MappedCanvas("Stage", {p1, p2});
    InputContentArea* left = canvas->SourceEntry->Areas[0];
    InputContentArea* right = canvas->SourceEntry->Areas[1];
    left->MarkedForDeletion = true;
    controller->deleteRequested = true;
    const size_t steps = undo->History().size();

    controller->Update(false);
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 2u) << "the second call of a frame deletes nothing";

    controller->Update(true);
    EXPECT_FALSE(controller->deleteRequested);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(canvas->SourceEntry->Areas[0], right);
    for (auto* p : {p1, p2})
    {
        ASSERT_EQ(p->ContentSources->Blocks.size(), 1u);
        EXPECT_EQ(p->ContentSources->Blocks[0]->InputArea, right);
    }
    EXPECT_EQ(undo->History().size(), steps + 1);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 2u);
    for (auto* p : {p1, p2}) EXPECT_EQ(p->ContentSources->Blocks.size(), 2u);
}

// Undoing the deletion of a canvas's first cut area puts it back first, before the area that
// stayed, and each receiving object's placements back in their order.
TEST_F(CanvasMapsFrameTest, UndoingADeletedCutAreaPutsItBackInItsPlace)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    VCanvas* canvas = MappedCanvas("Stage", {p1});
    const uint32_t leftId = canvas->SourceEntry->Areas[0]->VXId();
    const uint32_t rightId = canvas->SourceEntry->Areas[1]->VXId();
    canvas->SourceEntry->Areas[0]->MarkedForDeletion = true;
    controller->deleteRequested = true;
    controller->Update(true);
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 2u);
    EXPECT_EQ(canvas->SourceEntry->Areas[0]->VXId(), leftId);
    EXPECT_EQ(canvas->SourceEntry->Areas[1]->VXId(), rightId);
    ASSERT_EQ(p1->ContentSources->Blocks.size(), 2u);
    EXPECT_EQ(p1->ContentSources->Blocks[0]->InputArea, canvas->SourceEntry->Areas[0]);
    EXPECT_EQ(p1->ContentSources->Blocks[1]->InputArea, canvas->SourceEntry->Areas[1]);
}

// Marked output areas of receiving objects go too; unmarked ones and their inputs stay.
TEST_F(CanvasMapsFrameTest, MarkedOutputAreasGoAndTheirInputsStay)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    VCanvas* canvas = MappedCanvas("Stage", {p1});
    p1->ContentSources->Blocks[1]->MarkedForDeletion = true;
    controller->deleteRequested = true;
    controller->Update(true);
    ASSERT_EQ(p1->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(p1->ContentSources->Blocks[0]->InputArea, canvas->SourceEntry->Areas[0]);
    EXPECT_EQ(canvas->SourceEntry->Areas.size(), 2u);
}

// A canvas is rendered on the machines of every receiving object that shows one of its areas,
// by that object's own run-on settings; canvases shown nowhere gain nothing and no machine is
// listed twice.
TEST_F(CanvasMapsFrameTest, ACanvasLearnsTheMachinesOfTheObjectsShowingItsAreas)
{
    stagetest::TestObject* manual = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    stagetest::TestObject* automatic = Add(ViewportActorType_Projector, glm::vec3(1.0f), "Projector 2");
    manual->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    manual->WorkOn.SetSilently({"10.0.0.2"});
    automatic->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    automatic->ShownOnMachines = {"10.0.0.3", "10.0.0.2"};
    VCanvas* both = MappedCanvas("Both", {manual, automatic});
    VCanvas* one = MappedCanvas("One", {manual});
    VCanvas* none = AddCanvas("None", {640, 360});
    // The whole picture of a canvas counts as one of its areas too.
    VCanvas* whole = AddCanvas("Whole", {640, 360});
    automatic->ContentSources->AddArea(
        automatic->ContentSources->CreateOutputArea(whole->SourceEntry->DefaultArea, {0, 0}, false));
    one->ShownOnMachines = {"10.0.0.2"};

    PropagateCanvasWorkOn();
    EXPECT_EQ(both->ShownOnMachines, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(one->ShownOnMachines, std::vector<std::string>{"10.0.0.2"});
    EXPECT_TRUE(none->ShownOnMachines.empty());
    EXPECT_EQ(whole->ShownOnMachines, (std::vector<std::string>{"10.0.0.3", "10.0.0.2"}));
}

// ---- the "Canvases" section -------------------------------------------------------------------

TEST_F(CanvasMapsFrameTest, TheSectionReadsBackWhatItWrote)
{
    controller->padding = 48;
    controller->zoom = {1.5f, 3.0f};
    controller->panContent = {-10.0f, 20.5f};
    controller->panTarget = {7.0f, -3.0f};
    controller->showLabels = false;
    controller->indicateTopLeft = true;
    controller->showFixturePixelCoordinates = true;
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        controller->WriteJson(w);
    }
    CanvasController fresh;
    fresh.ReadJson(Parse(text));
    EXPECT_EQ(fresh.padding, 48);
    EXPECT_EQ(fresh.zoom, glm::vec2(1.5f, 3.0f));
    EXPECT_EQ(fresh.panContent, glm::vec2(-10.0f, 20.5f));
    EXPECT_EQ(fresh.panTarget, glm::vec2(7.0f, -3.0f));
    EXPECT_FALSE(fresh.showLabels);
    EXPECT_TRUE(fresh.indicateTopLeft);
    EXPECT_TRUE(fresh.showFixturePixelCoordinates);
    // Written again, the text is the same.
    std::string again;
    {
        JsonWriter w(again, JsonWriter::CompactStyle());
        fresh.WriteJson(w);
    }
    EXPECT_EQ(again, text);
}

TEST_F(CanvasMapsFrameTest, MissingKeysKeepTheirValuesButZoomFallsBackToTwo)
{
    const struct
    {
        const char* json;
        int32_t padding;
        glm::vec2 zoom;
        bool labels;
        glm::vec2 pan;
    } cases[] = {
        {R"({})", 50, {2.0f, 2.0f}, false, {1.0f, 1.0f}},
        {R"({"Padding": 3, "Zoom": [1.5, 1.5]})", 8, {1.5f, 1.5f}, false, {1.0f, 1.0f}},
        {R"({"Padding": 2147483647, "Labels": true})", kCanvasPaddingMax, {2.0f, 2.0f}, true, {1.0f, 1.0f}},
        // Wrong-typed values: a number is not a JSON true, a short array is no pan.
        {R"({"Padding": "x", "Zoom": "big", "Labels": 1, "Pan.Content": [4]})", 50, {2.0f, 2.0f}, false, {1.0f, 1.0f}},
        {R"({"Pan.Content": [4, 5]})", 50, {2.0f, 2.0f}, false, {4.0f, 5.0f}},
    };
    for (const auto& c : cases)
    {
        CanvasController view;
        view.padding = 50;
        view.zoom = {9.0f, 9.0f};
        view.showLabels = false;
        view.panContent = {1.0f, 1.0f};
        view.ReadJson(Parse(c.json));
        EXPECT_EQ(view.padding, c.padding) << c.json;
        EXPECT_EQ(view.zoom, c.zoom) << c.json;
        EXPECT_EQ(view.showLabels, c.labels) << c.json;
        EXPECT_EQ(view.panContent, c.pan) << c.json;
    }
}

// A zoom from a file is held to the range the wheel gives: a zero or negative zoom would draw
// every pane at one point, and the next wheel step would divide by it and lose the pan.
TEST_F(CanvasMapsFrameTest, AZoomFromAFileIsKeptWithinTheWheelsRange)
{
    const struct
    {
        const char* json;
        glm::vec2 zoom;
    } cases[] = {
        {R"({"Zoom": [0, -3]})", {0.05f, 0.05f}},
        {R"({"Zoom": [1e9, 1.5]})", {200.0f, 1.5f}},
        {R"({"Zoom": [0.05, 200]})", {0.05f, 200.0f}},
    };
    for (const auto& c : cases)
    {
        CanvasController view;
        view.ReadJson(Parse(c.json));
        EXPECT_EQ(view.zoom, c.zoom) << c.json;
        EXPECT_TRUE(std::isfinite(view.zoom.x) && std::isfinite(view.zoom.y)) << c.json;
    }
}

// A pan a float cannot hold keeps the pan the pane had: an infinite one would draw the pane
// nowhere, and every wheel step and drag would keep it infinite.
TEST_F(CanvasMapsFrameTest, APanBeyondTheRangeOfAFloatKeepsThePanesPan)
{
    const Registrar::SectionEntry* entry = nullptr;
    for (const auto& s : registrar->Sections())
        if (s.key == "Canvases") entry = &s;
    ASSERT_NE(entry, nullptr);
    const struct
    {
        const char* json;
        glm::vec2 content;
        glm::vec2 target;
    } cases[] = {
        {R"({"Pan.Content": [1e39, 5], "Pan.Target": [7, -1e300]})", {-10.0f, -20.0f}, {-30.0f, -40.0f}},
        {R"({"Pan.Content": [100, 5], "Pan.Target": [7, 3.4e38]})", {100.0f, 5.0f}, {7.0f, 3.4e38f}},
    };
    for (const auto& c : cases)
    {
        controller->panContent = glm::vec2(-10.0f, -20.0f);
        controller->panTarget = glm::vec2(-30.0f, -40.0f);
        entry->reader(Parse(c.json));
        EXPECT_EQ(controller->panContent, c.content) << c.json;
        EXPECT_EQ(controller->panTarget, c.target) << c.json;
    }
}

// The registered section: a value that is not an object leaves the view and says so.
TEST_F(CanvasMapsFrameTest, AWrongTypedSectionIsLoggedAndLeavesTheView)
{
    const Registrar::SectionEntry* entry = nullptr;
    for (const auto& s : registrar->Sections())
        if (s.key == "Canvases") entry = &s;
    ASSERT_NE(entry, nullptr);
    controller->padding = 77;
    CapturedLog log;
    entry->reader(Parse("12"));
    EXPECT_EQ(controller->padding, 77);
    EXPECT_TRUE(log.Has("Project", "\"Canvases\" is not an object"));
    entry->reader(Parse(R"({"Padding": 40})"));
    EXPECT_EQ(controller->padding, 40);
}

// ---- the filter ---------------------------------------------------------------------------------

TEST_F(CanvasMapsFrameTest, TheFilterMatchesEveryWordAndEmptyWordsMatchEverything)
{
    VCanvas* front = AddCanvas("Front LED");
    VCanvas* back = AddCanvas("Back wall");
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    folder->Name.SetText("Screens");
    CanvasCollectionList().push_back(folder);
    back->Collection.SetSilently(folder);
    folder->Children.Items().push_back(back);

    const struct
    {
        const char* text;
        bool front, back, folder;
    } cases[] = {
        {"", true, true, true},
        {"led", true, false, false},
        {"  wall", false, true, true},  // two empty words, then one; the match marks its folder
        {"back led", false, false, false},
        {"SCREENS", false, false, true},
    };
    for (const auto& c : cases)
    {
        controller->canvasListState.filterText = c.text;
        controller->ApplyCanvasFilter();
        EXPECT_EQ(controller->MatchesCanvasFilter(front), c.front) << "'" << c.text << "'";
        EXPECT_EQ(controller->MatchesCanvasFilter(back), c.back) << "'" << c.text << "'";
        EXPECT_EQ(controller->MatchesCanvasFilter(folder), c.folder) << "'" << c.text << "'";
    }
}

// A matching canvas under a group under a group marks both groups, however few canvases the
// stage holds.
TEST_F(CanvasMapsFrameTest, AMatchingCanvasMarksEveryGroupAboveIt)
{
    VCanvas* canvas = AddCanvas("Front LED");
    stagetest::TestObject* inner = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Inner");
    stagetest::TestObject* outer = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Outer");
    canvas->Parent.SetSilently(inner);
    inner->Parent.SetSilently(outer);
    const int slot = SearchMatchSlot(kSearchContextCanvasMaps);
    inner->SearchMatch[slot] = 0;
    outer->SearchMatch[slot] = 0;

    controller->canvasListState.filterText = "led";
    controller->ApplyCanvasFilter();
    EXPECT_EQ(canvas->SearchMatch[slot], 1);
    EXPECT_EQ(inner->SearchMatch[slot], 1);
    EXPECT_EQ(outer->SearchMatch[slot], 1);
}

// The group above a matching canvas marks its whole chain of object folders, however few canvas
// folders there are.
TEST_F(CanvasMapsFrameTest, AMatchingCanvasMarksTheFolderChainOfItsGroup)
{
    VCanvas* canvas = AddCanvas("Front LED");
    stagetest::TestObject* group = Add(ViewportActorType_NullObject, glm::vec3(0.0f), "Group");
    canvas->Parent.SetSilently(group);
    auto* lower = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    auto* upper = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    ObjectCollectionList().push_back(lower);
    ObjectCollectionList().push_back(upper);
    lower->Parent.SetSilently(upper);
    group->Collection.SetSilently(lower);
    const int slot = SearchMatchSlot(kSearchContextCanvasMaps);
    lower->UpdateMarkers[slot] = 0;
    upper->UpdateMarkers[slot] = 0;

    controller->canvasListState.filterText = "led";
    controller->ApplyCanvasFilter();
    EXPECT_EQ(lower->UpdateMarkers[slot], 1);
    EXPECT_EQ(upper->UpdateMarkers[slot], 1);
}

// A folder listed only for the canvas that matched goes from the browser with that canvas.
TEST_F(CanvasMapsFrameTest, DeletingTheOnlyMatchingCanvasTakesItsFolderOffTheFilteredList)
{
    VCanvas* wall = AddCanvas("Back wall");
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    folder->Name.SetText("Screens");
    CanvasCollectionList().push_back(folder);
    wall->Collection.SetSilently(folder);
    folder->Children.Items().push_back(wall);
    controller->canvasListState.filterText = "wall";
    controller->ApplyCanvasFilter();
    ASSERT_TRUE(controller->MatchesCanvasFilter(folder));

    controller->SelectCanvas(wall);
    undo->BeginTransaction("");
    controller->DeleteSelectedCanvases();
    undo->EndTransaction(true);
    EXPECT_FALSE(controller->MatchesCanvasFilter(folder));
}

// ---- the canvas clipboard -----------------------------------------------------------------------

// A copied canvas named "Stage 2" whose two areas are shown on two projectors comes back as
// "Stage 3", selected, with twins of every placement on both projectors, lettered again.
TEST_F(CanvasMapsFrameTest, APastedCanvasIsShownWhereItsOriginalWasAsOneStep)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    stagetest::TestObject* p2 = Add(ViewportActorType_Projector, glm::vec3(1.0f), "Projector 2");
    VCanvas* original = MappedCanvas("Stage 2", {p1, p2});
    controller->SelectCanvas(original);
    CapturedLog log;
    controller->CopySelectedCanvases();
    EXPECT_TRUE(log.Has("Clipboard", "Selection copied to clipboard"));
    const size_t canvases = root->CanvasCollection.Size();
    const size_t steps = undo->History().size();

    undo->BeginTransaction("");
    controller->PasteCanvases();
    undo->EndTransaction(true);
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    VCanvas* copy = root->CanvasCollection.Items().back();
    EXPECT_STREQ(copy->Name.Text(), "Stage 3");
    ASSERT_EQ(controller->selectedCanvases.size(), 1u);
    EXPECT_EQ(controller->selectedCanvases[0], copy);
    ASSERT_NE(copy->SourceEntry, nullptr);
    ASSERT_EQ(copy->SourceEntry->Areas.size(), 2u);
    EXPECT_NE(copy->SourceEntry->Areas[0], original->SourceEntry->Areas[0]);
    for (auto* p : {p1, p2})
    {
        ASSERT_EQ(p->ContentSources->Blocks.size(), 4u);
        for (size_t k = 0; k < 2; ++k)
        {
            OutputContentArea* from = p->ContentSources->Blocks[k];
            OutputContentArea* twin = p->ContentSources->Blocks[k + 2];
            EXPECT_EQ(twin->InputArea, copy->SourceEntry->Areas[k]);
            EXPECT_EQ(twin->UlDock.Value(), from->UlDock.Value());
            EXPECT_EQ(twin->Resolution.Value(), from->Resolution.Value());
            EXPECT_EQ(twin->Rot.Value(), from->Rot.Value());
        }
        EXPECT_EQ(p->ContentSources->Blocks[3]->Letter, 'D');
    }

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), canvases);
    for (auto* p : {p1, p2}) EXPECT_EQ(p->ContentSources->Blocks.size(), 2u);

    // Redone, the copy is shown at the same places again.
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    VCanvas* again = root->CanvasCollection.Items().back();
    ASSERT_NE(again->SourceEntry, nullptr);
    ASSERT_EQ(again->SourceEntry->Areas.size(), 2u);
    for (auto* p : {p1, p2})
    {
        ASSERT_EQ(p->ContentSources->Blocks.size(), 4u);
        for (size_t k = 0; k < 2; ++k)
        {
            EXPECT_EQ(p->ContentSources->Blocks[k + 2]->InputArea, again->SourceEntry->Areas[k]);
            EXPECT_EQ(p->ContentSources->Blocks[k + 2]->UlDock.Value(), p->ContentSources->Blocks[k]->UlDock.Value());
        }
    }
}

// The original is gone by the time of the paste: the copy is made, shown nowhere, and nothing
// else happens.
TEST_F(CanvasMapsFrameTest, APasteWhoseOriginalIsGoneMakesTheCanvasWithoutPlacements)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    VCanvas* original = MappedCanvas("Stage", {p1});
    controller->SelectCanvas(original);
    controller->CopySelectedCanvases();
    undo->BeginTransaction("");
    controller->DeleteSelectedCanvases();
    undo->EndTransaction(true);
    ASSERT_TRUE(p1->ContentSources->Blocks.empty());
    const size_t canvases = root->CanvasCollection.Size();

    controller->PasteCanvases();
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    EXPECT_EQ(root->CanvasCollection.Items().back()->SourceEntry->Areas.size(), 2u);
    EXPECT_TRUE(p1->ContentSources->Blocks.empty());
}

// The clipboard outlives the project: copied in one show and pasted in the next, the copied
// canvas's id may name an unrelated canvas here. The copy then takes none of that canvas's
// placements; only the canvas it was copied from is its original.
TEST_F(CanvasMapsFrameTest, APasteWhoseIdNamesAnotherCanvasHereCopiesNoPlacements)
{
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    VCanvas* copied = MappedCanvas("Stage", {});
    VCanvas* other = MappedCanvas("Other", {p1});
    controller->SelectCanvas(copied);
    controller->CopySelectedCanvases();
    // As the next show finds it: the original's id is the other canvas's.
    rapidjson::Document document = Parse(GetClipboardText());
    ASSERT_TRUE(document.IsObject());
    document["Data"]["OldObjects"][0].SetUint(other->VXId());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    SetClipboardText(buffer.GetString());
    const size_t canvases = root->CanvasCollection.Size();

    controller->PasteCanvases();
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    EXPECT_EQ(p1->ContentSources->Blocks.size(), 2u) << "the other canvas's placements were copied";
    for (OutputContentArea* shown : p1->ContentSources->Blocks)
        EXPECT_NE(shown->InputArea->Owner, root->CanvasCollection.Items().back()->SourceEntry);
}

// A folder copied with its canvas: the copy joins the folder's copy; a canvas copied alone
// joins the folder it came from.
TEST_F(CanvasMapsFrameTest, PastedCanvasesJoinTheirFolderOrItsCopy)
{
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    folder->Name.SetText("Screens");
    CanvasCollectionList().push_back(folder);
    VCanvas* canvas = AddCanvas("Wall");
    canvas->Collection.SetSilently(folder);
    folder->Children.Items().push_back(canvas);

    controller->SelectCanvas(canvas);
    controller->CopySelectedCanvases();
    controller->PasteCanvases();
    VCanvas* alone = root->CanvasCollection.Items().back();
    EXPECT_EQ(alone->Collection.current, folder);

    controller->ClearSelection();
    controller->SelectCanvasCollection(folder, false);
    controller->CopySelectedCanvases();
    const size_t folders = CanvasCollectionList().size();
    controller->PasteCanvases();
    ASSERT_EQ(CanvasCollectionList().size(), folders + 1);
    VXObjectCollection* folderCopy = CanvasCollectionList().back();
    EXPECT_NE(folderCopy, folder);
    EXPECT_STREQ(folderCopy->Name.Text(), "Screens 1");
    VCanvas* inCopy = root->CanvasCollection.Items().back();
    EXPECT_EQ(inCopy->Collection.current, folderCopy);
}

// Canvases of one base name pasted together, one of them at the largest 32-bit number: each
// copy gets its own name past it, counted on rather than wrapped round to a negative number.
TEST_F(CanvasMapsFrameTest, CopiesPastedTogetherPastTheLargestNumberGetNamesOfTheirOwn)
{
    VCanvas* far = AddCanvas("Wall 2147483647");
    VCanvas* near = AddCanvas("Wall 5");
    controller->SelectCanvas(far);
    controller->SelectCanvas(near);
    controller->CopySelectedCanvases();
    const size_t canvases = root->CanvasCollection.Size();
    controller->PasteCanvases();
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 2);
    const auto& items = root->CanvasCollection.Items();
    EXPECT_STREQ(items[items.size() - 2]->Name.Text(), "Wall 2147483648");
    EXPECT_STREQ(items[items.size() - 1]->Name.Text(), "Wall 2147483649");
}

// A canvas and a folder whose names fill their fields (31 bytes for a canvas, 127 for a
// folder), pasted twice: each copy's name is its own within its field, not the original's again
// once the number added for uniqueness is cut off.
TEST_F(CanvasMapsFrameTest, PastedCopiesOfFullLengthNamesGetNamesOfTheirOwnThatFit)
{
    const std::string canvasName = "Downstage right video wall edge";
    const std::string folderName(127, 'f');
    ASSERT_EQ(canvasName.size(), 31u);
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
    folder->Name.SetText(folderName);
    ASSERT_EQ(folder->Name.Text(), folderName);
    CanvasCollectionList().push_back(folder);
    VCanvas* canvas = AddCanvas(canvasName.c_str());
    ASSERT_EQ(canvas->Name.Text(), canvasName);
    std::vector<std::string> canvases{canvasName}, folders{folderName};
    for (int i = 0; i < 2; ++i)
    {
        controller->ClearSelection();
        controller->SelectCanvas(canvas);
        controller->SelectCanvasCollection(folder, false);
        controller->CopySelectedCanvases();
        controller->PasteCanvases();
        folders.emplace_back(CanvasCollectionList().back()->Name.Text());
        canvases.emplace_back(root->CanvasCollection.Items().back()->Name.Text());
    }
    for (const std::vector<std::string>* names : {&canvases, &folders})
        for (size_t i = 0; i < names->size(); ++i)
            for (size_t j = i + 1; j < names->size(); ++j)
                EXPECT_NE((*names)[i], (*names)[j]) << "names " << i << " and " << j << " are the same";
    EXPECT_EQ(canvases[1].substr(0, 20), canvasName.substr(0, 20));
    EXPECT_EQ(folders[1].substr(0, 100), folderName.substr(0, 100));
}

TEST_F(CanvasMapsFrameTest, ForeignOrBrokenClipboardTextPastesNothing)
{
    AddCanvas("Wall");
    const size_t canvases = root->CanvasCollection.Size();
    const struct
    {
        const char* text;
        bool logged;
    } cases[] = {
        {"{not json", true},
        {R"({"Source": "Viewport", "Data": {"Objects": [{"VXType": 0, "Type": 0}]}})", false},
        {R"({"Source": "Canvas", "Data": 5})", false},
        {R"({"Source": "Canvas", "Data": {"OldObjects": [1]}})", false},
        {R"({"Source": "Canvas", "Data": {"Objects": [5, "x", []], "OldObjects": "y"}})", false},
    };
    for (const auto& c : cases)
    {
        CapturedLog log;
        SetClipboardText(c.text);
        controller->PasteCanvases();
        EXPECT_EQ(root->CanvasCollection.Size(), canvases) << c.text;
        EXPECT_EQ(log.Has("Clipboard", "Failed to parse clipboard contents"), c.logged) << c.text;
    }
}

// A canvas duplicate leaves what the operator had copied on the clipboard.
TEST_F(CanvasMapsFrameTest, DuplicateKeepsWhatTheOperatorHadCopied)
{
    VCanvas* canvas = AddCanvas("Wall");
    vxtest::ExpectADuplicateKeepsTheClipboard([&] { return root->CanvasCollection.Size(); }, [&] {
        controller->ClearSelection();
        controller->SelectCanvas(canvas);
        controller->DuplicateSelectedCanvases();
    });
    SetClipboardText("");
}
}  // namespace

// A canvas's cut area deleted from the output maps (where canvases are listed too) takes the
// placements of it on receiving objects along, as the canvas maps' own deletion does: none is
// left showing a gone area.
TEST_F(CanvasMapsFrameTest, ACanvasAreaDeletedInTheOutputMapsLeavesNoPlacementOnObjects)
{
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    stagetest::TestObject* p1 = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector 1");
    VCanvas* canvas = MappedCanvas("Stage", {p1});
    ASSERT_EQ(outputs->AddContentSourceFor(canvas), canvas->SourceEntry);
    InputContentArea* right = canvas->SourceEntry->Areas[1];
    canvas->SourceEntry->Areas[0]->MarkedForDeletion = true;
    outputs->DeleteRequested = true;
    outputs->UpdateOutputWindows();
    ASSERT_EQ(canvas->SourceEntry->Areas.size(), 1u);
    ASSERT_EQ(p1->ContentSources->Blocks.size(), 1u);
    EXPECT_EQ(p1->ContentSources->Blocks[0]->InputArea, right);
    DestroyVideoOutputController();
}

// Folders that hold each other, as a peer's records of their lists can leave them: a folder
// selected with its contents takes each folder and canvas once, and the walk ends.
TEST_F(CanvasMapsFrameTest, AFolderRingIsSelectedWithEachFolderOnce)
{
    std::vector<VXObjectCollection*> ring;
    std::vector<VCanvas*> canvases;
    for (const char* name : {"A", "B", "C"})
    {
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        CanvasCollectionList().push_back(folder);
        ring.push_back(folder);
        VCanvas* canvas = AddCanvas(name);
        folder->Children.Items().push_back(canvas);
        canvases.push_back(canvas);
    }
    for (VXObjectCollection* folder : ring)
        for (VXObjectCollection* other : ring)
            if (other != folder) folder->Collections.Items().push_back(other);

    controller->SelectCanvasCollection(ring[0], true);
    EXPECT_EQ(controller->selectedCanvasCollections.size(), 3u);
    EXPECT_EQ(controller->selectedCanvases.size(), 3u);
    for (VCanvas* canvas : canvases) EXPECT_TRUE(canvas->Selected);

    controller->SelectAllCanvases(false);
    EXPECT_EQ(controller->selectedCanvasCollections.size(), 3u);
    EXPECT_EQ(controller->selectedCanvases.size(), 3u);
    for (VXObjectCollection* folder : ring)
    {
        folder->Collections.Items().clear();
        folder->Children.Items().clear();
    }
}
