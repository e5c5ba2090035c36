// The Play Notch block node in a layer of a small timeline, headless, playing the test block
// library (a real shared object loaded by the Notch host): its pins for every property kind,
// the values it hands the block and reads back, the picture it renders, the rebuild of its pins
// as one undo step, its record, and what it does when the block changes its properties.
#include "MediaNodeTestKit.h"

#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "assets/PresenceAssets.h"
#include "core/util/MachineSelection.h"
#include "core/util/SteadyClock.h"
#include "cluster/VorsyncFrame.h"
#include "medianodes/MediaNodeHooks.h"
#include "ui/UiTestKit.h"
#include "graph/GraphRegistration.h"
#include "core/util/ObjectHousekeeping.h"
#include "catalogue/CatalogueRegistration.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "medianodes/VPlayNotchBlockNode.h"
#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"

#include <dlfcn.h>
#include <cmath>
#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
const fs::path kBlockLibrary = VX_TEST_BLOCK_LIBRARY;

// The test block's own controls, reached in the module the host loaded.
struct TestBlockControls
{
    TestBlockControls()
    {
        handle = dlopen(kBlockLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "TestBlockReset"));
        useSet = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestBlockUseProperties"));
        setChanged = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestBlockSetPropertiesChanged"));
        value = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "TestBlockValue"));
        setValue = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "TestBlockSetValue"));
        setVram = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestBlockSetVramKilobytes"));
        calls = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestBlockCalls"));
        reset();
    }
    void* handle = nullptr;
    void (*reset)() = nullptr;
    void (*useSet)(int) = nullptr;
    void (*setChanged)(int) = nullptr;
    const char* (*value)(const char*) = nullptr;
    void (*setValue)(const char*, const char*) = nullptr;
    void (*setVram)(int) = nullptr;
    const char* (*calls)() = nullptr;
};

// Values that other nodes' outputs hand the block node's inputs.
class SourceNode : public VLayerNode
{
public:
    SourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        integer = static_cast<VIntegerOutput*>(AddOutput(PinDataType_Integer, "Number"));
        text = static_cast<VStringOutput*>(AddOutput(PinDataType_String, "Text"));
        camera = static_cast<VCapturePropertiesOutput*>(AddOutput(PinDataType_CameraProperties, "Camera"));
        timecode = static_cast<VXTimeCodeOutput*>(AddOutput(PinDataType_Timecode, "Timecode"));
    }
    VIntegerOutput* integer;
    VStringOutput* text;
    VCapturePropertiesOutput* camera;
    VXTimeCodeOutput* timecode;
};

class LocalMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return MachineRole_Primary; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mName = "A", mAddress = "127.0.0.1";
};

// The Play Notch block node's record in a written setup: the one whose data holds the pin
// version; null when there is none.
rapidjson::Value* NotchNodeRecordIn(rapidjson::Value& root)
{
    rapidjson::Value* record = nullptr;
    const std::function<void(rapidjson::Value&)> find = [&](rapidjson::Value& v) {
        if (v.IsObject())
        {
            const auto data = v.FindMember("Data");
            if (data != v.MemberEnd() && data->value.IsObject() && data->value.HasMember("UI.ver")) record = &v;
            for (auto& m : v.GetObject()) find(m.value);
        }
        else if (v.IsArray())
            for (auto& e : v.GetArray()) find(e);
    };
    find(root);
    return record;
}

std::string JsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

struct PinRow
{
    std::string name;
    int32_t type;
    bool operator==(const PinRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PinRow& row) { return out << row.name << ":" << row.type; }

template <class Pins>
std::vector<PinRow> RowsOf(const Pins& pins, size_t from)
{
    std::vector<PinRow> rows;
    for (size_t i = from; i < pins.size(); ++i) rows.push_back({pins[i]->name, pins[i]->DataTypeId()});
    return rows;
}

class NotchNodeTest : public MediaNodeTest
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        // Pin records of the undo history go back to their nodes through the graph's handlers.
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        ASSERT_NE(block.handle, nullptr) << dlerror();
        SetNotchHost(&host);
        SetColourDepths(8, 8);
        asset = CreateObject<VNotchAsset>(5000, kBlockLibrary);
        asset->currentPath = kBlockLibrary;
    }
    void TearDown() override
    {
        SetMediaNodeClock(nullptr);
        MediaNodeTest::TearDown();
        host.ReleaseAll();
        SetNotchHost(nullptr);
    }
    // A layer with Tick -> Render texture <- Play Notch block, the block asset on its input,
    // played until the block is loaded.
    VPlayNotchBlockNode* MakeNotchLayer(uint32_t layerId = 100)
    {
        if (!timeline) timeline = MakeTimeline();
        auto* node = MakeLayerPlaying<VPlayNotchBlockNode>(kPlayNotchBlockNodeType, timeline, 0.0f, 100.0f, layerId,
                                                           &render);
        layer = layers.back();
        if (!node) return nullptr;
        node->resolutionPin->value.SetSilently(glm::ivec2(64, 36));
        node->assetPin->Pick(asset);
        timeline->playhead = 1.0;
        return PlayUntilLoaded(node) ? node : nullptr;
    }
    // A written setup read back as a new layer (300) of the timeline, which becomes the layer
    // the test plays; its Play Notch block node, or null.
    VPlayNotchBlockNode* ReadBackNode(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError());
        if (doc.HasParseError()) return nullptr;
        VLayer* back = MakeLayer(timeline, 0.0f, 100.0f, 300);
        back->ReadSetupJson(doc["Setup"], back);
        VPlayNotchBlockNode* read = nullptr;
        for (VLayerNode* n : back->nodes)
            if (auto* p = dynamic_cast<VPlayNotchBlockNode*>(n)) read = p;
        if (read) layer = back;
        return read;
    }
    bool PlayUntilLoaded(VPlayNotchBlockNode* node)
    {
        for (int i = 0; i < 40; ++i)
        {
            Frame({layer});
            if (node->Instance() && node->LoadStep() == 0 && node->texturePin->texture) return true;
        }
        ADD_FAILURE() << "the block did not load: " << log.Text();
        return false;
    }
    template <class T = VNodeInput>
    static T* Input(VLayerNode* node, const std::string& name)
    {
        for (VNodeInput* pin : node->inputs)
            if (pin->name == name && pin->DataTypeId() != PinDataType_GroupName) return dynamic_cast<T*>(pin);
        return nullptr;
    }
    template <class T = VNodeOutput>
    static T* Output(VLayerNode* node, const std::string& name)
    {
        for (VNodeOutput* pin : node->outputs)
            if (pin->name == name) return dynamic_cast<T*>(pin);
        return nullptr;
    }
    static texturetest::Rgba Pixel(VPlayNotchBlockNode* node, int x, int y)
    {
        return texturetest::ReadBack(*node->texturePin->texture).At(x, y);
    }

    TestBlockControls block;
    NotchHost host;
    VNotchAsset* asset = nullptr;
    layertest::TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VRenderToCanvasOrObjectNode* render = nullptr;
};
}  // namespace

