// The output maps controller with real outputs, real content objects and the real undo
// history in a headless GL context: creating and deleting outputs, content sources coming and
// going with their objects, the fades, freezing, the display list, and the "Video.Output"
// section in its current and older forms.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineEntry.h"
#include "core/util/LogCapture.h"
#include "outputs/ContentTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "outputs/VideoOutputTestKit.h"
#include "render/RenderTestKit.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "core/object/VXItemCollection.h"
#include "core/object/ObjectModelHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableSubList.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "stage/objects/VVideoScreen.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <limits>
#include <memory>
#include <string>

namespace
{
using vxtest::TestContentObject;

class OutputMapsTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterOutputClasses();
        GetVideoOutputControllerHooks().nowSeconds = [this] { return now; };
        controller = CreateVideoOutputController(nullptr);
    }
    void TearDown() override
    {
        if (timelineParts)
        {
            UnregisterTimelineManagerParts();
            DestroyTimelineManager();
            timelineParts.reset();
        }
        DestroyVideoOutputController();
        GetVideoOutputControllerHooks() = VideoOutputControllerHooks{};
        UnregisterOutputClasses();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        vxtest::GlTest::TearDown();
    }

    TestContentObject* Object(glm::ivec2 resolution = {1920, 1080})
    {
        return CreateObjectWithNewId<TestContentObject>(resolution);
    }

    // A content source for the object, recorded in an edit of its own; null when it is refused.
    ContentSource* RecordedSourceFor(TestContentObject* object)
    {
        ContentSource* source = nullptr;
        Edit([&] { source = controller->AddContentSourceFor(object); });
        return source;
    }
    // The areas a new stage object receives, as a screen showing content does.
    ContentSourceCollection& ReceivingScreen() { return *Object()->ContentSources; }

    std::string Section()
    {
        std::string out;
        JsonWriter w(out);
        controller->WriteJson(w);
        return out;
    }

    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    // One transaction around the work, as an edit of the user makes.
    template <class Work>
    void Edit(Work&& work)
    {
        undo->BeginTransaction("");
        work();
        undo->EndTransaction(true);
    }

    // The timeline manager as the start-up makes it, with the output maps bound to it. It is
    // taken down with the test: it outlives the objects the fixture releases, and a group left
    // in it would be walked by the next test's layer steps after its objects are gone.
    TimelineManager* StartTimelineManager()
    {
        timelineParts = std::make_unique<Registrar>();
        RegisterTimelineManagerParts(*timelineParts);
        if (!timelineParts->Run(ControllerRow::TimelineManager)) return nullptr;
        BindOutputMapsToTimelineManager();
        return GetTimelineManager();
    }

    std::unique_ptr<UndoController> undo;
    VideoOutputController* controller = nullptr;
    std::unique_ptr<Registrar> timelineParts;
    double now = 100.0;
};

TEST_F(OutputMapsTest, TheControllerStartsWithItsSettingsOnTheGlobalObject)
{
    EXPECT_STREQ(controller->GetName(), "Output maps");
    EXPECT_STREQ(controller->GetTitle(), "OUTPUT MAPS");
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    EXPECT_FALSE(controller->Dist.Value());
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 3);
    std::vector<uint32_t> ids;
    for (VXCallbackPropertyBase* p : GlobalObject()->Properties) ids.push_back(p->PropertyId);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 9u), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 186u), ids.end());

    const auto& sizes = StandardResolutions();
    ASSERT_EQ(sizes.size(), 9u);
    EXPECT_EQ(sizes.front().Name, "HD");
    EXPECT_EQ(sizes[2].Name, "FHD");
    EXPECT_FLOAT_EQ(sizes[6].Width, 3840.0f);
    EXPECT_EQ(sizes.back().Name, "8K");
    EXPECT_FLOAT_EQ(sizes.back().Height, 4320.0f);
}

TEST_F(OutputMapsTest, TheDisplayListKeepsItsContentWhenListingFailsAndGivesOutputsTheirRate)
{
    ASSERT_EQ(GetDisplayList().size(), 1u);  // the default display
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out.push_back({0, 0, 1920, 1080, 60});
        out.push_back({1920, 0, 3840, 1080, 50});
        return true;
    };
    controller->EnumerateDisplays();
    ASSERT_EQ(GetDisplayList().size(), 2u);
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>&) { return false; };
    controller->EnumerateDisplays();
    ASSERT_EQ(GetDisplayList().size(), 2u);

    VideoOutput* inside = controller->AddVideoOutput(1920, 1080);
    inside->Position.SetSilently({1920, 0});
    VideoOutput* across = controller->AddVideoOutput(1920, 1080);
    across->Position.SetSilently({960, 0});
    across->DisplayRefreshRate = 24;
    controller->AssignDisplayRefreshRates();
    EXPECT_EQ(inside->DisplayRefreshRate, 50);
    EXPECT_EQ(across->DisplayRefreshRate, 24);  // no display holds it whole
}

// An output placed or sized near the end of the integer range (a project file holds what it
// holds) lies on no display: its right or bottom edge is not taken round to a small number that
// some display would hold.
TEST_F(OutputMapsTest, AnOutputAtTheEndOfTheIntegerRangeLiesOnNoDisplay)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 50}, {-1920, 0, 0, 1080, 50}};
        return true;
    };
    controller->EnumerateDisplays();
    const struct
    {
        glm::ivec2 position, resolution;
    } cases[] = {
        {{2147483000, 0}, {1920, 1080}},
        {{0, 2147483000}, {1920, 1080}},
        {{0, 0}, {2147483647, 1080}},
        {{0, 0}, {1920, 2147483647}},
        {{-1920, 0}, {2147483647, 2147483647}},
    };
    for (const auto& c : cases)
    {
        VideoOutput* output = controller->AddVideoOutput(1, 1);
        output->Position.SetSilently(c.position);
        output->Resolution.SetSilently(c.resolution);
        output->DisplayRefreshRate = 24;
        controller->AssignDisplayRefreshRates();
        EXPECT_EQ(output->DisplayRefreshRate, 24) << c.position.x << "," << c.position.y << " " << c.resolution.x
                                                  << " x " << c.resolution.y;
    }
}

TEST_F(OutputMapsTest, AnOutputOfSizeZeroIsOneByOneAndNamedAfterTheCount)
{
    vxtest::LogCapture log;
    controller->AddVideoOutput(1280, 720);
    VideoOutput* output = controller->CreateVideoOutput(0, 0, nullptr);
    EXPECT_EQ(output->Resolution.Value(), glm::ivec2(1, 1));
    EXPECT_STREQ(output->Name.Text(), "Video output 2");
    EXPECT_NE(output->VXId(), kPendingObjectId);
    EXPECT_EQ(controller->Outputs.size(), 1u);  // the caller lists it
    EXPECT_TRUE(log.Contains("Output of size 1 x 1 px created"));
    EXPECT_EQ(output->Owner.Value(), nullptr);
    RemoveObject(output);
}

TEST_F(OutputMapsTest, AnOutputMadeForAMachineBelongsToItWithoutAnUndoRecord)
{
    vxtest::TestMachine machine("10.0.0.2", MachineRole_Secondary, kDataConnectionConnected);
    MachineEntryList() = {&machine};
    VideoOutput* output = controller->CreateVideoOutput(640, 480, &machine);
    EXPECT_EQ(output->Owner.Value(), &machine);
    EXPECT_FALSE(GetUndoController()->InTransaction());
    EXPECT_TRUE(controller->Outputs.empty());
    RemoveObject(output);
    MachineEntryList().clear();
}

TEST_F(OutputMapsTest, AnAddedOutputIsUndoneOnTheNextFrameAndRedoneWithItsId)
{
    VideoOutput* output = controller->AddVideoOutput(1280, 720);
    const uint32_t id = output->VXId();
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(controller->Outputs.size(), 1u);  // deletion waits for the frame's housekeeping
    EXPECT_TRUE(controller->Outputs[0]->DeleteWithoutUndo);
    controller->FrameHousekeeping();
    EXPECT_TRUE(controller->Outputs.empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->VXId(), id);
    EXPECT_EQ(controller->Outputs[0]->Resolution.Value(), glm::ivec2(1280, 720));
}

// Undo and redo can both arrive before the frame's housekeeping (a peer's records come in a
// batch): the output the undo marked still holds the id when the redo makes it again, and the
// one made must have that id all the same, or every later record naming it finds nothing.
TEST_F(OutputMapsTest, AnOutputUndoneAndRedoneInOneFrameKeepsItsId)
{
    VideoOutput* output = controller->AddVideoOutput(1280, 720);
    const uint32_t id = output->VXId(), root = output->RootBlock->VXId();
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    controller->FrameHousekeeping();
    ASSERT_EQ(controller->Outputs.size(), 1u);
    VideoOutput* back = controller->Outputs[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(FindObjectById(id), back);
    ASSERT_NE(back->RootBlock, nullptr);
    EXPECT_EQ(back->RootBlock->VXId(), root);
    EXPECT_EQ(back->Resolution.Value(), glm::ivec2(1280, 720));
}

// A creation record of an output that is here already (a peer's record that comes back, or one
// applied twice) makes no second output beside it.
TEST_F(OutputMapsTest, ACreationRecordOfAnOutputThatIsHereMakesNoSecondOne)
{
    VideoOutput* output = controller->AddVideoOutput(1280, 720);
    std::string text;
    JsonWriter w(text);
    w.StartObject();
    WriteObjectIdentity(*output, w);
    output->WriteJson(w);
    w.EndObject();
    rapidjson::Document record;
    record.Parse(text.c_str());
    ASSERT_FALSE(record.HasParseError());
    controller->ApplyUndoCreate(record);
    controller->FrameHousekeeping();
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0], output);
}

