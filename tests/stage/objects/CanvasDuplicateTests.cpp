// Duplicating a real canvas: the copy is shown wherever the canvas is, at the same place, and
// the areas of each target are lettered again.
#include "stage/objects/ObjectsTestKit.h"

#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ObjectsWindow.h"
#include "stage/outputs/OutputsRegistration.h"
#include "core/wiring/Registrar.h"

using namespace objectstest;

class CanvasDuplicateTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        GetObjectsWindow() = ObjectsWindow{};
    }
    void TearDown() override
    {
        GetObjectsWindow() = ObjectsWindow{};
        SetClipboardText("");
        ObjectsTest::TearDown();
    }
    // A stage object that receives content, as a target of the output maps.
    ContentSourceCollection* AddTarget(const char* name)
    {
        stagetest::TestObject* t = Add(1, glm::vec3(0.0f), name);
        t->CapabilityFlags = CapabilityFlags_ReceivesContent;
        t->CreateContentHolders();
        return t->ContentSources.get();
    }
    static OutputContentArea* Map(ContentSourceCollection& target, InputContentArea* area, glm::ivec2 at)
    {
        OutputContentArea* block = target.CreateOutputArea(area, glm::vec2(0.0f), false);
        block->UlDock.SetSilently(at);
        target.AddArea(block);
        target.RelabelAreas();
        return block;
    }
};

TEST_F(CanvasDuplicateTest, TheCopyGetsOneNewMappingOnEachTargetAtTheSamePlace)
{
    // The output maps as the program registers them, whose records bring the mappings back.
    registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
    ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    ASSERT_TRUE(AddStageObject(canvas));
    canvas->Name.SetText("Canvas 1");
    canvas->SourceEntry->AddAreaAt({10, 20}, {100, 50});
    ContentSourceCollection* left = AddTarget("Left");
    ContentSourceCollection* right = AddTarget("Right");
    Map(*left, canvas->SourceEntry->DefaultArea, {5, 6});
    Map(*right, canvas->SourceEntry->Areas.front(), {30, 40});
    Map(*right, canvas->SourceEntry->DefaultArea, {0, 0});
    undo->ClearHistory();

    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(canvas, false, false);
    w.DuplicateSelection(false);
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    VCanvas* copy = root->CanvasCollection.items[1];
    ASSERT_NE(copy, canvas);
    EXPECT_STREQ(copy->Name.Text(), "Canvas 2");
    ASSERT_NE(copy->SourceEntry, nullptr);
    EXPECT_NE(copy->SourceEntry->HashText(), canvas->SourceEntry->HashText());
    ASSERT_EQ(copy->SourceEntry->Areas.size(), 1u);

    ASSERT_EQ(left->Blocks.size(), 2u);
    EXPECT_EQ(left->Blocks[1]->InputArea, copy->SourceEntry->DefaultArea);
    EXPECT_EQ(left->Blocks[1]->UlDock.Value(), glm::ivec2(5, 6));
    ASSERT_EQ(right->Blocks.size(), 4u);
    EXPECT_EQ(right->Blocks[2]->InputArea, copy->SourceEntry->DefaultArea);
    EXPECT_EQ(right->Blocks[3]->InputArea, copy->SourceEntry->Areas.front());
    EXPECT_EQ(right->Blocks[3]->UlDock.Value(), glm::ivec2(30, 40));
    std::string letters;
    for (OutputContentArea* b : right->Blocks) letters += static_cast<char>(b->Letter);
    EXPECT_EQ(letters, "ABCD");

    // One undo step takes the copy and its mappings away.
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(left->Blocks.size(), 1u);
    EXPECT_EQ(right->Blocks.size(), 2u);
    // Redone, the copy is back under its id with its mappings, lettered as before.
    const uint32_t copyId = copy->VXId();
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    VCanvas* again = root->CanvasCollection.items[1];
    EXPECT_EQ(again->VXId(), copyId);
    ASSERT_EQ(left->Blocks.size(), 2u);
    EXPECT_EQ(left->Blocks[1]->InputArea, again->SourceEntry->DefaultArea);
    ASSERT_EQ(right->Blocks.size(), 4u);
    EXPECT_EQ(right->Blocks[2]->InputArea, again->SourceEntry->DefaultArea);
    ASSERT_EQ(again->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(right->Blocks[3]->InputArea, again->SourceEntry->Areas.front());
    letters.clear();
    for (OutputContentArea* b : right->Blocks) letters += static_cast<char>(b->Letter);
    EXPECT_EQ(letters, "ABCD");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(left->Blocks.size(), 1u);
    EXPECT_EQ(right->Blocks.size(), 2u);
}

// The clipboard outlives the project: in the next show the copied canvas's old id may name an
// unrelated canvas. The pasted copy takes none of that canvas's places; it is shown nowhere, as
// when its original is gone.
TEST_F(CanvasDuplicateTest, APasteWhoseOldIdNamesAnotherCanvasCopiesNoMappings)
{
    VCanvas* copied = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    ASSERT_TRUE(AddStageObject(copied));
    copied->Name.SetText("Stage");
    VCanvas* other = CreateObjectWithNewId<VCanvas>(glm::ivec2(320, 180));
    ASSERT_TRUE(AddStageObject(other));
    other->Name.SetText("Other");
    ContentSourceCollection* left = AddTarget("Left");
    Map(*left, other->SourceEntry->DefaultArea, {5, 6});
    const std::string json = Write(*copied);
    SetClipboardText(R"({"Source": "Viewport", "Data": {"OldObjects": [)" + std::to_string(other->VXId()) +
                     R"(], "Objects": [)" + json + "]}}");
    const size_t canvases = root->CanvasCollection.Size();
    {
        ScopedUndoStep step("");
        GetObjectsWindow().PasteFromClipboard();
    }
    ASSERT_EQ(root->CanvasCollection.Size(), canvases + 1);
    VCanvas* copy = root->CanvasCollection.items.back();
    ASSERT_NE(copy->SourceEntry, nullptr);
    ASSERT_EQ(left->Blocks.size(), 1u) << "the other canvas's mappings were copied";
    EXPECT_EQ(left->Blocks[0]->InputArea, other->SourceEntry->DefaultArea);
}