TEST_F(NotchNodeTest, EveryPropertyKindOfTheFirstLayerBecomesItsPin)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->LoadResult(), NotchLoad_Ok);
    EXPECT_NE(log.Text().find("Block \"" + kBlockLibrary.string() + "\" loaded."), std::string::npos) << log.Text();
    EXPECT_EQ(RowsOf(node->inputs, 0), (std::vector<PinRow>{
                                           {"Asset", PinDataType_Asset},
                                           {"Resolution", PinDataType_Resolution},
                                           {"Layer", PinDataType_Integer},
                                           {"Render", PinDataType_Integer},
                                           {"Play mode", PinDataType_Integer},
                                           {"Timecode", PinDataType_Float},
                                           // Ungrouped first, then by group; resources, unknown
                                           // types and the layer switch make no pin.
                                           {"Count", PinDataType_Integer},
                                           {"Mode", PinDataType_Integer},
                                           {"Single", PinDataType_Integer},
                                           {"Title", PinDataType_String},
                                           {"Overlay", PinDataType_Texture},
                                           {"Cam", PinDataType_Vec3},
                                           {"Cam", PinDataType_Vec3},
                                           {"Camera", PinDataType_CameraProperties},
                                           {"Targets_4x[[Pos][Rot][Sca]]", PinDataType_TransformArray},
                                           {"Pqs_0x[[Pos][Rot][Sca]]", PinDataType_TransformArray},
                                           {"Matrix_2x[[Pos][Rot][Sca]]", PinDataType_TransformArray},
                                           {"Points", PinDataType_Float},
                                           {"Look", PinDataType_GroupName},
                                           {"Tint", PinDataType_Color},
                                           {"Motion", PinDataType_GroupName},
                                           {"Speed", PinDataType_Float},
                                       }));
    EXPECT_EQ(RowsOf(node->outputs, 0), (std::vector<PinRow>{
                                            {"Texture", PinDataType_Texture},
                                            {"Seen", PinDataType_String},
                                            {"View", PinDataType_CameraProperties},
                                            {"Lights > Level", PinDataType_Float},
                                        }));
    // Starting values from the block, the range of Speed, the grouping and the layer labels.
    auto* speed = Input<VXFloatInput>(node, "Speed");
    EXPECT_FLOAT_EQ(speed->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(speed->maximum.Value(), 1.0f);
    ASSERT_NE(speed->group, nullptr);
    EXPECT_EQ(speed->group->name, "Motion");
    EXPECT_EQ(Input<VColorInput>(node, "Tint")->GetValue(), PinColor(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(Input<VIntegerInput>(node, "Mode")->GetValue(), 1);
    EXPECT_EQ(Input<VStringInput>(node, "Title")->GetValue(), "Hello");
    EXPECT_EQ(node->layerPin->labels.Size(), 2u);
    EXPECT_EQ(*node->layerPin->labels.At(1), "Second");
    // The block's pins carry their property's id.
    for (size_t i = 6; i < node->inputs.size(); ++i) EXPECT_FALSE(node->inputs[i]->attribute.empty()) << node->inputs[i]->name;
    EXPECT_EQ(Input(node, "Speed")->attribute, "speed");
}

TEST_F(NotchNodeTest, InputValuesReachTheBlockAndItsPictureAndReadableValuesComeBack)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    // The block's picture is its Tint.
    const texturetest::Rgba start = Pixel(node, 10, 10);
    EXPECT_NEAR(start[2], 0.6f, 0.01f);

    Input<VColorInput>(node, "Tint")->value.SetSilently(PinColor(1.0f, 0.0f, 0.25f, 1.0f));
    Input<VXFloatInput>(node, "Speed")->value.SetSilently(0.3f);
    Input<VStringInput>(node, "Title")->SetValue("Hi there");
    Input<VIntegerInput>(node, "Count")->value.SetSilently(9);
    Input<VVec3Input>(node, "Cam")->value.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
    auto* targets = Input<VXTransformArrayInput>(node, "Targets_4x[[Pos][Rot][Sca]]");
    transform3d t = transform3d::Identity();
    t.position = glm::vec3(1.0f, 2.0f, 3.0f);
    targets->value = {t, t};
    auto* matrix = Input<VXTransformArrayInput>(node, "Matrix_2x[[Pos][Rot][Sca]]");
    transform3d m = transform3d::Identity();
    m.position = glm::vec3(1.0f, 2.0f, 3.0f);
    m.rotation = glm::vec3(90.0f, 0.0f, 0.0f);
    matrix->value = {m};
    // A picture on the image property: the block lays it over its top-left quarter.
    auto* picture = CreateObjectWithNewId<texturetest::PictureNode>(glm::vec2(0.0f));
    layer->AddNode(picture);
    picture->output->SetValue(texturetest::Upload(texturetest::MakePicture(32, 18, [](int, int) {
        return texturetest::Rgba{0.0f, 1.0f, 0.0f, 1.0f};
    })));
    Wire(layer, picture->output, Input(node, "Overlay"));
    Frame({layer});
    Frame({layer});

    EXPECT_STREQ(block.value("speed"), "0.3000");
    EXPECT_STREQ(block.value("title"), "Hi there");
    EXPECT_STREQ(block.value("count"), "9");
    EXPECT_STREQ(block.value("tint"), "1.0000, 0.0000, 0.2500, 1.0000");
    // Position and rotation of one property arrive together (no rotation: quaternion 0, 0, 0, 1).
    EXPECT_STREQ(block.value("cam"), "1.0000, 2.0000, 3.0000, 0.0000, 0.0000, 0.0000, 1.0000");
    // An unconnected camera sends the fixed default camera.
    EXPECT_EQ(std::string(block.value("camera")).rfind("1.4004, 1.7448, -12.8643", 0), 0u) << block.value("camera");
    // Four elements always go; the missing ones as zeros.
    EXPECT_EQ(std::string(block.value("targets")),
              "1.0000, 2.0000, 3.0000, 0.0000, 0.0000, 0.0000, 1.0000, 1.0000, 1.0000, "
              "1.0000, 2.0000, 3.0000, 0.0000, 0.0000, 0.0000, 1.0000, 1.0000, 1.0000, "
              "0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, "
              "0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000");
    // Column by column: (1, 0, 0, 0), (0, 0, 1, 0), (0, -1, 0, 0), (1, 2, 3, 1).
    std::vector<float> columns;
    for (const char* at = block.value("matrix"); at && *at;)
    {
        char* end = nullptr;
        columns.push_back(std::strtof(at, &end));
        at = end && *end == ',' ? end + 1 : nullptr;
    }
    ASSERT_EQ(columns.size(), 32u);
    const float expected[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(columns[static_cast<size_t>(i)], expected[i], 1e-4f) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(columns[static_cast<size_t>(i)], 0.0f) << i;

    EXPECT_NEAR(Output<VXFloatOutput>(node, "Lights > Level")->value, 0.6f, 1e-4f);
    EXPECT_EQ(Output<VStringOutput>(node, "Seen")->value, "Hi there");
    const CaptureProperties view = Output<VCapturePropertiesOutput>(node, "View")->value;
    EXPECT_FLOAT_EQ(view.position[1], 2.0f);
    EXPECT_FLOAT_EQ(view.rotation[3], 1.0f);
    EXPECT_FLOAT_EQ(view.fieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(view.farClip, 100.0f);

    // The picture: the new tint, the overlay in the top-left quarter (texture rows run upwards).
    const texturetest::Rgba tinted = Pixel(node, 50, 5);
    EXPECT_NEAR(tinted[0], 1.0f, 0.01f);
    EXPECT_NEAR(tinted[1], 0.0f, 0.01f);
    EXPECT_NEAR(tinted[2], 0.25f, 0.01f);
    const texturetest::Rgba covered = Pixel(node, 5, 5);
    EXPECT_NEAR(covered[1], 1.0f, 0.01f);
    EXPECT_NEAR(covered[0], 0.0f, 0.01f);
}

TEST_F(NotchNodeTest, APlainTransformPropertyTakesTheFirstTransformOfItsPin)
{
    // A transform property that is no array still holds one transform: the first transform of
    // its pin reaches the block.
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    auto* pqs = Input<VXTransformArrayInput>(node, "Pqs_0x[[Pos][Rot][Sca]]");
    ASSERT_NE(pqs, nullptr);
    transform3d t = transform3d::Identity();
    t.position = glm::vec3(1.0f, 2.0f, 3.0f);
    t.scale = glm::vec3(2.0f, 2.0f, 2.0f);
    pqs->value = {t, t};
    Frame({layer});
    EXPECT_STREQ(block.value("pqs"), "1.0000, 2.0000, 3.0000, 0.0000, 0.0000, 0.0000, 1.0000, 2.0000, 2.0000, 2.0000");
}

TEST_F(NotchNodeTest, ALayerSwitchRebuildsThePinsAsOneUndoStep)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    const std::vector<PinRow> firstLayer = RowsOf(node->inputs, 0);
    const size_t entries = undo->History().size();
    node->layerPin->value.SetSilently(1);
    node->layerPin->StepChangeCounter();
    Frame({layer});
    EXPECT_EQ(node->CurrentLayer(), 1);
    EXPECT_EQ(RowsOf(node->inputs, 6), (std::vector<PinRow>{
                                           {"Look", PinDataType_GroupName},
                                           {"Tint", PinDataType_Color},
                                           {"Motion", PinDataType_GroupName},
                                           {"Speed", PinDataType_Float},
                                       }));
    EXPECT_EQ(RowsOf(node->outputs, 1), (std::vector<PinRow>{{"Lights > Level", PinDataType_Float}}));
    EXPECT_STREQ(block.value("layerlayerlayer"), "1");
    ASSERT_EQ(undo->History().size(), entries + 1);

    ASSERT_TRUE(undo->Undo());
    std::vector<std::string> names;
    for (VNodeInput* pin : node->inputs) names.push_back(pin->name);
    std::vector<std::string> expected;
    for (const PinRow& row : firstLayer) expected.push_back(row.name);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(node->outputs.size(), 4u);
}

TEST_F(NotchNodeTest, TheNodeRecordKeepsItsLayerAndPinsAndReadsBackIntoALoadedNode)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    node->layerPin->value.SetSilently(1);
    node->layerPin->StepChangeCounter();
    node->AutoPurge.SetSilently(true);
    Frame({layer});
    Input<VXFloatInput>(node, "Speed")->value.SetSilently(0.125f);
    const std::string text = WriteSetup(*layer);
    EXPECT_NE(text.find("\"UI.ver\": 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Layer\": \"Second\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"AutoPurge\": true"), std::string::npos) << text;

    VPlayNotchBlockNode* read = ReadBackNode(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RowsOf(read->inputs, 0), RowsOf(node->inputs, 0));
    EXPECT_TRUE(read->AutoPurge.Value());
    ASSERT_TRUE(PlayUntilLoaded(read));
    // The stored layer is played again by name and the stored value goes to the block.
    EXPECT_EQ(read->CurrentLayer(), 1);
    EXPECT_EQ(read->LoadResult(), NotchLoad_Ok);
    EXPECT_EQ(RowsOf(read->inputs, 0), RowsOf(node->inputs, 0));
    Frame({layer});
    EXPECT_STREQ(block.value("speed"), "0.1250");
}

TEST_F(NotchNodeTest, ARenderThatChangesTheBlocksPropertiesRebindsBeforeAnyFurtherExchange)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    block.useSet(1);
    block.setChanged(1);
    Frame({layer});
    // The variables now stand for the new list (one layer "Default"); none points at a record
    // the block dropped.
    ASSERT_EQ(node->BlockLayers().size(), 1u);
    EXPECT_EQ(node->BlockLayers()[0]->name, "Default");
    auto listed = [&](NotchExposedProperty* p) {
        for (const auto& q : node->Instance()->Properties())
            if (q.get() == p) return true;
        return false;
    };
    for (const auto& v : node->BlockLayers()[0]->inputs) EXPECT_TRUE(listed(v->property)) << v->displayName;
    for (const auto& v : node->BlockLayers()[0]->outputs) EXPECT_TRUE(listed(v->property)) << v->displayName;
    // The values keep flowing to the pins that still fit.
    Input<VXFloatInput>(node, "Speed")->value.SetSilently(0.4f);
    Frame({layer});
    EXPECT_STREQ(block.value("speed"), "0.4000");
}

