// Array pins: their factory classes, colour slots and connector shape, no value or saved data,
// what an input delivers, and the watch texts of the outputs.
#include "GraphTestKit.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/PinFactories.h"

#include <cstdio>
#include <limits>

namespace
{
class ArrayPinTest : public GraphTest
{
protected:
    void Wire(VNodeInput* in, VNodeOutput* out)
    {
        in->Connect(out);
        out->AddConnection(in);
    }
};
}  // namespace

TEST_F(ArrayPinTest, FactoryMakesEachKindWithItsColourAndNoValue)
{
    struct Row
    {
        int32_t type;
        int32_t display;
    };
    const Row rows[] = {{PinDataType_Vec2Array, 42},
                        {PinDataType_Vec3Array, 43},
                        {PinDataType_TransformArray, 67},
                        {PinDataType_StringArray, 45}};
    TestNode* node = MakeNode();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        std::unique_ptr<VNodeInput> in = CreateInputPin(row.type, "In", node, 0);
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(row.type, "Out", node);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->DataTypeId(), row.type);
        EXPECT_EQ(in->displayType, row.display);
        EXPECT_EQ(out->displayType, row.display);
        EXPECT_EQ(in->GetWidgetWidth(), 120.0f);
        EXPECT_FALSE(in->IsUnconnected());
        EXPECT_EQ(in->GetValueProperty(), nullptr);
        EXPECT_EQ(in->ConnectorShape(), 2);
        EXPECT_EQ(out->ConnectorShape(), 2);
        EXPECT_NE(PinJson(*in).find("\"Data\": {}"), std::string::npos) << PinJson(*in);
        EXPECT_NE(PinJson(*out).find("\"Data\": {}"), std::string::npos) << PinJson(*out);
    }
    EXPECT_NE(dynamic_cast<VXVec2ArrayInput*>(CreateInputPin(12, "a", node, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<VXVec3ArrayOutput*>(CreateOutputPin(14, "a", node).get()), nullptr);
    EXPECT_NE(dynamic_cast<VXTransformArrayInput*>(CreateInputPin(82, "a", node, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<VStringVectorOutput*>(CreateOutputPin(5, "a", node).get()), nullptr);
}

// Unconnected, an input delivers its own list (what its variable stored); connected, the list of
// the output at its first connection; reading "Data" changes nothing.
TEST_F(ArrayPinTest, InputDeliversItsOwnListOrTheConnectedOutputs)
{
    TestNode* node = MakeNode();
    TestVariable variable;
    VXVec3ArrayInput fromVariable(&variable);
    EXPECT_EQ(fromVariable.name, "Value");
    EXPECT_TRUE(fromVariable.GetValue().empty());
    fromVariable.value = {{1, 2, 3}};
    EXPECT_EQ(fromVariable.GetValue(), std::vector<glm::vec3>{glm::vec3(1, 2, 3)});

    VXVec3ArrayInput in("In", node);
    in.value = {{9, 9, 9}};
    VXVec3ArrayOutput out("Out", node);
    out.value = {{4, 5, 6}, {7, 8, 9}};
    Wire(&in, &out);
    EXPECT_EQ(in.GetValue(), out.value);
    rapidjson::Document d = Parse("{\"Data\": {\"Anything\": 1}}");
    in.ReadData(d["Data"]);
    EXPECT_EQ(in.value, std::vector<glm::vec3>{glm::vec3(9, 9, 9)});

    // An output of another list kind delivers nothing.
    VXVec2ArrayInput other("Other", node);
    other.value = {{1, 1}};
    VXVec3ArrayOutput wrongKind("Wrong", node);
    wrongKind.value = {{1, 2, 3}};
    other.Connect(&wrongKind);
    EXPECT_TRUE(other.GetValue().empty());

    // Outputs adopt nothing.
    out.AdoptValue(&in);
    EXPECT_EQ(out.value.size(), 2u);
}

TEST_F(ArrayPinTest, WatchTextsShowFiveElementsAndAnEllipsis)
{
    TestNode* node = MakeNode();
    VXVec2ArrayOutput vec2("v2", node);
    EXPECT_EQ(vec2.WatchText(), "empty");
    vec2.value = {{1, 2}, {3.5f, -4}, {0.125f, 6}};
    EXPECT_EQ(vec2.WatchText(), "1.00,2.00\n3.50,-4.00\n0.12,6.00");
    vec2.value.assign(7, glm::vec2(1, 0));
    EXPECT_EQ(vec2.WatchText(), "1.00,0.00\n1.00,0.00\n1.00,0.00\n1.00,0.00\n1.00,0.00\n...");

    VXVec3ArrayOutput vec3("v3", node);
    EXPECT_EQ(vec3.WatchText(), "empty");
    vec3.value = {{1, 2, 3}};
    EXPECT_EQ(vec3.WatchText(), "1.00,2.00,3.00");

    VXTransformArrayOutput transforms("t", node);
    EXPECT_EQ(transforms.WatchText(), "empty");
    transforms.value.assign(5, transform3d::Identity());
    const std::string line = "0.00,0.00,0.00 0.00,0.00,0.00 1.00,1.00,1.00";
    EXPECT_EQ(transforms.WatchText(), line + "\n" + line + "\n" + line + "\n" + line + "\n" + line);

    VStringVectorOutput strings("s", node);
    EXPECT_EQ(strings.WatchText(), "Size: 0");
    strings.value = {"a", "b"};
    EXPECT_EQ(strings.WatchText(), "Size: 2");
}

// Elements of any size show whole: the largest floats take 42 characters each at two decimals.
TEST_F(ArrayPinTest, WatchLinesOfHugeElementsAreNotCut)
{
    TestNode* node = MakeNode();
    const float big = std::numeric_limits<float>::max();
    char one[64];
    std::snprintf(one, sizeof one, "%.2f", -big);
    const std::string n = one;

    auto vec2s = CreateOutputPin(PinDataType_Vec2Array, "v2", node);
    dynamic_cast<VXVec2ArrayOutput&>(*vec2s).value = {glm::vec2(-big)};
    EXPECT_EQ(vec2s->WatchText(), n + "," + n);

    auto vec3s = CreateOutputPin(PinDataType_Vec3Array, "v3", node);
    dynamic_cast<VXVec3ArrayOutput&>(*vec3s).value = {glm::vec3(-big)};
    EXPECT_EQ(vec3s->WatchText(), n + "," + n + "," + n);

    auto transforms = CreateOutputPin(PinDataType_TransformArray, "t", node);
    transform3d t;
    t.position = t.rotation = t.scale = glm::vec3(-big);
    dynamic_cast<VXTransformArrayOutput&>(*transforms).value = {t};
    const std::string v = n + "," + n + "," + n;
    EXPECT_EQ(transforms->WatchText(), v + " " + v + " " + v);
}