TEST_F(OutputMapsTest, TwoOutputsDeletedInOneFrameGiveOneUndoEntry)
{
    VideoOutput* a = controller->AddVideoOutput(800, 600);
    VideoOutput* b = controller->AddVideoOutput(640, 480);
    controller->AddVideoOutput(320, 240);
    const uint32_t idA = a->VXId(), idB = b->VXId();
    const int entries = static_cast<int>(undo->History().size());
    a->DeleteRequested = true;
    b->DeleteRequested = true;
    controller->DeleteMarkedOutputs();
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(static_cast<int>(undo->History().size()), entries + 1);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(controller->Outputs.size(), 3u);
    EXPECT_NE(FindObjectById(idA), nullptr);
    EXPECT_NE(FindObjectById(idB), nullptr);
}

// An output deleted through its menu comes back by undo as it was, with its areas still
// showing their input areas and its window wish (Bound); redo takes it away again.
TEST_F(OutputMapsTest, ADeletedOutputComesBackWithItsAreasAndBoundAndRedoTakesItAgain)
{
    TestContentObject* object = Object();
    ContentSource* source = nullptr;
    VideoOutput* output = nullptr;
    Edit([&] {
        source = controller->AddContentSourceFor(object);
        output = controller->AddVideoOutput(1920, 1080);
        output->AddArea(output->CreateOutputArea(source->DefaultArea, {0, 0}, false));
        output->Bound.Set(true);
    });
    const uint32_t id = output->VXId();
    output->DeleteRequested = true;
    controller->FrameHousekeeping();
    ASSERT_TRUE(controller->Outputs.empty());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo->Undo());
        controller->FrameHousekeeping();
        ASSERT_EQ(controller->Outputs.size(), 1u);
        VideoOutput* back = controller->Outputs[0];
        EXPECT_EQ(back->VXId(), id);
        ASSERT_EQ(back->Blocks.size(), 1u);
        EXPECT_EQ(back->Blocks[0]->InputArea, source->DefaultArea);
        EXPECT_TRUE(back->Bound.Value());
        ASSERT_TRUE(undo->Redo());
        controller->FrameHousekeeping();
        EXPECT_TRUE(controller->Outputs.empty());
    }
}

TEST_F(OutputMapsTest, AContentSourceIsRecordedAndItsUndoAndRedoRestoreTheMap)
{
    TestContentObject* object = Object();
    ContentSource* source = RecordedSourceFor(object);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(object->SourceEntry, source);
    const uint32_t defaultId = source->DefaultArea->VXId();
    const std::string hash = source->HashText();
    EXPECT_EQ(controller->AddContentSourceFor(object), nullptr);  // one entry per object

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(controller->ContentSources.empty());
    EXPECT_EQ(object->SourceEntry, nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(controller->ContentSources.size(), 1u);
    ContentSource* back = controller->ContentSources[0];
    EXPECT_EQ(back->DefaultArea->VXId(), defaultId);
    EXPECT_EQ(back->HashText(), hash);
    EXPECT_EQ(object->SourceEntry, back);
}

TEST_F(OutputMapsTest, RemovingAnObjectTakesEverySourceAndEveryAreaShowingIt)
{
    TestContentObject* object = Object();
    TestContentObject* other = Object();
    auto* first = new ContentSource(object);
    auto* duplicate = new ContentSource(object);
    controller->AddContentSource(first);
    controller->AddContentSource(duplicate);
    auto* kept = new ContentSource(other);
    controller->AddContentSource(kept);
    InputContentArea* cut = first->AddAreaAt({0, 0}, {100, 100});
    VideoOutput* output = controller->AddVideoOutput(1920, 1080);
    output->AddArea(output->CreateOutputArea(first->DefaultArea, {0, 0}, false));
    output->AddArea(output->CreateOutputArea(cut, {0, 0}, false));
    output->AddArea(output->CreateOutputArea(duplicate->DefaultArea, {0, 0}, false));
    output->AddArea(output->CreateOutputArea(kept->DefaultArea, {0, 0}, false));
    controller->SelectedObjects = {object, other};
    EXPECT_EQ(controller->FindVideoOutputsShowingSource(object).size(), 3u);

    controller->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(object)));
    ASSERT_EQ(controller->ContentSources.size(), 1u);
    EXPECT_EQ(controller->ContentSources[0], kept);
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, kept->DefaultArea);
    EXPECT_EQ(controller->SelectedObjects, std::vector<ViewportActor*>{other});
    // A payload of a kind the controller does not know changes nothing.
    controller->OnObjectRemoved(RemovalPayload(42));
    EXPECT_EQ(controller->ContentSources.size(), 1u);
}

// Delete in the output maps marks the areas; the next frame step takes them, with every output
// area showing a taken input area (on the outputs and on a receiving stage object), as one undo
// step that undo puts back whole.
TEST_F(OutputMapsTest, MarkedAreasGoInTheNextFrameStepAsOneUndoStep)
{
    TestContentObject* object = Object();
    ContentSourceCollection& received = ReceivingScreen();
    ContentSource* source = RecordedSourceFor(object);
    ASSERT_NE(source, nullptr);
    InputContentArea* cut = nullptr;
    InputContentArea* kept = nullptr;
    VideoOutput* first = nullptr;
    VideoOutput* second = nullptr;
    Edit([&] {
        cut = source->AddAreaAt({0, 0}, {100, 100});
        kept = source->AddAreaAt({200, 0}, {100, 100});
        first = controller->AddVideoOutput(1920, 1080);
        second = controller->AddVideoOutput(1920, 1080);
        first->AddArea(first->CreateOutputArea(cut, {0, 0}, false));
        first->AddArea(first->CreateOutputArea(kept, {0, 0}, false));
        second->AddArea(second->CreateOutputArea(cut, {0, 0}, false));
        second->AddArea(second->CreateOutputArea(source->DefaultArea, {0, 0}, false));
        received.AddArea(received.CreateOutputArea(cut, {0, 0}, false));
    });
    const uint32_t cutId = cut->VXId();
    const uint32_t wholeId = second->Blocks[1]->VXId();
    const size_t steps = undo->History().size();

    cut->MarkedForDeletion = true;
    second->Blocks[1]->MarkedForDeletion = true;
    controller->DeleteRequested = true;
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->DeleteRequested);
    EXPECT_EQ(source->Areas, std::vector<InputContentArea*>{kept});
    EXPECT_EQ(FindObjectById(cutId), nullptr);
    ASSERT_EQ(first->Blocks.size(), 1u);
    EXPECT_EQ(first->Blocks[0]->InputArea, kept);
    EXPECT_TRUE(second->Blocks.empty());
    EXPECT_TRUE(received.Blocks.empty());
    EXPECT_EQ(undo->History().size(), steps + 1);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(source->Areas.size(), 2u);
    InputContentArea* back = source->Areas[0];
    EXPECT_EQ(back->VXId(), cutId);
    ASSERT_EQ(first->Blocks.size(), 2u);
    EXPECT_EQ(first->Blocks[0]->InputArea, back);
    ASSERT_EQ(second->Blocks.size(), 2u);
    EXPECT_EQ(second->Blocks[0]->InputArea, back);
    EXPECT_EQ(second->Blocks[1]->VXId(), wholeId);
    EXPECT_EQ(second->Blocks[1]->InputArea, source->DefaultArea);
    ASSERT_EQ(received.Blocks.size(), 1u);
    EXPECT_EQ(received.Blocks[0]->InputArea, back);

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(source->Areas, std::vector<InputContentArea*>{kept});
    EXPECT_EQ(first->Blocks.size(), 1u);
    EXPECT_TRUE(second->Blocks.empty());
    EXPECT_TRUE(received.Blocks.empty());
}

// A peer's record that takes a content source away while its object stays takes every area
// showing the source's areas with it, on the outputs and on receiving stage objects.
TEST_F(OutputMapsTest, ASourceTakenAwayByARecordLeavesNoAreaShowingItsAreas)
{
    TestContentObject* object = Object();
    ContentSourceCollection& received = ReceivingScreen();
    ContentSource* source = RecordedSourceFor(object);
    ASSERT_NE(source, nullptr);
    VideoOutput* output = nullptr;
    Edit([&] {
        InputContentArea* cut = source->AddAreaAt({0, 0}, {100, 100});
        output = controller->AddVideoOutput(1920, 1080);
        output->AddArea(output->CreateOutputArea(cut, {0, 0}, false));
        received.AddArea(received.CreateOutputArea(cut, {0, 0}, false));
        received.AddArea(received.CreateOutputArea(source->DefaultArea, {0, 0}, false));
    });
    const rapidjson::Document event = Parse(R"({"IsSource": true, "IsOutput": false, "Data": )" +
                                            ContentSourceEntryJson(*source) + "}");
    EXPECT_TRUE(controller->ApplyUndoRemove(event));
    EXPECT_TRUE(controller->ContentSources.empty());
    EXPECT_TRUE(output->Blocks.empty());
    EXPECT_TRUE(received.Blocks.empty());
}

