#include "layers/LayerTestKit.h"
#include "graph/GraphLinks.h"
#include "timeline/VXTimeline.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VVariableList.h"
#include "variables/VariableDmxInput.h"
#include "variables/WindowVariables.h"

using namespace layertest;

namespace
{
class LayerVariablesTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        GetVariableDmxInput().Clear();
        timeline = MakeTimeline();
    }
    TestTimeline* timeline = nullptr;
};

rapidjson::Document ParsedJson(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

std::vector<std::string> Names(const VVariableSubList* g)
{
    std::vector<std::string> names;
    for (VVariable* v : g->Variables()) names.push_back(v->NameText());
    return names;
}
} // namespace

// A new layer's list: "General" and "DMX" (not editable), then "Custom"; the Float built-ins
// are bound to the layer's own fields.
TEST_F(LayerVariablesTest, ANewLayerHasItsBuiltInGroupsThenCustom)
{
    VLayer* layer = MakeLayer(timeline, 2.0f, 20.0f);
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    const auto& groups = layer->variables->GroupList();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_STREQ(groups[0]->LabelText(), "General");
    EXPECT_STREQ(groups[1]->LabelText(), "DMX");
    EXPECT_STREQ(groups[2]->LabelText(), "Custom");
    EXPECT_FALSE(groups[0]->Editable);
    EXPECT_FALSE(groups[1]->Editable);
    EXPECT_TRUE(groups[2]->Editable);
    // The kinds this build makes appear in their order.
    const std::vector<std::string> general = Names(groups[0]);
    std::vector<std::string> floats;
    for (const std::string& n : general)
        if (n == "Start" || n == "Duration" || n == "Fade in [s]" || n == "Fade out [s]") floats.push_back(n);
    EXPECT_EQ(floats, (std::vector<std::string>{"Start", "Duration", "Fade in [s]", "Fade out [s]"}));
    auto* start = dynamic_cast<VFloatVariable*>(groups[0]->FindVariable("Start"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Appearance(), 1);  // shown as time
    EXPECT_TRUE(start->IncludeInDMX.Value());
}

// A new layer's "Universe" and "Channel" are plain whole numbers from -1, dragged one by one:
// -1 as value and default, -1 to 64000 and -1 to 512, drag rate "1x", shown "As Integer",
// with no range editor.
TEST_F(LayerVariablesTest, ANewLayersUniverseAndChannelStartAsPlainNumbersDraggedOneByOne)
{
    VLayer* layer = MakeLayer(timeline, 2.0f, 20.0f);
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    ASSERT_GE(layer->variables->GroupList().size(), 2u);
    const VVariableSubList* dmx = layer->variables->GroupList()[1];
    const struct
    {
        const char* name;
        int32_t maximum;
    } cases[] = {{"Universe", 64000}, {"Channel", 512}};
    for (const auto& c : cases)
    {
        auto* v = dynamic_cast<VIntegerVariable*>(dmx->FindVariable(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->Value(), -1) << c.name;
        EXPECT_EQ(v->Pin()->defaultValue.Value(), -1) << c.name;
        EXPECT_EQ(v->Pin()->minimum.Value(), -1) << c.name;
        EXPECT_EQ(v->Pin()->maximum.Value(), c.maximum) << c.name;
        EXPECT_EQ(v->Pin()->dragRate.Value(), 3) << c.name;
        EXPECT_EQ(v->Appearance(), 0) << c.name;
        EXPECT_EQ(v->editCapabilities & EditCapability_Range, 0) << c.name;
        // A file saved with the drag rate in the appearance's place reads back as a number.
        v->Pin()->mode.SetSilently(3);
        layer->AfterVariablesRead();
        EXPECT_EQ(v->Appearance(), 0) << c.name;
    }
}

TEST_F(LayerVariablesTest, TheLayerCountsTheChannelsOfItsIncludedVariables)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    const unsigned builtIns = layer->CountDmxChannels();
    VVariable* a = layer->variables->AddVariableOfType(custom, VariableType_Float);
    VVariable* b = layer->variables->AddVariableOfType(custom, VariableType_Float);
    b->VarSize.SetSilently(BitDepth_24Bit);
    EXPECT_EQ(layer->CountDmxChannels(), builtIns + 1 + 3);
    a->IncludeInDMX.SetSilently(false);
    EXPECT_EQ(layer->CountDmxChannels(), builtIns + 3);
    a->Selected = true;
    EXPECT_EQ(layer->GetSelectedVariables(), std::vector<VVariable*>{a});
}

// The layer's channel count is the block its list numbers: a texture, an OpenCV image, a
// timecode, a list or an object reference is in DMX by default but takes no channel, so it
// adds none, and the variables after it follow at once.
TEST_F(LayerVariablesTest, TheLayersChannelCountIsTheBlockItsVariablesAreNumberedIn)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    const unsigned builtIns = layer->CountDmxChannels();
    for (int type : {VariableType_Texture, VariableType_OpenCV, VariableType_Timecode, VariableType_Vec2Array,
                     VariableType_Vec3Array, VariableType_TransformArray, VariableType_VXObject})
    {
        VVariable* v = layer->variables->AddVariableOfType(custom, type);
        ASSERT_NE(v, nullptr) << type;
        v->IncludeInDMX.SetSilently(true);
        EXPECT_EQ(layer->CountDmxChannels(), builtIns) << "type " << type;
    }
    VVariable* level = layer->variables->AddVariableOfType(custom, VariableType_Float);
    ASSERT_NE(level, nullptr);
    level->VarSize.SetSilently(BitDepth_16Bit);
    EXPECT_EQ(layer->CountDmxChannels(), builtIns + 2);
    int32_t end = 0;
    layer->variables->AssignDmxOffsets(end);
    EXPECT_EQ(layer->CountDmxChannels(), static_cast<unsigned>(end));
}

