// Append, Split string, Substring, Size and Set string in a real node window, typed by real
// wires where they are wildcards.
#include "LogicTestKit.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "logic/EventNodes.h"
#include "logic/StringNodes.h"

using namespace logictest;

namespace
{
// A node that offers one output of a type, for typing wildcards by a real wire.
class StringSourceNode : public VLayerNode
{
public:
    // The pin type is given at run time, so this one class can be the source of strings, vectors
    // and lists.
    StringSourceNode(uint32_t id, int32_t type) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(type, "Out"); }
};

class StringNodesTest : public LogicNodesTest
{
protected:
    // Adds a source node to the window and returns its output. Tests cast that output to the class
    // of the type and write its value directly, since the node computes nothing.
    VNodeOutput* Source(int32_t type)
    {
        auto* node = CreateObjectWithNewId<StringSourceNode>(type);
        window->AddNode(node);
        return node->outputs[0];
    }
    // Runs the node as a pull does, without a Frame. The run marks of all nodes in the window are
    // cleared first, since several tests pull the same node again and sources upstream must count
    // as not yet run.
    void Pull(VLayerNode* node)
    {
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        node->Execute(nullptr);
    }
    static void SetText(VLayerNode* node, size_t i, const std::string& text)
    {
        static_cast<VStringInput*>(node->inputs.at(i))->SetValue(text);
    }
    static std::string Text(VLayerNode* node, size_t i = 0) { return static_cast<VStringOutput*>(node->outputs.at(i))->value; }
    static std::vector<std::string> List(VLayerNode* node) { return static_cast<VStringVectorOutput*>(node->outputs.at(0))->value; }
};
} // namespace