// Machine entries as the cluster part lists them, connected: their address and role are all
// the map reads.
using vxtest::TestMachine;
constexpr int32_t kConnected = kDataConnectionConnected;

TEST_F(OutputMapsTest, WithTheClusterOffOutputsOfOtherMachinesAreUnmapped)
{
    vxtest::LogCapture log;
    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine other("10.0.0.2", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &other};
    VideoOutput* mine = controller->AddVideoOutput(1920, 1080);
    VideoOutput* theirs = controller->AddVideoOutput(1920, 1080);
    VideoOutput* nobodys = controller->AddVideoOutput(1920, 1080);
    for (VideoOutput* output : {mine, theirs, nobodys})
    {
        output->Bound.SetSilently(true);
        output->Mapped.SetSilently(true);
    }
    mine->Owner.SetSilently(&local);
    theirs->Owner.SetSilently(&other);
    controller->UnmapOutputsOfOtherMachines();
    EXPECT_TRUE(mine->Bound.Value());
    EXPECT_TRUE(mine->Mapped.Value());
    for (VideoOutput* output : {theirs, nobodys})
    {
        EXPECT_FALSE(output->Bound.Value());
        EXPECT_FALSE(output->Mapped.Value());
        EXPECT_EQ(output->Owner.Value(), nullptr);
    }
    // The warning names the output another machine had; the one that never had a machine (a
    // show whose output was never mapped) is taken off quietly.
    EXPECT_TRUE(log.Contains("Found 1 video outputs mapped to other machines. Unmapping because Vornet is disabled."));
    EXPECT_TRUE(log.Contains("Unmapping \"Video output 2\"."));
    EXPECT_FALSE(log.Contains("Unmapping \"Video output 3\"."));

    // The machine lists: only outputs mapped on machines other than Editors count.
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    mine->AddArea(mine->CreateOutputArea(source->DefaultArea, {0, 0}, false));
    controller->RebuildObjectMachineLists();
    EXPECT_EQ(object->ShownOnMachines, std::vector<std::string>{"127.0.0.1"});
    local.role = MachineRole_Editor;
    controller->RebuildObjectMachineLists();
    EXPECT_TRUE(object->ShownOnMachines.empty());

    // A machine entry that goes takes its outputs off their displays; they stay listed.
    controller->OnObjectRemoved(RemovalPayload(static_cast<MachineEntry*>(&local)));
    EXPECT_FALSE(mine->Bound.Value());
    EXPECT_FALSE(mine->Mapped.Value());
    EXPECT_EQ(mine->Owner.Value(), nullptr);
    EXPECT_EQ(controller->Outputs.size(), 3u);
    MachineEntryList().clear();
}

TEST_F(OutputMapsTest, WithoutAnyMachineEntryOutputsThatNameNoMachineStay)
{
    MachineEntryList().clear();
    VideoOutput* output = controller->AddVideoOutput(1920, 1080);
    output->Bound.SetSilently(true);
    output->Mapped.SetSilently(true);
    controller->UnmapOutputsOfOtherMachines();
    EXPECT_TRUE(output->Bound.Value());
    EXPECT_TRUE(output->Mapped.Value());
}

TEST_F(OutputMapsTest, FadesRunLinearlyForTheRemainingPartOfTwoSeconds)
{
    controller->MasterOpacity.SetSilently(0.25f);
    controller->FadeDown();
    now += 0.25;
    controller->UpdateOutputWindows();
    EXPECT_NEAR(controller->MasterOpacity.Value(), 0.125f, 1e-5f);
    EXPECT_TRUE(controller->IsFadingOpacity());
    now += 0.25;
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.0f);
    EXPECT_FALSE(controller->IsFadingOpacity());

    controller->MasterVolume.SetSilently(1.0f);
    controller->VolumeUp();  // already there: done at once
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    EXPECT_FALSE(controller->IsFadingVolume());
    EXPECT_EQ(static_cast<int>(undo->History().size()), 0);  // driven fades record nothing
}

// The Primary passes "Fade up" back to the machine it came from: that machine's fade, started
// again between two frames, still ends when the first one would have, not a frame later.
TEST_F(OutputMapsTest, AFadeStartedAgainBetweenFramesEndsWhenTheFirstWould)
{
    const double frame = 1.0 / 60.0;
    controller->MasterOpacity.SetSilently(0.0f);
    controller->FadeUp();  // pressed here: ends 2 s on
    const double end = now + 2.0;
    for (int i = 0; i < 30; ++i)
    {
        now += frame;
        controller->UpdateOutputWindows();
    }
    now += frame / 2.0;
    controller->FadeUp();  // the echo, half a frame after the last step
    now += frame / 2.0;
    while (now + frame <= end + 1e-9)
    {
        controller->UpdateOutputWindows();
        ASSERT_TRUE(controller->IsFadingOpacity());
        now += frame;
    }
    now = end;
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
    EXPECT_FALSE(controller->IsFadingOpacity());
}

TEST_F(OutputMapsTest, FreezeAllIsOneUndoStepAndTheCountFollows)
{
    controller->AddVideoOutput(100, 100);
    controller->AddVideoOutput(100, 100)->Freeze.SetSilently(true);
    const int entries = static_cast<int>(undo->History().size());
    controller->SetFreezeAll(true);
    controller->UpdateOutputWindows();
    EXPECT_EQ(controller->FrozenCount(), 2u);
    EXPECT_EQ(static_cast<int>(undo->History().size()), entries + 1);
    ASSERT_TRUE(undo->Undo());
    controller->RecountFrozen = true;
    controller->UpdateOutputWindows();
    EXPECT_EQ(controller->FrozenCount(), 1u);
}

// ---- the section ----------------------------------------------------------------------------

TEST_F(OutputMapsTest, TheSectionIsWrittenReadAndWrittenAgainWithIdenticalBytes)
{
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    InputContentArea* cut = source->AddAreaAt({10, 20}, {300, 200});
    VideoOutput* output = controller->AddVideoOutput(1280, 720);
    // The project format keeps eight decimals: a colour of more digits would change once.
    output->Color.SetSilently({0.5f, 0.25f, 0.125f});
    OutputContentArea* shown = output->CreateOutputArea(cut, {0, 0}, false);
    shown->Rot.SetSilently(90.0f);
    output->AddArea(shown);
    controller->MasterOpacity.SetSilently(0.75f);
    controller->LatencyOnPrimary.SetSilently(5);
    controller->Padding = 4;  // taken as stored, also below the panel's 8
    controller->ContentZoom = 1.5f;
    controller->OutputsZoom = 3.0f;
    controller->ContentPan = {12.0f, -7.5f};
    controller->ShowLabels = false;
    controller->IndicateTopLeft = true;
    const std::string first = Section();

    // The same objects read into a fresh map.
    DestroyVideoOutputController();
    controller = CreateVideoOutputController(nullptr);
    ASSERT_TRUE(controller->ContentSources.empty());
    object->SourceEntry = nullptr;
    // The old source's areas are gone with it; the file brings them back with their ids.
    rapidjson::Document doc = Parse(first);
    controller->ReadJson(doc);
    EXPECT_EQ(Section(), first);
    EXPECT_EQ(controller->Padding, 4);
    EXPECT_FLOAT_EQ(controller->ContentZoom, 1.5f);
    EXPECT_FLOAT_EQ(controller->OutputsZoom, 3.0f);
    EXPECT_FALSE(controller->ShowLabels);
    EXPECT_TRUE(controller->IndicateTopLeft);
    EXPECT_TRUE(controller->OpenWindowsAfterLoad);
    ASSERT_EQ(controller->Outputs.size(), 1u);
    // The enabled outputs of the file ask for their windows.
    controller->Outputs[0]->Bound.SetSilently(true);
    EXPECT_FALSE(controller->Outputs[0]->RequestOpenWindow);
    controller->OpenWindowsAfterProjectLoad();
    EXPECT_TRUE(controller->Outputs[0]->RequestOpenWindow);
    EXPECT_FALSE(controller->OpenWindowsAfterLoad);
    controller->Outputs[0]->RequestOpenWindow = false;
    controller->Outputs[0]->Bound.SetSilently(false);
    ASSERT_EQ(controller->Outputs[0]->Blocks.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Blocks[0]->InputArea, controller->ContentSources.at(0)->Areas.at(0));
}

// Pans and levels whose float needs more than the record's eight decimal places: read back
// they are the same floats, and a second save writes the same text.
TEST_F(OutputMapsTest, SmallFloatsOfTheSectionReadBackAsTheSameFloats)
{
    controller->MasterOpacity.SetSilently(0.0036f);
    controller->MasterVolume.SetSilently(0.081234567f);
    controller->ContentPan = {0.0036f, -0.0999f};
    controller->OutputsPan = {-0.081234567f, 0.0036f};
    const std::string first = Section();
    DestroyVideoOutputController();
    controller = CreateVideoOutputController(nullptr);
    rapidjson::Document doc = Parse(first);
    controller->ReadJson(doc);
    EXPECT_EQ(controller->MasterOpacity.Value(), 0.0036f);
    EXPECT_EQ(controller->MasterVolume.Value(), 0.081234567f);
    EXPECT_EQ(controller->ContentPan, glm::vec2(0.0036f, -0.0999f));
    EXPECT_EQ(controller->OutputsPan, glm::vec2(-0.081234567f, 0.0036f));
    EXPECT_EQ(Section(), first);
}