// A stored layer program with real variable groups is read into the window's list and written
// back byte for byte.
TEST_F(LayerVariablesTest, AStoredVariableListIsWrittenBackByteForByte)
{
    const std::string stored = R"({
    "Setup": {
        "VXId": 300,
        "Variables": [
            {
                "VXId": 301,
                "VXType": 15,
                "Open": true,
                "Layer": 100,
                "_private": false,
                "Label": "General",
                "Editable": false,
                "Vars": [
                    {
                        "VXId": 310,
                        "VXType": 6,
                        "Name": "Fade in [s]",
                        "Layer": 100,
                        "Sublist": 301,
                        "Exposed": 1,
                        "AsCue": 0,
                        "Normalize": true,
                        "IncludeInDMX": true,
                        "InputSource": 0,
                        "Removable": false,
                        "Type": 1,
                        "VariableCurve": {
                            "Curves": [
                                {
                                    "VXId": 320,
                                    "VXType": 14,
                                    "Keys": [
                                        [
                                            0.0,
                                            0.25,
                                            -2,
                                            1
                                        ],
                                        [
                                            1.0,
                                            0.75,
                                            -2,
                                            0
                                        ]
                                    ],
                                    "Type": 1,
                                    "Abs": true
                                }
                            ]
                        },
                        "Var.size": 0,
                        "Var.offset": -1,
                        "Data": {
                            "Selected": false,
                            "SrcData": {
                                "Value": 0.5,
                                "Min": [
                                    0.0
                                ],
                                "Max": [
                                    300.0
                                ],
                                "Scroll": 7,
                                "Mode": -1,
                                "Default": 0.0
                            }
                        }
                    },
                    {
                        "VXId": 311,
                        "VXType": 6,
                        "Name": "Fade out [s]",
                        "Layer": 100,
                        "Sublist": 301,
                        "Exposed": 1,
                        "AsCue": 0,
                        "Normalize": true,
                        "IncludeInDMX": true,
                        "InputSource": 0,
                        "Removable": false,
                        "Type": 1,
                        "VariableCurve": {
                            "Curves": [
                                {
                                    "VXId": 321,
                                    "VXType": 14,
                                    "Keys": [
                                        [
                                            0.0,
                                            0.25,
                                            -2,
                                            1
                                        ],
                                        [
                                            1.0,
                                            0.75,
                                            -2,
                                            0
                                        ]
                                    ],
                                    "Type": 1,
                                    "Abs": true
                                }
                            ]
                        },
                        "Var.size": 0,
                        "Var.offset": -1,
                        "Data": {
                            "Selected": false,
                            "SrcData": {
                                "Value": 1.25,
                                "Min": [
                                    0.0
                                ],
                                "Max": [
                                    300.0
                                ],
                                "Scroll": 7,
                                "Mode": -1,
                                "Default": 0.0
                            }
                        }
                    }
                ]
            },
            {
                "VXId": 303,
                "VXType": 15,
                "Open": true,
                "Layer": 100,
                "_private": false,
                "Label": "Custom",
                "Editable": true,
                "Vars": [
                    {
                        "VXId": 302,
                        "VXType": 6,
                        "Name": "Level",
                        "Layer": 100,
                        "Sublist": 303,
                        "Exposed": 1,
                        "AsCue": 0,
                        "Normalize": true,
                        "IncludeInDMX": true,
                        "InputSource": 2,
                        "Removable": true,
                        "Type": 1,
                        "VariableCurve": {
                            "Curves": [
                                {
                                    "VXId": 322,
                                    "VXType": 14,
                                    "Keys": [
                                        [
                                            0.0,
                                            0.25,
                                            -2,
                                            1
                                        ],
                                        [
                                            1.0,
                                            0.75,
                                            -2,
                                            0
                                        ]
                                    ],
                                    "Type": 1,
                                    "Abs": true
                                }
                            ]
                        },
                        "Var.size": 0,
                        "Var.offset": -1,
                        "Data": {
                            "Selected": false,
                            "SrcData": {
                                "Value": 0.5,
                                "Min": [
                                    0.0
                                ],
                                "Max": [
                                    1.0
                                ],
                                "Scroll": 7,
                                "Mode": 0,
                                "Default": 0.0
                            }
                        }
                    }
                ]
            }
        ],
        "Nodes": [],
        "Connections": [],
        "Comments": []
    }
})";
    rapidjson::Document doc;
    doc.Parse(stored.c_str());
    ASSERT_FALSE(doc.HasParseError());
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->ReadSetupJson(doc["Setup"], layer);
    ASSERT_NE(layer->variables, nullptr);
    EXPECT_EQ(layer->variables->VXId(), 300u);
    VVariable* level = layer->variables->FindVariable("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Scope(), VariableScope::Layer);
    EXPECT_EQ(WriteSetup(*layer), stored);
}

