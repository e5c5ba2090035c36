// The Play TouchDesigner component node on the test component runtime: the load in steps, the
// pins made of the component's links as one undo step, values and pictures through the
// component, the render divider, reloads, another component, pass-through and bad sources.
#include "MediaNodeTestKit.h"

#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "assets/PresenceAssets.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "catalogue/CatalogueRegistration.h"
#include "graph/GraphRegistration.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "medianodes/VXPlayTOXFileNode.h"
#include "platform/sdk/touchengine/TouchEngine.h"
#include "support/ObjectRecordText.h"

#include <rapidjson/document.h>

#include <fstream>
#include <functional>
#include <string>

using namespace mediatest;

namespace
{
std::filesystem::path Component(const char* name)
{
    return std::filesystem::path(VX_TEST_DATA_DIR) / "touchengine" / name;
}

// Counts, while it lives, the busy messages a load puts up and takes down and the sync frames it
// sends to the cluster.
struct LoadNotices
{
    int shown = 0, taken = 0;
    std::vector<int> frames;
    LoadNotices()
    {
        GetAssetHooks().pushBusyMessage = [this](const std::string&) { ++shown; };
        GetAssetHooks().popBusyMessage = [this] { ++taken; };
        GetMediaNodeHooks().sendSyncControlFrame = [this](uint8_t type) { frames.push_back(type); };
    }
    ~LoadNotices()
    {
        GetAssetHooks().pushBusyMessage = nullptr;
        GetAssetHooks().popBusyMessage = nullptr;
        GetMediaNodeHooks().sendSyncControlFrame = nullptr;
    }
};

class PlayToxNodeTest : public MediaNodeTest
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        vxte::UseTestTouchEngine(true);
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 100.0f);
        VLayerNode* tick = AddNode(layer, kOnTickNodeType);
        render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
        node = AddNode<VXPlayTOXFileNode>(layer, kPlayToxNodeType);
        ASSERT_TRUE(tick && render && node);
        render->target = &target;
        Wire(layer, tick->outputs[0], render->InLife);
    }
    void TearDown() override
    {
        MediaNodeTest::TearDown();
        EXPECT_EQ(vxte::GetTestTouchEngineCounters().instancesAlive, 0);
        vxte::UseTestTouchEngine(false);
    }
    // Frames (each followed by the runtime's queued events) until the condition holds; the
    // frames it took, or -1.
    int FramesUntil(const std::function<bool()>& done, int most = 60)
    {
        for (int frame = 1; frame <= most; ++frame)
        {
            Frame({layer});
            EXPECT_TRUE(vxte::WaitForTestTouchEngineIdle(10000));
            if (done()) return frame;
        }
        return -1;
    }
    VXTOXAsset* Asset(uint32_t id, const char* name) { return CreateObject<VXTOXAsset>(id, Component(name)); }
    VNodeOutput* Output(const std::string& name)
    {
        const size_t at = node->FindOutput(name);
        return at < node->outputs.size() ? node->outputs[at] : nullptr;
    }
    template <class T>
    T* Input(const std::string& name)
    {
        const size_t at = node->FindInput(name);
        return at < node->inputs.size() ? dynamic_cast<T*>(node->inputs[at]) : nullptr;
    }
    // Loads the component and waits for its pins, then wires its first picture to the render.
    void LoadAndWire(const char* name, const char* picture)
    {
        node->assetPin->Pick(Asset(nextAsset++, name));
        ASSERT_GT(FramesUntil([&] { return node->inputs.size() > 2 && Output(picture); }), 0) << log.Text();
        Wire(layer, Output(picture), render->texturePin);
    }
    bool PictureIs(const char* output, texturetest::Rgba colour)
    {
        auto* pin = dynamic_cast<VTextureOutput*>(Output(output));
        if (!pin || !pin->texture) return false;
        const texturetest::Picture picture = texturetest::ReadBack(*pin->texture);
        for (int c = 0; c < 4; ++c)
            if (std::fabs(picture.At(picture.width / 2, picture.height / 2)[c] - colour[c]) > 0.01f) return false;
        return true;
    }

    layertest::TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VRenderToCanvasOrObjectNode* render = nullptr;
    VXPlayTOXFileNode* node = nullptr;
    uint32_t nextAsset = 7101;
};
}  // namespace