// Each group of the block gets one separator input of its very name, whatever characters the
// name holds: a "/" or a "[" in it does not make it another group's or a group of its own
// for every property.
TEST_F(NotchNodeTest, EachGroupHasOneSeparatorOfItsOwnName)
{
    block.useSet(2);
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RowsOf(node->inputs, 6), (std::vector<PinRow>{
                                           {"Arm", PinDataType_GroupName},
                                           {"Knee", PinDataType_Float},
                                           {"Hand [Left]", PinDataType_GroupName},
                                           {"Wrist", PinDataType_Float},
                                           {"Hand [Right]", PinDataType_GroupName},
                                           {"Thumb", PinDataType_Float},
                                           {"Rig/Arm", PinDataType_GroupName},
                                           {"Shoulder", PinDataType_Float},
                                           {"Elbow", PinDataType_Float},
                                       }));
    for (const auto& [pin, group] : std::vector<std::pair<const char*, const char*>>{
             {"Knee", "Arm"}, {"Wrist", "Hand [Left]"}, {"Thumb", "Hand [Right]"}, {"Shoulder", "Rig/Arm"}, {"Elbow", "Rig/Arm"}})
    {
        VNodeInput* input = Input(node, pin);
        ASSERT_NE(input, nullptr) << pin;
        ASSERT_NE(input->group, nullptr) << pin;
        EXPECT_EQ(input->group->name, group) << pin;
    }
    EXPECT_EQ(node->LoadResult(), NotchLoad_Ok);
}

TEST_F(NotchNodeTest, AReadableCameraWithTooFewNumbersLeavesItsOutputAsItWas)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    auto* view = Output<VCapturePropertiesOutput>(node, "View");
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->value.fieldOfView, 45.0f);
    block.setValue("view", "7, 8, 9");
    Frame({layer});
    EXPECT_FLOAT_EQ(view->value.position[0], 1.0f);
    EXPECT_FLOAT_EQ(view->value.fieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(view->value.farClip, 100.0f);
}

TEST_F(NotchNodeTest, OnceRebuiltThePinsFitAndALaterReloadKeepsThem)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    // A pin renamed behind the node's back: the pins no longer fit.
    Input(node, "Count")->name = "Counter";
    EXPECT_TRUE(node->InterfaceDiffers());
    EXPECT_TRUE(node->InterfaceDiffersFlag());
    auto reload = [&] {
        node->assetPin->Pick(asset);
        node->PurgeContent(true);
        return PlayUntilLoaded(node);
    };
    ASSERT_TRUE(reload());
    EXPECT_NE(Input(node, "Count"), nullptr);
    EXPECT_FALSE(node->InterfaceDiffersFlag());
    EXPECT_FALSE(node->InterfaceDiffers());
    // A further reload with the pins fitting leaves them, and their wires, in place.
    const VNodeInput* speed = Input(node, "Speed");
    ASSERT_TRUE(reload());
    EXPECT_EQ(Input(node, "Speed"), speed);
}