TEST_F(OutputMapsTest, MissingAndOddValuesOfTheSectionFallBackOrAreKeptInRange)
{
    controller->Padding = 50;
    controller->ContentZoom = 5.0f;
    rapidjson::Document doc = Parse(R"({"LatencyOnPrimary": 40, "Pan.Output": [1], "Labels": 1})");
    controller->ReadJson(doc);
    EXPECT_FLOAT_EQ(controller->ContentZoom, 2.0f);
    EXPECT_FLOAT_EQ(controller->OutputsZoom, 2.0f);
    EXPECT_EQ(controller->Padding, 50);
    // The Primary's delay is stored as the file gives it, beyond what the stepper offers too.
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 40);
    EXPECT_EQ(controller->OutputsPan, glm::vec2(-128.0f, -64.0f));  // a short pair is refused
    EXPECT_FALSE(controller->ShowLabels);                          // only JSON true is true
    // Levels beyond a float's range are refused and keep the values; levels are held to 0..1.
    controller->MasterOpacity.SetSilently(0.75f);
    controller->MasterVolume.SetSilently(0.5f);
    rapidjson::Document huge = Parse(R"({"Master.Opacity": 1e39, "Master.Volume": -1e300})");
    controller->ReadJson(huge);
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.75f);
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 0.5f);
    rapidjson::Document inRange = Parse(R"({"Master.Opacity": 0.25, "Master.Volume": 0.5})");
    controller->ReadJson(inRange);
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.25f);
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 0.5f);
    rapidjson::Document beyond = Parse(R"({"Master.Opacity": -0.5, "Master.Volume": 2})");
    controller->ReadJson(beyond);
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.0f);
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    EXPECT_FLOAT_EQ(LayerOutputMasterVolume(), 1.0f) << "a volume of 2 would double every layer's audio";

    controller->MasterOpacity.SetSilently(std::numeric_limits<float>::infinity());
    rapidjson::Document written = Parse(Section());
    EXPECT_EQ(written["Master.Opacity"].GetDouble(), 1.0);

    // A received edit is stored as it comes, and the outputs are given it unchanged.
    controller->LatencyOnPrimary.Set(12);
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 12);
    controller->UpdateOutputWindows();
    EXPECT_EQ(controller->Environment.latencyOnPrimary, 12);
}

// The master levels reach this machine in a peer's live edit and in undo records too: each is
// held to 0..1 as it arrives, and the record keeps the level it held.
TEST_F(OutputMapsTest, MasterLevelsFromAPeerOrARecordAreHeldToZeroToOne)
{
    VXDummyObject* global = GlobalObject();
    ASSERT_NE(global, nullptr);
    auto edit = [&](uint32_t property, const char* previous, const char* current) {
        return R"({"Edits": [{"ObjectId": )" + std::to_string(global->VXId()) + R"(, "PropId": )" +
               std::to_string(property) + R"(, "Data": {"Prev": )" + previous + R"(, "Current": )" + current + "}}]}";
    };
    ASSERT_TRUE(ApplyLiveEditsMessage(edit(OutputMapsProp_MasterVolume, "1", "2")));
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    EXPECT_FLOAT_EQ(LayerOutputMasterVolume(), 1.0f);
    ASSERT_TRUE(ApplyLiveEditsMessage(edit(OutputMapsProp_MasterOpacity, "1", "-4")));
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.0f);

    auto record = [&](uint32_t property, const char* previous, const char* current) {
        return R"({"UndoRedo": [{"Stage": 0, "Event": 6, "ObjectId": )" + std::to_string(global->VXId()) +
               R"(, "PropId": )" + std::to_string(property) + R"(, "Data": {"Prev": )" + previous +
               R"(, "Current": )" + current + "}}]}";
    };
    controller->MasterVolume.SetSilently(0.5f);
    EXPECT_TRUE(ApplyUndoRecord(record(OutputMapsProp_MasterVolume, "3", "0.5"), true));
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    EXPECT_TRUE(ApplyUndoRecord(record(OutputMapsProp_MasterVolume, "3", "0.25"), false));
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 0.25f);
    // A set from anywhere else is held the same way.
    controller->MasterOpacity.Set(1.5f);
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
}

TEST_F(OutputMapsTest, AnOlderEntryGivesOneSourceWhoseAreasKeepTheirTextIdsAndGetRealIds)
{
    TestContentObject* object = Object({1920, 1080});
    const std::string text = R"({"Inputs": [{"Object": )" + std::to_string(object->VXId()) +
                             R"(, "DefaultArea": "whole", "Areas": [
        {"ID": "left", "UlDock": [0, 0], "Resolution": [960, 1080]},
        {"ID": "right", "UlDock": [960, 0], "Resolution": [960, 1080]}]}]})";
    rapidjson::Document doc = Parse(text);
    controller->ReadJson(doc);
    ASSERT_EQ(controller->ContentSources.size(), 1u);
    ContentSource* source = controller->ContentSources[0];
    EXPECT_EQ(source->DefaultArea->IdText, "whole");
    ASSERT_EQ(source->Areas.size(), 2u);
    EXPECT_EQ(source->Areas[0]->IdText, "left");
    EXPECT_EQ(source->Areas[1]->IdText, "right");
    EXPECT_EQ(source->Areas[1]->UlDock.Value(), glm::ivec2(960, 0));  // not converted
    for (InputContentArea* area : source->Areas) EXPECT_NE(area->VXId(), kPendingObjectId);
    EXPECT_NE(source->Areas[0]->VXId(), source->Areas[1]->VXId());
}

TEST_F(OutputMapsTest, RelativeBlocksOfTheCurrentFormBecomePixels)
{
    struct Case
    {
        glm::ivec2 resolution;
        const char* centre;
        const char* size;
        glm::ivec2 ul, pixels;
    };
    const Case cases[] = {
        {{1920, 1080}, "[0.5, 0.5]", "[0.5, 0.5]", {480, 270}, {960, 540}},
        {{1001, 1001}, "[0.5, 0.5]", "[0.25, 0.25]", {375, 375}, {250, 250}},
        // A centre and a size at the two ends of the range hold the corner at the end, not
        // wrapped round to the far side.
        {{1920, 1080}, "[1e30, -1e30]", "[-1e30, 1e30]", {INT32_MAX, INT32_MIN}, {1, INT32_MAX}},
    };
    for (const Case& c : cases)
    {
        TestContentObject* object = Object(c.resolution);
        const std::string text = R"({"Inputs": [{"Object": )" + std::to_string(object->VXId()) +
                                 R"(, "VXId": 900001, "Hash": "abcdefghijklmnop", "Blocks": [{"VXId": 900002, "VXType": 20,
            "OwnerTag": "zyxwvutsrqponmlk", "Center": )" + c.centre + R"(, "SizeEx": )" + c.size + "}]}]}";
        rapidjson::Document doc = Parse(text);
        controller->ReadJson(doc);
        ContentSource* source = controller->ContentSources.back();
        ASSERT_EQ(source->Areas.size(), 1u);
        EXPECT_EQ(source->Areas[0]->UlDock.Value(), c.ul);
        EXPECT_EQ(source->Areas[0]->Resolution.Value(), c.pixels);
        EXPECT_EQ(source->HashText(), "abcdefghijklmnop");  // "Hash" wins over "OwnerTag"
        controller->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(object)));
    }
}

// The default area's id is only one member of an entry: an entry without it, or with the null
// reference the writer uses for none, still brings its hash and its areas.
TEST_F(OutputMapsTest, AnEntryWithoutItsDefaultAreasIdKeepsItsAreasAndHash)
{
    for (const char* id : {"", R"("VXId": 4294967295, )", R"("VXId": -1, )"})
    {
        SCOPED_TRACE(id);
        TestContentObject* object = Object({1920, 1080});
        const std::string text = R"({"Inputs": [{"Object": )" + std::to_string(object->VXId()) + ", " + id +
                                 R"("Hash": "abcdefghijklmnop", "Blocks": [
            {"VXId": 900102, "VXType": 20, "UlDock": [100, 50], "Resolution": [400, 300]},
            {"VXId": 900103, "VXType": 20, "UlDock": [0, 0], "Resolution": [64, 32]}]}]})";
        rapidjson::Document doc = Parse(text);
        const size_t before = controller->ContentSources.size();
        controller->ReadJson(doc);
        ASSERT_EQ(controller->ContentSources.size(), before + 1);
        ContentSource* source = controller->ContentSources.back();
        ASSERT_EQ(source->Areas.size(), 2u);
        EXPECT_EQ(source->Areas[0]->UlDock.Value(), glm::ivec2(100, 50));
        EXPECT_EQ(source->Areas[0]->Resolution.Value(), glm::ivec2(400, 300));
        EXPECT_EQ(source->Areas[1]->Resolution.Value(), glm::ivec2(64, 32));
        EXPECT_EQ(source->HashText(), "abcdefghijklmnop");
        ASSERT_NE(source->DefaultArea, nullptr);
        EXPECT_NE(source->DefaultArea->VXId(), kNullObjectRef);
        controller->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(object)));
    }
}