// The component loads over at least nine frames (announce, six waits, load, finish), then its
// links become pins of their kinds, grouped, with the component's values and ranges, as one
// undo step.
TEST_F(PlayToxNodeTest, LoadsInStepsAndMakesPinsOfEveryLinkKindAsOneUndoStep)
{
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_TRUE(node->outputs.empty());
    node->assetPin->Pick(Asset(7001, "all_kinds.tox"));
    const size_t historyBefore = undo->History().size();
    const int frames = FramesUntil([&] { return log.Contains("loaded. Rebuild node interface."); });
    EXPECT_GE(frames, 9) << log.Text();
    ASSERT_GT(FramesUntil([&] { return node->inputs.size() > 2; }), 0) << log.Text();

    struct Pin
    {
        const char* name;
        int32_t type;
    };
    const Pin wantedInputs[] = {{"Asset", 19},   {"Render", 2},      {"Parameters", 22}, {"Speed", 1},
                                {"Offset", 11},  {"Position", 13},   {"Tint", 6},        {"Count", 2},
                                {"Size", 21},    {"Wide", 1},        {"Enabled", 3},     {"Label", 4},
                                {"Curve", 1},    {"Xform", 81},      {"Pictures", 22},   {"Source", 7}};
    ASSERT_EQ(node->inputs.size(), std::size(wantedInputs));
    for (size_t i = 0; i < node->inputs.size(); ++i)
    {
        EXPECT_EQ(node->inputs[i]->name, wantedInputs[i].name);
        EXPECT_EQ(node->inputs[i]->DataTypeId(), wantedInputs[i].type) << wantedInputs[i].name;
    }
    const Pin wantedOutputs[] = {{"Results", 22}, {"Image", 7}, {"Copy", 7},   {"Level", 1},
                                 {"Flag", 3},     {"Text", 4},  {"Frames", 2}, {"Moved", 81}};
    ASSERT_EQ(node->outputs.size(), std::size(wantedOutputs));
    for (size_t i = 0; i < node->outputs.size(); ++i)
    {
        EXPECT_EQ(node->outputs[i]->name, wantedOutputs[i].name);
        EXPECT_EQ(node->outputs[i]->DataTypeId(), wantedOutputs[i].type) << wantedOutputs[i].name;
    }

    auto* parameters = Input<VXGroupSeparatorInput>("Parameters");
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->members.size(), 11u);
    auto* speed = Input<VXFloatInput>("Speed");
    ASSERT_TRUE(speed);
    EXPECT_FLOAT_EQ(speed->value.Value(), 0.5f);
    EXPECT_FLOAT_EQ(speed->maximum.Value(), 10.0f);
    EXPECT_EQ(Input<VVec2Input>("Offset")->minimum.Value(), glm::vec2(-5.0f, -6.0f));
    EXPECT_EQ(Input<VXResolutionInput>("Size")->value.Value(), glm::ivec2(640, 360));
    EXPECT_EQ(Input<VIntegerInput>("Count")->maximum.Value(), 9);
    EXPECT_TRUE(Input<VBooleanInput>("Enabled")->value.Value());
    EXPECT_EQ(Input<VStringInput>("Label")->ValueText(), "hello");
    EXPECT_EQ(Input<VXTransformInput>("Xform")->value.Value().rotation, glm::vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(Input<VColorInput>("Tint")->value.Value(), PinColor(1.0f, 0.0f, 0.0f, 1.0f));

    EXPECT_EQ(undo->History().size(), historyBefore + 1);
    EXPECT_EQ(CountOf(log.Text(), "UI update complete."), 1);
    EXPECT_EQ(node->OutputRecords().size(), 2u);
}

