// The Texture softedge node: its pins by mode, the mode switch as one undo step, pin overrides
// in pixels, the skipped render when every pin is wired and nothing changed, bypass, the
// "Data" envelope and the maker for saved nodes.
#include "TextureTestKit.h"

#include "core/object/UndoApplier.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphRegistration.h"
#include "graph/wires/VConnection.h"
#include "layers/LayerTestKit.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/VLayerWindow.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/VSoftedgeWindow.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "support/ObjectRecordText.h"
#include "support/SoftEdgeReference.h"

#include <rapidjson/document.h>

#include <functional>

using namespace texturetest;

namespace
{
// A source of the geometry pins: one integer and one resolution output.
class ValueSourceNode : public VLayerNode
{
public:
    ValueSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 5, position)
    {
        integer = static_cast<VIntegerOutput*>(AddOutput(PinDataType_Integer, "Int"));
        resolution = static_cast<VXResolutionOutput*>(AddOutput(PinDataType_Resolution, "Res"));
        boolean = static_cast<VBooleanOutput*>(AddOutput(PinDataType_Boolean, "Bool"));
    }
    VIntegerOutput* integer;
    VXResolutionOutput* resolution;
    VBooleanOutput* boolean;
};

class TextureSoftedgeNodeTest : public TextureNodeTest
{
protected:
    VTextureSoftedgeNode* MakeNode() { return Make<VTextureSoftedgeNode>(kTextureSoftedgeNodeType); }
    static std::vector<std::string> InputNames(const VLayerNode& node)
    {
        std::vector<std::string> names;
        for (const VNodeInput* pin : node.inputs) names.push_back(pin->name);
        return names;
    }
    VNodeInput* Pin(VLayerNode& node, const char* name)
    {
        const size_t i = node.FindInput(name);
        return i < node.inputs.size() ? node.inputs[i] : nullptr;
    }
    VTextureSoftedgeNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VTextureSoftedgeNode*>(
            CreateNodeWithId(requestedId, doc, kTextureSoftedgeNodeType, nullptr, glm::vec2(0.0f)));
    }
};

const std::vector<std::string> kFreePins = {
    "Input", "Inner rectangle", "Inner upper left [px]", "Inner upper right [px]", "Inner bottom left [px]",
    "Inner bottom right [px]", "Outer rectangle", "Outer upper left [px]", "Outer upper right [px]",
    "Outer bottom left [px]", "Outer bottom right [px]", "Transparent"};
const std::vector<std::string> kSimplePins = {"Input", "Advanced", "Left [px]", "Top [px]",
                                              "Right [px]", "Bottom [px]", "Transparent"};
}  // namespace

TEST_F(TextureSoftedgeNodeTest, ANewNodeIsInFreeModeWithTwelveInputsAndItsObject)
{
    VTextureSoftedgeNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x1012u);
    EXPECT_EQ(InputNames(*node), kFreePins);
    EXPECT_EQ(node->inputs[1]->DataTypeId(), PinDataType_GroupName);
    EXPECT_EQ(node->inputs[2]->DataTypeId(), PinDataType_Resolution);
    EXPECT_EQ(node->inputs.back()->DataTypeId(), PinDataType_Boolean);
    for (size_t i = 1; i + 1 < node->inputs.size(); ++i) EXPECT_TRUE(node->inputs[i]->flags & PinFlag_NoValue) << i;
    EXPECT_FALSE(node->inputs.back()->flags & PinFlag_NoValue);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_FALSE(node->legacyBuild);
    ASSERT_NE(node->window, nullptr);
    EXPECT_EQ(node->window->GetTitle().substr(0, 17), "Softedge setup###");
    SoftedgeBase* object = node->Object();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(IsObjectListed(object));

    // The fresh node keeps the middle and fades the border, as the default quadrilaterals say.
    const Picture picture = TestPicture();
    Wire(Source(picture)->output, node->inputPin);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_LT(MaxDifference(Picture{1, 1, {out.At(16, 9)}}, Picture{1, 1, {picture.At(16, 9)}}), 0.01f);
    EXPECT_NEAR(out.At(0, 0)[0], 0.0f, 0.01f);
    EXPECT_GT(node->vramMB, 0.0f);

    RemoveObject(node);
    EXPECT_FALSE(IsObjectListed(object));
}

