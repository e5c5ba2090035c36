// Get texture, Texture resolution and Set texture on real framebuffers: the typings the
// catalogue allows, the conversions into a texture (video outputs and test devices through
// the stage pin slots), the status of unsuitable devices and objects, and the faded picture a
// Set texture node hands to a device or a target object.
#include "TextureTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "texnodes/RenderTextureNode.h"
#include "texnodes/TextureBridgeNodes.h"

#include <rapidjson/document.h>

#include <map>

using namespace texturetest;

namespace
{
// Both fades return the same number, so a node that multiplies them together ends up with its
// square: master 0.5 gives 0.25, and the default 1.0 leaves a picture as it was.
struct FadedLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return master; }  // no ramps: the fade is the MasterFade
    float MasterFadeValue() const override { return master; }
    float master = 1.0f;
};

// Replaces the lookup of the owning layer with a plain pointer, so a test can fade the node
// without building a timeline. The default null makes the node behave as one outside a layer.
class LayerSetTextureNode : public VSetTextureNode
{
public:
    LayerSetTextureNode(uint32_t id, const glm::vec2& position) : VSetTextureNode(id, position) {}
    LayerState* OwningLayer() override { return layer; }
    LayerState* layer = nullptr;
};

// A stand-in for a stage object that takes finished pictures.
class PictureTarget : public RenderTextureTarget
{
public:
    // Differs on purpose from the picture handed over in the resolver test, which arrives 10 wide
    // and so was not fitted to the target.
    glm::ivec2 GetResolution() override { return {16, 16}; }
    void RenderSourceToContent(VRenderToCanvasOrObjectNode&) override {}
    // Keeps a shared reference to each picture in order of arrival, so a test can count the
    // hand-overs and read the pixels back after the run.
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override { received.push_back(texture); }
    std::vector<NodeTextureRef> received;
};

// Offers a device through a Device output, as a device node's getter does. The devices are
// tokens the test slots know; nothing reads them.
class DeviceSourceNode : public VLayerNode
{
public:
    DeviceSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = dynamic_cast<VDeviceOutput*>(AddOutput(PinDataType_Device, "Device"));
    }
    VDeviceOutput* output;
};

// Stands behind a VDeviceNode pointer without being one, so the pointer may only be compared and
// cast back, as Device() does. The tests fill it by position as {type, sender, picture, frames},
// so the field order matters.
struct TestDevice
{
    int32_t type;
    bool sender;
    // Handed out by the deviceTexture slot; null for the devices that only take frames.
    NodeTextureRef picture;
    // Grows by one entry for each deviceSetFrame call, so its size counts the hand-overs.
    std::vector<NodeTextureRef> frames;
};

// Routes the global stage pin slots to the devices vector. Nodes under test then reach a
// TestDevice through the same slots as they would a real device.
class TextureBridgeTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        // Taken by reference, so the assignments below change the global slots themselves. The
        // lambdas capture this fixture and must not stay installed after it is gone.
        StagePinLinks& links = GetStagePinLinks();
        // A pointer that is not in the devices vector, null included, reads as type -1, no sender
        // and no picture, and a frame meant for it is dropped.
        links.deviceType = [this](VDeviceNode* d) { return Device(d) ? Device(d)->type : -1; };
        links.deviceIsSender = [this](VDeviceNode* d) { return Device(d) && Device(d)->sender; };
        links.deviceTexture = [this](VDeviceNode* d) { return Device(d) ? Device(d)->picture : nullptr; };
        links.deviceSetFrame = [this](VDeviceNode* d, NodeTextureRef frame) {
            if (Device(d)) Device(d)->frames.push_back(std::move(frame));
        };
    }
    void TearDown() override
    {
        // Drops the lambdas that point into this fixture before the base class tears down the
        // rest.
        GetStagePinLinks() = {};
        // The resolver is global too, and the one installed by a test captures that test's local
        // variables by reference.
        SetRenderTextureTargetResolver(nullptr);
        TextureNodeTest::TearDown();
    }
    // Turns a token back into its TestDevice by comparing addresses with the known entries.
    // Nothing is read through the pointer until it has matched, so an unknown or null one simply
    // gives nullptr.
    TestDevice* Device(VDeviceNode* d)
    {
        auto* device = reinterpret_cast<TestDevice*>(d);
        for (TestDevice& known : devices)
            if (&known == device) return device;
        return nullptr;
    }
    // Wires a source offering the device into the input.
    void WireDevice(VNodeInput* input, TestDevice& device)
    {
        // Each call makes its own source node, so several nodes can be wired to different devices
        // within one test.
        auto* source = CreateObjectWithNewId<DeviceSourceNode>(glm::vec2(0.0f));
        // The token is the address of the vector element, so the device passed in must be an entry
        // of devices for the slots to recognise it.
        source->output->object = reinterpret_cast<VDeviceNode*>(&device);
        Wire(source->output, input);
    }
    // Looks the output up afresh on each call, because RebuildPins can change the pins. Gives null
    // when there is no output or the first one is not a texture.
    VTextureOutput* Result(VLayerNode* node)
    {
        return node->outputs.empty() ? nullptr : dynamic_cast<VTextureOutput*>(node->outputs.front());
    }
    // Sized once and then only assigned by index: growing it could move the entries and leave the
    // tokens held by the source nodes pointing at old addresses.
    std::vector<TestDevice> devices = std::vector<TestDevice>(4);
};

