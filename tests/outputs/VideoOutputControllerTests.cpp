// The output maps controller with real outputs, real content objects and the real undo
// history in a headless GL context: creating and deleting outputs, content sources coming and
// going with their objects, the fades, freezing, the display list, and the "Video.Output"
// section in its current and older forms.
#include "outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineEntry.h"
#include "core/util/LogCapture.h"
#include "outputs/ContentTestKit.h"
#include "outputs/OutputsRegistration.h"
#include "outputs/VideoOutput.h"
#include "render/RenderTestKit.h"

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

    std::unique_ptr<UndoController> undo;
    VideoOutputController* controller = nullptr;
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
    RemoveObject(output);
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

TEST_F(OutputMapsTest, AContentSourceIsRecordedAndItsUndoAndRedoRestoreTheMap)
{
    TestContentObject* object = Object();
    ContentSource* source = nullptr;
    Edit([&] { source = controller->AddContentSourceFor(object); });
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

// A machine entry as the cluster part lists it: its address and role are all the map reads.
class TestMachine : public MachineEntry
{
public:
    TestMachine(std::string address, int32_t role) : address(std::move(address)), role(role) {}
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return address; }
    std::string GroupName() const override { return ""; }
    std::string Name() const override { return address; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    std::string address;
    int32_t role;
};

TEST_F(OutputMapsTest, WithTheClusterOffOutputsOfOtherMachinesAreUnmapped)
{
    vxtest::LogCapture log;
    TestMachine local("127.0.0.1", MachineRole_Primary), other("10.0.0.2", MachineRole_Secondary);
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
    EXPECT_TRUE(log.Contains("Found 2 video outputs mapped to other machines. Unmapping because Vornet is disabled."));
    EXPECT_TRUE(log.Contains("Unmapping \"Video output 3\"."));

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
    ASSERT_EQ(controller->Outputs[0]->Blocks.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Blocks[0]->InputArea, controller->ContentSources.at(0)->Areas.at(0));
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
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 8);
    EXPECT_EQ(controller->OutputsPan, glm::vec2(-128.0f, -64.0f));  // a short pair is refused
    EXPECT_FALSE(controller->ShowLabels);                          // only JSON true is true

    controller->MasterOpacity.SetSilently(std::numeric_limits<float>::infinity());
    rapidjson::Document written = Parse(Section());
    EXPECT_EQ(written["Master.Opacity"].GetDouble(), 1.0);

    // A received edit is kept in range too.
    controller->LatencyOnPrimary.Set(-3);
    EXPECT_EQ(controller->LatencyOnPrimary.Value(), 0);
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
}  // namespace