// Values go in, outputs come back and the texture outputs show the component's pictures; a
// Boolean that is off is sent as false.
TEST_F(PlayToxNodeTest, InputsReachTheComponentAndItsOutputsComeBack)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("all_kinds.tox", "Image"));
    Input<VColorInput>("Tint")->value.SetSilently(PinColor(0.0f, 1.0f, 0.0f, 1.0f));
    Input<VXFloatInput>("Speed")->value.SetSilently(3.0f);
    Input<VBooleanInput>("Enabled")->value.SetSilently(false);
    Input<VStringInput>("Label")->value.SetSilently("abc");
    Input<VIntegerInput>("Count")->value.SetSilently(7);
    ASSERT_GT(FramesUntil([&] { return PictureIs("Image", {0.0f, 1.0f, 0.0f, 1.0f}); }), 0);
    ASSERT_GT(FramesUntil([&] { return dynamic_cast<VXFloatOutput*>(Output("Level"))->value == 3.0f; }), 0);
    EXPECT_FALSE(dynamic_cast<VBooleanOutput*>(Output("Flag"))->value);
    EXPECT_EQ(dynamic_cast<VStringOutput*>(Output("Text"))->value, "abc");
    EXPECT_EQ(dynamic_cast<VIntegerOutput*>(Output("Frames"))->value, 7);
    EXPECT_EQ(dynamic_cast<VXTransformOutput*>(Output("Moved"))->value.position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node->GetPreviewTexture(), dynamic_cast<VTextureOutput*>(Output("Copy"))->texture);
    EXPECT_GT(node->vramMB, 0.0f);
}

// "Every 2nd frame" starts a component frame on every other frame the layer runs.
TEST_F(PlayToxNodeTest, TheRenderInputDividesTheFrames)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("other.tox", "Picture"));
    node->renderPin->value.SetSilently(1);
    ASSERT_GT(FramesUntil([&] { return node->RenderDivider() == 1; }), 0);
    std::vector<int> started;
    for (int i = 0; i < 8; ++i)
    {
        const int before = vxte::GetTestTouchEngineCounters().framesStarted;
        FramesUntil([] { return true; }, 1);
        started.push_back(vxte::GetTestTouchEngineCounters().framesStarted - before);
    }
    int total = 0;
    for (size_t i = 0; i < started.size(); ++i)
    {
        total += started[i];
        if (i > 0)
        {
            EXPECT_NE(started[i], started[i - 1]) << "frame " << i;
        }
    }
    EXPECT_EQ(total, 4);
}

// Each entry of the Render drop-down asks the runtime for one frame out of (choice + 1), in any
// order the operator picks them; the pictures keep their last frame in between.
TEST_F(PlayToxNodeTest, EveryRenderChoiceStartsOneFrameInItsShare)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("other.tox", "Picture"));
    struct Case
    {
        int32_t choice;
        int framesStartedIn12;
    };
    for (const Case c : {Case{3, 3}, Case{0, 12}, Case{2, 4}, Case{1, 6}, Case{0, 12}})
    {
        SCOPED_TRACE("Render choice " + std::to_string(c.choice));
        node->renderPin->value.SetSilently(c.choice);
        ASSERT_GT(FramesUntil([&] { return node->RenderDivider() == c.choice; }), 0);
        const int before = vxte::GetTestTouchEngineCounters().framesStarted;
        FramesUntil([] { return false; }, 12);
        EXPECT_EQ(vxte::GetTestTouchEngineCounters().framesStarted - before, c.framesStartedIn12);
        EXPECT_NE(Output("Picture"), nullptr);
        if (auto* picture = dynamic_cast<VTextureOutput*>(Output("Picture")))
        {
            EXPECT_NE(picture->texture, nullptr) << "the picture keeps its last frame";
        }
    }
}

// A reload of the same asset keeps pins, values and wires; another component whose links
// differ rebuilds the pins and drops their wires.
TEST_F(PlayToxNodeTest, AReloadKeepsThePinsAndAnotherComponentRebuildsThem)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("all_kinds.tox", "Image"));
    Input<VXFloatInput>("Speed")->value.SetSilently(4.0f);
    node->PurgeContent(true);
    ASSERT_GT(FramesUntil([&] { return CountOf(log.Text(), "loaded.") >= 2; }), 0) << log.Text();
    ASSERT_GT(FramesUntil([&] { return PictureIs("Image", {1.0f, 0.0f, 0.0f, 1.0f}); }), 0);
    EXPECT_EQ(CountOf(log.Text(), "UI update complete."), 1);
    EXPECT_FLOAT_EQ(Input<VXFloatInput>("Speed")->value.Value(), 4.0f);
    EXPECT_TRUE(render->texturePin->IsConnected());

    node->assetPin->Pick(Asset(7201, "other.tox"));
    ASSERT_GT(FramesUntil([&] { return Output("Picture") != nullptr; }), 0) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "UI update complete."), 2);
    EXPECT_FALSE(render->texturePin->IsConnected());
    ASSERT_EQ(node->inputs.size(), 5u);
    EXPECT_EQ(node->inputs[3]->name, "Gain");
    EXPECT_EQ(node->outputs.size(), 2u);
}