TEST_F(NotchNodeTest, AnAssetOfAnotherKindIsRefusedWithoutALoad)
{
    if (!timeline) timeline = MakeTimeline();
    layer = MakeLayer(timeline, 0.0f, 100.0f, 100);
    auto* node = AddNode<VPlayNotchBlockNode>(layer, kPlayNotchBlockNodeType);
    ASSERT_NE(node, nullptr);
    auto* other = CreateObject<VUEAsset>(5001, kBlockLibrary);
    node->assetPin->Pick(other);
    for (int i = 0; i < 12; ++i) Frame({layer});
    EXPECT_EQ(node->Instance(), nullptr);
    EXPECT_NE(node->statusBits & NodeStatus_IncompatibleDataType, 0u);
    EXPECT_EQ(log.Text().find("Notch"), std::string::npos) << log.Text();
}

TEST_F(NotchNodeTest, TheVariableGroupOfTheNodeKeepsItsFixedInputsAndALayerPastTheBlocksLayers)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    SetRemovalListener(RemovalStep::TimelineGroups, [this](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    undo->BeginTransaction("");
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    VVariableSubList* group = layer->variables->GroupList().back();
    VIntegerVariable* layerVariable = nullptr;
    for (VVariable* v : group->Variables())
    {
        if (std::string(v->NameText()) == "Layer") layerVariable = dynamic_cast<VIntegerVariable*>(v);
    }
    ASSERT_NE(layerVariable, nullptr);
    // Seven, while the block has two layers: bound again, it starts at the first layer.
    layerVariable->Pin()->value.SetSilently(7);
    undo->BeginTransaction("");
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    EXPECT_EQ(layerVariable->Value(), 0);

    // A switch to the second layer rebuilds the pins: the group follows them, keeping the
    // fixed inputs', and the Layer input keeps the layer that plays.
    ASSERT_TRUE(node->SelectLayer(1));
    {
        ScopedUndoStep step("");
        ASSERT_TRUE(node->RebuildInterface(true));
    }
    EXPECT_EQ(node->layerPin->value.Value(), 1);
    layer->ApplyPendingEdits();
    std::vector<std::string> rebuilt;
    for (VVariable* v : group->Variables()) rebuilt.emplace_back(v->NameText());
    EXPECT_EQ(rebuilt, (std::vector<std::string>{"Asset", "Resolution", "Layer", "Render", "Play mode", "Timecode",
                                                 "Tint", "Speed"}));

    // Released (as a rebuild of the pins does), the variables of the six fixed inputs stay.
    const size_t before = group->Variables().size();
    ASSERT_GT(before, 6u);
    undo->BeginTransaction("");
    ASSERT_TRUE(layer->ReleaseNodeVariableGroup(node));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    std::vector<std::string> names;
    for (VVariable* v : group->Variables()) names.emplace_back(v->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"Asset", "Resolution", "Layer", "Render", "Play mode", "Timecode"}));
    SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
}

TEST_F(NotchNodeTest, RenderDividerAndPlayModesSetWhenTheBlockRendersAndAtWhatTime)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    auto renders = [&] {
        const std::string calls = block.calls();
        return CountOf(calls, "DemolitionRenderFrameToRenderTarget");
    };
    // Every 4th frame: 3 renders in 12 frames.
    node->renderPin->value.SetSilently(3);
    Frame({layer});  // the divider is taken over
    const int before = renders();
    for (int i = 0; i < 12; ++i) Frame({layer});
    EXPECT_EQ(renders() - before, 3);
    node->renderPin->value.SetSilently(0);

    struct Case
    {
        int mode;
        float timecode;
        double expected;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0},     // the layer's time
        {3, 12.5f, 12.5},   // the Timecode input
        {3, -4.0f, 0.0},    // never below 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        node->playModePin->value.SetSilently(c.mode);
        node->timecodePin->value.SetSilently(c.timecode);
        Frame({layer});
        EXPECT_DOUBLE_EQ(node->BlockTime(), c.expected);
        char line[64];
        std::snprintf(line, sizeof(line), "DemolitionSetTime %.4f", c.expected);
        EXPECT_NE(std::string(block.calls()).rfind(line), std::string::npos) << line;
    }
    // While the Timecode input drives the block, the cluster is told where it stands.
    LayerNodePlaybackInfo info;
    node->playModePin->value.SetSilently(0);
    Frame({layer});
    EXPECT_FALSE(node->GetPlaybackInfo(info));
    node->playModePin->value.SetSilently(3);
    node->timecodePin->value.SetSilently(3725.5f);
    Frame({layer});
    ASSERT_TRUE(node->GetPlaybackInfo(info));
    EXPECT_EQ(info.objectId, node->VXId());
    EXPECT_EQ((std::vector<int>{info.hours, info.minutes, info.seconds, info.frames}), (std::vector<int>{1, 2, 5, 30}));
}

TEST_F(NotchNodeTest, UnloadOnLayerExitDropsTheBlockAndPlaysTheSameLayerOnReturn)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    node->AutoPurge.SetSilently(true);
    node->layerPin->value.SetSilently(1);
    node->layerPin->StepChangeCounter();
    Frame({layer});
    ASSERT_EQ(node->CurrentLayer(), 1);
    // The layer stops being active: the block goes.
    node->layerPin->value.SetSilently(0);
    timeline->playhead = 500.0;
    for (int i = 0; i < 3; ++i) Frame({layer});
    EXPECT_EQ(node->Instance(), nullptr);
    // Back inside: loaded again on the layer it played, by name, the Layer input set to it.
    timeline->playhead = 2.0;
    ASSERT_TRUE(PlayUntilLoaded(node));
    EXPECT_EQ(node->CurrentLayer(), 1);
    EXPECT_EQ(node->layerPin->GetValue(), 1);
}

TEST_F(NotchNodeTest, TheSettingsCheckboxTurnsUnloadOnLayerExitOnAsOneUndoStep)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    ImGuiContext* ui = CreateHeadlessUiContext();
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 box{};
    auto frame = [&](bool down, ImVec2 mouse) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        node->DrawSettings();
        box = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                     (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
        ImGui::End();
        ImGui::Render();
    };
    frame(false, ImVec2(-1, -1));
    const size_t entries = undo->History().size();
    frame(false, box);
    frame(true, box);
    frame(false, box);
    EXPECT_TRUE(node->AutoPurge.Value());
    EXPECT_EQ(undo->History().size(), entries + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(node->AutoPurge.Value());
    ImGui::DestroyContext(ui);
}

TEST_F(NotchNodeTest, AMachineThatDoesNotShowTheAssetRendersTheBlockSmaller)
{
    LocalMachine machine;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&machine};
    GetMediaNodeHooks().notchDownsamplingLevel = [] { return 2; };
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    asset->WorkOn.SetSilently({"B"});
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    Frame({layer});
    EXPECT_EQ(node->RenderSize(), glm::ivec2(16, 9));
    // The picture keeps the full size, the block's colour stretched over it.
    EXPECT_EQ(node->texturePin->texture->GetWidth(), 64);
    EXPECT_NEAR(Pixel(node, 63, 35)[2], 0.6f, 0.01f);
    // Shown here: full size.
    asset->WorkOn.SetSilently({"A"});
    Frame({layer});
    EXPECT_EQ(node->RenderSize(), glm::ivec2(64, 36));
    GetMediaNodeHooks().notchDownsamplingLevel = nullptr;
    MachineEntryList() = saved;
}