TEST_F(StringNodesTest, AppendJoinsTextsAndAppendsItemsToLists)
{
    VLayerNode* text = Make(kAppendNodeType);
    Frame();
    // Untyped, it says so and computes nothing.
    EXPECT_EQ(text->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    WireTyped(Source(PinDataType_String), text);
    ASSERT_EQ(text->inputs.size(), 2u);
    auto* appendText = static_cast<VAppendNode*>(text);
    EXPECT_TRUE(appendText->AddItem());
    // Writes the text at the far end of the wire, so the node has to read it through the
    // connection; the items after it hold their own values.
    static_cast<VStringOutput*>(text->inputs[0]->connections.front())->value = "ab";
    SetText(text, 1, "cd");
    SetText(text, 2, "ef");
    Frame();
    Pull(text);
    EXPECT_EQ(text->statusBits, 0u);
    EXPECT_EQ(Text(text), "abcdef");

    VLayerNode* points = Make(kAppendNodeType);
    VNodeOutput* vec2 = Source(PinDataType_Vec2);
    // The window attaches the Vec2 wire to the first Vec2 pin: the item.
    WireTyped(vec2, points, 1);
    ASSERT_EQ(points->inputs.size(), 2u);
    // Typing by the item settles the rest: Vec2 at the item makes the list input and the result
    // Vec2Array.
    EXPECT_EQ(points->inputs[0]->DataTypeId(), PinDataType_Vec2Array);
    EXPECT_EQ(points->inputs[1]->DataTypeId(), PinDataType_Vec2);
    EXPECT_EQ(points->outputs[0]->DataTypeId(), PinDataType_Vec2Array);
    EXPECT_EQ(points->outputs[0]->name, "Result");
    static_cast<VVec2Output*>(vec2)->value = glm::vec2(5, 6);
    // The list input has no wire and supplies its own value; the wired item (5, 6) is added after
    // it.
    static_cast<VXVec2ArrayInput*>(points->inputs[0])->value = {{1, 2}, {3, 4}};
    Frame();
    Pull(points);
    EXPECT_EQ(static_cast<VXVec2ArrayOutput*>(points->outputs[0])->value, (std::vector<glm::vec2>{{1, 2}, {3, 4}, {5, 6}}));
}

TEST_F(StringNodesTest, RemoveItemCanTakeTheFirstItemButNeverTheInput)
{
    auto* node = static_cast<VAppendNode*>(Make(kAppendNodeType));
    ASSERT_TRUE(node->RebuildPins(PinDataType_String, PinDataType_String));
    // Drops what typing may have recorded, so the count below is the one step of RemoveItem.
    undo->ClearHistory();
    EXPECT_TRUE(node->RemoveItem());
    EXPECT_EQ(undo->History().size(), 1u);
    // The pin that stays is the input itself; with no item left the next RemoveItem refuses.
    EXPECT_EQ(node->inputs.size(), 1u);
    EXPECT_FALSE(node->RemoveItem());
    // Without a first item there is no type to add.
    EXPECT_FALSE(node->AddItem());
    EXPECT_EQ(node->inputs.size(), 1u);
}

TEST_F(StringNodesTest, SplitStringCutsAtEveryDelimiterCharacterKeepingEmptyElements)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        std::vector<std::string> elements;
    };
    // A cut leaves an element on both sides even if it is empty: "Hello,world!" by ",!" ends in an
    // empty one after the "!", and an empty text gives one empty element. With no delimiters the
    // text stays whole.
    const Case cases[] = {
        {"Hello,world!", ",", {"Hello", "world!"}},
        {"Hello,world!", ",!", {"Hello", "world", ""}},
        {"Hello,world!", "", {"Hello,world!"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        // A delimiter character beyond ASCII is one separator, and no other character is cut:
        // "–" (en dash) shares the first two bytes of "—" (em dash).
        {"a—b–c", "—", {"a", "b–c"}},
        {"Zürich·Genève·Köln", "·", {"Zürich", "Genève", "Köln"}},
        {"x→y, z", "→,", {"x", "y", " z"}},
    };
    VLayerNode* node = Make(kSplitStringNodeType);
    ASSERT_EQ(node->inputs.size(), 2u);
    // The starting values split as the first case does.
    Pull(node);
    EXPECT_EQ(List(node), cases[0].elements);
    for (const Case& c : cases)
    {
        SetText(node, 0, c.text);
        SetText(node, 1, c.delimiters);
        Pull(node);
        EXPECT_EQ(List(node), c.elements) << c.text << " by " << c.delimiters;
    }
}

TEST_F(StringNodesTest, SubstringFallsBackToTheWholeTextOutsideItsRange)
{
    struct Case
    {
        int32_t offset;
        int32_t length;
        const char* result;
    };
    // The text "Hello world!" has 12 bytes. A length past the end is cut there, so 6 and 100 give
    // "world!". A negative offset counts as 0: -3 and 5 give "Hello", not two characters. A length
    // of 0 or less, or an offset of 12 or more, gives the whole text.
    const Case cases[] = {
        {6, 5, "world"}, {6, 100, "world!"}, {6, -1, "Hello world!"}, {20, 5, "Hello world!"},
        {-3, 5, "Hello"}, {0, 0, "Hello world!"}, {11, 1, "!"}, {12, 1, "Hello world!"},
    };
    VLayerNode* node = Make(kSubstringNodeType);
    EXPECT_TRUE(node->nodeFlags & NodeFlag_BypassIcon);
    Pull(node);
    EXPECT_EQ(Text(node), "Hello world!");  // the defaults pass the text through
    for (const Case& c : cases)
    {
        SetInt(node, 1, c.offset);
        SetInt(node, 2, c.length);
        Pull(node);
        EXPECT_EQ(Text(node), c.result) << c.offset << ", " << c.length;
    }
    // This range gives "world", so the whole text under bypass can come only from the bypass;
    // switching it off brings the range back unchanged.
    SetInt(node, 1, 6);
    SetInt(node, 2, 5);
    node->Passthrough.SetSilently(true);
    Pull(node);
    EXPECT_EQ(Text(node), "Hello world!");
    node->Passthrough.SetSilently(false);
    Pull(node);
    EXPECT_EQ(Text(node), "world");
}

TEST_F(StringNodesTest, SizeCountsBytesOfTextsAndElementsOfLists)
{
    VLayerNode* text = Make(kSizeNodeType);
    VNodeOutput* source = Source(PinDataType_String);
    WireTyped(source, text);
    ASSERT_EQ(text->outputs.size(), 1u);
    EXPECT_EQ(text->outputs[0]->name, "Size");
    // The last value is one UTF-8 character of three bytes, which shows that bytes are counted,
    // not characters.
    for (const auto& [value, size] : std::vector<std::pair<std::string, int32_t>>{{"abc", 3}, {"", 0}, {"\xE2\x82\xAC", 3}})
    {
        static_cast<VStringOutput*>(source)->value = value;
        Pull(text);
        EXPECT_EQ(static_cast<VIntegerOutput*>(text->outputs[0])->value, size) << value;
    }
    VLayerNode* list = Make(kSizeNodeType);
    VNodeOutput* points = Source(PinDataType_Vec3Array);
    WireTyped(points, list);
    // The 9 is planted so that the 0 below must have been written by the run and is not just a
    // starting value.
    static_cast<VIntegerOutput*>(list->outputs[0])->value = 9;
    Pull(list);
    EXPECT_EQ(static_cast<VIntegerOutput*>(list->outputs[0])->value, 0);
    static_cast<VXVec3ArrayOutput*>(points)->value.resize(4);
    Pull(list);
    EXPECT_EQ(static_cast<VIntegerOutput*>(list->outputs[0])->value, 4);
    // A type outside its list does not type it; the restore code types it by the given type.
    VLayerNode* other = Make(kSizeNodeType);
    EXPECT_FALSE(other->RebuildPins(PinDataType_Float, 0));
    EXPECT_TRUE(other->RebuildPins(106, PinDataType_StringArray));
    EXPECT_EQ(other->inputs[0]->DataTypeId(), PinDataType_StringArray);
}

TEST_F(StringNodesTest, SetStringWithoutADeviceSendsNothingAndRaisesNoStatus)
{
    std::vector<std::string> sent;
    // Records what would go to a device. The lambda refers to the local vector, so the hook is
    // cleared at the end of the test.
    GetStringNodeDeviceLinks().sendText = [&sent](VDeviceNode*, const std::string& text) { sent.push_back(text); };
    VLayerNode* node = Make(kSetStringNodeType);
    ASSERT_NE(node->InLife, nullptr);
    ASSERT_NE(node->OutLife, nullptr);
    // The tick starts the node through its in-life in the next Frame, so the run takes place and
    // the empty list of sent texts means something.
    VLayerNode* tick = Make(kOnTickNodeType);
    Wire(tick->outputs[0], node->InLife);
    Wire(node->OutLife, Probe("after")->InLife);
    Frame();
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_TRUE(sent.empty());
    // The out-life fires all the same.
    EXPECT_EQ(log, (std::vector<std::string>{"after:0"}));
    GetStringNodeDeviceLinks().sendText = nullptr;
}

// The list kinds beyond Vec2, typed by a real wire from a list or an item: the list grows by
// each item in input order, and "Size" counts the elements of every list kind.
TEST_F(StringNodesTest, AppendAndSizeTakeEveryListKind)
{
    // Each transform has another field set, so a lost field or a changed order breaks the
    // comparison.
    transform3d a, b, c;
    a.position = glm::vec3(1.0f);
    b.rotation = glm::vec3(2.0f);
    c.scale = glm::vec3(3.0f);
    {
        VLayerNode* node = Make(kAppendNodeType);
        VNodeOutput* list = Source(PinDataType_TransformArray);
        WireTyped(list, node);
        ASSERT_EQ(node->inputs.size(), 2u);
        EXPECT_EQ(node->inputs[1]->DataTypeId(), PinDataType_Transform);
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_TransformArray);
        EXPECT_TRUE(static_cast<VAppendNode*>(node)->AddItem());
        // The list comes over the wire and the two items from the pins' own values, giving a, b, c
        // in input order.
        static_cast<VXTransformArrayOutput*>(list)->value = {a};
        static_cast<VXTransformInput*>(node->inputs[1])->value.SetSilently(b);
        static_cast<VXTransformInput*>(node->inputs[2])->value.SetSilently(c);
        Frame();
        Pull(node);
        EXPECT_EQ(node->statusBits, 0u);
        EXPECT_EQ(static_cast<VXTransformArrayOutput*>(node->outputs[0])->value, (std::vector<transform3d>{a, b, c}));
    }
    {
        VLayerNode* node = Make(kAppendNodeType);
        VNodeOutput* item = Source(PinDataType_Vec3);
        WireTyped(item, node, 1);
        ASSERT_EQ(node->inputs.size(), 2u);
        EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Vec3Array);
        static_cast<VVec3Output*>(item)->value = glm::vec3(7.0f);
        Frame();
        Pull(node);
        // The list input is neither wired nor filled, so the result holds the item alone.
        EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(node->outputs[0])->value, (std::vector<glm::vec3>{glm::vec3(7.0f)}));
    }
    struct Case
    {
        int32_t type;
        size_t count;
    };
    for (const Case& k : {Case{PinDataType_StringArray, 2}, Case{PinDataType_Vec2Array, 5},
                          Case{PinDataType_TransformArray, 3}})
    {
        VLayerNode* size = Make(kSizeNodeType);
        VNodeOutput* list = Source(k.type);
        WireTyped(list, size);
        ASSERT_EQ(size->outputs.size(), 1u) << k.type;
        // The cast that fits the source's list class sets the length; the others give null and are
        // skipped.
        if (auto* s = dynamic_cast<VStringVectorOutput*>(list)) s->value.resize(k.count);
        if (auto* v = dynamic_cast<VXVec2ArrayOutput*>(list)) v->value.resize(k.count);
        if (auto* t = dynamic_cast<VXTransformArrayOutput*>(list)) t->value.resize(k.count);
        Pull(size);
        EXPECT_EQ(static_cast<VIntegerOutput*>(size->outputs[0])->value, static_cast<int32_t>(k.count)) << k.type;
    }
}