// "Universe" and "Channel" give the layer's DMX start address; until the Integer kind binds
// them the address is none, and every included variable has no channel.
TEST_F(LayerVariablesTest, WithoutTheDmxAddressIncludedVariablesTakeNoChannel)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    v->VarOffset = 12;
    layer->ApplyDmxAddress();
    if (!BuiltInDmxVariable(*layer, 0))
    {
        EXPECT_EQ(v->VarOffset, -1);
    }
}

// The per-frame step of an active layer: DMX reaches a variable on its channel.
TEST_F(LayerVariablesTest, AnActiveLayerStepsItsVariablesEveryFrame)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    auto* v = dynamic_cast<VFloatVariable*>(
        layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float));
    ASSERT_NE(v, nullptr);
    v->InputSource.SetSilently(InputSource_Dmx);
    std::vector<uint8_t> universe(512, 255);
    GetVariableDmxInput().ReceiveUniverse(0, universe);
    // Without a DMX address the variable has no channel: the value stays.
    timeline->playhead = 1.0;
    Frame({layer});
    Frame({layer});
    EXPECT_FLOAT_EQ(v->Value(), 0.0f);
    // A channel of its own (as the numbering gives it) brings the DMX value.
    v->VarOffset = 0;
    layer->variables->StepVariables(true);
    EXPECT_FLOAT_EQ(v->Value(), 100.0f);
}

// The one step a loaded or pasted layer's variables get, also while it is stopped, numbers
// their DMX channels from the layer's address first, as every frame of a running layer does: a
// stored offset is the one of an earlier address, and read there the variable took another
// universe's level and kept it until the layer ran.
TEST_F(LayerVariablesTest, TheStepAfterALoadReadsDmxAtTheLayersOwnAddress)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    auto* v = dynamic_cast<VFloatVariable*>(
        layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float));
    ASSERT_NE(v, nullptr);
    v->InputSource.SetSilently(InputSource_Dmx);
    layer->SetDmxAddress(1, 1);
    v->VarOffset = 0;  // as stored while the layer had universe 0
    GetVariableDmxInput().ReceiveUniverse(0, std::vector<uint8_t>(512, 0));
    GetVariableDmxInput().ReceiveUniverse(1, std::vector<uint8_t>(512, 255));
    VXTimeline::RelinkLayerVariables(*layer);
    EXPECT_GE(v->VarOffset, 512);
    EXPECT_FLOAT_EQ(v->Value(), 100.0f);
}