TEST_F(TextureSoftedgeNodeTest, SwitchingModesRebuildsThePinsInOneUndoStepAndKeepsTransparent)
{
    Registrar graph;
    graph.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    VTextureSoftedgeNode* node = MakeNode();
    static_cast<VBooleanInput*>(node->inputs.back())->value.SetSilently(true);
    undo->ClearHistory();
    for (const auto& slot : node->Object()->ModeRequested) slot(SoftedgeMode_Simple);
    EXPECT_EQ(node->Object()->Mode.Value(), SoftedgeMode_Simple);
    EXPECT_EQ(InputNames(*node), kSimplePins);
    EXPECT_EQ(node->inputs[2]->DataTypeId(), PinDataType_Integer);
    EXPECT_TRUE(static_cast<VBooleanInput*>(node->inputs.back())->GetValue());
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Object()->Mode.Value(), SoftedgeMode_Free);
    EXPECT_EQ(InputNames(*node), kFreePins);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(InputNames(*node), kSimplePins);
}

// In a layer's program the switch cuts the wires into the pins it removes; undoing it brings
// back the pins of the old mode with those wires on them, and redoing it cuts them again.
TEST_F(TextureSoftedgeNodeTest, UndoingAModeSwitchBringsBackTheWiresItCut)
{
    // Pins are undone by the node graph, wires by the node window that holds them.
    registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    auto* timeline = CreateObject<layertest::TestTimeline>(900);
    VLayer* layer = CreateObject<VLayer>(100, timeline, 0.0f, 100.0f, 0.0f);
    VTextureSoftedgeNode* node = Make<VTextureSoftedgeNode>(kTextureSoftedgeNodeType);
    auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(layer && node && values);
    ASSERT_TRUE(layer->AddNode(node));
    ASSERT_TRUE(layer->AddNode(values));
    layer->AddConnection(NewConnection(values->resolution, Pin(*node, "Inner bottom left [px]")));
    layer->AddConnection(NewConnection(values->boolean, node->inputs.back()));
    ASSERT_EQ(layer->connections.size(), 2u);
    undo->ClearHistory();

    // Free mode's pins, wired as before: the corner from the resolution, Transparent from the switch.
    auto wiredAsBefore = [&] {
        EXPECT_EQ(InputNames(*node), kFreePins);
        EXPECT_EQ(layer->connections.size(), 2u);
        VNodeInput* corner = Pin(*node, "Inner bottom left [px]");
        ASSERT_NE(corner, nullptr);
        ASSERT_TRUE(corner->IsConnected());
        EXPECT_EQ(corner->connections.front(), values->resolution);
        ASSERT_TRUE(node->inputs.back()->IsConnected());
        EXPECT_EQ(node->inputs.back()->connections.front(), values->boolean);
    };
    for (const auto& slot : node->Object()->ModeRequested) slot(SoftedgeMode_Simple);
    EXPECT_EQ(InputNames(*node), kSimplePins);
    EXPECT_TRUE(layer->connections.empty());
    EXPECT_TRUE(values->resolution->connections.empty());
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Object()->Mode.Value(), SoftedgeMode_Free);
    wiredAsBefore();
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(InputNames(*node), kSimplePins);
    EXPECT_TRUE(layer->connections.empty());
    ASSERT_TRUE(undo->Undo());
    wiredAsBefore();
    RemoveObject(layer);
}

// The mode list offers the mode already shown too: picking it changes nothing, so the wires
// into the node's pins stay and no undo step is recorded.
TEST_F(TextureSoftedgeNodeTest, PickingTheModeAlreadyShownKeepsThePinsAndTheirWires)
{
    Registrar graph;
    graph.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
    for (const int32_t mode : {SoftedgeMode_Free, SoftedgeMode_Simple})
    {
        VTextureSoftedgeNode* node = MakeNode();
        if (mode != SoftedgeMode_Free) node->ChangeMode(mode);
        const std::vector<std::string> pins = InputNames(*node);
        VNodeInput* transparent = node->inputs.back();
        Wire(values->boolean, transparent);
        undo->ClearHistory();
        for (const auto& slot : node->Object()->ModeRequested) slot(mode);
        EXPECT_EQ(node->Object()->Mode.Value(), mode);
        EXPECT_EQ(InputNames(*node), pins) << mode;
        ASSERT_EQ(node->inputs.back(), transparent) << mode;
        EXPECT_TRUE(transparent->IsConnected()) << mode;
        EXPECT_TRUE(undo->History().empty()) << mode;
    }
}