TEST_F(OutputMapsTest, BadEntriesAreLoggedAndTheRestLoads)
{
    vxtest::LogCapture log;
    TestContentObject* object = Object();
    const std::string text = R"({"Inputs": [{"Object": 777777, "VXId": 5}, "text",
        {"Object": )" + std::to_string(object->VXId()) + R"(, "VXId": 900010, "Blocks": []}],
        "Outputs": [{"VXType": 5}, 7]})";
    rapidjson::Document doc = Parse(text);
    controller->ReadJson(doc);
    EXPECT_EQ(controller->ContentSources.size(), 1u);
    EXPECT_TRUE(controller->Outputs.empty());
    EXPECT_TRUE(log.Contains("Content source skipped: its object is missing"));
}

TEST_F(OutputMapsTest, ResetEmptiesTheOutputsAndRestoresTheSettings)
{
    controller->AddVideoOutput(100, 100);
    controller->MasterOpacity.SetSilently(0.5f);
    controller->Dist.SetSilently(true);
    controller->LatencyOnPrimary.SetSilently(7);
    TestContentObject* object = Object();
    controller->AddContentSource(new ContentSource(object));
    controller->Reset();
    EXPECT_TRUE(controller->Outputs.empty());
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
    EXPECT_FALSE(controller->Dist.Value());
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 3);
    EXPECT_EQ(controller->ContentSources.size(), 1u);  // their objects take them out
}
}  // namespace

namespace
{
// Frame k of the content is a solid red of level 4 k; the output rendered after frame k must
// show frame k - D once its ring has filled, and nothing before.
TEST_F(OutputMapsTest, WithTheDelaySetToDTheOutputShowsTheContentFrameDFramesBefore)
{
    for (int delay : {0, 1, 3, 8})
    {
        TestContentObject* object = Object({64, 36});
        auto* source = new ContentSource(object);
        controller->AddContentSource(source);
        VideoOutput* output = controller->AddVideoOutput(64, 36);
        output->AddArea(output->CreateOutputArea(source->DefaultArea, {0, 0}, false));
        output->SetDelayFrames(delay);
        for (int k = 0; k < 20; ++k)
        {
            GlFboRef frame = vxtest::MakeTarget(64, 36);
            vxtest::BeginTarget(*frame, glm::vec4(static_cast<float>(k * 4) / 255.0f, 0.0f, 0.0f, 1.0f));
            object->content = NodeTexture::OfFramebuffer(frame);
            source->UpdateAreas();
            output->RenderContent();
            NodeTextureRef shown = output->GetDelayedTexture();
            if (k < delay)
            {
                EXPECT_EQ(shown, nullptr) << "D " << delay << " frame " << k;
                continue;
            }
            ASSERT_NE(shown, nullptr) << "D " << delay << " frame " << k;
            const auto pixel = vxtest::ReadTexture8(shown->GetId(), shown->GetWidth(), shown->GetHeight()).At(32, 18);
            EXPECT_EQ(pixel[0], (k - delay) * 4) << "D " << delay << " frame " << k;
        }
        EXPECT_EQ(output->RingSize(), delay > 0 ? static_cast<size_t>(delay) + 1 : 0u);
        output->DeleteRequested = true;
        controller->DeleteMarkedOutputs();
        controller->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(object)));
    }
}

// ---- machine replacement, the countdown and the refresh rate --------------------------------

TEST_F(OutputMapsTest, AReplacedMachineHandsItsAreasToTheMatchingOutputAndItsOtherOutputsMove)
{
    vxtest::LogCapture log;
    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine gone("10.0.0.2", MachineRole_Secondary, kConnected);
    TestMachine fresh("10.0.0.3", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &gone, &fresh};
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    InputContentArea* cut = source->AddAreaAt({0, 0}, {100, 100});

    VideoOutput* oldOne = controller->AddVideoOutput(1920, 1080);
    VideoOutput* oldTwo = controller->AddVideoOutput(1280, 720);
    VideoOutput* newOne = controller->AddVideoOutput(1920, 1080);
    oldOne->Owner.SetSilently(&gone);
    oldTwo->Owner.SetSilently(&gone);
    newOne->Owner.SetSilently(&fresh);
    oldTwo->Position.SetSilently({1920, 0});
    oldOne->Bound.SetSilently(true);
    oldOne->AddArea(oldOne->CreateOutputArea(source->DefaultArea, {0, 0}, false));
    oldOne->AddArea(oldOne->CreateOutputArea(cut, {0, 0}, false));
    oldOne->Blocks[1]->UlDock.SetSilently({300, 200});
    newOne->AddArea(newOne->CreateOutputArea(cut, {0, 0}, false));
    undo->ClearHistory();

    controller->MirrorOutputs("10.0.0.2", "10.0.0.3");
    EXPECT_TRUE(oldOne->Blocks.empty());
    ASSERT_EQ(newOne->Blocks.size(), 2u);
    EXPECT_EQ(newOne->Blocks[0]->InputArea, source->DefaultArea);
    EXPECT_EQ(newOne->Blocks[1]->InputArea, cut);
    EXPECT_EQ(newOne->Blocks[1]->UlDock.Value(), glm::ivec2(300, 200));
    EXPECT_TRUE(newOne->Bound.Value());
    EXPECT_TRUE(newOne->RequestOpenWindow);
    EXPECT_EQ(oldTwo->Owner.Value(), &fresh);
    EXPECT_EQ(oldOne->Owner.Value(), &gone);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(log.Contains("Mirroring \"Video output 1\" (0, 0)(1920 x 1080)"));
    EXPECT_TRUE(log.Contains("Changing owner for \"Video output 2\" (1920, 0)(1280 x 720)"));

    // Nothing of the next replacement matches: every output moves over.
    vxtest::LogCapture second;
    controller->MirrorOutputs("10.0.0.3", "127.0.0.1");
    EXPECT_TRUE(second.Contains("No Ouputs to mirror"));
    for (VideoOutput* output : {oldTwo, newOne}) EXPECT_EQ(output->Owner.Value(), &local);
    MachineEntryList().clear();
}

// Outputs that share a place and a size (new outputs all start at (0, 0) in 1920 x 1080) pair
// one to one: no output's areas are overwritten by a second match, and a machine "replaced" by
// itself keeps every area where it is.
TEST_F(OutputMapsTest, MirroringNeverOverwritesTheAreasOfAnOutputMatchedTwice)
{
    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine gone("10.0.0.2", MachineRole_Secondary, kConnected);
    TestMachine fresh("10.0.0.3", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &gone, &fresh};
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    struct Case
    {
        const char* name;
        std::vector<MachineEntry*> owners;  // one output each, all at (0, 0) in 1920 x 1080
        const char* from;
        const char* to;
        std::vector<MachineEntry*> ownersAfter;
    };
    const Case cases[] = {
        {"two old outputs, one new", {&gone, &gone, &fresh}, "10.0.0.2", "10.0.0.3", {&gone, &fresh, &fresh}},
        {"one old output, two new", {&gone, &fresh, &fresh}, "10.0.0.2", "10.0.0.3", {&gone, &fresh, &fresh}},
        {"a machine replaced by itself", {&gone, &gone}, "10.0.0.2", "10.0.0.2", {&gone, &gone}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<VideoOutput*> outputs;
        std::vector<InputContentArea*> inputs;
        for (size_t i = 0; i < c.owners.size(); ++i)
        {
            VideoOutput* output = controller->AddVideoOutput(1920, 1080);
            output->Owner.SetSilently(c.owners[i]);
            outputs.push_back(output);
            // Each output of the replaced machine shows an input area of its own, so that every
            // area can be followed (the outputs that receive copies give up their own).
            if (c.owners[i]->DataAddr() != c.from) continue;
            InputContentArea* input = source->AddAreaAt({static_cast<int>(i) * 10, 0}, {100, 100});
            output->AddArea(output->CreateOutputArea(input, {0, 0}, false));
            inputs.push_back(input);
        }
        controller->MirrorOutputs(c.from, c.to);
        // Every input area is still shown exactly once, on an output of the machine that took over.
        for (InputContentArea* input : inputs)
        {
            int shown = 0;
            for (VideoOutput* output : outputs)
                for (OutputContentArea* area : output->Blocks)
                    if (area->InputArea == input)
                    {
                        ++shown;
                        EXPECT_EQ(output->Owner.Value()->DataAddr(), std::string(c.to));
                    }
            EXPECT_EQ(shown, 1) << "input area at x " << input->UlDock.Value().x;
        }
        for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i]->Owner.Value(), c.ownersAfter[i]) << "output " << i;
        for (VideoOutput* output : outputs) output->DeleteRequested = true;
        controller->DeleteMarkedOutputs();
    }
    MachineEntryList().clear();
}