Picture Solid(int w, int h, Rgba c)
{
    return MakePicture(w, h, [c](int, int) { return c; });
}
}  // namespace

TEST_F(TextureBridgeTest, GetTextureTakesOnlyTheInputTypesItsCatalogueEntryOffers)
{
    auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs.front()->DataTypeId(), PinDataType_Float);  // placeholder
    EXPECT_TRUE(node->outputs.empty());
    // Bit 0x1 is set while the node is untyped; the loop below checks that choosing a type clears
    // it.
    EXPECT_EQ(node->nodeFlags, 0x1011);

    // Refused: the pins stay as they were.
    EXPECT_FALSE(node->RebuildPins(PinDataType_String, PinDataType_Texture));
    EXPECT_FALSE(node->RebuildPins(PinDataType_Texture, PinDataType_Texture));  // not a menu typing
    EXPECT_EQ(node->inputs.front()->DataTypeId(), PinDataType_Float);

    // The order matters at the end: VX Object comes last, and the check after the loop reads the
    // input which that typing leaves behind.
    struct Case
    {
        int32_t type, kind;
    } cases[] = {
        {PinDataType_Asset, PinConversion_AssetToTexture},
        {PinDataType_ViewportObject, PinConversion_ViewportObjectToTexture},
        {PinDataType_Canvas, PinConversion_CanvasToTexture},
        {PinDataType_Mapping, PinConversion_MappingToTexture},
        {PinDataType_Device, PinConversion_DeviceToTexture},
        {PinDataType_VXObject, PinConversion_ObjectToTexture},
    };
    // One node is retyped again and again, so finding exactly one input and one output each time
    // also shows that the pins of the previous typing were replaced, not added to.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(node->RebuildPins(c.type, PinDataType_Texture));
        EXPECT_EQ(node->conversion, c.kind);
        ASSERT_EQ(node->inputs.size(), 1u);
        EXPECT_EQ(node->inputs.front()->DataTypeId(), c.type);
        ASSERT_NE(Result(node), nullptr);
        EXPECT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->nodeFlags & 0x1u, 0u);
    }
    // The VX Object input offers video outputs; the Device input the picture devices.
    EXPECT_EQ(node->inputs.front()->AcceptedObjectKind(), VXType_VideoOutput);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, PinDataType_Texture));
    // The cast relies on the Device typing just made. The fourteen ids themselves are listed in
    // the test of the read-back input.
    EXPECT_EQ(static_cast<VDeviceInput*>(node->inputs.front())->acceptedDeviceTypes.size(), 14u);
}