TEST_F(NotchNodeTest, ALoadShowsOneBusyMessageAndBracketsItsBlockingFrameForTheCluster)
{
    std::vector<std::string> shown;
    int taken = 0;
    AssetHooks& hooks = GetAssetHooks();
    hooks.pushBusyMessage = [&](const std::string& text) { shown.push_back(text); };
    hooks.popBusyMessage = [&] { ++taken; };
    std::vector<int> frames;
    GetMediaNodeHooks().sendSyncControlFrame = [&](uint8_t type) { frames.push_back(type); };
    VPlayNotchBlockNode* node = MakeNotchLayer();
    hooks.pushBusyMessage = nullptr;
    hooks.popBusyMessage = nullptr;
    GetMediaNodeHooks().sendSyncControlFrame = nullptr;
    ASSERT_NE(node, nullptr);
    // The cluster hears that this machine is busy with a blocking load, then that its content
    // is ready again, in the sense its sync receivers give the two frames.
    EXPECT_EQ(frames, (std::vector<int>{vorsync::SyncFrame_Busy, vorsync::SyncFrame_Ready}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Loading \"" + kBlockLibrary.string() + "\""}));
    EXPECT_EQ(taken, 1);
}

// A load cut short after it told the cluster it is busy still tells it that it is ready: the
// block's file gone from the asset, the asset taken off the input, or the node deleted. A load
// that waits while the node is bypassed or its layer is left ("Unload on layer exit") is busy
// nowhere meanwhile and says so again as it goes on.
TEST_F(NotchNodeTest, ALoadCutShortStillTellsTheClusterItsContentIsReady)
{
    const fs::path copy = clips.Path() / "other.dfxdll";
    fs::copy_file(kBlockLibrary, copy);
    enum Cut { FileGone, AssetTaken, NodeDeleted, Bypassed, LayerLeft };
    for (Cut cut : {FileGone, AssetTaken, NodeDeleted, Bypassed, LayerLeft})
    {
        asset->currentPath = kBlockLibrary;
        VPlayNotchBlockNode* node = MakeNotchLayer(static_cast<uint32_t>(400 + cut));
        ASSERT_NE(node, nullptr);
        std::vector<int> frames;
        GetMediaNodeHooks().sendSyncControlFrame = [&](uint8_t type) { frames.push_back(type); };
        asset->currentPath = copy;  // another block: its load begins
        for (int i = 0; i < 3 && node->LoadStep() != 2; ++i) Frame({layer});
        ASSERT_EQ(node->LoadStep(), 2) << cut;
        ASSERT_EQ(frames, std::vector<int>{vorsync::SyncFrame_Busy}) << cut;
        if (cut == FileGone) asset->currentPath = clips.Path() / "missing.dfxdll";
        if (cut == AssetTaken) node->assetPin->Pick(nullptr);
        if (cut == Bypassed) node->Passthrough.SetSilently(true);
        if (cut == LayerLeft)
        {
            node->AutoPurge.SetSilently(true);
            timeline->playhead = 500.0;
        }
        if (cut == NodeDeleted)
        {
            layer->nodes.erase(std::remove(layer->nodes.begin(), layer->nodes.end(), node), layer->nodes.end());
            RemoveObject(node);
        }
        else
            for (int i = 0; i < 12; ++i) Frame({layer});
        const bool waited = cut == Bypassed || cut == LayerLeft;
        if (waited)
        {
            EXPECT_EQ(node->LoadStep(), 2) << cut << ": the load waits";
            EXPECT_EQ(frames, (std::vector<int>{vorsync::SyncFrame_Busy, vorsync::SyncFrame_Ready})) << cut;
            node->Passthrough.SetSilently(false);
            timeline->playhead = 1.0;
            EXPECT_TRUE(PlayUntilLoaded(node)) << cut;
        }
        GetMediaNodeHooks().sendSyncControlFrame = nullptr;
        std::vector<int> told{vorsync::SyncFrame_Busy, vorsync::SyncFrame_Ready};
        if (waited) told.insert(told.end(), {vorsync::SyncFrame_Busy, vorsync::SyncFrame_Ready});
        EXPECT_EQ(frames, told) << cut;
        if (cut != NodeDeleted)
        {
            EXPECT_EQ(node->LoadStep(), 0) << cut;
        }
    }
}

TEST_F(NotchNodeTest, AnOlderRecordWithARenderCapAndNoPinVersionComesBackInTheCurrentLayout)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    std::string text = WriteSetup(*layer);
    const std::string current = "\"UI.ver\": 2";
    ASSERT_NE(text.find(current), std::string::npos) << text;
    text.replace(text.find(current), current.size(), "\"RenderCap\": 2");
    VPlayNotchBlockNode* read = ReadBackNode(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->UiVersion.Value(), 0);
    ASSERT_TRUE(PlayUntilLoaded(read));
    EXPECT_EQ(read->UiVersion.Value(), 2);
    EXPECT_EQ(read->LoadResult(), NotchLoad_Ok);
    EXPECT_EQ(RowsOf(read->inputs, 0), RowsOf(node->inputs, 0));
    ASSERT_NE(read->renderPin, nullptr);
    EXPECT_EQ(read->renderPin->GetValue(), 2);  // "Every 3rd frame"
    EXPECT_FALSE(read->legacyBuild);
}

// Records of older versions keep the output size under "Size" beside the Resolution pin: the
// picture the node hands on measures that size, not the size a new node starts with.
TEST_F(NotchNodeTest, ARecordWithASizeGivesAPictureOfThatSize)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently(glm::ivec2(64, 36));
    std::string text = WriteSetup(*layer);
    const std::string current = "\"UI.ver\": 2";
    ASSERT_NE(text.find(current), std::string::npos) << text;
    text.replace(text.find(current), current.size(), current + ", \"Size\": [64, 36]");
    VPlayNotchBlockNode* read = ReadBackNode(text);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(PlayUntilLoaded(read));
    Frame({layer});
    EXPECT_EQ(read->Resolution(), glm::ivec2(64, 36));
    EXPECT_EQ(read->RenderSize(), glm::ivec2(64, 36));
    ASSERT_NE(read->texturePin->texture, nullptr);
    EXPECT_EQ(read->texturePin->texture->GetWidth(), 64);
    EXPECT_EQ(read->texturePin->texture->GetHeight(), 36);
}