// Pass-through lets the component go and empties the pictures; back on, the same component
// loads again and its pictures return without a pin rebuild.
TEST_F(PlayToxNodeTest, PassThroughReleasesTheComponentAndItsPicturesComeBackAfter)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("other.tox", "Picture"));
    ASSERT_GT(FramesUntil([&] { return PictureIs("Picture", {0.0f, 0.0f, 1.0f, 1.0f}); }), 0);
    node->Passthrough.SetSilently(true);
    FramesUntil([] { return true; }, 2);
    EXPECT_EQ(vxte::GetTestTouchEngineCounters().instancesAlive, 0);
    EXPECT_TRUE(node->OutputRecords().empty());
    EXPECT_FALSE(dynamic_cast<VTextureOutput*>(Output("Picture"))->texture);

    node->Passthrough.SetSilently(false);
    ASSERT_GT(FramesUntil([&] { return PictureIs("Picture", {0.0f, 0.0f, 1.0f, 1.0f}); }), 0) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "UI update complete."), 1);
}

// An asset of another kind loads nothing and says so; without the component runtime a load
// fails with an error line, and the node tries again.
TEST_F(PlayToxNodeTest, WrongAssetKindsAndMissingFilesLoadNothing)
{
    node->assetPin->Pick(CreateObject<VXGraphicsAsset>(7301, Component("other.tox")));
    FramesUntil([] { return false; }, 12);
    EXPECT_TRUE(node->statusBits & NodeStatus_IncompatibleDataType);
    EXPECT_EQ(vxte::GetTestTouchEngineCounters().instancesAlive, 0);

    // Without the runtime a component cannot load.
    vxte::UseTestTouchEngine(false);
    node->assetPin->Pick(Asset(7302, "other.tox"));
    ASSERT_GT(FramesUntil([&] { return CountOf(log.Text(), "Error: Couldn't load TouchDesigner component file") >= 2; }),
              0)
        << log.Text();
    EXPECT_EQ(node->inputs.size(), 2u);
}

// The component reader names each group and link once: a repeated group, a link named like a
// group and a group named like a link read before it are all passed over with what they hold.
TEST(ToxTestComponent, EachGroupAndLinkIsNamedOnce)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> inputGroups, inputLinks, outputGroups, outputLinks;
    } cases[] = {
        {R"({"inputs":[{"group":"P","links":[{"id":"a","type":"int"}]},{"group":"P","links":[{"id":"b","type":"int"}]}]})",
         {"P"}, {"a"}, {}, {}},
        {R"({"inputs":[{"group":"P","links":[{"id":"P","type":"int"},{"id":"a","type":"double"}]}]})",
         {"P"}, {"a"}, {}, {}},
        {R"({"inputs":[{"group":"P","links":[{"id":"R","type":"int"}]}],
             "outputs":[{"group":"R","links":[{"id":"o","type":"int","source":"R"}]}]})",
         {"P"}, {"R"}, {}, {}},
        {R"({"inputs":[{"group":"P","links":[{"id":"a","type":"int"}]}],
             "outputs":[{"group":"R","links":[{"id":"o","type":"int","source":"a"}]}]})",
         {"P"}, {"a"}, {"R"}, {"o"}},
    };
    for (const Case& c : cases)
    {
        vxte::TestComponentOutline outline;
        std::string reason;
        ASSERT_TRUE(vxte::ReadTestComponentOutline(c.text, outline, reason)) << reason;
        EXPECT_EQ(outline.groups[0], c.inputGroups) << c.text;
        EXPECT_EQ(outline.links[0], c.inputLinks) << c.text;
        EXPECT_EQ(outline.groups[1], c.outputGroups) << c.text;
        EXPECT_EQ(outline.links[1], c.outputLinks) << c.text;
    }
    vxte::TestComponentOutline outline;
    std::string reason;
    EXPECT_FALSE(vxte::ReadTestComponentOutline(R"({"inputs":{}})", outline, reason));
    EXPECT_FALSE(reason.empty());
}