TEST_F(LayerVariablesTest, ReadingAnOlderGeneralGroupAddsTheFadeVariables)
{
    rapidjson::Document doc;
    doc.Parse(R"({"VXId": 300, "Variables": [{"VXId": 301, "VXType": 15, "Label": "General", "Editable": false,
        "Vars": [{"VXId": 302, "VXType": 6, "Name": "Start", "Type": 1, "Removable": false}]}]})");
    VLayer* layer = MakeLayer(timeline, 4.0f, 10.0f);
    layer->ReadSetupJson(doc, layer);
    ASSERT_NE(layer->variables, nullptr);
    const auto names = Names(layer->variables->GroupList()[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Start", "Fade in [s]", "Fade out [s]"}));
    // Read again (a template applied anew), the stored built-in is bound to the layer's start.
    auto* start = dynamic_cast<VFloatVariable*>(layer->variables->GroupList()[0]->Variables()[0]);
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->Removable);
    start->ReadJson(doc["Variables"][0]["Vars"][0]);
    EXPECT_FLOAT_EQ(start->Value(), 4.0f);
    layer->Position.current.x = 6.0f;
    EXPECT_FLOAT_EQ(start->Value(), 6.0f);
}

// A pasted program: the group a node made finds the pasted node's new id while the paste's
// id map still exists, not the id the node had where it was copied from.
TEST_F(LayerVariablesTest, APastedNodeGroupFindsThePastedNode)
{
    rapidjson::Document doc;
    const std::string text = layertest::ReadTextFile(layertest::DataPath("Setup.json"));
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    JsonValue& setup = doc["Setup"];
    rapidjson::Document groups;
    groups.Parse(R"([{"VXId": 120, "VXType": 15, "Label": "Generated", "Private": 1, "Vars": []}])");
    setup["Variables"].CopyFrom(groups, doc.GetAllocator());

    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 200);
    {
        ScopedCreationScope paste;
        layer->ReadSetupJson(setup, layer);
    }
    ASSERT_NE(layer->variables, nullptr);
    ASSERT_NE(layer->onBeginNode, nullptr);
    ASSERT_EQ(layer->variables->GroupList().size(), 1u);
    EXPECT_NE(layer->onBeginNode->VXId(), 1u);
    EXPECT_EQ(layer->variables->GroupList()[0]->OwnerNodeId.Value(), layer->onBeginNode->VXId());
    // A later frame has nothing left to resolve.
    layer->variables->StepVariables(false);
    EXPECT_EQ(layer->variables->GroupList()[0]->OwnerNodeId.Value(), layer->onBeginNode->VXId());
}

// A pasted group whose node was not pasted with it stays an ordinary group: the id it stored
// names the node it was copied beside, or another layer's node that happens to hold it.
TEST_F(LayerVariablesTest, APastedGroupWhoseNodeStayedBehindBindsToNoNode)
{
    VLayer* other = MakeLayer(timeline, 20.0f, 10.0f, 300);
    other->CreateNewLayerVariables();
    VLayerNode* elsewhere = AddNode(other, kOnBeginNodeType);
    ASSERT_NE(elsewhere, nullptr);
    ASSERT_GT(elsewhere->VXId(), 7u);  // no node of the pasted setup has its id

    rapidjson::Document doc;
    const std::string text = layertest::ReadTextFile(layertest::DataPath("Setup.json"));
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    JsonValue& setup = doc["Setup"];
    rapidjson::Document groups;
    groups.Parse((R"([{"VXId": 120, "VXType": 15, "Label": "Generated", "Private": )" +
                  std::to_string(elsewhere->VXId()) + R"(, "Vars": []}])").c_str());
    setup["Variables"].CopyFrom(groups, doc.GetAllocator());

    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 200);
    {
        ScopedCreationScope paste;
        layer->ReadSetupJson(setup, layer);
        VXTimeline::RelinkLayerVariables(*layer);
    }
    ASSERT_NE(layer->variables, nullptr);
    ASSERT_EQ(layer->variables->GroupList().size(), 1u);
    VVariableSubList* group = layer->variables->GroupList()[0];
    EXPECT_EQ(group->OwnerNodeId.Value(), 0u);
    layer->variables->StepVariables(true);
    EXPECT_EQ(group->OwnerNodeId.Value(), 0u);
}

