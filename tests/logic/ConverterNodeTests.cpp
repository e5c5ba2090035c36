// The Convert node: made by the node factory with its placeholder input, typed for the pairs
// whose pins exist, converting in its update, and read back typed from its record.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logicdata/LogicRegistration.h"
#include "logic/VConverterNode.h"
#include "support/ObjectRecordText.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace
{
class ConverterNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        SetProjectTimecodeRate(25.0f);
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        SetProjectTimecodeRate(60.0f);
    }
    VConverterNode* Make()
    {
        auto* node = dynamic_cast<VConverterNode*>(CreateNodeOfType(kConverterNodeType, nullptr, glm::vec2(0.0f)));
        EXPECT_NE(node, nullptr);
        return node;
    }
    // A typed converter whose input is wired to an output of another node, and a pulled update.
    template <class Out>
    Out* Source(int32_t type)
    {
        if (!sourceNode) sourceNode = CreateObjectWithNewId<VLayerNode>(71, glm::vec2(0.0f));
        return static_cast<Out*>(sourceNode->AddOutput(type, "Source"));
    }
    static void Wire(VNodeOutput* out, VNodeInput* in)
    {
        out->AddConnection(in);
        in->Connect(out);
    }
    static std::string Record(VLayerNode& node)
    {
        return vxtest::ObjectRecordText(node);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    VLayerNode* sourceNode = nullptr;
};
} // namespace

TEST_F(ConverterNodeTest, ANewConvertNodeHasOnlyItsPlaceholderInputUntilTyped)
{
    VConverterNode* node = Make();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetTypeName(), "Convert");
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Float);
    EXPECT_TRUE(node->outputs.empty());
    EXPECT_EQ(node->nodeFlags, static_cast<uint32_t>(NodeFlag_AdaptivePins | NodeFlag_DynamicPins));
    EXPECT_EQ(node->conversion, PinConversion_None);
    EXPECT_EQ(node->lastSourceCounter, -1);
    // An untyped node has nothing to convert.
    node->Update(nullptr);
    EXPECT_TRUE(node->outputs.empty());
}

TEST_F(ConverterNodeTest, EveryOfferedPairIsTypedWhenItsPinsExistAndRefusedUnchangedOtherwise)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kConverterNodeType);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->Conversions.size(), 29u);
    // Asset pins do not exist yet, and from the texture and image kinds only the crossings
    // between the two are carried out (a reference's picture is: a device, canvas or stage
    // object to a texture): no Convert node is typed that would hand nothing on.
    auto crossing = [](const NodeTypeConversion& p) { return (p.From == 7 && p.To == 8) || (p.From == 8 && p.To == 7); };
    auto waits = [](int32_t type) { return type == 19 || type == 7 || type == 8; };
    for (const NodeTypeConversion& pair : entry->Conversions)
    {
        SCOPED_TRACE(std::to_string(pair.From) + " -> " + std::to_string(pair.To));
        VConverterNode* node = Make();
        VNodeInput* placeholder = node->inputs[0];
        const bool expected = crossing(pair) || (!waits(pair.From) && pair.To != 19);
        EXPECT_EQ(node->RebuildPins(pair.From, pair.To), expected);
        if (expected)
        {
            ASSERT_EQ(node->inputs.size(), 1u);
            ASSERT_EQ(node->outputs.size(), 1u);
            EXPECT_EQ(node->inputs[0]->name, "Input");
            EXPECT_EQ(node->inputs[0]->DataTypeId(), pair.From);
            EXPECT_NE(node->inputs[0]->flags & PinFlag_NoValue, 0u);
            EXPECT_EQ(node->outputs[0]->name, "Output");
            EXPECT_EQ(node->outputs[0]->DataTypeId(), pair.To);
            EXPECT_EQ(node->conversion, GetPinConversion(pair.From, pair.To, 0));
            EXPECT_EQ(node->nodeFlags & NodeFlag_AdaptivePins, 0u);
        }
        else
        {
            ASSERT_EQ(node->inputs.size(), 1u);
            EXPECT_EQ(node->inputs[0], placeholder);
            EXPECT_TRUE(node->outputs.empty());
            EXPECT_EQ(node->conversion, PinConversion_None);
            EXPECT_NE(node->nodeFlags & NodeFlag_AdaptivePins, 0u);
        }
    }
    // A pair outside the matrix is refused too.
    VConverterNode* node = Make();
    EXPECT_FALSE(node->RebuildPins(PinDataType_Color, PinDataType_Float));
    EXPECT_TRUE(node->outputs.empty());
}