TEST_F(TextureBridgeTest, GetTextureWritesItsConverterAndAnOlderNodeFindsItFromTheInput)
{
    auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Mapping, PinDataType_Texture));
    std::string text;
    JsonWriter writer(text);
    node->WriteData(writer);
    // Accepts the number with or without a space after the colon, so the check does not depend on
    // how the writer lays out its text.
    EXPECT_EQ(text.find("\"Converter\":48") != std::string::npos || text.find("\"Converter\": 48") != std::string::npos,
              true)
        << text;
    rapidjson::Document data;
    // Differs from the 48 written above, so the value found afterwards must come from the record
    // and not from the Mapping typing.
    data.Parse(R"({"Converter": 46})");
    node->ReadData(data);
    EXPECT_EQ(node->conversion, 46);

    // An older node with a Texture input and no stored kind copies the texture with its counter.
    auto* older = Make<VGetTextureNode>(kGetTextureNodeType);
    // RebuildPins refuses Texture to Texture, so the older layout is put together by hand. The
    // placeholder is deleted and the list cleared before the new pins are added, or the list would
    // keep a dangling pointer.
    delete older->inputs.front();
    older->inputs.clear();
    older->AddInput(PinDataType_Texture, "Input");
    older->AddOutput(PinDataType_Texture, "Result");
    PictureNode* source = Source(TestPicture());
    // Setting the same texture again moves the counter off its starting value, so the comparison
    // at the end cannot pass on two untouched counters.
    source->output->SetValue(source->output->texture);  // counter 1
    Wire(source->output, older->inputs.front());
    Run(older);
    EXPECT_EQ(older->conversion, PinConversion_SameType);
    EXPECT_EQ(Result(older)->texture, source->output->texture);
    EXPECT_EQ(Result(older)->changeCounter, source->output->changeCounter);
}

TEST_F(TextureBridgeTest, AVideoOutputGivesItsDelayedPictureAndAnyOtherObjectNone)
{
    NodeTextureRef delayed = Upload(Solid(8, 4, {0, 1, 0, 1}));
    PictureNode* videoOutput = Source(Solid(1, 1, {0, 0, 0, 1}));  // any object stands for the output
    // The slot answers true only when it has filled in a texture. It captures local variables by
    // reference, so it is valid only within this test, and TearDown removes it.
    GetStagePinLinks().videoOutputDelayedTexture = [&](VXObject* object, NodeTextureRef& texture) {
        if (object != videoOutput) return false;
        texture = delayed;
        return true;
    };
    auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_TRUE(node->RebuildPins(PinDataType_VXObject, PinDataType_Texture));
    auto* input = static_cast<VXObjectInput*>(node->inputs.front());
    input->reference.SetSilently(videoOutput);
    // Calls the conversion directly instead of running the node, because the return value is
    // checked as well as the texture.
    EXPECT_TRUE(ConvertPinValue(input, Result(node), PinConversion_ObjectToTexture));
    EXPECT_EQ(Result(node)->texture, delayed);

    PictureNode* other = Source(Solid(1, 1, {0, 0, 0, 1}));
    input->reference.SetSilently(other);
    // The output still holds the delayed picture from the first conversion, so a null texture here
    // shows that a failed conversion clears it.
    EXPECT_FALSE(ConvertPinValue(input, Result(node), PinConversion_ObjectToTexture));
    EXPECT_EQ(Result(node)->texture, nullptr);
    // A layer element is no video output: the node says so and still converts.
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    input->reference.SetSilently(nullptr);
    // An empty reference also fails to convert but is no error: the status goes back to 0, where
    // the wrong kind of object set a bit.
    EXPECT_FALSE(ConvertPinValue(input, Result(node), PinConversion_ObjectToTexture));
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);
}

TEST_F(TextureBridgeTest, ADeviceGivesItsPictureAndASenderShowsAsIncompatible)
{
    devices[0] = {10034, false, Upload(Solid(6, 6, {1, 0, 0, 1})), {}};  // ZED camera
    devices[1] = {10001, true, Upload(Solid(6, 6, {0, 0, 1, 1})), {}};   // NDI sender
    auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, PinDataType_Texture));
    WireDevice(node->inputs.front(), devices[0]);
    Run(node);
    EXPECT_EQ(Result(node)->texture, devices[0].picture);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);

    auto* sender = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_TRUE(sender->RebuildPins(PinDataType_Device, PinDataType_Texture));
    WireDevice(sender->inputs.front(), devices[1]);
    // Refreshed before the node has run, so the status comes from the wired device and not from a
    // conversion result.
    sender->RefreshStatus();
    EXPECT_EQ(sender->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    Run(sender);  // the conversion still runs
    EXPECT_EQ(Result(sender)->texture, devices[1].picture);

    // Without the device list there is no picture.
    GetStagePinLinks().deviceTexture = nullptr;
    Run(node);
    EXPECT_EQ(Result(node)->texture, nullptr);
}