// An owner stored as the node's 16-letter key finds the node, as one stored by id does.
TEST_F(LayerVariablesTest, AGroupOwnerStoredAsAKeyFindsItsNode)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VLayerNode* node = AddNode(layer, kOnBeginNodeType);
    ASSERT_NE(node, nullptr);
    node->SetKey("AbCdEfGhIjKlMnOp");
    VVariableSubList* group = layer->variables->CreateSubList("Made by node");
    ASSERT_NE(group, nullptr);
    {
        rapidjson::Document json;
        json.Parse(R"({"Private": "AbCdEfGhIjKlMnOp", "Vars": []})");
        group->ReadJson(json);
    }  // the document is gone before the relink, as after a load
    VXTimeline::RelinkLayerVariables(*layer);
    EXPECT_EQ(group->OwnerNodeId.Value(), node->VXId());
    layer->variables->StepVariables(true);
    EXPECT_EQ(group->OwnerNodeId.Value(), node->VXId());
}

// Deleting a node deletes the variable group it made, with its variables.
TEST_F(LayerVariablesTest, DeletingANodeRemovesTheGroupItMade)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VLayerNode* node = AddNode(layer, kOnBeginNodeType);
    ASSERT_NE(node, nullptr);
    VVariableSubList* made = layer->variables->CreateSubList("Made by node");
    made->OwnerNodeId.SetSilently(node->VXId());
    VVariable* v = layer->variables->AddVariableOfType(made, VariableType_Float);
    const uint32_t groupId = made->VXId(), variableId = v->VXId();
    const size_t groupsBefore = layer->variables->GroupList().size();
    SetElementSelected(*node, true);
    EXPECT_EQ(layer->DeleteSelection(), 1);
    EXPECT_EQ(layer->variables->GroupList().size(), groupsBefore - 1);
    EXPECT_EQ(FindObjectById(groupId), nullptr);
    EXPECT_EQ(FindObjectById(variableId), nullptr);
}

namespace
{
// The layer's DMX start address from its built-in "Universe" and "Channel", as an active
// layer's frame works it out: it numbers the included variables from there, or gives them none.
// Channel is held to -1..512 and Universe only kept from going below -1.
TEST_F(LayerVariablesTest, UniverseAndChannelGiveTheStartAddressOfTheIncludedVariables)
{
    struct Row
    {
        int32_t universe, channel;
        int32_t address;  // of the first included variable; -1 for none
        int32_t universeAfter, channelAfter;
    } rows[] = {
        {0, 1, 0, 0, 1},
        {2, 512, 1535, 2, 512},
        {1, 0, -1, 1, 0},
        {-1, 5, -1, -1, 5},
        {3, 600, 3 * 512 + 511, 3, 512},
        {-7, -9, -1, -1, -1},
        {2000, 1, 2000 * 512, 2000, 1},
    };
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariable* universe = BuiltInDmxVariable(*layer, 0);
    VVariable* channel = BuiltInDmxVariable(*layer, 1);
    ASSERT_NE(universe, nullptr);
    ASSERT_NE(channel, nullptr);
    VVariable* first = nullptr;
    for (VVariableSubList* g : layer->variables->GroupList())
        for (VVariable* v : g->Variables())
            if (!first && v->IncludeInDMX.Value()) first = v;
    ASSERT_NE(first, nullptr);
    auto value = [](VVariable* v) {
        return *dynamic_cast<VXCallbackProperty<int32_t>*>(v->FindProperty(kVariableValuePropertyId))->ValuePtr();
    };
    timeline->playhead = 1.0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.universe) + "/" + std::to_string(row.channel));
        layer->SetDmxAddress(row.universe, row.channel);
        // The first frame makes the layer active, the next ones step its variables.
        for (int frame = 0; frame < 3; ++frame) Frame({layer});
        EXPECT_EQ(first->VarOffset, row.address);
        EXPECT_EQ(value(universe), row.universeAfter);
        EXPECT_EQ(value(channel), row.channelAfter);
        // The layer's own fields, which the DMX window and the exports read, say the same.
        EXPECT_EQ(*layer->LayerDmxUniverseField(), row.universeAfter);
        EXPECT_EQ(*layer->LayerDmxChannelField(), row.channelAfter);
    }
}
} // namespace

