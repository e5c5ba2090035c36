// The Set data node writing into real timelines, sections, markers, layers, stage objects,
// outputs and assets: each write as the owner then shows it, the bounds the kinds keep, and
// what a misfit or a stored node of a retired layout does.
#include "logicdata/ObjectDataTestKit.h"

#include <cmath>
#include <limits>

#include "variables/VVariableList.h"
#include "logicdata/ByIndexNodes.h"
#include "logicdata/VGetObjectDataNode.h"
#include "logicdata/VSetObjectDataNode.h"
#include "ui/UiTestKit.h"
#include "core/util/TextConversion.h"
#include "stage/objects/VBatch.h"
#include "support/TestFolders.h"

#include <fstream>

using namespace objectdatatest;

namespace
{
class SetObjectDataNodeTest : public ObjectDataTest
{
protected:
    // A Set data node of the kind on the object, its first value input given, fired once.
    VSetObjectDataNode* Node(int32_t kind, VXObject* object, int32_t source = 23)
    {
        auto* node = static_cast<VSetObjectDataNode*>(MakeTyped(kSetObjectDataNodeType, source, kind));
        if (object) Pick(node, object);
        return node;
    }
    void Fire(VLayerNode* node)
    {
        Frame();
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    static VNodeInput* In(VLayerNode* node, size_t valueIndex) { return node->inputs.at(valueIndex + 1); }
    static void SetString(VLayerNode* node, size_t i, const std::string& text)
    {
        static_cast<VStringInput*>(In(node, i))->value.SetSilently(text);
    }
    static void SetTime(VLayerNode* node, size_t i, timecodeHMSF time, bool negative = false)
    {
        auto* pin = static_cast<VXTimeCodeInput*>(In(node, i));
        pin->value.SetSilently(time);
        pin->negative.SetSilently(negative);
    }
};
} // namespace

TEST_F(SetObjectDataNodeTest, TheTimelineKindsSteerTheTimelineAsItsOwnTransportDoes)
{
    VXTimeline* tl = Timeline("Main");
    tl->Duration.SetSilently(600.0f);

    // State: 2 pauses a playing timeline; 7 is no state and does nothing.
    VLayerNode* state = Node(88, tl);
    tl->SetPlayState(PlayheadMode_Play);
    SetInt(state, 1, 7);
    Fire(state);
    EXPECT_EQ(tl->PlayState, PlayheadMode_Play);
    SetInt(state, 1, 2);
    Fire(state);
    EXPECT_EQ(tl->PlayState, PlayheadMode_Pause);
    EXPECT_TRUE(logCapture.Contains("\"Main\" entered"));

    // Time: 0:00:03:12 at 25 frames is 3.48 s; a negative time goes the other way.
    VLayerNode* time = Node(97, tl);
    EXPECT_NE(time->nodeFlags & NodeFlag_PerformanceHeavy, 0u);
    SetTime(time, 0, timecodeHMSF{0, 0, 3, 12});
    Fire(time);
    EXPECT_NEAR(tl->GetPlayhead(true), 3.48, 1e-4);
    EXPECT_TRUE(logCapture.Contains("Playhead in \"Main\" jumped to"));

    // Speed: the play clock starts again where the playhead is.
    VLayerNode* speed = Node(104, tl);
    SetFloat(speed, 1, 25.0f);
    seconds = 250.0;
    Fire(speed);
    EXPECT_FLOAT_EQ(tl->SpeedMultiplier.current, 10.0f);
    EXPECT_DOUBLE_EQ(tl->AnchorTime, 250.0);
    EXPECT_DOUBLE_EQ(tl->AnchorPlayhead, tl->Playhead);

    // Fades take a Float and never go below 0; master fade and volume stay inside 0..1.
    VLayerNode* fadeIn = Node(62, tl);
    SetFloat(fadeIn, 1, -3.0f);
    Fire(fadeIn);
    EXPECT_FLOAT_EQ(tl->StartWarmup.current, 0.0f);
    SetFloat(fadeIn, 1, 2.5f);
    Fire(fadeIn);
    EXPECT_FLOAT_EQ(tl->StartWarmup.current, 2.5f);
    VLayerNode* master = Node(102, tl);
    SetFloat(master, 1, 1.5f);
    Fire(master);
    EXPECT_FLOAT_EQ(tl->MasterFade.current, 1.0f);

    VLayerNode* duration = Node(61, tl);
    Fire(duration);
    EXPECT_FLOAT_EQ(tl->Duration.current, 600.0f);  // its default, 0:10:00:00
    SetTime(duration, 0, timecodeHMSF{0, 2, 0, 0});
    Fire(duration);
    EXPECT_FLOAT_EQ(tl->Duration.current, 120.0f);
}

TEST_F(SetObjectDataNodeTest, TheLayerKindsWriteThroughTheLayersBuiltInVariables)
{
    VXTimeline* tl = Timeline();
    VLayer* layer = Layer(tl, 10.0f, 30.0f, 0);
    ASSERT_NE(layer->variables, nullptr);

    VLayerNode* duration = Node(99, layer);
    SetFloat(duration, 1, 0.5f);
    Fire(duration);
    EXPECT_FLOAT_EQ(layer->Duration(), 1.0f);

    VLayerNode* start = Node(98, layer);
    SetFloat(start, 1, 12.0f);
    Fire(start);
    EXPECT_FLOAT_EQ(layer->Start(), 12.0f);

    VLayerNode* name = Node(69, layer);
    SetString(name, 0, "Back|drop");
    Fire(name);
    EXPECT_STREQ(layer->Name.Text(), "Backdrop");

    VLayerNode* enabled = Node(93, layer);
    SetBool(enabled, 1, false);
    Fire(enabled);
    EXPECT_TRUE(layer->Disabled());

    VLayerNode* fadeIn = Node(73, layer);
    SetFloat(fadeIn, 1, 4.0f);
    Fire(fadeIn);
    EXPECT_FLOAT_EQ(layer->FadeInTime.current, 4.0f);

    VLayerNode* volume = Node(71, layer);
    SetFloat(volume, 1, 0.25f);
    Fire(volume);
    EXPECT_FLOAT_EQ(layer->MasterVol.current, 0.25f);
}

TEST_F(SetObjectDataNodeTest, SectionsMarkersOutputsAndStageObjectsTakeTheirValues)
{
    VXTimeline* tl = Timeline();
    VXSection* section = Section(tl, 0.0f, 20.0f);
    VLayerNode* sectionFade = Node(65, section);
    SetFloat(sectionFade, 1, 0.4f);
    Fire(sectionFade);
    EXPECT_FLOAT_EQ(section->MasterFade.current, 0.4f);

    VMarker* marker = Marker(tl, 5.0f);
    VLayerNode* action = Node(77, marker);
    SetInt(action, 1, 9);
    Fire(action);
    EXPECT_EQ(marker->State.current, 6);
    VLayerNode* at = Node(76, marker);
    SetTime(at, 0, timecodeHMSF{0, 0, 7, 0});
    Fire(at);
    EXPECT_FLOAT_EQ(marker->Time(), 7.0f);

    VideoOutput* output = Output("Wall");
    VLayerNode* fade = Node(91, output);
    SetFloat(fade, 1, -1.0f);
    Fire(fade);
    EXPECT_FLOAT_EQ(output->Fade.current, 0.0f);

    ViewportActor* screen = StageObject(1, "Screen", 1);
    VLayerNode* position = Node(55, screen, 16);
    static_cast<VVec3Input*>(In(position, 0))->value.SetSilently(glm::vec3(7.0f, 8.0f, 9.0f));
    Fire(position);
    EXPECT_EQ(screen->Position.current, glm::vec3(7.0f, 8.0f, 9.0f));
    VLayerNode* transform = Node(87, screen, 16);
    transform3d t;
    t.position = glm::vec3(1.0f);
    t.rotation = glm::vec3(0.0f, 45.0f, 0.0f);
    t.scale = glm::vec3(2.0f);
    static_cast<VXTransformInput*>(In(transform, 0))->value.SetSilently(t);
    Fire(transform);
    EXPECT_EQ(screen->Position.current, glm::vec3(1.0f));
    EXPECT_EQ(screen->Rotation.EulerDegrees, glm::vec3(0.0f, 45.0f, 0.0f));
    EXPECT_EQ(screen->Size.current, glm::vec3(2.0f));
    VLayerNode* hidden = Node(101, screen, 16);
    SetBool(hidden, 1, true);
    Fire(hidden);
    EXPECT_TRUE(screen->Hidden.current);
}

// A canvas is a stage object too: "Viewport object by index" hands one over before the other
// stage objects, and the viewport kinds write it as they write any stage object.
TEST_F(SetObjectDataNodeTest, TheViewportKindsWriteACanvasTheIndexLookupHandsOver)
{
    VCanvas* canvas = Canvas("Canvas", 7);
    VLayerNode* lookup = Make(kObjectByIndexNodeType);
    SetInt(lookup, 0, 7);
    VLayerNode* position = Node(55, nullptr, 16);
    Wire(lookup->outputs.at(0), position->inputs.at(0));
    static_cast<VVec3Input*>(In(position, 0))->value.SetSilently(glm::vec3(7.0f, 8.0f, 9.0f));
    VLayerNode* name = Node(54, nullptr, 16);
    Wire(lookup->outputs.at(0), name->inputs.at(0));
    SetString(name, 0, "Stage left");
    Fire(position);
    Fire(name);
    EXPECT_EQ(position->statusBits, 0u);
    EXPECT_EQ(canvas->Position.current, glm::vec3(7.0f, 8.0f, 9.0f));
    EXPECT_STREQ(canvas->Name.Text(), "Stage left");
    // A canvas still takes only the viewport kinds and its own: not a 3D model's mesh path.
    VLayerNode* mesh = Node(84, nullptr, 16);
    Wire(lookup->outputs.at(0), mesh->inputs.at(0));
    Fire(mesh);
    EXPECT_EQ(mesh->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
}

// "Video output State" switches an output as its own menu does: only an output placed on a
// display is switched on, and only one that is on is switched off; an unplaced one opening
// would put a borderless window over the operator's screen.
TEST_F(SetObjectDataNodeTest, VideoOutputStateSwitchesOnlyWhatTheOutputCanDo)
{
    VideoOutput* output = Output("Wall");
    VLayerNode* state = Node(80, output);
    struct Case
    {
        bool enabled, mapped, bound;
        bool open, close;
    } cases[] = {
        {true, false, false, false, false},  // not placed on a display: no request
        {true, true, false, true, false},
        {true, true, true, false, false},    // already on
        {false, true, false, false, false},  // already off
        {false, true, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.enabled << c.mapped << c.bound);
        output->Mapped.SetSilently(c.mapped);
        output->Bound.SetSilently(c.bound);
        output->RequestOpenWindow = output->RequestCloseWindow = false;
        SetBool(state, 1, c.enabled);
        Fire(state);
        EXPECT_EQ(output->RequestOpenWindow, c.open);
        EXPECT_EQ(output->RequestCloseWindow, c.close);
    }
}

TEST_F(SetObjectDataNodeTest, NamesAreCutToTheirPropertysSizeAndAZeroResolutionIsIgnored)
{
    const std::string longText(300, 'x');
    VCanvas* canvas = Canvas("C", 0);
    VLayerNode* canvasName = Node(50, canvas, 17);
    SetString(canvasName, 0, longText);
    Fire(canvasName);
    EXPECT_EQ(std::string(canvas->Name.Text()), std::string(31, 'x'));

    VXTimeline* tl = Timeline();
    VXSection* section = Section(tl, 0.0f, 10.0f);
    VLayerNode* sectionName = Node(64, section);
    SetString(sectionName, 0, longText);
    Fire(sectionName);
    EXPECT_EQ(std::string(section->Name.Text()), std::string(95, 'x'));

    VXGraphicsAsset* asset = Video("clip", 1);
    VLayerNode* assetName = Node(59, asset, 19);
    SetString(assetName, 0, longText);
    Fire(assetName);
    EXPECT_EQ(std::string(asset->Name.Text()), std::string(127, 'x'));

    // A name of two-byte letters is cut before the letter that would not fit whole: 31 bytes
    // hold fifteen "é" and no half of a sixteenth.
    auto accents = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "é";
        return text;
    };
    SetString(canvasName, 0, accents(60));
    Fire(canvasName);
    EXPECT_EQ(std::string(canvas->Name.Text()), accents(15));
    SetString(sectionName, 0, accents(60));  // 95 bytes hold 47 letters
    Fire(sectionName);
    EXPECT_EQ(std::string(section->Name.Text()), accents(47));
    SetString(assetName, 0, accents(70));  // 127 bytes hold 63
    Fire(assetName);
    EXPECT_EQ(std::string(asset->Name.Text()), accents(63));

    VLayerNode* resolution = Node(51, canvas, 17);
    auto* size = static_cast<VXResolutionInput*>(In(resolution, 0));
    EXPECT_EQ(size->GetValue(), glm::ivec2(1920, 1080));
    size->value.SetSilently(glm::ivec2(0, 1080));
    Fire(resolution);
    EXPECT_EQ(canvas->Resolution.Value(), glm::ivec2(64, 32));
    size->value.SetSilently(glm::ivec2(800, 600));
    Fire(resolution);
    EXPECT_EQ(canvas->Resolution.Value(), glm::ivec2(800, 600));
}

TEST_F(SetObjectDataNodeTest, AMisfitObjectOrTheBypassWritesNothing)
{
    VXTimeline* tl = Timeline("Main");
    VLayer* layer = Layer(tl, 0.0f, 10.0f, 0);
    // A layer on a Timeline Name node: the frame's status says so and nothing is written.
    VLayerNode* name = Node(60, layer);
    SetString(name, 0, "Renamed");
    Fire(name);
    EXPECT_EQ(name->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    EXPECT_STRNE(layer->Name.Text(), "Renamed");
    Pick(name, tl);
    name->Passthrough.SetSilently(true);
    Fire(name);
    EXPECT_EQ(name->statusBits, 0u);
    EXPECT_STREQ(tl->Name.Text(), "Main");
    name->Passthrough.SetSilently(false);
    Fire(name);
    EXPECT_STREQ(tl->Name.Text(), "Renamed");
}

TEST_F(SetObjectDataNodeTest, StoredDataOfTheWrongTypeOrARetiredLayoutLeavesTheNodeInert)
{
    VXTimeline* tl = Timeline("Main");
    VLayerNode* node = Node(60, tl);
    SetString(node, 0, "Stored name");
    const std::string setup = SetupText(*window);
    const std::string good = "\"Data\": {\"Type\": 60}";
    ASSERT_NE(setup.find(good), std::string::npos) << setup;
    for (const char* data : {"\"Data\": {\"Type\": true}", "\"Data\": \"60\"", "\"Data\": {\"Parent\": 3, \"Type\": 60}"})
    {
        SCOPED_TRACE(data);
        std::string text = setup;
        text.replace(text.find(good), good.size(), data);
        VLayerWindow copy;
        VLayerNode* read = ReadSingleNode(text, copy);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->inputs.size(), 2u);
        copy.UpdateNodeStatus();
        read->Execute(nullptr);
        EXPECT_EQ(read->statusBits, static_cast<uint32_t>(NodeStatus_ContentsSetupFailed));
        EXPECT_STREQ(tl->Name.Text(), "Main");
    }
}

TEST_F(SetObjectDataNodeTest, EveryPairOfTheCatalogueMakesANodeWithItsObjectInputFirst)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kSetObjectDataNodeType);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Conversions.size(), 44u);
    EXPECT_TRUE(NodeCatalogueEntryOffered(*entry, NodeEditorMask_Layer));
    for (const NodeTypeConversion& pair : entry->Conversions)
    {
        SCOPED_TRACE(pair.To);
        VLayerNode* node = Make(kSetObjectDataNodeType);
        EXPECT_EQ(node->nodeFlags, 0x1003u);
        ASSERT_TRUE(node->RebuildPins(pair.From, pair.To));
        EXPECT_NE(node->InLife, nullptr);
        EXPECT_NE(node->OutLife, nullptr);
        ASSERT_FALSE(node->inputs.empty());
        // The camera parameters are offered from the wire their input takes: a Device wire.
        if (pair.To == 86)
        {
            EXPECT_EQ(pair.From, PinDataType_Device);
        }
        if (pair.From != -1)
        {
            EXPECT_EQ(node->inputs[0]->DataTypeId(), pair.From);
        }
        EXPECT_EQ(static_cast<VSetObjectDataNode*>(node)->DataKind, pair.To);
    }
    // The two older types name these as their group and are left out of the menu.
    for (int32_t older : {58, 84})
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(older);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(NodeCatalogueEntryOffered(*e, NodeEditorMask_Layer)) << older;
    }
    for (int32_t offered : {9, 21, 22, 52, 59, 89, 161})
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(offered);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(NodeCatalogueEntryOffered(*e, NodeEditorMask_Layer)) << offered;
        EXPECT_NE(FindLayerNodeMaker(offered), nullptr) << offered;
    }
}