// The oldest records (no "UI.ver") hold only the Asset input before the block's pins, and the
// size the block renders at under "Size". The picture keeps that size: while the pins still fit
// the block (no Resolution input), and once a block whose pins changed brings the node into the
// current layout, whose new Resolution input takes the stored size rather than the size a new
// node starts with.
TEST_F(NotchNodeTest, TheOldestRecordKeepsItsSizeWithOrWithoutAResolutionInput)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    const std::string written = WriteSetup(*layer);
    for (const bool pinsChanged : {false, true})
    {
        SCOPED_TRACE(pinsChanged ? "the block's pins changed" : "the pins fit the block");
        rapidjson::Document doc;
        doc.Parse(written.c_str());
        ASSERT_FALSE(doc.HasParseError());
        rapidjson::Value* record = NotchNodeRecordIn(doc);
        ASSERT_NE(record, nullptr);
        rapidjson::Value& inputs = (*record)["Inputs"];
        ASSERT_TRUE(inputs.IsArray());
        ASSERT_GT(inputs.Size(), 7u);
        inputs.Erase(inputs.Begin() + 1, inputs.Begin() + 6);  // only "Asset" before the block's pins
        if (pinsChanged) inputs.Erase(inputs.End() - 1);       // the block has gained a property since
        rapidjson::Value& data = (*record)["Data"];
        data.RemoveMember("UI.ver");
        rapidjson::Value size(rapidjson::kArrayType);
        size.PushBack(48, doc.GetAllocator()).PushBack(20, doc.GetAllocator());
        data.AddMember("Size", size, doc.GetAllocator());
        VPlayNotchBlockNode* read = ReadBackNode(JsonText(doc));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->UiVersion.Value(), 0);
        EXPECT_EQ(read->Resolution(), glm::ivec2(48, 20));
        ASSERT_TRUE(PlayUntilLoaded(read));
        Frame({layer});
        if (pinsChanged)
        {
            EXPECT_EQ(read->UiVersion.Value(), 2);
            EXPECT_EQ(RowsOf(read->inputs, 0), RowsOf(node->inputs, 0));
            ASSERT_NE(read->resolutionPin, nullptr);
            EXPECT_EQ(read->resolutionPin->GetValue(), glm::ivec2(48, 20));
        }
        else
        {
            EXPECT_EQ(read->UiVersion.Value(), 0);
            EXPECT_EQ(read->resolutionPin, nullptr);
        }
        EXPECT_EQ(read->Resolution(), glm::ivec2(48, 20));
        EXPECT_EQ(read->RenderSize(), glm::ivec2(48, 20));
        ASSERT_NE(read->texturePin->texture, nullptr);
        EXPECT_EQ(read->texturePin->texture->GetWidth(), 48);
        EXPECT_EQ(read->texturePin->texture->GetHeight(), 20);
    }
}


// Records of the five-input layout ("UI.ver": 1) hold a "Free run" switch where the current
// layout has Play mode and Timecode. Brought into the current layout, the node has the six
// current inputs in their order before the block's pins, once each, and keeps them through
// every later rebuild; the switch that was on plays the block free-running.
TEST_F(NotchNodeTest, AFiveInputRecordComesBackInTheCurrentLayoutAndKeepsItThroughLaterRebuilds)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    const std::vector<PinRow> current = RowsOf(node->inputs, 0);
    auto* freeRun = dynamic_cast<VBooleanInput*>(node->AddInput(PinDataType_Boolean, "Free run"));
    ASSERT_NE(freeRun, nullptr);
    freeRun->value.SetSilently(true);
    const std::string written = WriteSetup(*layer);
    rapidjson::Document doc;
    doc.Parse(written.c_str());
    ASSERT_FALSE(doc.HasParseError());
    rapidjson::Value* record = NotchNodeRecordIn(doc);
    ASSERT_NE(record, nullptr);
    // Asset, Resolution, Layer, Render, Free run, then the block's pins.
    rapidjson::Value& inputs = (*record)["Inputs"];
    ASSERT_TRUE(inputs.IsArray());
    ASSERT_GT(inputs.Size(), 7u);
    rapidjson::Value older(rapidjson::kArrayType);
    for (rapidjson::SizeType i = 0; i < 4; ++i) older.PushBack(rapidjson::Value(inputs[i], doc.GetAllocator()), doc.GetAllocator());
    older.PushBack(rapidjson::Value(inputs[inputs.Size() - 1], doc.GetAllocator()), doc.GetAllocator());
    for (rapidjson::SizeType i = 6; i + 1 < inputs.Size(); ++i)
        older.PushBack(rapidjson::Value(inputs[i], doc.GetAllocator()), doc.GetAllocator());
    inputs = older;
    (*record)["Data"]["UI.ver"] = 1;
    VPlayNotchBlockNode* read = ReadBackNode(JsonText(doc));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->UiVersion.Value(), 1);
    ASSERT_TRUE(PlayUntilLoaded(read));
    EXPECT_EQ(read->UiVersion.Value(), 2);
    EXPECT_EQ(RowsOf(read->inputs, 0), current);
    EXPECT_FALSE(read->legacyBuild);
    ASSERT_NE(read->playModePin, nullptr);
    EXPECT_EQ(read->playModePin->GetValue(), 1);  // "Free run"
    // A later rebuild (a layer switch) takes the block's pins away, never the node's own.
    read->layerPin->value.SetSilently(1);
    read->layerPin->StepChangeCounter();
    Frame({layer});
    EXPECT_EQ(read->CurrentLayer(), 1);
    EXPECT_EQ(RowsOf(read->inputs, 0), (std::vector<PinRow>{
                                           current[0], current[1], current[2], current[3], current[4], current[5],
                                           {"Look", PinDataType_GroupName},
                                           {"Tint", PinDataType_Color},
                                           {"Motion", PinDataType_GroupName},
                                           {"Speed", PinDataType_Float},
                                       }));
    EXPECT_FALSE(read->legacyBuild);
    ASSERT_NE(read->playModePin, nullptr);
    EXPECT_EQ(read->playModePin->GetValue(), 1);
}
TEST_F(NotchNodeTest, AHostThatLetGoOfEveryBlockIsNoticedAndTheBlockLoadsAgain)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    // The project is cleared under the node: the host's instances go.
    host.ReleaseAll();
    Frame({layer});
    EXPECT_EQ(node->Instance(), nullptr);
    ASSERT_TRUE(PlayUntilLoaded(node));
    EXPECT_EQ(host.Instances().size(), 1u);
    EXPECT_EQ(host.Instances().front(), node->Instance());
}

TEST_F(NotchNodeTest, StartingValuesAreReadFromTheBlocksTextsByTheirLeadingParts)
{
    block.setValue("tint", "0.5, 0.25");
    block.setValue("title", "a\xc3\xa9t\xc3\xa9");
    block.setValue("speed", "fast");
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    // Missing colour parts are 1; a text is cut before its first character beyond ASCII; a
    // text without a number reads 0; an enumeration is a plain Integer pin.
    EXPECT_EQ(Input<VColorInput>(node, "Tint")->GetValue(), PinColor(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(Input<VStringInput>(node, "Title")->GetValue(), "a");
    EXPECT_FLOAT_EQ(Input<VXFloatInput>(node, "Speed")->GetValue(), 0.0f);
    EXPECT_TRUE(Input<VIntegerInput>(node, "Mode")->labels.Empty());
}

// A camera wired into a camera property reaches the block as the block's view of it: the
// position mirrored in X, the orientation turned to look down the block's axis, and the lens as
// the two focal factors; a timecode wired into a float property arrives as its seconds.
TEST_F(NotchNodeTest, AWiredCameraReachesTheBlockAsItsViewAndAWiredTimecodeAsItsSeconds)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    auto* source = CreateObjectWithNewId<SourceNode>(glm::vec2(0.0f));
    layer->AddNode(source);
    // A quarter turn about X, at (1, 2, 3), 90 degrees wide at 2:1.
    CaptureProperties& camera = source->camera->value;
    const float half = std::sqrt(0.5f);
    camera.position[0] = 1.0f;
    camera.position[1] = 2.0f;
    camera.position[2] = 3.0f;
    camera.rotation[0] = half;
    camera.rotation[1] = 0.0f;
    camera.rotation[2] = 0.0f;
    camera.rotation[3] = half;
    camera.fieldOfView = 90.0f;
    camera.aspectRatio = 2.0f;
    camera.nearClip = 0.5f;
    camera.farClip = 50.0f;
    Wire(layer, source->camera, Input(node, "Camera"));
    source->timecode->value.seconds = 10;
    Wire(layer, source->timecode, Input(node, "Speed"));
    Frame({layer});
    Frame({layer});
    EXPECT_STREQ(block.value("camera"), "-1.0000, 2.0000, 3.0000, 0.0000, 0.7071, 0.7071, 0.0000, 0.5000, 1.0000, "
                                        "0.5000, 50.0000, 0.0000, 0.0000");
    EXPECT_STREQ(block.value("speed"), "10.0000");
}

// A block whose asset is queued for a reload lets go of its instance at once and loads the
// block again; the reload of another asset leaves it as it is.
TEST_F(NotchNodeTest, AReloadQueuedForItsAssetMakesTheNodeLetGoAndLoadAgain)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    NotchInstancePlayer* loaded = node->Instance();
    ASSERT_NE(loaded, nullptr);
    AssetManager assets;
    auto* other = CreateObject<VNotchAsset>(5001, kBlockLibrary);
    QueueAssetReload(&assets, other, AssetState_MetadataQueued);
    EXPECT_EQ(node->Instance(), loaded);
    QueueAssetReload(&assets, asset, AssetState_MetadataQueued);
    EXPECT_EQ(node->Instance(), nullptr);
    EXPECT_FALSE(asset->reloading);
    EXPECT_TRUE(PlayUntilLoaded(node));
}