TEST_F(TextureSoftedgeNodeTest, ALeftPinOf192PixelsOnA1920WideInputIsATenthAndItsEndRestoresTheEditor)
{
    VTextureSoftedgeNode* node = MakeNode();
    node->ChangeMode(SoftedgeMode_Simple);
    SoftedgeBase* object = node->Object();
    object->Nodes.items = {0.05f, 0.0f, 0.0f, 0.0f};
    object->UpdateRectUniforms();
    Wire(Source(MakePicture(1920, 8, [](int, int) { return Rgba{1, 1, 1, 1}; }))->output, node->inputPin);
    auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
    values->integer->value = 192;
    VNodeInput* left = Pin(*node, "Left [px]");
    ASSERT_NE(left, nullptr);
    Wire(values->integer, left);
    Run(node);
    EXPECT_NEAR(object->WarpEdgeWidth(0), 0.1f, 1e-6f);
    // The fade reaches full brightness a tenth of the width in (ramp 2a with luminance 1).
    const Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_NEAR(out.At(48, 4)[0], vxtest::EdgeRamp(48.5f / 1920.0f, 0.5f, {0.1f, 0, 0, 0}, 1.0f, 1.0f), 0.01f);
    EXPECT_NEAR(out.At(200, 4)[0], 1.0f, 0.01f);

    left->Disconnect(values->integer);
    values->integer->Disconnect(left);
    Run(node);
    EXPECT_NEAR(object->WarpEdgeWidth(0), 0.05f, 1e-6f);
}

TEST_F(TextureSoftedgeNodeTest, WithEveryCornerWiredAndNothingChangedNothingIsRendered)
{
    VTextureSoftedgeNode* node = MakeNode();
    Wire(Source(TestPicture())->output, node->inputPin);
    auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
    values->resolution->value = {16, 9};
    for (VNodeInput* pin : node->inputs)
        if (pin->DataTypeId() == PinDataType_Resolution) Wire(values->resolution, pin);
    Run(node);
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    EXPECT_EQ(node->outputPin->changeCounter, counter);
    EXPECT_TRUE(node->Object()->HandleOverride[3]);
    // A new value renders again.
    values->resolution->value = {10, 9};
    Run(node);
    EXPECT_NE(node->outputPin->changeCounter, counter);
    // The status tells the editor that handles are driven from pins.
    node->RefreshStatus();
    EXPECT_TRUE(node->window->Overridden);
}

// The editor's note that handles are driven from pins counts the geometry pins only: a wired
// "Transparent" drives no handle.
TEST_F(TextureSoftedgeNodeTest, OnlyAWiredGeometryPinTellsTheEditorItsHandlesAreOverridden)
{
    struct Case
    {
        int32_t mode;
        const char* wired;
        bool overridden;
    } cases[] = {{SoftedgeMode_Free, "Transparent", false},
                 {SoftedgeMode_Free, "Outer bottom left [px]", true},
                 {SoftedgeMode_Simple, "Transparent", false},
                 {SoftedgeMode_Simple, "Bottom [px]", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wired);
        VTextureSoftedgeNode* node = MakeNode();
        node->ChangeMode(c.mode);
        Wire(Source(TestPicture())->output, node->inputPin);
        auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
        VNodeInput* pin = Pin(*node, c.wired);
        ASSERT_NE(pin, nullptr);
        if (pin->DataTypeId() == PinDataType_Boolean)
            Wire(values->boolean, pin);
        else if (pin->DataTypeId() == PinDataType_Integer)
            Wire(values->integer, pin);
        else
            Wire(values->resolution, pin);
        Run(node);
        node->RefreshStatus();
        EXPECT_EQ(node->window->Overridden, c.overridden);
    }
}