// NaN or an infinity from upstream (a 0/0 in an expression) is no place, turn, size or
// opacity: the object keeps what it had, as under the Properties panel.
TEST_F(SetObjectDataNodeTest, AStageObjectTakesNoValueThatIsNoNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ViewportActor* screen = StageObject(1, "Screen", 1);
    const glm::vec3 position = screen->Position.current;
    const glm::vec3 rotation = screen->Rotation.EulerDegrees;
    const glm::vec3 size = screen->Size.current;
    const float opacity = screen->Opacity.current;
    struct Case
    {
        int32_t kind;
        glm::vec3 bad;
    } cases[] = {{55, glm::vec3(nan, 1.0f, 1.0f)}, {55, glm::vec3(1.0f, -inf, 1.0f)},
                 {56, glm::vec3(0.0f, nan, 0.0f)}, {57, glm::vec3(1.0f, 1.0f, inf)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        VLayerNode* node = Node(c.kind, screen, 16);
        static_cast<VVec3Input*>(In(node, 0))->value.SetSilently(c.bad);
        Fire(node);
    }
    VLayerNode* fade = Node(58, screen, 16);
    SetFloat(fade, 1, nan);
    Fire(fade);
    EXPECT_EQ(screen->Position.current, position);
    EXPECT_EQ(screen->Rotation.EulerDegrees, rotation);
    EXPECT_EQ(screen->Size.current, size);
    EXPECT_EQ(screen->Opacity.current, opacity);

    // A transform with one part that is no number: the other parts still apply.
    VLayerNode* transform = Node(87, screen, 16);
    transform3d t;
    t.position = glm::vec3(4.0f);
    t.rotation = glm::vec3(inf, 0.0f, 0.0f);
    t.scale = glm::vec3(nan);
    static_cast<VXTransformInput*>(In(transform, 0))->value.SetSilently(t);
    Fire(transform);
    EXPECT_EQ(screen->Position.current, glm::vec3(4.0f));
    EXPECT_EQ(screen->Rotation.EulerDegrees, rotation);
    EXPECT_EQ(screen->Size.current, size);
}

// A fade time that is no number or endless would hold a timeline, section or layer in its fade
// for ever and be saved as some other time: the time stays as it was.
TEST_F(SetObjectDataNodeTest, AFadeTimeThatIsNoNumberOrEndlessLeavesTheTimeAsItWas)
{
    VXTimeline* tl = Timeline();
    VXSection* section = Section(tl, 0.0f, 20.0f);
    VLayer* layer = Layer(tl, 10.0f, 30.0f, 0);
    tl->StartWarmup.SetSilently(2.0f);
    tl->StopCooldown.SetSilently(3.0f);
    section->FadeIn.SetSilently(4.0f);
    section->FadeOut.SetSilently(5.0f);
    layer->CrossingFade.SetSilently(6.0f);
    struct Case
    {
        int32_t kind;
        VXObject* object;
        const float* held;
        float before;
    } cases[] = {{62, tl, &tl->StartWarmup.current, 2.0f},  {63, tl, &tl->StopCooldown.current, 3.0f},
                 {67, section, &section->FadeIn.current, 4.0f}, {68, section, &section->FadeOut.current, 5.0f},
                 {72, layer, &layer->CrossingFade.current, 6.0f}};
    for (const Case& c : cases)
        for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        {
            SCOPED_TRACE(testing::Message() << c.kind << " " << bad);
            VLayerNode* node = Node(c.kind, c.object);
            SetFloat(node, 1, bad);
            Fire(node);
            EXPECT_EQ(*c.held, c.before);
            // A number still applies.
            SetFloat(node, 1, 1.5f);
            Fire(node);
            EXPECT_EQ(*c.held, 1.5f);
            SetFloat(node, 1, c.before);
            Fire(node);
        }
}

// A Float wired into a time input may carry NaN or an infinity (a 0/0 upstream): a timeline
// would take it as no length at all, or as endless, and a marker would sit at no time, out of
// order among its timeline's markers and saved as some other time. The time stays as it was.
TEST_F(SetObjectDataNodeTest, AWiredTimeThatIsNoNumberOrEndlessLeavesTheTimeAsItWas)
{
    struct Seconds : VLayerNode
    {
        explicit Seconds(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(PinDataType_Float, "Seconds"); }
    };
    auto* source = CreateObjectWithNewId<Seconds>();
    window->AddNode(source);
    auto* seconds = static_cast<VXFloatOutput*>(source->outputs[0]);
    VXTimeline* tl = Timeline();
    tl->Duration.SetSilently(600.0f);
    VMarker* early = Marker(tl, 2.0f);
    VMarker* marker = Marker(tl, 5.0f);
    VMarker* late = Marker(tl, 9.0f);
    VLayerNode* duration = Node(61, tl);
    VLayerNode* at = Node(76, marker);
    Wire(seconds, In(duration, 0));
    Wire(seconds, In(at, 0));
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
    {
        SCOPED_TRACE(bad);
        seconds->value = bad;
        Fire(duration);
        Fire(at);
        EXPECT_EQ(tl->Duration.current, 600.0f);
        EXPECT_EQ(marker->Time(), 5.0f);
        EXPECT_EQ(tl->MarkersByTime, (std::vector<VMarker*>{early, marker, late}));
    }
    // A number still applies.
    seconds->value = 12.5f;
    Fire(duration);
    Fire(at);
    EXPECT_EQ(tl->Duration.current, 12.5f);
    EXPECT_EQ(marker->Time(), 12.5f);
    EXPECT_EQ(tl->MarkersByTime, (std::vector<VMarker*>{early, late, marker}));
}

// "3D model mesh path" points a 3D model at a model file of its own: a file that is there and
// differs from the current one asks for a reload at the model's next frame; one that is gone
// gives the path up, so that the model goes back to its asset; anything else but a 3D model
// takes nothing.
TEST_F(SetObjectDataNodeTest, AModelsMeshPathAsksForThatFileAndAMissingOneGoesBackToTheAsset)
{
    vxtest::TempFolder folder;
    const std::filesystem::path cloud = folder.Path() / "cloud.ply";
    std::ofstream(cloud) << "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                            "property float z\nend_header\n1 2 3\n";
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    scene->ActorCollection.Items().push_back(model);
    VLayerNode* mesh = Node(84, model, 16);

    struct Step
    {
        std::string path;
        std::filesystem::path kept;
        bool reload;
    };
    const Step steps[] = {
        {PathToUtf8(cloud), cloud, true},                           // a file that is there
        {PathToUtf8(cloud), cloud, false},                          // the same file again
        {PathToUtf8(folder.Path() / "gone.obj"), {}, true},         // a missing file: back to the asset
        {PathToUtf8(folder.Path() / "gone.obj"), {}, false},        // and nothing more to give up
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.path);
        model->ReloadRequested = false;
        SetString(mesh, 0, step.path);
        Fire(mesh);
        EXPECT_EQ(model->OverrideModelPath, step.kept);
        EXPECT_EQ(model->ReloadRequested, step.reload);
    }

    SetString(mesh, 0, PathToUtf8(cloud));
    Fire(mesh);
    ASSERT_EQ(model->OverrideModelPath, cloud);
    ViewportActor* screen = StageObject(1, "Screen", 1);
    VLayerNode* misfit = Node(84, screen, 16);
    SetString(misfit, 0, PathToUtf8(folder.Path() / "gone.obj"));
    Fire(misfit);
    EXPECT_EQ(model->OverrideModelPath, cloud);
}