// Switching a built-in's curve on starts it flat at the value it had, as a fraction of its
// range (Start: 0 to the layer's duration; Universe: -1 to 1024; Channel: -1 to 512), so the
// first frames on the curve keep the layer where it was.
TEST_F(LayerVariablesTest, ABuiltInSwitchedToItsCurveStartsFlatAtItsValue)
{
    VLayer* layer = MakeLayer(timeline, 5.0f, 20.0f);
    layer->CreateNewLayerVariables();
    layer->SetDmxAddress(3, 256);
    auto* start = dynamic_cast<VFloatVariable*>(layer->variables->GroupList()[0]->FindVariable("Start"));
    VVariable* universe = BuiltInDmxVariable(*layer, 0);
    VVariable* channel = BuiltInDmxVariable(*layer, 1);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(universe, nullptr);
    ASSERT_NE(channel, nullptr);
    timeline->playhead = 6.0;
    for (int frame = 0; frame < 2; ++frame) Frame({layer});
    ASSERT_FLOAT_EQ(start->Value(), 5.0f);

    struct Row
    {
        VVariable* variable;
        double fraction;
    } rows[] = {{start, 5.0 / 20.0}, {universe, 4.0 / 1025.0}, {channel, 257.0 / 513.0}};
    for (const Row& row : rows)
    {
        ASSERT_NE(row.variable->CurveAt(0), nullptr);
        row.variable->InputSource.SetSilently(row.variable->InputSource.Value() | InputSource_Curve);
    }
    for (int frame = 0; frame < 3; ++frame) Frame({layer});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.variable->NameText());
        const V1Curve* curve = row.variable->CurveAt(0);
        ASSERT_GT(curve->KeyCount(), 0u);
        for (const auto& key : curve->Points.keys) EXPECT_NEAR(key->value, row.fraction, 1e-6);
    }
    EXPECT_NEAR(start->Value(), 5.0f, 1e-4);
    EXPECT_EQ(*layer->LayerDmxUniverseField(), 3);
    EXPECT_EQ(*layer->LayerDmxChannelField(), 256);
}

