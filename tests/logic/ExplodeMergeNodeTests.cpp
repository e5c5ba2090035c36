// Explode and Merge in a real node window: the pins each wire type gives them, the values they
// take apart and put together, and a saved node read back with and without its kind.
#include "LogicTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/ExplodeMergeNodes.h"

#include <rapidjson/document.h>

using namespace logictest;

namespace
{
class SourceNode : public VLayerNode
{
public:
    SourceNode(uint32_t id, int32_t type, bool input) : VLayerNode(id, 71, glm::vec2(0.0f))
    {
        if (input)
            AddInput(type, "In");
        else
            AddOutput(type, "Out");
    }
};

class ExplodeMergeTest : public LogicNodesTest
{
protected:
    VNodeOutput* Source(int32_t type)
    {
        auto* node = CreateObjectWithNewId<SourceNode>(type, false);
        window->AddNode(node);
        return node->outputs[0];
    }
    VNodeInput* Sink(int32_t type)
    {
        auto* node = CreateObjectWithNewId<SourceNode>(type, true);
        window->AddNode(node);
        return node->inputs[0];
    }
    // A Merge typed by a wire from its output to an input of the type.
    VLayerNode* MergeInto(int32_t type)
    {
        VLayerNode* node = Make(kMergeNodeType);
        VNodeInput* sink = Sink(type);
        VNodeInputOutput* out = FindPinForDataType(node, false, type, 50);
        EXPECT_NE(out, nullptr) << type;
        if (out) Wire(out, sink);
        return node;
    }
    void Pull(VLayerNode* node)
    {
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        node->Execute(nullptr);
    }
    static std::vector<std::string> Names(const std::vector<VNodeOutput*>& pins)
    {
        std::vector<std::string> names;
        for (auto* p : pins) names.push_back(p->name);
        return names;
    }
    static std::vector<std::string> Names(const std::vector<VNodeInput*>& pins)
    {
        std::vector<std::string> names;
        for (auto* p : pins) names.push_back(p->name);
        return names;
    }
    static float F(VLayerNode* n, size_t i) { return static_cast<VXFloatOutput*>(n->outputs.at(i))->value; }
};
} // namespace

TEST_F(ExplodeMergeTest, EachWireTypeGivesExplodeThePinsOfItsKind)
{
    struct Case
    {
        int32_t type;
        int32_t kind;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {PinDataType_Color, 18, {"Input"}, {"R", "G", "B", "A"}},
        {PinDataType_Vec2, 19, {"Input"}, {"X", "Y"}},
        {PinDataType_Vec3, 20, {"Input"}, {"X", "Y", "Z"}},
        {PinDataType_Timecode, 21, {"Input"}, {"Hour", "Minute", "Second", "Frame"}},
        {PinDataType_Resolution, 24, {"Input"}, {"Width", "Height"}},
        {PinDataType_CameraProperties, 31, {"Input"}, {"Position", "Rotation", "FOV [deg]", "Aspect ratio", "Near clip", "Far clip"}},
        {PinDataType_String, 41, {"Input", "Delimiter"}, {"Array"}},
        {PinDataType_Transform, 43, {"Transform"}, {"Position", "Rotation", "Size"}},
        {PinDataType_TransformArray, 44, {"Transform array"}, {"Position", "Rotation", "Size"}},
    };
    for (const Case& c : cases)
    {
        auto* node = static_cast<VExplodeNode*>(Make(kExplodeNodeType));
        ASSERT_EQ(node->inputs.size(), 1u);
        WireTyped(Source(c.type), node);
        EXPECT_EQ(node->ConversionKind, c.kind) << c.type;
        EXPECT_EQ(Names(node->inputs), c.inputs) << c.type;
        EXPECT_EQ(Names(node->outputs), c.outputs) << c.type;
        EXPECT_FALSE(node->nodeFlags & NodeFlag_AdaptivePins);
    }
    // A type outside its list, or a pair it does not have, changes nothing.
    auto* node = static_cast<VExplodeNode*>(Make(kExplodeNodeType));
    EXPECT_FALSE(node->RebuildPins(PinDataType_Integer, PinDataType_Float));
    EXPECT_FALSE(node->RebuildPins(PinDataType_Color, PinDataType_Vec3));
    EXPECT_EQ(node->inputs.size(), 1u);
}