// The warnings of the object-data nodes on the node canvas, in real Dear ImGui frames: a warning
// that goes away leaves the node's tooltip, also while another line keeps the warning icon up.
namespace
{
class ObjectDataStatusCanvasTest : public ObjectDataTest
{
protected:
    void SetUp() override
    {
        ObjectDataTest::SetUp();
        context = CreateHeadlessUiContext();
        window->open = true;
        window->splitRatio = window->rememberedSplit = 1.0f;
        window->view->zoomLevel = 12.0f;
        window->view->pan = glm::vec2(0.0f);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        ObjectDataTest::TearDown();
    }
    // One frame of the application: the window's status and evaluation, then its canvas drawn.
    void CanvasFrame()
    {
        Frame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1280, 720), ImGuiCond_Always);
        window->Draw();
        ImGui::Render();
    }
    ImGuiContext* context = nullptr;
};
}  // namespace

TEST_F(ObjectDataStatusCanvasTest, AWarningThatGoesAwayLeavesTheTooltipWhileAnotherLineKeepsTheIcon)
{
    VXTimeline* tl = Timeline("Main");
    VLayer* layer = Layer(tl, 0.0f, 10.0f, 0);
    struct Case
    {
        const char* what;
        int32_t type, source, kind;
        const char* otherLine;
    };
    const Case cases[] = {
        // "Set timeline data" of this kind is marked performance heavy by its pins.
        {"set data", kSetObjectDataNodeType, 23, 97, "- Performance heavy"},
        {"get data", kGetObjectDataNodeType, 23, 28, "- Muted (Backup)"},
    };
    float x = 40.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VLayerNode* node = MakeTyped(c.type, c.source, c.kind);
        ASSERT_NE(node, nullptr);
        node->Position.SetSilently(glm::vec3(x, 40.0f, 0.0f));
        x += 400.0f;
        // A backup machine mutes the node: that line keeps the icon up.
        if (c.type == kGetObjectDataNodeType) node->nodeFlags |= NodeFlag_MutedBackup;
        Pick(node, layer);  // a layer is no timeline
        for (int i = 0; i < 3; ++i) CanvasFrame();
        ASSERT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
        EXPECT_NE(node->statusText.find("Incompatible data type"), std::string::npos) << node->statusText;
        EXPECT_NE(node->statusText.find(c.otherLine), std::string::npos) << node->statusText;

        Pick(node, tl);
        for (int i = 0; i < 3; ++i) CanvasFrame();
        EXPECT_EQ(node->statusBits, 0u);
        EXPECT_EQ(node->statusText.find("Incompatible data type"), std::string::npos)
            << "the cleared warning is still in the tooltip: " << node->statusText;
        EXPECT_NE(node->statusText.find(c.otherLine), std::string::npos) << node->statusText;
    }
}