TEST_F(TextureBridgeTest, TextureResolutionGivesTheTexturesSizeOrZero)
{
    auto* node = Make<VGetTextureResolutionNode>(kTextureResolutionNodeType);
    ASSERT_EQ(node->inputs.size(), 1u);
    auto* out = dynamic_cast<VXResolutionOutput*>(node->outputs.front());
    ASSERT_NE(out, nullptr);
    // A value the node would not give by itself, so the zeros below must have been written by the
    // run without a texture.
    out->value = {5, 5};
    Run(node);
    EXPECT_EQ(out->value, glm::ivec2(0, 0));
    NodeTextureRef big = NodeTexture::Create(3840, 2160, GL_RGBA8);
    PictureNode* source = Source(Solid(1, 1, {0, 0, 0, 1}));
    // Replaces the source's own 1 by 1 picture, so the size reported below can only come from the
    // texture set here.
    source->output->SetValue(big);
    Wire(source->output, node->inputs.front());
    Run(node);
    EXPECT_EQ(out->value, glm::ivec2(3840, 2160));
    EXPECT_EQ(static_cast<VTextureInput*>(node->inputs.front())->changeCounter, source->output->changeCounter);

    // A Texture typing keeps the input (and its wire); a Mapping one makes a Mapping input.
    ASSERT_TRUE(node->RebuildPins(PinDataType_Texture, PinDataType_Resolution));
    EXPECT_TRUE(node->inputs.front()->IsConnected());
    EXPECT_FALSE(node->RebuildPins(PinDataType_Device, PinDataType_Resolution));
    // The output pointer taken at the start is read again after this, so the test counts on
    // RebuildPins leaving the Resolution output in place.
    ASSERT_TRUE(node->RebuildPins(PinDataType_Mapping, PinDataType_Resolution));
    EXPECT_EQ(node->inputs.front()->DataTypeId(), PinDataType_Mapping);
    // The output last held 3840 by 2160, so zeros show that a Mapping input without an object
    // resets the size.
    Run(node);
    EXPECT_EQ(out->value, glm::ivec2(0, 0));  // no object
}

TEST_F(TextureBridgeTest, SetTextureHandsItsPictureWithTheMasterFadeTwiceInAlphaOnly)
{
    devices[2] = {10001, true, nullptr, {}};
    auto* node = CreateObjectWithNewId<LayerSetTextureNode>(glm::vec2(0.0f));
    FadedLayer layer;
    // The layer fade and the master fade are both 0.5 here, and the node multiplies them: 0.5 *
    // 0.5 = 0.25, the value expected in lastFade.
    layer.master = 0.5f;
    node->layer = &layer;
    EXPECT_EQ(node->nodeFlags, 0x1003);
    // The -1 stands for no result type, as the node only hands its picture on. The chosen
    // destination becomes the first input, and texturePin the second.
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    ASSERT_EQ(node->inputs.size(), 2u);
    ASSERT_NE(node->texturePin, nullptr);
    WireDevice(node->inputs.front(), devices[2]);
    const Picture picture = TestPicture();
    Wire(Source(picture)->output, node->texturePin);

    Run(node);
    ASSERT_EQ(devices[2].frames.size(), 1u);
    EXPECT_FLOAT_EQ(node->lastFade, 0.25f);
    const Picture handed = ReadBack(*devices[2].frames.front());
    // Colour stays as it was and only alpha is scaled: a pixel of {1, 0, 0, 1} is handed over as
    // {1, 0, 0, 0.25}.
    const Picture expected = Apply(picture, [](Rgba c, int, int) { return Rgba{c[0], c[1], c[2], c[3] * 0.25f}; });
    // Leaves room for one and a half steps of an 8-bit channel, about 0.006, to absorb rounding in
    // the draw and the read-back.
    EXPECT_LT(MaxDifference(handed, expected), 1.5f / 255.0f);
    EXPECT_GT(node->vramMB, 0.0f);
    // No change test: every frame hands over again; a bypassed node hands nothing.
    Run(node);
    EXPECT_EQ(devices[2].frames.size(), 2u);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(devices[2].frames.size(), 2u);
}

TEST_F(TextureBridgeTest, SetTextureStatusAcceptsOnlyRunningFrameSenders)
{
    // Type 10003 appears with both sender values, which shows that the type alone does not decide:
    // the device must also report itself as a sender.
    struct Case
    {
        int32_t type;
        bool sender, incompatible;
    } cases[] = {
        {10003, false, true},   // Spout sender not running as a sender
        {10003, true, false},   // Spout sender
        {10001, true, false},   // NDI sender
        {10032, true, false},   // Deltacast output
        {10000, false, true},   // NDI receiver
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The same entry is refilled for each case, so a node is only meaningful within its own
        // pass; each pass makes and wires a new one.
        devices[3] = {c.type, c.sender, nullptr, {}};
        auto* node = Make<VSetTextureNode>(kSetTextureNodeType);
        ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
        WireDevice(node->inputs.front(), devices[3]);
        node->RefreshStatus();
        // Masks out the one bit under test, since no texture is wired and other status bits are
        // not the subject here.
        EXPECT_EQ((node->statusBits & NodeStatus_IncompatibleDevice) != 0, c.incompatible);
    }
}