TEST_F(ExplodeMergeTest, ExplodeTakesValuesApart)
{
    auto* colour = Make(kExplodeNodeType);
    VNodeOutput* c = Source(PinDataType_Color);
    WireTyped(c, colour);
    static_cast<VColorOutput*>(c)->value = PinColor(0.2f, 0.4f, 0.6f, 1.0f);
    Pull(colour);
    EXPECT_EQ((std::vector<float>{F(colour, 0), F(colour, 1), F(colour, 2), F(colour, 3)}),
              (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));

    auto* text = Make(kExplodeNodeType);
    VNodeOutput* t = Source(PinDataType_String);
    WireTyped(t, text);
    EXPECT_EQ(static_cast<VStringInput*>(text->inputs[1])->GetValue(), ",");
    static_cast<VStringOutput*>(t)->value = "a;b,c";
    static_cast<VStringInput*>(text->inputs[1])->SetValue(";,");
    Pull(text);
    EXPECT_EQ(static_cast<VStringVectorOutput*>(text->outputs[0])->value, (std::vector<std::string>{"a", "b", "c"}));
    static_cast<VStringInput*>(text->inputs[1])->SetValue("");
    Pull(text);
    EXPECT_EQ(static_cast<VStringVectorOutput*>(text->outputs[0])->value, (std::vector<std::string>{"a;b,c"}));
    // A delimiter beyond ASCII cuts at its whole character only.
    static_cast<VStringOutput*>(t)->value = "é1è2é3";
    static_cast<VStringInput*>(text->inputs[1])->SetValue("é");
    Pull(text);
    EXPECT_EQ(static_cast<VStringVectorOutput*>(text->outputs[0])->value, (std::vector<std::string>{"", "1è2", "3"}));

    // Identity orientation: no rotation, the lens values as they are.
    auto* camera = Make(kExplodeNodeType);
    WireTyped(Source(PinDataType_CameraProperties), camera);
    Pull(camera);
    EXPECT_EQ(static_cast<VVec3Output*>(camera->outputs[1])->value, glm::vec3(0.0f));
    EXPECT_EQ((std::vector<float>{F(camera, 2), F(camera, 3), F(camera, 4), F(camera, 5)}),
              (std::vector<float>{35.0f, 1.778f, 0.01f, 100.0f}));

    auto* list = Make(kExplodeNodeType);
    VNodeOutput* l = Source(PinDataType_TransformArray);
    WireTyped(l, list);
    static_cast<VXTransformArrayOutput*>(l)->value = {transform3d::Filled(1), transform3d::Identity()};
    Pull(list);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(list->outputs[i])->value.size(), 2u);
    EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(list->outputs[2])->value[1], glm::vec3(1.0f));
}

TEST_F(ExplodeMergeTest, ASavedExplodeExplodesAtOnceWithOrWithoutItsKind)
{
    auto* node = Make(kExplodeNodeType);
    WireTyped(Source(PinDataType_TransformArray), node);
    std::string record;
    {
        JsonWriter w(record);
        w.StartObject();
        node->WriteJson(w);
        w.EndObject();
    }
    EXPECT_NE(record.find(R"("Data": {"Converter": 44})"), std::string::npos) << record;
    for (bool keepKind : {true, false})
    {
        rapidjson::Document d;
        d.Parse(record.c_str());
        if (!keepKind) d.RemoveMember("Data");
        auto* back = static_cast<VExplodeNode*>(CreateNodeWithId(AllocateObjectId(), d, kExplodeNodeType, window.get(), glm::vec2(0.0f)));
        ASSERT_NE(back, nullptr);
        window->AddNode(back);
        EXPECT_EQ(back->ConversionKind, keepKind ? 44 : 0);
        EXPECT_FALSE(back->nodeFlags & NodeFlag_AdaptivePins);
        ASSERT_EQ(back->outputs.size(), 3u);
        static_cast<VXTransformArrayInput*>(back->inputs[0])->value = {transform3d::Filled(3)};
        Pull(back);
        EXPECT_EQ(back->ConversionKind, 44);
        EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(back->outputs[0])->value, (std::vector<glm::vec3>{glm::vec3(3.0f)}));
    }
}

// Restored by the graph's restore code, an Explode takes the kind whose result is the type it is
// handed, so it comes back with its pins; a type no kind gives is refused with nothing changed.
TEST_F(ExplodeMergeTest, AnExplodeRestoredByTheRestoreCodeTakesTheKindOfItsResultType)
{
    auto* split = static_cast<VExplodeNode*>(Make(kExplodeNodeType));
    ASSERT_TRUE(split->RebuildPins(106, PinDataType_StringArray));
    EXPECT_EQ(split->ConversionKind, 41);
    EXPECT_EQ(Names(split->inputs), (std::vector<std::string>{"Input", "Delimiter"}));
    EXPECT_EQ(Names(split->outputs), (std::vector<std::string>{"Array"}));
    EXPECT_FALSE(split->nodeFlags & NodeFlag_AdaptivePins);

    auto* refused = static_cast<VExplodeNode*>(Make(kExplodeNodeType));
    EXPECT_FALSE(refused->RebuildPins(106, PinDataType_Boolean));
    EXPECT_EQ(refused->ConversionKind, 0);
    EXPECT_EQ(Names(refused->inputs), (std::vector<std::string>{"Input"}));
    EXPECT_TRUE(refused->nodeFlags & NodeFlag_AdaptivePins);
}