// An area's layout travels with it to the matching output of the machine that replaces
// another, as an object of its own: with an id no other object holds (never the pending one),
// so that its undo records, live edits and the saved file name it alone.
TEST_F(OutputMapsTest, AMirroredAreasLayoutGetsAnIdOfItsOwn)
{
    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine gone("10.0.0.2", MachineRole_Secondary, kConnected);
    TestMachine fresh("10.0.0.3", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &gone, &fresh};
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    InputContentArea* cut = source->AddAreaAt({0, 0}, {100, 100});
    VideoOutput* oldOne = controller->AddVideoOutput(1920, 1080);
    VideoOutput* newOne = controller->AddVideoOutput(1920, 1080);
    oldOne->Owner.SetSilently(&gone);
    newOne->Owner.SetSilently(&fresh);
    for (InputContentArea* input : {source->DefaultArea, cut})
    {
        oldOne->AddArea(oldOne->CreateOutputArea(input, {0, 0}, false));
        oldOne->Blocks.back()->CreateLayout();
        ASSERT_NE(oldOne->Blocks.back()->Layout, nullptr);
    }
    std::vector<uint32_t> originals{oldOne->Blocks[0]->Layout->VXId(), oldOne->Blocks[1]->Layout->VXId()};
    undo->ClearHistory();

    controller->MirrorOutputs("10.0.0.2", "10.0.0.3");
    ASSERT_EQ(newOne->Blocks.size(), 2u);
    std::vector<uint32_t> ids;
    for (OutputContentArea* area : newOne->Blocks)
    {
        ASSERT_NE(area->Layout, nullptr);
        const uint32_t id = area->Layout->VXId();
        EXPECT_NE(id, kPendingObjectId);
        EXPECT_EQ(FindObjectById(id), area->Layout) << "id " << id;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "two layouts share id " << id;
        ids.push_back(id);
    }
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(oldOne->Blocks.size(), 2u);
    EXPECT_TRUE(newOne->Blocks.empty());
    // The originals come back with their own layouts.
    for (OutputContentArea* area : oldOne->Blocks)
    {
        ASSERT_NE(area->Layout, nullptr);
        const uint32_t id = area->Layout->VXId();
        EXPECT_EQ(id, originals[area->InputArea == cut ? 1 : 0]);
        EXPECT_EQ(FindObjectById(id), area->Layout);
    }
    MachineEntryList().clear();
}

TEST_F(OutputMapsTest, TwoFramesAfterAStructuralEditTheMachineListsAreRebuilt)
{
    TimelineManager* manager = StartTimelineManager();
    ASSERT_NE(manager, nullptr);

    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine other("10.0.0.2", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &other};
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    VideoOutput* output = controller->AddVideoOutput(1920, 1080);
    output->Owner.SetSilently(&other);
    output->Mapped.SetSilently(true);
    output->AddArea(output->CreateOutputArea(source->DefaultArea, {0, 0}, false));
    VideoOutput* spare = controller->AddVideoOutput(640, 480);
    spare->DeleteRequested = true;

    const int requests = DefaultClusterLink().dataRequests;
    controller->DeleteMarkedOutputs();
    manager->UpdateLayers();
    EXPECT_TRUE(object->ShownOnMachines.empty());
    manager->UpdateLayers();
    EXPECT_EQ(object->ShownOnMachines, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(DefaultClusterLink().dataRequests, requests + 1);
    MachineEntryList().clear();
}

// The cluster switch: turned off, the outputs of other machines lose their machine and Bound
// (the same lines as after a read); turned on, none is touched. Either way the workload is
// worked out again two layer steps later.
TEST_F(OutputMapsTest, TheClusterSwitchUnmapsRemoteOutputsAndRecomputesTheWorkload)
{
    TimelineManager* manager = StartTimelineManager();
    ASSERT_NE(manager, nullptr);

    for (const bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled ? "switched on" : "switched off");
        TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
        TestMachine other("10.0.0.2", MachineRole_Secondary, kConnected);
        MachineEntryList() = {&local, &other};
        TestContentObject* object = Object();
        auto* source = new ContentSource(object);
        controller->AddContentSource(source);
        VideoOutput* mine = controller->AddVideoOutput(1920, 1080);
        VideoOutput* theirs = controller->AddVideoOutput(1280, 720);
        for (VideoOutput* output : {mine, theirs})
        {
            output->Bound.SetSilently(true);
            output->Mapped.SetSilently(true);
            output->AddArea(output->CreateOutputArea(source->DefaultArea, {0, 0}, false));
        }
        mine->Owner.SetSilently(&local);
        theirs->Owner.SetSilently(&other);
        manager->ContentRefreshCountdown = manager->PostLoadCountdown = -1;

        DefaultClusterLink().enabled = enabled;
        vxtest::LogCapture log;
        controller->UnmapRemoteOutputs();
        EXPECT_EQ(theirs->Owner.Value(), enabled ? &other : nullptr);
        EXPECT_EQ(theirs->Bound.Value(), enabled);
        EXPECT_EQ(mine->Owner.Value(), &local);
        EXPECT_TRUE(mine->Bound.Value());
        const std::string found = "Found 1 video outputs mapped to other machines. Unmapping because Vornet is disabled.";
        EXPECT_EQ(log.Contains(found), !enabled) << log.Text();
        EXPECT_EQ(log.Contains("Unmapping \"" + std::string(theirs->Name.Text()) + "\"."), !enabled);
        EXPECT_EQ(manager->ContentRefreshCountdown, 2);
        EXPECT_EQ(manager->PostLoadCountdown, 2);

        const int requests = DefaultClusterLink().dataRequests;
        manager->UpdateLayers();
        manager->UpdateLayers();
        const std::vector<std::string> shownOn =
            enabled ? std::vector<std::string>{"127.0.0.1", "10.0.0.2"} : std::vector<std::string>{"127.0.0.1"};
        EXPECT_EQ(object->ShownOnMachines, shownOn);
        EXPECT_GT(DefaultClusterLink().dataRequests, requests) << "the peers are asked for their data again";

        controller->RemoveAllOutputs();
        MachineEntryList().clear();
    }
    DefaultClusterLink().enabled = false;
}

TEST_F(OutputMapsTest, ARefreshRateChangeIsLoggedForSupportAndMarksTheSyncGraph)
{
    int32_t rate = 60;
    std::vector<float> samples;
    GetVideoOutputControllerHooks().refreshRate = [&rate] { return rate; };
    GetVideoOutputControllerHooks().displaySyncSample = [&samples](float v) { samples.push_back(v); };
    SetRemoteSupportMode(true);
    vxtest::LogCapture log;
    controller->UpdateOutputWindows();
    controller->UpdateOutputWindows();
    rate = 50;
    controller->UpdateOutputWindows();
    SetRemoteSupportMode(false);
    rate = 60;
    controller->UpdateOutputWindows();
    EXPECT_EQ(samples, (std::vector<float>{1000.0f, 0.0f, 1000.0f, 1000.0f}));
    EXPECT_EQ(controller->LastRefreshRate, 60);
    const std::string text = log.Text();
    const std::string line = "Syncing to display refresh rate. Adjust this in Output Maps window.";
    int lines = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2);
}

// ---- selection ------------------------------------------------------------------------------

TEST_F(OutputMapsTest, TheRubberBandSelectsAreasWithACornerInsideIt)
{
    TestContentObject* object = Object();
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    InputContentArea* cut = source->AddAreaAt({0, 0}, {100, 100});
    VideoOutput* output = controller->AddVideoOutput(1920, 1080);
    output->AddArea(output->CreateOutputArea(cut, {0, 0}, false));
    OutputContentArea* block = output->Blocks[0];
    // On the panes both areas span (100, 100) to (300, 300).
    for (ContentArea* area : std::initializer_list<ContentArea*>{cut, block})
    {
        area->ViewScale = {1000.0f, 1000.0f};
        area->RelRect = {0.1f, 0.1f, 0.2f, 0.2f};
    }
    controller->DrawnPositions[source] = {0.0f, 0.0f};
    controller->DrawnPositions[output] = {0.0f, 0.0f};
    struct Case
    {
        glm::vec2 start, end;
        int32_t side;
        bool selected;
    } cases[] = {
        {{150, 150}, {250, 250}, 0, false},  // inside, no corner
        {{400, 400}, {250, 250}, 0, true},   // the bottom-right corner, band drawn backwards
        {{300, 50}, {500, 100}, 0, true},    // the top-right corner on the band's edges
        {{301, 50}, {500, 99}, 0, false},
        {{150, 150}, {250, 250}, 1, false},
        {{0, 0}, {100, 100}, 1, true},
    };
    for (const Case& c : cases)
    {
        cut->SelectMode = block->SelectMode = 0;
        controller->SelectAreasInRect(c.start, c.end, c.side);
        ContentArea* area = c.side == 0 ? static_cast<ContentArea*>(cut) : block;
        EXPECT_EQ(area->SelectMode == 1, c.selected) << c.start.x << "," << c.start.y << " side " << c.side;
    }
    // Without a modifier the other side's selection goes; with Shift it stays.
    cut->SelectMode = 1;
    controller->SelectAreasInRect({0, 0}, {100, 100}, 1);
    EXPECT_EQ(cut->SelectMode, 0);
    cut->SelectMode = 1;
    IsShiftDown = true;
    controller->SelectAreasInRect({0, 0}, {100, 100}, 1);
    IsShiftDown = false;
    EXPECT_EQ(cut->SelectMode, 1);
    EXPECT_EQ(block->SelectMode, 1);
}