// With the geometry in the editor (no pin wired) a repeated frame is not drawn again; a point
// the editor moves, a setting, the mode's widths or a new picture are.
TEST_F(TextureSoftedgeNodeTest, WithNothingWiredARepeatedFrameIsNotDrawnButAnEditorMoveIs)
{
    VTextureSoftedgeNode* node = MakeNode();
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    SoftedgeBase* object = node->Object();
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    // Drawn over opaque black: the picture is known to be opaque.
    EXPECT_TRUE(node->outputPin->texture->KnownOpaque());
    const ChangeStep steps[] = {
        {"nothing", [] {}, false},
        {"an inner corner moved in the editor", [&] { object->Inner.items[0] = {0.25f, 0.2f}; }, true},
        {"nothing again", [] {}, false},
        {"the exponent", [&] { object->Exp.SetSilently(2.0f); }, true},
        {"the handles shown", [&] { object->DrawHandles.SetSilently(true); }, true},
        {"a new picture", [&] { source->output->SetValue(source->output->texture); }, true},
        {"the simple mode's widths", [&] {
             object->Mode.SetSilently(SoftedgeMode_Simple);
             object->Nodes.items = {0.1f, 0.0f, 0.0f, 0.0f};
             object->UpdateRectUniforms();
         }, true},
        {"nothing in simple mode", [] {}, false},
    };
    for (const ChangeStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        const int32_t counter = node->outputPin->changeCounter;
        step.change();
        Run(node);
        EXPECT_EQ(node->outputPin->changeCounter != counter, step.draws);
    }
}

// Each inner corner pin drives its own corner of the quadrilateral, in pixels of the input (y
// down): the pins run upper left, upper right, bottom left, bottom right, the quadrilateral's
// points go round. A corner pulled out towards the picture's corner leaves the texel beside it
// unchanged, and the band at the three other corners stays faded.
TEST_F(TextureSoftedgeNodeTest, EachInnerCornerPinMovesItsOwnCorner)
{
    struct Case
    {
        const char* pin;
        glm::ivec2 corner, probe;
    };
    const Case cases[] = {
        {"Inner upper left [px]", {2, 2}, {5, 5}},
        {"Inner upper right [px]", {38, 2}, {34, 5}},
        {"Inner bottom left [px]", {2, 38}, {5, 34}},
        {"Inner bottom right [px]", {38, 38}, {34, 34}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pin);
        VTextureSoftedgeNode* node = MakeNode();
        Wire(Source(MakePicture(40, 40, [](int, int) { return Rgba{1, 1, 1, 1}; }))->output, node->inputPin);
        auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
        values->resolution->value = c.corner;
        Wire(values->resolution, Pin(*node, c.pin));
        Run(node);
        const Picture out = ReadBack(*node->outputPin->texture);
        for (const Case& other : cases)
        {
            const float v = out.At(other.probe.x, other.probe.y)[0];
            if (&other == &c)
                EXPECT_NEAR(v, 1.0f, 0.01f) << "beside the pulled corner";
            else
                EXPECT_LT(v, 0.9f) << "beside " << other.pin << ", not pulled";
        }
    }
}