TEST_F(ExplodeMergeTest, MergeTowardsATimecodeClampsAndTakesTheSign)
{
    VLayerNode* node = MergeInto(PinDataType_Timecode);
    EXPECT_EQ(Names(node->inputs), (std::vector<std::string>{"Hour", "Minute", "Second", "Frame", "Negative"}));
    EXPECT_EQ(node->outputs[0]->name, "Time");
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[0])->maximum.Value(), 23);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[3])->maximum.Value(), 120);
    SetInt(node, 0, 30);
    SetInt(node, 1, 7);
    SetInt(node, 2, 8);
    SetInt(node, 3, 9);
    SetBool(node, 4, true);
    Pull(node);
    const auto* out = static_cast<VXTimeCodeOutput*>(node->outputs[0]);
    EXPECT_EQ(out->value.hours, 23);
    EXPECT_EQ(out->value.minutes, 7);
    EXPECT_EQ(out->value.seconds, 8);
    EXPECT_EQ(out->value.frames, 9);
    EXPECT_TRUE(out->negative);
}

TEST_F(ExplodeMergeTest, MergePinsAndValuesByKind)
{
    VLayerNode* colour = MergeInto(PinDataType_Color);
    EXPECT_EQ(Names(colour->inputs), (std::vector<std::string>{"R", "G", "B", "A"}));
    for (VNodeInput* in : colour->inputs)
    {
        auto* f = static_cast<VXFloatInput*>(in);
        EXPECT_EQ(f->value.Value(), 1.0f);
        EXPECT_EQ(f->maximum.Value(), 1.0f);
        EXPECT_EQ(f->dragRate.Value(), 5);
    }
    SetFloat(colour, 1, 0.5f);
    Pull(colour);
    EXPECT_EQ(static_cast<VColorOutput*>(colour->outputs[0])->value, PinColor(1.0f, 0.5f, 1.0f, 1.0f));

    VLayerNode* transform = MergeInto(PinDataType_Transform);
    EXPECT_EQ(static_cast<VVec3Input*>(transform->inputs[2])->value.Value(), glm::vec3(1.0f));
    Pull(transform);
    EXPECT_EQ(static_cast<VXTransformOutput*>(transform->outputs[0])->value, transform3d::Identity());

    VLayerNode* resolution = MergeInto(PinDataType_Resolution);
    EXPECT_EQ(static_cast<VIntegerInput*>(resolution->inputs[1])->minimum.Value(), 1);

    // The longest list decides the count; missing entries count as zero.
    VLayerNode* list = MergeInto(PinDataType_TransformArray);
    static_cast<VXVec3ArrayInput*>(list->inputs[0])->value = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    static_cast<VXVec3ArrayInput*>(list->inputs[1])->value = {{9, 9, 9}};
    static_cast<VXVec3ArrayInput*>(list->inputs[2])->value = {{5, 5, 5}, {6, 6, 6}};
    Pull(list);
    const auto& joined = static_cast<VXTransformArrayOutput*>(list->outputs[0])->value;
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[2].position, glm::vec3(3.0f));
    EXPECT_EQ(joined[2].rotation, glm::vec3(0.0f));
    EXPECT_EQ(joined[2].scale, glm::vec3(0.0f));

    // The restore code is refused, with nothing changed.
    auto* fresh = static_cast<VJoinNode*>(Make(kMergeNodeType));
    EXPECT_FALSE(fresh->RebuildPins(106, PinDataType_Color));
    EXPECT_EQ(fresh->ConversionKind, 0);
    EXPECT_EQ(Names(fresh->outputs), (std::vector<std::string>{"Output"}));
}

TEST_F(ExplodeMergeTest, TheDataShapingNodesAreInTheAddNodeMenu)
{
    // The names as the catalogue stores them, capitalised.
    const std::pair<int32_t, const char*> types[] = {
        {11, "Explode"}, {24, "Set String"}, {76, "Split String"}, {78, "Substring"}, {81, "Size"},
        {83, "Append"},  {108, "Merge"},     {175, "Foreach"},      {207, "JSON Pack"}, {208, "JSON Unpack"},
    };
    for (const auto& [type, name] : types)
    {
        EXPECT_NE(FindLayerNodeMaker(type), nullptr) << type;
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type);
        ASSERT_NE(entry, nullptr) << type;
        // Catalogue flags 2 (hidden) and 4 (deprecated) keep an entry out of the menu.
        EXPECT_FALSE(entry->Has(2) || entry->Has(4)) << type;
        VLayerNode* node = Make(type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->TypeId(), type);
        ASSERT_NE(node->catalogueEntry, nullptr) << type;
        EXPECT_EQ(node->catalogueEntry->name, name);
    }
}