// The input areas of a disabled content object, disabled itself or through its folder, are left
// out of the band as they are out of the handles: nothing then reaches them through the
// selection (Delete, the arrow-key nudges).
TEST_F(OutputMapsTest, TheRubberBandLeavesTheAreasOfADisabledObject)
{
    TestContentObject* object = Object();
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    object->Collection.SetSilently(folder);
    auto* source = new ContentSource(object);
    controller->AddContentSource(source);
    InputContentArea* cut = source->AddAreaAt({0, 0}, {100, 100});
    cut->ViewScale = {1000.0f, 1000.0f};
    cut->RelRect = {0.1f, 0.1f, 0.2f, 0.2f};
    controller->DrawnPositions[source] = {0.0f, 0.0f};
    struct Case
    {
        const char* name;
        bool objectOff, folderOff;
        bool selected;
    } cases[] = {
        {"enabled", false, false, true},
        {"object disabled", true, false, false},
        {"folder disabled", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        object->Disabled.SetSilently(c.objectOff);
        folder->Disabled.SetSilently(c.folderOff);
        cut->SelectMode = 0;
        controller->SelectAreasInRect({0, 0}, {400, 400}, 0);
        EXPECT_EQ(cut->SelectMode == 1, c.selected);
    }
    object->Collection.SetSilently(nullptr);
}

TEST_F(OutputMapsTest, ACollectionRowSelectsItsMembersAndKeepsTheShiftRange)
{
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    auto* sub = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    TestContentObject* a = Object();
    TestContentObject* b = Object();
    folder->Collections.Items().push_back(sub);
    folder->Children.Items().push_back(a);
    sub->Children.Items().push_back(b);

    controller->ListRowCounter = 4;
    controller->SelectCollectionInObjectsList(folder, false, 4);
    EXPECT_EQ(controller->SelectedCollections.size(), 1u);
    EXPECT_TRUE(controller->SelectedObjects.empty());
    EXPECT_EQ(controller->ListAnchorRow, 4);
    EXPECT_FALSE(controller->ListRangePending);

    controller->ListRowCounter = 7;
    IsShiftDown = true;
    controller->SelectCollectionInObjectsList(folder, true, 7);
    IsShiftDown = false;
    EXPECT_EQ(controller->SelectedCollections.size(), 2u);
    EXPECT_EQ(controller->SelectedObjects, (std::vector<ViewportActor*>{b, a}));
    EXPECT_EQ(controller->ListEndRow, 7);
    EXPECT_TRUE(controller->ListRangePending);
    EXPECT_EQ(controller->ListAnchorRow, 4);

    // A row other than the clicked one leaves the range alone.
    controller->SelectCollectionInObjectsList(sub, true, 2);
    EXPECT_EQ(controller->SelectedCollections.size(), 2u);
    EXPECT_EQ(controller->SelectedObjects.size(), 2u);
    folder->Collections.Items().clear();
    folder->Children.Items().clear();
    sub->Children.Items().clear();
}

// A folder's row brings its members into the output maps' own selection, not the child objects
// of those members (they stand outside the folder); and it leaves the objects' selection of the
// Objects window as it is, which this selection is kept apart from.
TEST_F(OutputMapsTest, ACollectionRowSelectsItsMembersButNotTheirChildObjects)
{
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    TestContentObject* member = Object();
    TestContentObject* child = Object();
    folder->Children.Items().push_back(member);
    member->Children.Items().push_back(child);
    child->Parent.SetSilently(member);

    controller->SelectCollectionInObjectsList(folder, true, -1);
    EXPECT_EQ(controller->SelectedCollections, (std::vector<VXItemCollection*>{folder}));
    EXPECT_EQ(controller->SelectedObjects, (std::vector<ViewportActor*>{member}));
    EXPECT_FALSE(member->Selected || child->Selected);

    child->Parent.SetSilently(nullptr);
    member->Children.Items().clear();
    folder->Children.Items().clear();
}

TEST_F(OutputMapsTest, ACollectionRowOfAFolderRingSelectsEachFolderOnce)
{
    // Two folders that hold each other, as a peer's records of their lists can leave them.
    auto* first = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    auto* second = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    TestContentObject* a = Object();
    TestContentObject* b = Object();
    first->Collections.Items().push_back(second);
    second->Collections.Items().push_back(first);
    first->Parent.SetSilently(second);
    second->Parent.SetSilently(first);
    first->Children.Items().push_back(a);
    second->Children.Items().push_back(b);

    controller->SelectCollectionInObjectsList(first, true, -1);
    EXPECT_EQ(controller->SelectedCollections, (std::vector<VXItemCollection*>{first, second}));
    EXPECT_EQ(controller->SelectedObjects, (std::vector<ViewportActor*>{b, a}));

    first->Collections.Items().clear();
    second->Collections.Items().clear();
    first->Parent.SetSilently(nullptr);
    second->Parent.SetSilently(nullptr);
    first->Children.Items().clear();
    second->Children.Items().clear();
}

// ---- the panels in real frames -------------------------------------------------------------

class OutputMapsPanelTest : public uitest::PanelHarness<OutputMapsTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 600), [this] {
            if (fadePanel) controller->DrawMasterFadePanel();
            else controller->DrawFreezePanel();
        });
    }
    // The y of the item with this label (under `owner`'s ID, and then the number `inner`, when
    // given); -1 where there is none.
    float Find(const char* label, const void* owner = nullptr, int inner = -1)
    {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        if (owner) ImGui::PushID(owner);
        if (inner >= 0) ImGui::PushID(inner);
        const ImGuiID wanted = ImGui::GetID(label);
        if (inner >= 0) ImGui::PopID();
        if (owner) ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        for (const auto& [id, y] : ItemsDown(20.0f, 0.0f, 400.0f))
            if (id == wanted) return y;
        return -1.0f;
    }
    // The y of an output's freeze button: a name button under the output's id, its text drawn
    // on it.
    float FindOutputButton(VideoOutput* output) { return Find("##name", output, static_cast<int>(output->VXId())); }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    bool fadePanel = false;
};

TEST_F(OutputMapsPanelTest, TheFreezePanelOffersWhatCanStillChange)
{
    EXPECT_GE(Find("Freeze all"), 0.0f);
    EXPECT_LT(Find("Unfreeze all"), 0.0f);

    VideoOutput* first = controller->AddVideoOutput(100, 100);
    VideoOutput* second = controller->AddVideoOutput(100, 100);
    undo->ClearHistory();
    const float one = FindOutputButton(first);
    ASSERT_GE(one, 0.0f);
    Click(20.0f, one + 1.0f);
    EXPECT_TRUE(first->Freeze.Value());
    EXPECT_FALSE(second->Freeze.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    controller->UpdateOutputWindows();
    EXPECT_EQ(controller->FrozenCount(), 1u);
    EXPECT_GE(Find("Freeze all"), 0.0f);
    EXPECT_GE(Find("Unfreeze all"), 0.0f);
    EXPECT_GE(FindOutputButton(first), 0.0f);  // now "Unfreeze"

    const float all = Find("Freeze all");
    Click(20.0f, all + 1.0f);
    controller->UpdateOutputWindows();
    EXPECT_TRUE(second->Freeze.Value());
    EXPECT_EQ(controller->FrozenCount(), 2u);
    EXPECT_LT(Find("Freeze all"), 0.0f);
    EXPECT_GE(Find("Unfreeze all"), 0.0f);
}

// Output names are the user's: a "##" in one is no label markup, so each freeze button shows its
// output's name whole and the two buttons stay apart.
TEST_F(OutputMapsPanelTest, FreezeButtonsShowNamesHoldingLabelMarkupWhole)
{
    VideoOutput* left = controller->AddVideoOutput(100, 100);
    VideoOutput* right = controller->AddVideoOutput(100, 100);
    left->Name.SetText("Wall ##L");
    right->Name.SetText("Wall ##R");
    right->Freeze.SetSilently(true);
    Redraw();
    const std::string letters = LettersDrawnInWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
    for (const char* shown : {"Freeze\"Wall##L\"", "Unfreeze\"Wall##R\""})
        EXPECT_NE(letters.find(shown), std::string::npos) << shown << " in " << letters;
    const float leftY = FindOutputButton(left);
    const float rightY = FindOutputButton(right);
    ASSERT_GE(leftY, 0.0f);
    ASSERT_GT(rightY, leftY);
    Click(20.0f, leftY + 1.0f);
    EXPECT_TRUE(left->Freeze.Value());
    EXPECT_TRUE(right->Freeze.Value());
}

TEST_F(OutputMapsPanelTest, TheFadeButtonsFadeHereAndTellThePeers)
{
    fadePanel = true;
    RecordingClusterLink& link = DefaultClusterLink();
    link.sent.clear();
    controller->MasterOpacity.SetSilently(0.5f);
    const float down = Find("Fade down");
    ASSERT_GE(down, 0.0f);
    Click(20.0f, down + 1.0f);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].command, 27);
    EXPECT_TRUE(controller->IsFadingOpacity());
    now += 1.0;
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 0.0f);

    const float up = Find("Fade up");
    ASSERT_GE(up, 0.0f);
    Click(20.0f, up + 1.0f);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].command, 26);
    now += 2.0;
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
    EXPECT_GE(Find("Master fade"), 0.0f);
    EXPECT_TRUE(undo->History().empty());
    link.sent.clear();
}