// A block's video memory grows while it warms up: the node counts it again once, two seconds
// after the first render of a load, and not before, and not again; a new load counts again.
TEST_F(NotchNodeTest, VideoMemoryIsCountedAgainTwoSecondsAfterTheFirstRender)
{
    SteppedClock clock;
    SetMediaNodeClock(&clock);
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(block.setVram, nullptr);
    const float atLoad = node->vramMB;  // the block's 2 MiB, its shared picture and the node's
    EXPECT_GE(atLoad, 2.0f);
    block.setVram(10 * 1024);           // the block now holds 8 MiB more
    struct Step
    {
        int advanceMs;
        float grown;
    };
    const Step steps[] = {
        {1000, 0.0f},  // one second after the first render
        {1000, 0.0f},  // two seconds: not more than two yet
        {1, 8.0f},     // just past two seconds: counted again
    };
    for (const Step& step : steps)
    {
        clock.Advance(std::chrono::milliseconds(step.advanceMs));
        Frame({layer});
        EXPECT_FLOAT_EQ(node->vramMB - atLoad, step.grown) << step.advanceMs;
    }
    // Once only: later growth is not counted frame by frame.
    block.setVram(20 * 1024);
    for (int i = 0; i < 3; ++i)
    {
        clock.Advance(std::chrono::seconds(5));
        Frame({layer});
    }
    EXPECT_FLOAT_EQ(node->vramMB - atLoad, 8.0f);
    EXPECT_EQ(node->VramTimerState(), 2);

    // A new load of the block counts at the load and once more two seconds after its first render.
    node->PurgeContent(true);
    EXPECT_EQ(node->VramTimerState(), 0);
    ASSERT_TRUE(PlayUntilLoaded(node));
    EXPECT_FLOAT_EQ(node->vramMB - atLoad, 18.0f);
    block.setVram(30 * 1024);
    clock.Advance(std::chrono::milliseconds(2001));
    Frame({layer});
    EXPECT_FLOAT_EQ(node->vramMB - atLoad, 28.0f);
}

// The free-running play modes: "Free run" goes on from the layer's time when it was chosen with
// the clock, whether the layer plays or not; "Free run & restart" starts from 0 each time the
// layer's time enters the layer.
TEST_F(NotchNodeTest, FreeRunModesRunOnTheClockFromTheLayerTimeOrFromZeroOnEntry)
{
    SteppedClock clock;
    SetMediaNodeClock(&clock);
    timeline = MakeTimeline();
    auto* node = MakeLayerPlaying<VPlayNotchBlockNode>(kPlayNotchBlockNodeType, timeline, 10.0f, 100.0f, 100, &render);
    layer = layers.back();
    ASSERT_NE(node, nullptr);
    node->resolutionPin->value.SetSilently(glm::ivec2(64, 36));
    node->assetPin->Pick(asset);
    timeline->playhead = 22.3;  // the layer's own time 12.3 s
    ASSERT_TRUE(PlayUntilLoaded(node));

    node->playModePin->value.SetSilently(1);
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->BlockTime(), 12.3, 1e-9);  // 738 frames at 60/1
    clock.Advance(std::chrono::milliseconds(1000));
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->BlockTime(), 13.3, 1e-9);
    // The playhead moves elsewhere: the clock still drives the block.
    timeline->playhead = 60.0;
    clock.Advance(std::chrono::milliseconds(500));
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->BlockTime(), 13.8, 1e-9);
    LayerNodePlaybackInfo info;
    ASSERT_TRUE(node->GetPlaybackInfo(info));
    EXPECT_EQ((std::vector<int>{info.hours, info.minutes, info.seconds, info.frames}), (std::vector<int>{0, 0, 13, 48}));

    // Free run & restart: while the layer's time lies before the layer the block stays at 0.
    node->playModePin->value.SetSilently(2);
    timeline->playhead = 9.0;  // the layer's own time -1 s
    for (int i = 0; i < 3; ++i)
    {
        FrameWithAfterTick({layer});
        EXPECT_DOUBLE_EQ(node->BlockTime(), 0.0) << i;
        clock.Advance(std::chrono::milliseconds(500));
    }
    // Into the layer: from 0 at that moment on.
    timeline->playhead = 10.0;
    FrameWithAfterTick({layer});
    EXPECT_DOUBLE_EQ(node->BlockTime(), 0.0);
    clock.Advance(std::chrono::milliseconds(1000));
    timeline->playhead = 10.5;
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->BlockTime(), 1.0, 1e-9);
}

// The cluster's free-run list holds the node exactly while a mode plays its own time (the two
// free-run modes and "Timecode"), whichever way the modes change: a node left listed after it
// leaves a mode would be read by the sync sender after the node is gone. (On the machine that
// leads the frame lock, the only one whose list is sent.)
TEST_F(NotchNodeTest, TheFreeRunListHoldsTheNodeOnlyWhileAModePlaysItsOwnTime)
{
    std::vector<const VLayerNode*> listed;
    GetMediaNodeHooks().freeRunLeads = [] { return true; };
    GetMediaNodeHooks().attachFreeRun = [&](VLayerNode& n) {
        if (std::find(listed.begin(), listed.end(), &n) == listed.end()) listed.push_back(&n);
    };
    GetMediaNodeHooks().detachFreeRun = [&](VLayerNode& n) { std::erase(listed, &n); };
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    struct Case
    {
        std::vector<int> modes;  // played one frame each, the last one decides
        bool listed;
    };
    const Case cases[] = {
        {{1}, true}, {{1, 0}, false}, {{2, 0}, false}, {{3}, true}, {{3, 0}, false},
        {{1, 3, 0}, false}, {{3, 1, 0}, false}, {{3, 2}, true}, {{0}, false},
    };
    for (const Case& c : cases)
    {
        std::string path;
        for (int m : c.modes)
        {
            node->playModePin->value.SetSilently(m);
            FrameWithAfterTick({layer});
            path += std::to_string(m) + " ";
        }
        EXPECT_EQ(std::count(listed.begin(), listed.end(), node), c.listed ? 1 : 0) << path;
        node->playModePin->value.SetSilently(0);
        FrameWithAfterTick({layer});
        listed.clear();
    }
    // A node that goes while listed leaves the list.
    node->playModePin->value.SetSilently(3);
    FrameWithAfterTick({layer});
    ASSERT_EQ(listed.size(), 1u);
    layer->nodes.erase(std::remove(layer->nodes.begin(), layer->nodes.end(), node), layer->nodes.end());
    RemoveObject(node);
    EXPECT_EQ(listed, std::vector<const VLayerNode*>{});
    GetMediaNodeHooks().attachFreeRun = nullptr;
    GetMediaNodeHooks().detachFreeRun = nullptr;
    GetMediaNodeHooks().freeRunLeads = nullptr;
}