TEST_F(TextureBridgeTest, SetTextureReachesAnObjectThroughTheTargetResolver)
{
    PictureTarget target;
    VLayerNode* asked = nullptr;
    // Answers with the target for whichever node asks and records that node, so the test can check
    // that the node passes itself.
    SetRenderTextureTargetResolver([&](VLayerNode& node) -> RenderTextureTarget* {
        asked = &node;
        return &target;
    });
    auto* node = CreateObjectWithNewId<LayerSetTextureNode>(glm::vec2(0.0f));
    // Left at master 1, so the factor is 1 * 1 and the picture should arrive with its colours and
    // alpha unchanged.
    FadedLayer layer;
    node->layer = &layer;
    ASSERT_TRUE(node->RebuildPins(PinDataType_Mapping, -1));
    // A refused typing must leave the Mapping pins alone, as the next line checks.
    EXPECT_FALSE(node->RebuildPins(PinDataType_String, -1));
    ASSERT_EQ(node->inputs.front()->DataTypeId(), PinDataType_Mapping);
    Wire(Source(Solid(10, 6, {1, 1, 0, 1}))->output, node->texturePin);
    Run(node);
    EXPECT_EQ(asked, node);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received.front()->GetWidth(), 10);
    EXPECT_LT(MaxDifference(ReadBack(*target.received.front()), Solid(10, 6, {1, 1, 0, 1})), 1.5f / 255.0f);

    // Outside an active layer the picture is handed fully transparent.
    node->layer = nullptr;
    Run(node);
    ASSERT_EQ(target.received.size(), 2u);
    EXPECT_FLOAT_EQ(node->lastFade, 0.0f);
}

TEST_F(TextureBridgeTest, SavedNodesComeBackWithTheirChosenInputsAndAnOldCanvasDestinationIsMarked)
{
    auto* get = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_TRUE(get->RebuildPins(PinDataType_Mapping, PinDataType_Texture));
    auto* set = Make<VSetTextureNode>(kSetTextureNodeType);
    ASSERT_TRUE(set->RebuildPins(PinDataType_Device, -1));
    auto* size = Make<VGetTextureResolutionNode>(kTextureResolutionNodeType);
    ASSERT_TRUE(size->RebuildPins(PinDataType_Mapping, PinDataType_Resolution));
    // Lists the input types in pin order and the type of the single output, with -1 for a node
    // that has none.
    struct Case
    {
        VLayerNode* node;
        std::vector<int32_t> inputs;
        int32_t output;
    } cases[] = {
        {get, {PinDataType_Mapping}, PinDataType_Texture},
        {set, {PinDataType_Device, PinDataType_Texture}, -1},
        {size, {PinDataType_Mapping}, PinDataType_Resolution},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node->TypeId());
        std::string record;
        {
            // The writer lives in its own block, so it is finished before the record is parsed.
            JsonWriter w(record);
            w.StartObject();
            c.node->WriteJson(w);
            w.EndObject();
        }
        rapidjson::Document d;
        d.Parse(record.c_str());
        // A new id lets the copy exist beside the node it was saved from.
        VLayerNode* back = CreateNodeWithId(AllocateObjectId(), d, c.node->TypeId(), nullptr, glm::vec2(0.0f));
        ASSERT_NE(back, nullptr);
        std::vector<int32_t> types;
        for (VNodeInput* pin : back->inputs) types.push_back(pin->DataTypeId());
        EXPECT_EQ(types, c.inputs);
        if (c.output >= 0)
        {
            ASSERT_EQ(back->outputs.size(), 1u);
            EXPECT_EQ(back->outputs.front()->DataTypeId(), c.output);
        }
        // A node that came back with its chosen pins must no longer count as waiting for a type;
        // the record is printed on failure to show what was saved.
        EXPECT_EQ(back->nodeFlags & NodeFlag_AdaptivePins, 0u) << record;
        if (auto* typed = dynamic_cast<VGetTextureNode*>(back))
        {
            EXPECT_EQ(typed->conversion, PinConversion_MappingToTexture);
        }
        if (auto* typed = dynamic_cast<VSetTextureNode*>(back))
        {
            EXPECT_NE(typed->texturePin, nullptr);
            EXPECT_FALSE(typed->legacyBuild);
        }
    }

    // A Canvas destination comes from an older build: the node asks to be made again.
    auto* old = Make<VSetTextureNode>(kSetTextureNodeType);
    delete old->inputs.front();
    old->inputs.clear();
    old->AddInput(PinDataType_Canvas, "Input");
    old->AddInput(PinDataType_Texture, "Texture");
    rapidjson::Document empty;
    empty.Parse("{}");
    // The record is empty, so the mark can only come from the Canvas input itself. Reading must
    // also find the texture pin again, as it was added by hand and not by RebuildPins.
    old->ReadData(empty);
    EXPECT_TRUE(old->legacyBuild);
    EXPECT_NE(old->texturePin, nullptr);
}