// A component whose asset is queued for a reload lets go of it at once and loads it again;
// the reload of another component's asset leaves it loaded.
TEST_F(PlayToxNodeTest, AReloadQueuedForItsAssetLoadsTheComponentAgain)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("all_kinds.tox", "Image"));
    auto* own = dynamic_cast<VAsset*>(node->assetPin->GetObject());
    ASSERT_NE(own, nullptr);
    const std::filesystem::path loaded = node->LoadedPath();
    ASSERT_FALSE(loaded.empty());
    AssetManager assets;
    QueueAssetReload(&assets, Asset(7301, "other.tox"), AssetState_MetadataQueued);
    EXPECT_EQ(node->LoadedPath(), loaded);
    QueueAssetReload(&assets, own, AssetState_MetadataQueued);
    EXPECT_TRUE(node->LoadedPath().empty());
    ASSERT_GT(FramesUntil([&] { return CountOf(log.Text(), "loaded.") >= 2; }), 0) << log.Text();
    EXPECT_EQ(node->LoadedPath(), loaded);
}

// The runtime loads a component on threads of its own, so the pins are built only once it says
// the component is there. A component changed on the Asset input, or the node bypassed, in that
// time still ends with the component loaded, its pins built and every busy message taken down.
TEST_F(PlayToxNodeTest, ASourceChangedWhileTheRuntimeLoadsStillEndsWithTheComponentLoaded)
{
    enum Change
    {
        OtherComponent,
        Bypassed
    };
    for (Change change : {OtherComponent, Bypassed})
    {
        SCOPED_TRACE(change == OtherComponent ? "another component" : "bypassed");
        int shown = 0, taken = 0;
        AssetHooks& hooks = GetAssetHooks();
        hooks.pushBusyMessage = [&](const std::string&) { ++shown; };
        hooks.popBusyMessage = [&] { ++taken; };
        node->assetPin->Pick(Asset(nextAsset++, change == OtherComponent ? "all_kinds.tox" : "other.tox"));
        // Up to the frame that hands the file to the runtime; the pins wait for its answer.
        ASSERT_GT(FramesUntil([&] { return node->LoadStep() == 4; }), 0) << log.Text();
        if (change == OtherComponent)
            node->assetPin->Pick(Asset(nextAsset++, "other.tox"));
        else
        {
            node->Passthrough.SetSilently(true);
            FramesUntil([] { return false; }, 2);
            node->Passthrough.SetSilently(false);
        }
        const int frames = FramesUntil([&] { return Output("Picture") != nullptr && node->LoadStep() == 0; }, 40);
        EXPECT_GT(frames, 0) << log.Text();
        EXPECT_NE(node->FindInput("Colour"), node->inputs.size()) << log.Text();
        EXPECT_EQ(shown, taken);
        hooks.pushBusyMessage = nullptr;
        hooks.popBusyMessage = nullptr;
        node->Passthrough.SetSilently(true);  // lets the component go before the next case
        FramesUntil([] { return false; }, 2);
        node->Passthrough.SetSilently(false);
        node->assetPin->Pick(nullptr);
        FramesUntil([] { return false; }, 2);
    }
}

// A node deleted while its component loads (its busy message up, the cluster told the load
// started) takes the message down and tells the cluster the load ended: nothing is left to
// cover the main window, whichever step the load had reached.
TEST_F(PlayToxNodeTest, ANodeDeletedWhileItLoadsLeavesNoBusyMessageBehind)
{
    for (int step : {2, 3, 4})
    {
        SCOPED_TRACE("deleted at load step " + std::to_string(step));
        if (!node) node = AddNode<VXPlayTOXFileNode>(layer, kPlayToxNodeType);
        ASSERT_TRUE(node);
        LoadNotices seen;
        node->assetPin->Pick(Asset(nextAsset++, "other.tox"));
        ASSERT_GT(FramesUntil([&] { return node->LoadStep() == step; }), 0) << log.Text();
        SetElementSelected(*node, true);
        undo->BeginTransaction("");
        EXPECT_EQ(layer->DeleteSelection(), 1);
        undo->EndTransaction(true);
        node = nullptr;
        FramesUntil([] { return false; }, 3);
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.taken, 1);
        EXPECT_EQ(seen.frames, (std::vector<int>{7, 6}));  // busy, then ready
        undo->ClearHistory();
    }
}