// What the standard inputs take: sizes held to 1 .. 61440 per side, a connected Render value
// below 0 renders every frame, and a Timecode input wired to a text gives the block time 0.
TEST_F(NotchNodeTest, SizesRenderValuesAndTimecodeSourcesAreTakenWithinTheirBounds)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    struct SizeCase
    {
        glm::ivec2 asked, taken;
    };
    for (const SizeCase& c : {SizeCase{{0, 500}, {1, 500}}, SizeCase{{-7, 20}, {1, 20}}, SizeCase{{48, 0}, {48, 1}},
                              SizeCase{{64, 36}, {64, 36}}})
    {
        node->resolutionPin->value.SetSilently(c.asked);
        Frame({layer});
        EXPECT_EQ(node->Resolution(), c.taken) << c.asked.x << " x " << c.asked.y;
        EXPECT_EQ(node->RenderSize(), c.taken);
    }

    auto* source = CreateObjectWithNewId<SourceNode>(glm::vec2(0.0f));
    layer->AddNode(source);
    source->integer->value = -2;
    Wire(layer, source->integer, node->renderPin);
    auto renders = [&] { return CountOf(block.calls(), "DemolitionRenderFrameToRenderTarget"); };
    Frame({layer});
    const int before = renders();
    for (int i = 0; i < 6; ++i) Frame({layer});
    EXPECT_EQ(renders() - before, 6);

    node->playModePin->value.SetSilently(3);
    node->timecodePin->value.SetSilently(7.0f);
    source->text->SetValue("00:00:05:00");
    Wire(layer, source->text, node->timecodePin);
    Frame({layer});
    EXPECT_DOUBLE_EQ(node->BlockTime(), 0.0);
}

// A block file deleted while it plays changes nothing until the asset's path changes; loading it
// again then fails with the node's line and nothing loaded.
TEST_F(NotchNodeTest, ABlockDeletedWhilePlayingIsNoticedAtTheNextLoad)
{
    const fs::path copy = clips.Path() / "copy.dfxdll";
    fs::copy_file(kBlockLibrary, copy);
    asset->currentPath = copy;
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    fs::remove(copy);
    for (int i = 0; i < 3; ++i) Frame({layer});
    EXPECT_NE(node->Instance(), nullptr);
    EXPECT_EQ(node->LoadResult(), NotchLoad_Ok);
    EXPECT_EQ(log.Text().find("Error: Couldn't load Notch block"), std::string::npos) << log.Text();
    // A purge makes the node load the same path again.
    node->PurgeContent(true);
    for (int i = 0; i < 12; ++i) Frame({layer});
    EXPECT_EQ(node->Instance(), nullptr);
    EXPECT_NE(log.Text().find("Error: Couldn't load Notch block"), std::string::npos) << log.Text();
    EXPECT_EQ(node->LoadResult(), NotchLoad_FileMissing);
}

// What lets the block go: the Passthrough switch (the picture goes too, and the block loads
// again when it is off) and the removal of its own asset from the project, with the asset pins
// bound as the start-up binds them (the pin hears of the removal first and lets go of the asset).
TEST_F(NotchNodeTest, PassthroughAndTheAssetsRemovalLetTheBlockGo)
{
    registrar->Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    node->Passthrough.SetSilently(true);
    Frame({layer});
    EXPECT_EQ(node->Instance(), nullptr);
    EXPECT_EQ(node->texturePin->texture, nullptr);
    EXPECT_EQ(host.Instances().size(), 0u);
    node->Passthrough.SetSilently(false);
    ASSERT_TRUE(PlayUntilLoaded(node));

    // The removal as the layer hands it to its nodes (the running program's broadcast reaching
    // the layer is tested with the program itself).
    EXPECT_FALSE(node->NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(CreateObject<VNotchAsset>(5001, kBlockLibrary)))));
    EXPECT_NE(node->Instance(), nullptr);  // another asset: nothing happens
    EXPECT_TRUE(node->NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(asset))));
    EXPECT_EQ(node->assetPin->GetObject(), nullptr);
    EXPECT_EQ(node->Instance(), nullptr);
    EXPECT_EQ(host.Instances().size(), 0u);
}

// The settings panel reads the block's frame period at the project rate, and offers "Unload on
// layer exit".
TEST_F(NotchNodeTest, TheSettingsPanelShowsTheBlocksFramePeriod)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    ImGuiContext* ui = CreateHeadlessUiContext();
    const std::string text = DrawnWindowText("Settings", ImVec2(600, 400), [&] { node->DrawSettings(); });
    EXPECT_NE(text.find("Block delta: 60.00FPS (16.66667ms)"), std::string::npos) << text;
    EXPECT_NE(text.find("Unload on layer exit"), std::string::npos) << text;
    ImGui::DestroyContext(ui);
}

// A timecode far beyond any show, or no number at all, still reports a position the cluster's
// record can hold: every field in its range, and no time at all for what is not a number.
TEST_F(NotchNodeTest, AnEndlessOrHugeTimecodeReportsAPositionWithinItsFields)
{
    VPlayNotchBlockNode* node = MakeNotchLayer();
    ASSERT_NE(node, nullptr);
    node->playModePin->value.SetSilently(3);
    struct Case
    {
        float timecode;
        bool zero;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{inf, true}, Case{-inf, true}, Case{std::nanf(""), true}, Case{1e30f, false},
                          Case{-3e20f, false}, Case{3725.5f, false}})
    {
        node->timecodePin->value.SetSilently(c.timecode);
        Frame({layer});
        LayerNodePlaybackInfo info;
        ASSERT_TRUE(node->GetPlaybackInfo(info)) << c.timecode;
        EXPECT_GE(info.hours, 0) << c.timecode;
        EXPECT_GE(info.minutes, 0) << c.timecode;
        EXPECT_LT(info.minutes, 60) << c.timecode;
        EXPECT_GE(info.seconds, 0) << c.timecode;
        EXPECT_LT(info.seconds, 60) << c.timecode;
        EXPECT_GE(info.frames, 0) << c.timecode;
        EXPECT_LT(info.frames, 60) << c.timecode;
        if (c.zero)
        {
            EXPECT_EQ(info.hours + info.minutes + info.seconds + info.frames, 0) << c.timecode;
        }
    }
    LayerNodePlaybackInfo info;
    ASSERT_TRUE(node->GetPlaybackInfo(info));
    EXPECT_EQ(info.hours, 1);
    EXPECT_EQ(info.minutes, 2);
    EXPECT_EQ(info.seconds, 5);
    EXPECT_EQ(info.frames, 30);
}
