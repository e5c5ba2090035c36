// Foreach in a real node window: typed by its array wire, it runs its body once per element
// with the element and its index, and its out-life after the last.
#include "LogicTestKit.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"

#include <functional>
#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"
#include "logic/ForeachNode.h"

using namespace logictest;

namespace
{
class ForeachNodeSourceNode : public VLayerNode
{
public:
    ForeachNodeSourceNode(uint32_t id, int32_t type) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(type, "Out"); }
};

// Records the text it reads each run.
class TextProbe : public VLayerNode
{
public:
    TextProbe(uint32_t id, std::vector<std::string>* log) : VLayerNode(id, 71, glm::vec2(0.0f)), log(log)
    {
        CreateInLife();
        AddInput(PinDataType_String, "Text");
    }
    void Update(VLayerNode*) override { log->push_back(static_cast<VStringInput*>(inputs[0])->GetValue()); }
    std::vector<std::string>* log;
};
class ForeachNodeTest : public LogicNodesTest
{
};
} // namespace

TEST_F(ForeachNodeTest, ForeachRunsItsBodyForEveryElementThenItsOutLife)
{
    VLayerNode* loop = Make(kForeachNodeType);
    ASSERT_NE(loop->InLife, nullptr);
    ASSERT_NE(loop->OutLife, nullptr);
    auto* source = CreateObjectWithNewId<ForeachNodeSourceNode>(PinDataType_StringArray);
    window->AddNode(source);
    WireTyped(source->outputs[0], loop);
    ASSERT_EQ(loop->inputs.size(), 1u);
    EXPECT_EQ(loop->inputs[0]->name, "Array");
    ASSERT_EQ(loop->outputs.size(), 3u);
    EXPECT_EQ(loop->outputs[1]->DataTypeId(), PinDataType_String);
    EXPECT_EQ(loop->outputs[2]->name, "Index");

    VLayerNode* tick = Make(kOnTickNodeType);
    Wire(tick->outputs[0], loop->InLife);
    std::vector<std::string> texts;
    auto* text = CreateObjectWithNewId<TextProbe>(&texts);
    window->AddNode(text);
    // The body: a Sequence running a text reader and an index reader, each of which already
    // ran for the element before.
    VLayerNode* body = Make(kForkNodeType);
    Wire(Life(loop, 0), body->inputs[0]);
    Wire(Life(body, 0), text->InLife);
    Wire(loop->outputs[1], text->inputs[0]);
    ProbeNode* index = Probe("index");
    Wire(Life(body, 1), index->InLife);
    Wire(loop->outputs[2], index->inputs[0]);
    Wire(loop->OutLife, Probe("done")->InLife);

    static_cast<VStringVectorOutput*>(source->outputs[0])->value = {"a", "b"};
    Frame();
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log, (std::vector<std::string>{"index:0", "index:1", "done:0"}));
    // An empty array runs no element and still the out-life.
    texts.clear();
    log.clear();
    static_cast<VStringVectorOutput*>(source->outputs[0])->value.clear();
    Frame();
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"done:0"}));
}

namespace
{
// Records, each run, the text its element reader makes of the element input.
class ElementProbe : public VLayerNode
{
public:
    ElementProbe(uint32_t id, int32_t type, std::function<std::string(const VNodeInput*)> read,
                 std::vector<std::string>* log)
        : VLayerNode(id, 71, glm::vec2(0.0f)), read(std::move(read)), log(log)
    {
        CreateInLife();
        AddInput(type, "Element");
    }
    void Update(VLayerNode*) override { log->push_back(read(inputs[0])); }
    std::function<std::string(const VNodeInput*)> read;
    std::vector<std::string>* log;
};

std::string Text(float x) { return std::to_string(static_cast<int>(x)); }
} // namespace

// Every array type Foreach takes gives an element output of its element type, and the body reads
// each element in order.
TEST_F(ForeachNodeTest, EachArrayTypeGivesItsElementTypeAndWalksItsElements)
{
    struct Case
    {
        const char* what;
        int32_t arrayType, elementType;
        std::function<void(VNodeOutput*)> fill;
        std::function<std::string(const VNodeInput*)> read;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Vec2 array", PinDataType_Vec2Array, PinDataType_Vec2,
         [](VNodeOutput* o) { static_cast<VXVec2ArrayOutput*>(o)->value = {{1, 0}, {2, 0}, {3, 0}}; },
         [](const VNodeInput* in) { return Text(static_cast<const VVec2Input*>(in)->GetValue().x); },
         {"1", "2", "3"}},
        {"Vec3 array", PinDataType_Vec3Array, PinDataType_Vec3,
         [](VNodeOutput* o) { static_cast<VXVec3ArrayOutput*>(o)->value = {{4, 0, 0}, {5, 0, 0}, {6, 0, 0}}; },
         [](const VNodeInput* in) { return Text(static_cast<const VVec3Input*>(in)->GetValue().x); },
         {"4", "5", "6"}},
        {"Transform array", PinDataType_TransformArray, PinDataType_Transform,
         [](VNodeOutput* o) {
             static_cast<VXTransformArrayOutput*>(o)->value = {transform3d::Filled(7), transform3d::Filled(8),
                                                                transform3d::Filled(9)};
         },
         [](const VNodeInput* in) { return Text(static_cast<const VXTransformInput*>(in)->GetValue().scale.z); },
         {"7", "8", "9"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window->ClearContent();
        VLayerNode* loop = Make(kForeachNodeType);
        auto* source = CreateObjectWithNewId<ForeachNodeSourceNode>(c.arrayType);
        window->AddNode(source);
        WireTyped(source->outputs[0], loop);
        ASSERT_EQ(loop->outputs.size(), 3u);
        EXPECT_EQ(loop->outputs[1]->DataTypeId(), c.elementType);
        std::vector<std::string> seen;
        auto* reader = CreateObjectWithNewId<ElementProbe>(c.elementType, c.read, &seen);
        window->AddNode(reader);
        Wire(Make(kOnTickNodeType)->outputs[0], loop->InLife);
        Wire(Life(loop, 0), reader->InLife);
        Wire(loop->outputs[1], reader->inputs[0]);
        ProbeNode* index = Probe("index");
        Wire(loop->outputs[2], index->inputs[0]);
        Wire(loop->OutLife, index->InLife);
        c.fill(source->outputs[0]);
        log.clear();
        Frame();
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(log, (std::vector<std::string>{"index:2"})) << "the out-life fires once, after the last";
    }
}