TEST_F(ConverterNodeTest, ItsUpdateConvertsTheWiredSourceIntoItsOutput)
{
    {
        VConverterNode* node = Make();
        ASSERT_TRUE(node->RebuildPins(PinDataType_Float, PinDataType_Integer));
        auto* source = Source<VXFloatOutput>(PinDataType_Float);
        Wire(source, node->inputs[0]);
        source->value = -3.9f;
        node->Update(nullptr);
        EXPECT_EQ(static_cast<VIntegerOutput*>(node->outputs[0])->value, -3);
        source->value = std::nanf("");
        node->Update(nullptr);
        EXPECT_EQ(static_cast<VIntegerOutput*>(node->outputs[0])->value, 0);
    }
    {
        VConverterNode* node = Make();
        ASSERT_TRUE(node->RebuildPins(PinDataType_String, PinDataType_Float));
        auto* source = Source<VStringOutput>(PinDataType_String);
        Wire(source, node->inputs[0]);
        source->SetValue("  12.5 units");
        node->Update(nullptr);
        EXPECT_EQ(static_cast<VXFloatOutput*>(node->outputs[0])->value, 12.5f);
    }
    {
        VConverterNode* node = Make();
        ASSERT_TRUE(node->RebuildPins(PinDataType_Float, PinDataType_Timecode));
        auto* source = Source<VXFloatOutput>(PinDataType_Float);
        Wire(source, node->inputs[0]);
        source->value = 3661.5f;
        node->Update(nullptr);
        auto* out = static_cast<VXTimeCodeOutput*>(node->outputs[0]);
        EXPECT_EQ(out->value, (timecodeHMSF{1, 1, 1, 12}));
        EXPECT_FALSE(out->negative);
    }
    {
        VConverterNode* node = Make();
        ASSERT_TRUE(node->RebuildPins(11, PinDataType_Resolution));
        auto* source = Source<VVec2Output>(11);
        Wire(source, node->inputs[0]);
        source->value = glm::vec2(1919.9f, 1080.0f);
        node->Update(nullptr);
        EXPECT_EQ(static_cast<VXResolutionOutput*>(node->outputs[0])->value, glm::ivec2(1919, 1080));
    }
}

TEST_F(ConverterNodeTest, ARecordBringsTheNodeBackTypedWithItsKind)
{
    VConverterNode* node = Make();
    ASSERT_TRUE(node->RebuildPins(PinDataType_Integer, PinDataType_String));
    const std::string record = Record(*node);
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_TRUE(doc.IsObject());
    ASSERT_TRUE(doc.HasMember("Data"));
    EXPECT_EQ(doc["Data"]["Converter"].GetInt(), PinConversion_IntegerToString);

    auto* back = dynamic_cast<VConverterNode*>(CreateNodeWithId(900, doc, kConverterNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->conversion, PinConversion_IntegerToString);
    EXPECT_EQ(back->nodeFlags & NodeFlag_AdaptivePins, 0u);
    ASSERT_EQ(back->inputs.size(), 1u);
    ASSERT_EQ(back->outputs.size(), 1u);
    EXPECT_EQ(back->inputs[0]->DataTypeId(), PinDataType_Integer);
    EXPECT_EQ(back->outputs[0]->DataTypeId(), PinDataType_String);
    static_cast<VIntegerInput*>(back->inputs[0])->value.SetSilently(-12);
    back->Update(nullptr);
    EXPECT_EQ(static_cast<VStringOutput*>(back->outputs[0])->value, "-12");

    // A missing or unusable kind is taken from the pins at the next update.
    for (const char* data : {"{}", "{\"Converter\":99}", "{\"Converter\":\"8\"}", "{\"Converter\":-4}"})
    {
        SCOPED_TRACE(data);
        rapidjson::Document edited;
        edited.Parse(record.c_str());
        rapidjson::Document replacement(&edited.GetAllocator());
        replacement.Parse(data);
        edited["Data"].CopyFrom(replacement, edited.GetAllocator());
        auto* read = dynamic_cast<VConverterNode*>(CreateNodeWithId(901, edited, kConverterNodeType, nullptr, glm::vec2(0.0f)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->conversion, PinConversion_None);
        read->Update(nullptr);
        EXPECT_EQ(read->conversion, PinConversion_IntegerToString);
    }
}

TEST_F(ConverterNodeTest, AWireOnAnUntypedConvertNodeTypesItByItsFirstOfferedPair)
{
    struct Case
    {
        const char* what;
        bool wantInput;  // the wire comes from an output and needs an input
        int32_t type;
        int32_t from, to;  // the pair it takes; -1: none
        const char* pin;
    } cases[] = {
        {"Float wire", true, PinDataType_Float, PinDataType_Float, PinDataType_Integer, "Input"},
        {"String wire", true, PinDataType_String, PinDataType_String, PinDataType_Integer, "Input"},
        {"Timecode wire", true, PinDataType_Timecode, PinDataType_Timecode, PinDataType_String, "Input"},
        {"wire wanting a Boolean", false, PinDataType_Boolean, PinDataType_Integer, PinDataType_Boolean, "Output"},
        {"wire wanting a Resolution", false, PinDataType_Resolution, 11, PinDataType_Resolution, "Output"},
        {"Asset wire: the offered pair does not convert", true, 19, -1, -1, nullptr},
        {"Color wire: no pair", true, PinDataType_Color, -1, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VConverterNode* node = Make();
        VNodeInputOutput* pin = FindPinForDataType(node, c.wantInput, c.type, 50);
        if (c.from < 0)
        {
            EXPECT_EQ(pin, nullptr);
            EXPECT_TRUE(node->outputs.empty());
            EXPECT_NE(node->nodeFlags & NodeFlag_AdaptivePins, 0u);
            continue;
        }
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->name, c.pin);
        EXPECT_EQ(pin->DataTypeId(), c.type);
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->inputs[0]->DataTypeId(), c.from);
        EXPECT_EQ(node->outputs[0]->DataTypeId(), c.to);
        EXPECT_EQ(node->conversion, GetPinConversion(c.from, c.to, 0));
    }
}