TEST_F(TextureSoftedgeNodeTest, TransparentClearsToNothingAndTheFadeActsOnAlpha)
{
    VTextureSoftedgeNode* node = MakeNode();
    Wire(Source(MakePicture(40, 40, [](int, int) { return Rgba{1, 1, 1, 1}; }))->output, node->inputPin);
    static_cast<VBooleanInput*>(node->inputs.back())->value.SetSilently(true);
    // The outer square a pixel in from the border: the border row lies outside it.
    auto* values = CreateObjectWithNewId<ValueSourceNode>(glm::vec2(0.0f));
    values->resolution->value = {1, 1};
    Wire(values->resolution, Pin(*node, "Outer upper left [px]"));
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_EQ(out.At(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_NEAR(out.At(20, 20)[3], 1.0f, 0.01f);
    EXPECT_GT(out.At(4, 20)[3], 0.1f);
    EXPECT_LT(out.At(4, 20)[3], 0.9f);
}

TEST_F(TextureSoftedgeNodeTest, BypassAndFramesWithoutARunGiveTheGpuMemoryBack)
{
    VTextureSoftedgeNode* node = MakeNode();
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    Run(node);
    EXPECT_NE(node->Object()->ResultFbo, nullptr);
    const float held = node->vramMB;
    EXPECT_GT(held, 0.0f);
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->Object()->ResultFbo, nullptr);
    EXPECT_EQ(node->Object()->Warp, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f) << "the figure shows the memory given back";
    // The next run makes them again, the warp with the object's values.
    Run(node);
    ASSERT_NE(node->Object()->Warp, nullptr);
    EXPECT_EQ(node->Object()->Warp->GetBlendLuminance(), glm::vec3(1.0f));
    EXPECT_EQ(node->vramMB, held);

    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->Object()->ResultFbo, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    node->RefreshStatus();
    EXPECT_FALSE(node->window->DrivenByNode);
}

TEST_F(TextureSoftedgeNodeTest, TheRecordKeepsTheObjectUnderDataSetupSoftedgeAndIsReadBackWhole)
{
    VTextureSoftedgeNode* node = MakeNode();
    node->ChangeMode(SoftedgeMode_Simple);
    SoftedgeBase* object = node->Object();
    object->Nodes.items = {0.125f, 0.0f, 0.25f, 0.0f};
    object->EditCol.SetSilently({0.25f, 0.5f, 0.75f});
    const uint32_t nodeId = node->VXId(), objectId = object->VXId();
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc["Data"]["Setup"]["Softedge"].IsObject()) << json;
    const JsonValue& stored = doc["Data"]["Setup"]["Softedge"];
    EXPECT_EQ(stored["VXId"].GetUint(), objectId);
    EXPECT_EQ(stored["VXType"].GetInt(), 18);
    EXPECT_EQ(stored["Mode"].GetInt(), 0);
    EXPECT_FALSE(doc["Data"]["Setup"].HasMember("EditCol"));

    RemoveObject(node);
    VTextureSoftedgeNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Object()->VXId(), objectId);
    EXPECT_EQ(again->Object()->Mode.Value(), SoftedgeMode_Simple);
    EXPECT_EQ(InputNames(*again), kSimplePins);
    EXPECT_NEAR(again->Object()->WarpEdgeWidth(2), 0.25f, 1e-6f);
    EXPECT_EQ(vxtest::ObjectRecordText(*again), json);

    // Two pastes make two independent objects.
    VTextureSoftedgeNode* a = nullptr;
    VTextureSoftedgeNode* b = nullptr;
    {
        ScopedCreationScope paste;
        a = FromJson(json, nodeId);
    }
    {
        ScopedCreationScope paste;
        b = FromJson(json, nodeId);
    }
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Object()->VXId(), b->Object()->VXId());
    a->Object()->Nodes.items[0] = 0.5f;
    EXPECT_EQ(b->Object()->Nodes.items[0], 0.125f);

    // Without "Data" / "Setup" there is no node.
    const char* records[] = {
        R"({"VXId": 5000, "VXType": 2})",
        R"({"VXId": 5000, "VXType": 2, "Data": {}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": 3}})",
    };
    const size_t before = MasterObjectCount();
    for (const char* record : records)
    {
        SCOPED_TRACE(record);
        EXPECT_EQ(FromJson(record, 5000), nullptr);
        EXPECT_EQ(MasterObjectCount(), before);
    }
}

TEST_F(TextureSoftedgeNodeTest, TheSharedInnerObjectUndoHandlerTakesARecordOfTheSoftEdge)
{
    VTextureSoftedgeNode* node = MakeNode();
    SoftedgeBase* object = node->Object();
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        WriteObjectIdentity(*object, w);
        object->WriteJson(w);
        w.EndObject();
    }
    object->Exp.SetSilently(4.0f);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    // Undoing its removal refreshes it; undoing its creation leaves it to its node.
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Destroy, doc, true));
    EXPECT_EQ(object->Exp.Value(), 1.0f);
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, doc, true));
    EXPECT_TRUE(IsObjectListed(object));
}