// A stored layer whose built-in groups hold other kinds where the built-ins belong (a damaged
// or hand-edited file): only a variable of the built-in's own kind shows the layer's field. A
// vector or size there keeps its stored value and leaves the one number of the layer alone,
// which its several components would otherwise read and write beyond.
TEST_F(LayerVariablesTest, ABuiltInPlaceOfAnotherKindIsNotBoundToTheLayer)
{
    auto var = [](int id, const char* name, int type, const char* value) {
        return std::string(R"({"VXId": )") + std::to_string(id) + R"(, "VXType": 6, "Name": ")" + name +
               R"(", "Type": )" + std::to_string(type) + R"(, "Removable": false, "Data": {"SrcData": {"Value": )" +
               value + "}}}";
    };
    const std::string general = var(310, "Name", 4, R"("Stored")") + "," + var(311, "Edit color", 6, "[1, 0, 0, 1]") +
                                "," + var(312, "Start", 1, "2.0") + "," + var(313, "Duration", 1, "8.0") + "," +
                                var(314, "Disabled", 3, "false") + "," + var(315, "Fade in [s]", 13, "[7, 8, 9]") +
                                "," + var(316, "Fade out [s]", 11, "[4, 5]");
    const std::string dmx = var(320, "Universe", 2, "1") + "," + var(321, "Channel", 21, "[3, 4]");
    const std::string text = R"({"Setup": {"VXId": 300, "Variables": [
        {"VXId": 301, "VXType": 15, "Label": "General", "Editable": false, "Vars": [)" +
                             general + R"(]},
        {"VXId": 302, "VXType": 15, "Label": "DMX", "Editable": false, "Vars": [)" +
                             dmx + "]}]}}";
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    VLayer* layer = MakeLayer(timeline, 6.0f, 10.0f);
    layer->FadeInTime.SetSilently(1.5f);
    layer->FadeOutTime.SetSilently(2.5f);
    layer->ReadJson(doc);
    ASSERT_NE(layer->variables, nullptr);
    const auto& groups = layer->variables->GroupList();
    ASSERT_GE(groups.size(), 2u);
    auto* fadeIn = dynamic_cast<VVec3Variable*>(groups[0]->FindVariable("Fade in [s]"));
    auto* fadeOut = dynamic_cast<VVec2Variable*>(groups[0]->FindVariable("Fade out [s]"));
    auto* channel = dynamic_cast<VResolutionVariable*>(groups[1]->FindVariable("Channel"));
    ASSERT_NE(fadeIn, nullptr);
    ASSERT_NE(fadeOut, nullptr);
    ASSERT_NE(channel, nullptr);
    // Fatal checks first: a bound vector would be written through below.
    ASSERT_EQ(fadeIn->Value(), glm::vec3(7.0f, 8.0f, 9.0f));
    ASSERT_EQ(fadeOut->Value(), glm::vec2(4.0f, 5.0f));
    ASSERT_EQ(channel->Value(), glm::ivec2(3, 4));
    // Read again (a template applied anew binds stored built-ins by their names).
    const JsonValue& stored = doc["Setup"]["Variables"][0]["Vars"][5];
    fadeIn->ReadJson(stored);
    ASSERT_EQ(fadeIn->Value(), glm::vec3(7.0f, 8.0f, 9.0f));
    fadeIn->SetValue(glm::vec3(-1.0f, -2.0f, -3.0f), true);
    fadeOut->SetValue(glm::vec2(-4.0f, -5.0f), true);
    channel->SetValue(glm::ivec2(9, 9), true);
    EXPECT_FLOAT_EQ(layer->FadeInTime.current, 1.5f);
    EXPECT_FLOAT_EQ(layer->FadeOutTime.current, 2.5f);
    EXPECT_EQ(*layer->LayerDmxChannelField(), -1);
    // The built-ins of their own kinds are bound as ever.
    auto* start = dynamic_cast<VFloatVariable*>(groups[0]->FindVariable("Start"));
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->Value(), 6.0f);
    EXPECT_STREQ(layer->Name.Text(), "Stored");
    EXPECT_EQ(*layer->LayerDmxUniverseField(), 1);
}

// A node's variable from an older file names its input by the input's attribute ("Attribute").
// Saved and read back it still does: making the node's variables again finds it instead of
// adding a second variable for the same input.
TEST_F(LayerVariablesTest, AnOlderAttributeStaysOneThroughASave)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VLayerNode* node = AddNode(layer, kValuesNodeType);
    ASSERT_NE(node, nullptr);
    node->inputs[0]->attribute = "amount";
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    layer->ApplyPendingEdits();
    VVariableSubList* group = layer->variables->GroupList().back();
    ASSERT_EQ(group->OwnerNodeId.Value(), node->VXId());
    VVariable* amount = group->FindVariable("Amount");
    ASSERT_NE(amount, nullptr);
    amount->ReadData(ParsedJson(R"({"Attribute": "amount"})"));
    ASSERT_TRUE(amount->legacyAttribute);
    const size_t count = group->Variables().size();

    std::string saved;
    {
        JsonWriter w(saved, JsonWriter::CompactStyle());
        amount->WriteData(w);
    }
    // Read back as a variable read from the saved file starts: no attribute yet.
    amount->IOAttribute.clear();
    amount->legacyAttribute = false;
    amount->ReadData(ParsedJson(saved));
    EXPECT_EQ(amount->IOAttribute, "amount") << saved;
    EXPECT_TRUE(amount->legacyAttribute) << saved;
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    layer->ApplyPendingEdits();
    EXPECT_EQ(group->Variables().size(), count) << saved;
}

// The personality sheet's row of a variable: the range of a kind that edits one, else the
// encoding's whole span; "-" for a kind without curves and for a default it cannot write.
TEST_F(LayerVariablesTest, ADmxSheetRowShowsTheRangeOrTheEncodingsSpan)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    struct Case
    {
        int32_t type;
        int32_t varSize;
        const char* minimum;
        const char* maximum;
        const char* defaultText;
    };
    const Case cases[] = {
        {VariableType_Float, BitDepth_8Bit, "-5.00", "5.00", "0.000"},
        {VariableType_Boolean, BitDepth_8Bit, "0.00", "255.00", "FALSE"},
        {VariableType_Boolean, BitDepth_16Bit, "0.00", "65535.00", "FALSE"},
        {VariableType_Boolean, BitDepth_32Bit, "0.00", "4294967295.00", "FALSE"},
        {VariableType_Texture, BitDepth_8Bit, "-", "-", "-"},
    };
    for (const Case& c : cases)
    {
        VVariable* v = layer->variables->AddVariableOfType(custom, c.type);
        ASSERT_NE(v, nullptr) << c.type;
        v->VarSize.SetSilently(c.varSize);
        if (c.type == VariableType_Float) v->SetRange({-5.0f, 5.0f}, -1);
        std::string minimum, maximum, defaultText;
        EXPECT_TRUE(v->GetDmxSheetRow(minimum, maximum, defaultText, 0));
        EXPECT_EQ(minimum, c.minimum) << c.type << " " << c.varSize;
        EXPECT_EQ(maximum, c.maximum) << c.type << " " << c.varSize;
        EXPECT_EQ(defaultText, c.defaultText) << c.type << " " << c.varSize;
    }
}