// A load whose node is bypassed or whose source is emptied before it ends goes no further, so its
// busy message comes down at once (it would otherwise cover the main window, and the node with
// it, for as long as the node stays so); un-bypassed, the node loads again with a message of its
// own.
TEST_F(PlayToxNodeTest, ALoadBypassedOrLeftWithoutSourceTakesItsBusyMessageDown)
{
    enum Change
    {
        Bypassed,
        SourceEmptied
    };
    for (Change change : {Bypassed, SourceEmptied})
        for (int step : {2, 3, 4})
        {
            SCOPED_TRACE((change == Bypassed ? "bypassed at load step " : "source emptied at load step ") +
                         std::to_string(step));
            LoadNotices seen;
            node->assetPin->Pick(Asset(nextAsset++, "other.tox"));
            ASSERT_GT(FramesUntil([&] { return node->LoadStep() == step; }), 0) << log.Text();
            if (change == Bypassed)
                node->Passthrough.SetSilently(true);
            else
                node->assetPin->Pick(nullptr);
            FramesUntil([] { return false; }, 3);
            EXPECT_EQ(seen.shown, 1);
            EXPECT_EQ(seen.taken, 1);
            EXPECT_EQ(seen.frames, (std::vector<int>{7, 6}));  // busy, then ready
            if (change == Bypassed)
            {
                node->Passthrough.SetSilently(false);
                EXPECT_GT(FramesUntil([&] { return Output("Picture") != nullptr && node->LoadStep() == 0; }, 40), 0)
                    << log.Text();
                EXPECT_EQ(seen.shown, seen.taken);
                node->Passthrough.SetSilently(true);  // lets the component go before the next case
                FramesUntil([] { return false; }, 2);
                node->Passthrough.SetSilently(false);
                node->assetPin->Pick(nullptr);
                FramesUntil([] { return false; }, 2);
            }
        }
}

// A texture output wired to two inputs loses both wires when another component rebuilds the
// pins, and undoing that rebuild brings both back, not only the last one.
TEST_F(PlayToxNodeTest, UndoingARebuildBringsBackEveryWireOfAnOutput)
{
    // The pin and wire records are applied by the handlers the start-up registers.
    registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("all_kinds.tox", "Image"));
    auto* second = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    ASSERT_TRUE(second);
    Wire(layer, Output("Image"), second->texturePin);
    ASSERT_EQ(Output("Image")->connections.size(), 2u);

    node->assetPin->Pick(Asset(7301, "other.tox"));
    ASSERT_GT(FramesUntil([&] { return Output("Picture") != nullptr; }), 0) << log.Text();
    EXPECT_FALSE(render->texturePin->IsConnected());
    EXPECT_FALSE(second->texturePin->IsConnected());

    // The rebuild is the last step of the history.
    ASSERT_TRUE(undo->Undo());
    VNodeOutput* image = Output("Image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->connections.size(), 2u);
    EXPECT_TRUE(render->texturePin->IsConnected());
    EXPECT_TRUE(second->texturePin->IsConnected());
}

// The removal of the node's own asset, with the asset pins bound as the start-up binds them (the
// pin hears of it first and lets go of the asset), releases the component at once; another
// asset leaves it loaded.
TEST_F(PlayToxNodeTest, TheRemovalOfItsOwnAssetReleasesTheComponentAtOnce)
{
    registrar->Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("other.tox", "Picture"));
    auto* own = dynamic_cast<VAsset*>(node->assetPin->GetObject());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(node->NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(Asset(7401, "other.tox")))));
    EXPECT_EQ(vxte::GetTestTouchEngineCounters().instancesAlive, 1);
    EXPECT_TRUE(node->NotifyObjectRemoved(RemovalPayload(own)));
    EXPECT_EQ(node->assetPin->GetObject(), nullptr);
    EXPECT_EQ(vxte::GetTestTouchEngineCounters().instancesAlive, 0);
    EXPECT_TRUE(node->LoadedPath().empty());
}