// Read back from a project, a typed Get texture input offers what it offered when the user chose
// its type: the picture devices and the two readable senders, video assets, video outputs.
TEST_F(TextureBridgeTest, AReadBackGetTextureInputOffersWhatItsTypingOffered)
{
    // Compared as a whole vector, so the order of the ids counts as well as their number.
    const std::vector<int32_t> pictureDevices = {10027, 10022, 10032, 10039, 10024, 10000, 10001,
                                                 10037, 10035, 10038, 10002, 10014, 10034, 10036};
    // These three typings narrow what their input offers, each in a different field: a device
    // list, an asset filter and an object kind.
    for (const int32_t type : {PinDataType_Device, PinDataType_Asset, PinDataType_VXObject})
    {
        SCOPED_TRACE(type);
        auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
        ASSERT_TRUE(node->RebuildPins(type, PinDataType_Texture));
        std::string record;
        {
            JsonWriter w(record);
            w.StartObject();
            node->WriteJson(w);
            w.EndObject();
        }
        rapidjson::Document d;
        d.Parse(record.c_str());
        VLayerNode* back = CreateNodeWithId(AllocateObjectId(), d, kGetTextureNodeType, nullptr, glm::vec2(0.0f));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->inputs.size(), 1u);
        // The class of the pin selects which filter is checked; a pin of another class fails the
        // test instead of passing unchecked.
        if (auto* device = dynamic_cast<VDeviceInput*>(back->inputs.front()))
            EXPECT_EQ(device->acceptedDeviceTypes, pictureDevices);
        else if (auto* asset = dynamic_cast<VAssetInput*>(back->inputs.front()))
            EXPECT_EQ(asset->filter, kVideoAssetKind);
        else if (auto* object = dynamic_cast<VXObjectInput*>(back->inputs.front()))
            EXPECT_EQ(object->kindFilter.Value(), VXType_VideoOutput);
        else
            ADD_FAILURE() << "input of type " << back->inputs.front()->DataTypeId();
    }
}

// Typed to an asset, Get texture's input lists video assets only, and any change of the node's
// properties moves that input's change counter on (255 wraps to 0), so that a pick of the asset
// shown already converts it again.
TEST_F(TextureBridgeTest, GetTextureOnAnAssetOffersVideoAssetsAndConvertsAgainOnAnyChange)
{
    auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Asset, PinDataType_Texture));
    auto* asset = dynamic_cast<VAssetInput*>(node->inputs.front());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->filter, 2);
    // Each step moves the counter by one within 0 to 255: 254 gives 255, and 255 gives 0 rather
    // than 256.
    struct Step
    {
        int32_t before, after;
    } steps[] = {{0, 1}, {41, 42}, {254, 255}, {255, 0}};
    for (const Step& s : steps)
    {
        // Set anew for each step, so no step depends on the result of the one before.
        asset->changeCount = s.before;
        node->OnPropertyChanged(1000);
        EXPECT_EQ(asset->changeCount, s.after) << s.before;
    }
    // Typed otherwise, the same notification changes nothing.
    ASSERT_TRUE(node->RebuildPins(PinDataType_Mapping, PinDataType_Texture));
    node->OnPropertyChanged(1000);
    EXPECT_EQ(node->inputs.front()->DataTypeId(), PinDataType_Mapping);
}