// The input sources a variable may use: its kind's, and curves only in a layer's list.
TEST_F(LayerVariablesTest, CurvesAreOfferedOnlyToVariablesOfALayer)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariableList* globals = CreateObject<VVariableList>(700u, VariableListOwner{}, false);
    globals->CreateDefaultGlobalGroup();
    ASSERT_NE(globals->FindGroup("Custom"), nullptr);
    struct Case
    {
        VVariableList* list;
        int32_t type;
        bool curve, dmx, osc;
        bool layerWindow;
    };
    const Case cases[] = {
        {layer->variables, VariableType_Float, true, true, true, true},
        {layer->variables, VariableType_String, false, true, true, true},
        {layer->variables, VariableType_Texture, false, false, false, true},
        {layer->variables, VariableType_Canvas, true, true, false, true},
        {globals, VariableType_Float, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        VVariable* v = c.list->AddVariableOfType(c.list->FindGroup("Custom"), c.type);
        ASSERT_NE(v, nullptr) << c.type;
        EXPECT_EQ(v->CanUseInputSource(InputSource_Curve), c.curve) << c.type;
        EXPECT_EQ(v->CanUseInputSource(InputSource_Dmx), c.dmx) << c.type;
        EXPECT_EQ(v->CanUseInputSource(InputSource_Osc), c.osc) << c.type;
        EXPECT_EQ(v->GetOwnerWindow() != nullptr, c.layerWindow) << c.type;
        if (c.layerWindow)
        {
            EXPECT_EQ(v->GetOwnerWindow(), static_cast<VLayerWindow*>(layer));
        }
    }
    RemoveObject(globals);
}

// A layer template holds the variables without their curves: the Curve source is dropped and
// the selection mark is written cleared, while a project keeps both.
TEST_F(LayerVariablesTest, ATemplateWritesNeitherTheCurveSourceNorTheSelection)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->curveSet, nullptr);
    v->InputSource.SetSilently(InputSource_Curve | InputSource_Dmx);
    v->Selected = true;
    for (const bool forTemplate : {false, true})
    {
        gLayerTemplateWriteDepth = forTemplate ? 1 : 0;
        std::string text;
        {
            JsonWriter w(text);
            w.StartObject();
            v->WriteJson(w);
            w.EndObject();
        }
        gLayerTemplateWriteDepth = 0;
        const rapidjson::Document doc = ParsedJson(text);
        ASSERT_TRUE(doc.IsObject()) << text;
        EXPECT_EQ(doc["InputSource"].GetInt(), forTemplate ? InputSource_Dmx : (InputSource_Curve | InputSource_Dmx));
        EXPECT_EQ(doc.HasMember("VariableCurve"), !forTemplate) << text;
        EXPECT_EQ(doc["Data"]["Selected"].GetBool(), !forTemplate) << text;
    }
}

// The built-in "Start" is the layer's own start, bound to it: a value written to it (Set data
// writes it through SetValue with its callback, the OSC control silently) moves a layer that has
// not started yet at once, and the timeline's frames keep it there.
TEST_F(LayerVariablesTest, AStartWrittenToALayerThatHasNotStartedMovesIt)
{
    const bool silences[] = {false, true};
    for (bool silent : silences)
    {
        SCOPED_TRACE(silent ? "silently" : "with its callback");
        VLayer* layer = MakeLayer(timeline, 5.0f, 20.0f, silent ? 101 : 100);
        layer->CreateNewLayerVariables();
        auto* start = dynamic_cast<VFloatVariable*>(layer->variables->GroupList()[0]->FindVariable("Start"));
        ASSERT_NE(start, nullptr);
        timeline->playhead = 1.0;
        Frame({layer});
        ASSERT_NE(layer->runState, LayerRun_Active) << "before its start the layer does not run";
        start->SetValue(12.0f, silent);
        EXPECT_FLOAT_EQ(layer->Position.current.x, 12.0f);
        for (int frame = 0; frame < 3; ++frame) Frame({layer});
        EXPECT_FLOAT_EQ(layer->Position.current.x, 12.0f);
        EXPECT_FLOAT_EQ(start->Value(), 12.0f);
        EXPECT_NE(layer->runState, LayerRun_Active);
    }
}