// A saved node is read back with the pins made of its component, their values, its Render
// choice and its Asset pin bound again, before any component has loaded.
TEST_F(PlayToxNodeTest, ASavedNodeIsReadBackWithItsPinsValuesAndRenderChoice)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndWire("all_kinds.tox", "Image"));
    Input<VXFloatInput>("Speed")->value.SetSilently(4.0f);
    node->renderPin->value.SetSilently(2);
    const std::string text = vxtest::ObjectRecordText(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    ASSERT_TRUE(record.IsObject()) << text;
    const size_t ins = node->inputs.size(), outs = node->outputs.size();
    VLayerNode* made = CreateNodeWithId(kPendingObjectId, record, kPlayToxNodeType, nullptr, glm::vec2(0.0f));
    auto* copy = dynamic_cast<VXPlayTOXFileNode*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->inputs.size(), ins);
    EXPECT_EQ(copy->outputs.size(), outs);
    ASSERT_NE(copy->assetPin, nullptr);
    ASSERT_NE(copy->renderPin, nullptr);
    EXPECT_FALSE(copy->legacyBuild);
    EXPECT_EQ(copy->renderPin->GetValue(), 2);
    EXPECT_EQ(copy->renderPin->labels.Size(), 4u);
    EXPECT_EQ(copy->assetPin->GetObject(), node->assetPin->GetObject());
    EXPECT_EQ(copy->assetPin->filter, 1024);
    const size_t at = copy->FindInput("Speed");
    ASSERT_LT(at, copy->inputs.size());
    EXPECT_FLOAT_EQ(dynamic_cast<VXFloatInput*>(copy->inputs[at])->value.Value(), 4.0f);
    EXPECT_EQ(copy->nodeFlags & 0x1012u, 0x1012u);
    RemoveObject(copy);
}

// The same Asset input keeps its pins when the component's interface changes under it; an
// output pin whose link now carries fewer numbers than the pin holds is an error for that pin,
// and the output keeps the value it had.
TEST_F(PlayToxNodeTest, AnOutputWhoseLinkNowCarriesFewerNumbersKeepsItsValue)
{
    const auto write = [&](const char* resultLink) {
        std::ofstream file(clips / "changing.tox", std::ios::trunc);
        file << R"({"inputs": [{"group": "Controls", "links": [
                     {"id": "Where", "type": "double", "count": 3, "value": [1, 2, 3]},
                     {"id": "Gain", "type": "double", "count": 1, "value": [7]}]}],
                   "outputs": [{"group": "Out", "links": [
                     {"id": "Picture", "type": "texture", "source": "Where", "size": [8, 8]},)"
             << resultLink << "]}]}";
    };
    write(R"({"id": "Result", "type": "double", "count": 3, "source": "Where"})");
    node->assetPin->Pick(CreateObject<VXTOXAsset>(7601, clips / "changing.tox"));
    auto result = [&] { return dynamic_cast<VVec3Output*>(Output("Result")); };
    ASSERT_GT(FramesUntil([&] { return result() != nullptr; }), 0) << log.Text();
    Wire(layer, Output("Picture"), render->texturePin);
    ASSERT_GT(FramesUntil([&] { return result()->value == glm::vec3(1.0f, 2.0f, 3.0f); }), 0) << log.Text();

    write(R"({"id": "Result", "type": "double", "count": 1, "source": "Gain"})");
    const int startedBefore = vxte::GetTestTouchEngineCounters().framesStarted;
    node->PurgeContent(true);
    ASSERT_GT(FramesUntil([&] { return CountOf(log.Text(), "loaded.") >= 2; }), 0) << log.Text();
    ASSERT_GT(FramesUntil([&] { return vxte::GetTestTouchEngineCounters().framesStarted >= startedBefore + 3; }), 0);
    EXPECT_EQ(CountOf(log.Text(), "UI update complete."), 1);
    ASSERT_NE(result(), nullptr);
    EXPECT_EQ(result()->value, glm::vec3(1.0f, 2.0f, 3.0f));
}