// Dragging "Master fade" dims the show at once and queues each step for the peers; the release
// is the one undo step, and undoing it brings the level back.
TEST_F(OutputMapsPanelTest, DraggingTheMasterFadeDimsLiveAndIsOneUndoStepWhenReleased)
{
    fadePanel = true;
    // Live edits are queued for the peers only in a cluster.
    struct ClusterOn
    {
        ClusterOn() { DefaultClusterLink().enabled = true; }
        ~ClusterOn() { DefaultClusterLink().enabled = false; }
    } cluster;
    undo->ClearHistory();
    undo->DropAllLiveEdits();
    const float y = Find("Master fade");
    ASSERT_GE(y, 0.0f);
    Mouse(200.0f, y + 1.0f, false);
    Redraw();
    Mouse(200.0f, y + 1.0f, true);
    Redraw();
    bool queued = false;
    for (float x = 195.0f; x >= 150.0f; x -= 5.0f)
    {
        Mouse(x, y + 1.0f, true);
        Redraw();
        for (const auto& edit : undo->PendingLiveEdits()) queued = queued || edit->property == &controller->MasterOpacity;
    }
    const float dragged = controller->MasterOpacity.Value();
    EXPECT_LT(dragged, 1.0f);
    EXPECT_GE(dragged, 0.0f);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(undo->History().empty());  // nothing committed while the drag runs
    Mouse(150.0f, y + 1.0f, false);
    Redraw();
    Redraw();
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), dragged);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(controller->MasterOpacity.Value(), 1.0f);
    undo->DropAllLiveEdits();
}

// The layer that owns a screen's opacity-mask variable runs where the screen is shown: the
// routing refresh hands it the screen's machines, and the layers' own machine pass (after a
// layer is added, a wire changed or a project opened) keeps them until the next refresh hands
// in new ones.
TEST_F(OutputMapsTest, TheLayerOfAScreensMaskVariableRunsWhereTheScreenIsShownThroughTheLayersOwnPass)
{
    TimelineManager* manager = StartTimelineManager();
    ASSERT_NE(manager, nullptr);
    TestMachine local("127.0.0.1", MachineRole_Primary, kConnected);
    TestMachine other("10.0.0.2", MachineRole_Secondary, kConnected);
    MachineEntryList() = {&local, &other};

    VXTimelineGroup* group = manager->MakeGroup("Shows");
    manager->Groups.PushBack(group);
    VXTimeline* timeline = group->CreateTimeline("Main");
    group->Timelines.PushBack(timeline);
    auto* layer = CreateObjectWithNewId<VLayer>(timeline, 0.0f, 10.0f, 0.0f);
    timeline->Layers.Items().push_back(layer);
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    ASSERT_FALSE(layer->variables->GroupList().empty());
    VVariableSubList* custom = layer->variables->GroupList().back();
    auto* mask = CreateObjectWithNewId<VTextureVariable>(custom);
    custom->Vars.Items().push_back(mask);
    ASSERT_EQ(mask->List(), layer->variables);
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 32));
    screen->TranMask.SetSilently(true);
    screen->TranMaskVar.SetSilently(mask);
    screen->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    auto* source = new ContentSource(screen);
    controller->AddContentSource(source);
    VideoOutput* output = controller->AddVideoOutput(64, 32);
    output->Owner.SetSilently(&other);
    output->Mapped.SetSilently(true);
    output->AddArea(output->CreateOutputArea(source->DefaultArea, {0, 0}, false));

    // An open: the refresh, then the layers' pass in the same frame.
    manager->ContentRefreshCountdown = 2;
    manager->PostLoadCountdown = 2;
    manager->UpdateLayers();
    manager->UpdateLayers();
    EXPECT_EQ(screen->ShownOnMachines, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(layer->automaticMachines, std::vector<std::string>{"10.0.0.2"}) << "after an open";
    // A layer added or a wire changed: the layers' pass alone.
    manager->PostLoadCountdown = 2;
    manager->UpdateLayers();
    manager->UpdateLayers();
    EXPECT_EQ(layer->automaticMachines, std::vector<std::string>{"10.0.0.2"}) << "after the layers' own pass";
    // The screen taken off its output: the next refresh and pass leave the layer nowhere.
    output->Mapped.SetSilently(false);
    manager->ContentRefreshCountdown = 2;
    manager->PostLoadCountdown = 2;
    manager->UpdateLayers();
    manager->UpdateLayers();
    EXPECT_TRUE(layer->automaticMachines.empty()) << testing::PrintToString(layer->automaticMachines);
    // An output edit asks for the refresh alone; the layer follows the screen to the machine
    // that shows it now, and leaves the one that did.
    TestMachine third("10.0.0.3", MachineRole_Secondary, kConnected);
    MachineEntryList().push_back(&third);
    output->Mapped.SetSilently(true);
    manager->ContentRefreshCountdown = 2;
    manager->PostLoadCountdown = 2;
    manager->UpdateLayers();
    manager->UpdateLayers();
    ASSERT_EQ(layer->automaticMachines, std::vector<std::string>{"10.0.0.2"});
    output->Owner.SetSilently(&third);
    ASSERT_TRUE(GetObjectModelHooks().requestContentRefresh);
    GetObjectModelHooks().requestContentRefresh();
    manager->UpdateLayers();
    manager->UpdateLayers();
    EXPECT_EQ(screen->ShownOnMachines, std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(layer->automaticMachines, std::vector<std::string>{"10.0.0.3"});
    MachineEntryList().clear();
}
}  // namespace

namespace
{
// The outputs registered and run up to their controller, c; all of it undone after the test.
class OlderOutputAreasTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vxtest::StartRegisteredOutputs(undo, *registrar, c));
    }
    void TearDown() override
    {
        UnregisterOutputs();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        registrar.reset();
        undo.reset();
        vxtest::GlTest::TearDown();
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar = std::make_unique<Registrar>();
    VideoOutputController* c = nullptr;
};

// An output area of an older file names its input area by text. Among the output maps' own
// content sources (the stage objects they list, canvases aside) the text is the default area's
// text id or its object's 16-letter key, else the text id of one of its areas; the start-up's
// finder is the one asked. A text that names nothing leaves the area out.
TEST_F(OlderOutputAreasTest, TheOutputMapsSourcesAreFoundByTextIdAndByTheirObjectsKey)
{
    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    ContentSource* source = c->AddContentSourceFor(object);
    ASSERT_NE(source, nullptr);
    source->DefaultArea->IdText = "whole";
    InputContentArea* left = source->AddAreaAt({0, 0}, {960, 1080});
    left->IdText = "left";
    // The key an older file gave the object.
    object->SetKey("qwertyuiopasdfgh");
    const std::string key = object->Key();
    ASSERT_EQ(key, "qwertyuiopasdfgh");
    struct Case
    {
        std::string input;
        InputContentArea* found;
    };
    const Case cases[] = {
        {"whole", source->DefaultArea},
        {key, source->DefaultArea},
        {"left", left},
        {"nothing of this name", nullptr},
    };
    for (const Case& k : cases)
    {
        VideoOutput* output = c->AddVideoOutput(1920, 1080);
        rapidjson::Document doc;
        doc.Parse((R"({"Areas": [{"ID": "a1", "Input": ")" + k.input + R"("}]})").c_str());
        ASSERT_FALSE(doc.HasParseError());
        output->ReadJson(doc);
        if (!k.found)
        {
            EXPECT_TRUE(output->Blocks.empty()) << k.input;
            continue;
        }
        ASSERT_EQ(output->Blocks.size(), 1u) << k.input;
        EXPECT_EQ(output->Blocks[0]->InputArea, k.found) << k.input;
        EXPECT_EQ(output->Blocks[0]->IdText, "a1") << k.input;
    }
}
}  // namespace

namespace
{
// The stage, read before the output maps, holds the receiving objects: an older file's area of
// such an object that names an area of one of the output maps' own sources (a thrower's) by
// text finds nothing yet. It waits for the sources and keeps its place in its list; a text that
// names nothing once they are read still leaves the area out.
TEST_F(OlderOutputAreasTest, AnOlderAreaReadBeforeItsSourceTakesItsPlaceOnceTheSourcesAreRead)
{
    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    VideoOutput* target = c->AddVideoOutput(1920, 1080);
    rapidjson::Document stage;
    stage.Parse(R"({"Areas": [{"ID": "a1", "Input": "left", "UlDock": [3, 4]},
        {"ID": "a2", "Input": "nothing of this name"}, {"ID": "a3", "Input": "whole", "UlDock": [5, 6]}]})");
    ASSERT_FALSE(stage.HasParseError());
    target->ReadJson(stage);
    const std::string maps = R"({"Inputs": [{"Object": )" + std::to_string(object->VXId()) +
                             R"(, "DefaultArea": "whole", "Areas": [
        {"ID": "left", "UlDock": [0, 0], "Resolution": [960, 1080]}]}]})";
    rapidjson::Document section;
    section.Parse(maps.c_str());
    ASSERT_FALSE(section.HasParseError());
    c->ReadJson(section);
    ASSERT_EQ(c->ContentSources.size(), 1u);
    ContentSource* source = c->ContentSources[0];
    ASSERT_EQ(source->Areas.size(), 1u);
    ASSERT_EQ(target->Blocks.size(), 2u);
    EXPECT_EQ(target->Blocks[0]->InputArea, source->Areas[0]);
    EXPECT_EQ(target->Blocks[0]->IdText, "a1");
    EXPECT_EQ(target->Blocks[0]->UlDock.Value(), glm::ivec2(3, 4));
    EXPECT_EQ(target->Blocks[1]->InputArea, source->DefaultArea);
    EXPECT_EQ(target->Blocks[1]->IdText, "a3");
    EXPECT_EQ(target->Blocks[1]->Letter, 'B');
    for (OutputContentArea* area : target->Blocks) EXPECT_NE(area->VXId(), kPendingObjectId);
    EXPECT_NE(target->Blocks[0]->VXId(), target->Blocks[1]->VXId());
}
}  // namespace
