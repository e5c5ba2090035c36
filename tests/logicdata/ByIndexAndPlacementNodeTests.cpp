// The by-index nodes over a real scene root (stage objects, canvases and assets of every kind),
// Array item by index, and the name, transform and own-layer nodes.
#include "logicdata/ObjectDataTestKit.h"

#include <cmath>
#include <limits>

#include "assets/PresenceAssets.h"
#include "assets/VBatchAsset.h"
#include "graph/pins/ArrayPins.h"
#include "logicdata/ByIndexNodes.h"
#include "logicdata/ObjectPlacementNodes.h"
#include "ui/HeadlessImGui.h"

using namespace objectdatatest;

namespace
{
// Drives graph nodes through their pins and checks what they find, read or write in a real scene.
// Most tests follow one path: fill the scene, Make a node in the fixture's window, set its input
// pins, Pull it, then read the typed output and the node's status bits. The file tests go through
// ReadBack instead, which saves the window, swaps in chosen node data and loads the result into a
// second window. Because the window is shared fixture state and ReadBack expects it to hold one
// node, tests that loop over file rows replace the window for each row. The transform tests also
// check the stage object itself, since there the node writes to the scene.
class ByIndexNodeTest : public ObjectDataTest
{
protected:
    // Puts an asset of class T into the scene's asset list under the given show index. The class
    // decides which filter finds it, so several assets may share one index.
    template <class T>
    T* AddAsset(const char* file, int32_t index)
    {
        auto* a = CreateObjectWithNewId<T>(std::filesystem::path("/media/") / file);
        a->DMXIndex.SetSilently(index);
        scene->DispersedAssets.Items().push_back(a);
        return a;
    }
    // Sets pin 0 to the index within a collection and pin 1 to the collection, which counts in
    // steps of 256: index 3 in collection 2 is show index 515.
    static void SetIndex(VLayerNode* node, int32_t index, int32_t collection, int32_t filter = 0)
    {
        SetInt(node, 0, index);
        SetInt(node, 1, collection);
        // The mapping node has two inputs and no filter pin, so the filter is dropped for it
        // rather than written past the end.
        if (node->inputs.size() > 2) SetInt(node, 2, filter);
    }
    // Saves the fixture's window, replaces the first node's "Data" and loads the text into copy.
    // The node to test must therefore be the first and sole one in the window; the node argument
    // itself is not used. The returned node lives in copy, so copy has to outlive its use. Gives
    // null when nothing was loaded.
    VLayerNode* ReadBack(VLayerNode* node, const rapidjson::Value& data, VLayerWindow& copy)
    {
        (void)node;
        rapidjson::Document doc;
        doc.Parse(SetupText(*window).c_str());
        EXPECT_FALSE(doc.HasParseError());
        rapidjson::Value& record = doc["Setup"]["Nodes"][0];
        // The values are copied with the target document's allocator, because the record must not
        // refer to memory that belongs to the caller's document.
        record["Data"].CopyFrom(data, doc.GetAllocator());
        copy.ReadSetupJson(doc["Setup"], nullptr);
        // The node list is checked after the pending edits are applied, not straight after
        // reading.
        copy.ApplyPendingEdits();
        EXPECT_EQ(copy.nodes.size(), 1u);
        return copy.nodes.empty() ? nullptr : copy.nodes[0];
    }
    static rapidjson::Document Data(const char* text)
    {
        rapidjson::Document d;
        d.Parse(text);
        return d;
    }
};
} // namespace

// Both objects carry show index 515 (2 * 256 + 3), so the result shows which kind is searched
// first.
TEST_F(ByIndexNodeTest, IndexAndCollectionMakeTheShowIndexAndCanvasesComeFirst)
{
    ViewportActor* screen = StageObject(1, "Screen", 515);
    VCanvas* canvas = Canvas("Canvas", 515);
    VLayerNode* node = Make(kObjectByIndexNodeType);
    ASSERT_EQ(node->inputs.size(), 3u);
    SetIndex(node, 3, 2);
    Pull(node);
    auto* out = dynamic_cast<VFullElementOutput*>(node->outputs.at(0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->object, canvas);
    // The canvas gone from the index, the stage object holds it.
    canvas->DMXIndex.SetSilently(-1);
    Pull(node);
    EXPECT_EQ(out->object, screen);
    // 2 * 256 + 4 is 516, which no object has. The output becomes null instead of keeping the
    // screen found before, and a plain miss raises no status.
    SetIndex(node, 4, 2);
    Pull(node);
    EXPECT_EQ(out->object, nullptr);
    EXPECT_EQ(node->statusBits, 0u);
}

// A filter mismatch differs from a miss: index 5 does exist, but as a stage object that is no
// thrower, so the output is null and a status is set.
TEST_F(ByIndexNodeTest, AViewportFilterMismatchEmptiesTheOutputForThatFrameOnly)
{
    StageObject(1, "Screen", 5);
    VThrower* thrower = Thrower("Throw", 6);
    VLayerNode* node = Make(kObjectByIndexNodeType);
    auto* out = dynamic_cast<VFullElementOutput*>(node->outputs.at(0));
    // Filter 2 is "Thrower".
    EXPECT_EQ(*static_cast<VIntegerInput*>(node->inputs[2])->labels.At(2), "Thrower");
    SetIndex(node, 6, 0, 2);
    Pull(node);
    EXPECT_EQ(out->object, thrower);
    SetIndex(node, 5, 0, 2);
    Pull(node);
    EXPECT_EQ(out->object, nullptr);
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    // The status belongs to the frame it was raised in; the next frame clears it without another
    // Pull.
    Frame();
    EXPECT_EQ(node->statusBits, 0u);
}

// Six assets share show index 4, so the filter alone decides which one comes back. Each row ties a
// filter position to its label and to the asset kind it must find, which catches a label list and
// a lookup table that drift apart.
TEST_F(ByIndexNodeTest, AssetFilterPositionLabelAndKindAreOneTable)
{
    AddAsset<VXGraphicsAsset>("clip.mov", 4);
    AddAsset<VBatchAsset>("hall.fbx", 4);
    AddAsset<VAudioAsset>("theme.wav", 4);
    AddAsset<VNotchAsset>("block.dfxdll", 4);
    AddAsset<VUEAsset>("world.uproject", 4);
    AddAsset<VXTOXAsset>("panel.tox", 4);
    VLayerNode* node = Make(kAssetByIndexNodeType);
    auto* filter = static_cast<VIntegerInput*>(node->inputs.at(2));
    auto* out = dynamic_cast<VAssetOutput*>(node->outputs.at(0));
    ASSERT_NE(out, nullptr);
    struct Row
    {
        int32_t position;
        const char* label;
        int32_t kind;
    };
    const Row rows[] = {{0, "Videos", AssetKind_Video},         {1, "3D model", AssetKind_Batch},
                        {2, "Audio", AssetKind_Audio},          {3, "Notch block", AssetKind_Notch},
                        {4, "Unreal", AssetKind_Unreal},        {5, "TouchDesigner component", AssetKind_Tox}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        // Checked before the next line dereferences it: a position without a label gives null.
        ASSERT_NE(filter->labels.At(static_cast<size_t>(row.position)), nullptr);
        EXPECT_EQ(*filter->labels.At(static_cast<size_t>(row.position)), row.label);
        SetIndex(node, 4, 0, row.position);
        Pull(node);
        ASSERT_NE(out->object, nullptr);
        EXPECT_EQ(static_cast<VAsset*>(out->object)->Type, row.kind);
    }
    // A value the table lacks finds videos.
    SetIndex(node, 4, 0, 17);
    // Position 17 is past the six rows, and the lookup falls back to position 0 instead of giving
    // nothing.
    Pull(node);
    ASSERT_NE(out->object, nullptr);
    EXPECT_EQ(static_cast<VAsset*>(out->object)->Type, AssetKind_Video);
}

// The stored "Filter" is an asset kind, not a position, and loading translates it: 4 becomes
// position 1 and 1024 becomes position 5. Kinds without a position of their own, such as 16, and
// text in place of a number end at 0.
TEST_F(ByIndexNodeTest, OlderFilesStoredAnAssetKindThatBecomesItsFilterPosition)
{
    struct Row
    {
        const char* data;
        int32_t filter;
        // True just for the stored value 1, which lands on the video position with a log message;
        // 2 and 16 reach the same position silently.
        bool warned;
    };
    const Row rows[] = {{"{\"Filter\": 1}", 0, true},   {"{\"Filter\": 2}", 0, false},  {"{\"Filter\": 4}", 1, false},
                        {"{\"Filter\": 8}", 2, false},  {"{\"Filter\": 32}", 3, false}, {"{\"Filter\": 64}", 4, false},
                        {"{\"Filter\": 1024}", 5, false}, {"{\"Filter\": 16}", 0, false}, {"{\"Filter\": \"x\"}", 0, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        // A fresh window per row keeps the new node at the first place, where ReadBack puts the
        // row's data.
        window = std::make_unique<VLayerWindow>();
        VLayerNode* node = Make(kAssetByIndexNodeType);
        // Cleared after the node is made, so a message from an earlier row or from Make can't
        // count for this one.
        logCapture.Reset();
        VLayerWindow copy;
        VLayerNode* read = ReadBack(node, Data(row.data), copy);
        ASSERT_NE(read, nullptr);
        auto* filter = static_cast<VIntegerInput*>(read->inputs.at(2));
        EXPECT_EQ(filter->GetValue(), row.filter);
        // The default moves along with the value, so the pin's default is the translated position
        // too.
        EXPECT_EQ(filter->defaultValue.Value(), row.filter);
        EXPECT_EQ(logCapture.Contains("Image asset type is merged into Video asset"), row.warned);
    }
}

// The object-by-index node translates its stored filter as well: type 3 becomes position 2, the
// "Thrower" entry, and 19 becomes 15. Type 2 ends at position 0.
TEST_F(ByIndexNodeTest, OlderViewportFiltersStoredTheObjectType)
{
    for (auto [data, filter] : {std::pair{"{\"Filter\": 3}", 2}, std::pair{"{\"Filter\": 19}", 15}, std::pair{"{\"Filter\": 2}", 0}})
    {
        SCOPED_TRACE(data);
        window = std::make_unique<VLayerWindow>();
        VLayerNode* node = Make(kObjectByIndexNodeType);
        VLayerWindow copy;
        VLayerNode* read = ReadBack(node, Data(data), copy);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<VIntegerInput*>(read->inputs.at(2))->GetValue(), filter);
    }
}

// This node takes just index and collection, and a stage object such as a thrower counts as a
// mapping for it.
TEST_F(ByIndexNodeTest, MappingByIndexFindsCanvasesAndStageObjects)
{
    VThrower* thrower = Thrower("Throw", 9);
    VLayerNode* node = Make(kMappingByIndexNodeType);
    ASSERT_EQ(node->inputs.size(), 2u);
    SetIndex(node, 9, 0);
    Pull(node);
    auto* out = dynamic_cast<VXMappingOutput*>(node->outputs.at(0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->object, thrower);
}

// An index and collection that add up to less than 0 name no index: objects that have none
// ("Not assigned") are never what a lookup of -1 finds.
TEST_F(ByIndexNodeTest, ANegativeShowIndexFindsNoObjectWithoutAnIndex)
{
    // The three objects hold -1, so a lookup that merely compared numbers would find one of them.
    StageObject(1, "Screen", -1);
    Canvas("Canvas", -1);
    AddAsset<VXGraphicsAsset>("clip.mov", -1);
    struct Case
    {
        int32_t index, collection;
    };
    for (int32_t type : {kObjectByIndexNodeType, kMappingByIndexNodeType, kAssetByIndexNodeType})
        for (const Case& c : {Case{-1, 0}, Case{255, -1}, Case{-3, 0}})
        {
            VLayerNode* node = Make(type);
            SetIndex(node, c.index, c.collection);
            Pull(node);
            const VXObject* found = nullptr;
            // The three node types have different output classes, so each cast is tried and the
            // ones that don't fit leave found as it is.
            if (auto* out = dynamic_cast<VFullElementOutput*>(node->outputs.at(0))) found = out->object;
            if (auto* out = dynamic_cast<VXMappingOutput*>(node->outputs.at(0))) found = out->object;
            if (auto* out = dynamic_cast<VAssetOutput*>(node->outputs.at(0))) found = out->object;
            EXPECT_EQ(found, nullptr) << "node type " << type << ", index " << c.index << ", collection " << c.collection;
        }
}

// The node starts with open pin types. RebuildPins takes the array type and the item type, refuses
// a pair that doesn't belong together and leaves the node able to accept a right one afterwards.
TEST_F(ByIndexNodeTest, ArrayItemByIndexGivesTheItemOrTheZeroValueWithAStatus)
{
    VLayerNode* node = Make(kGetItemByIndexNodeType);
    EXPECT_FALSE(node->RebuildPins(PinDataType_Vec3Array, PinDataType_Vec2));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Vec3Array, PinDataType_Vec3));
    // Once the types are chosen the node no longer adapts, so the flag must be gone.
    EXPECT_EQ(node->nodeFlags & NodeFlag_AdaptivePins, 0u);
    auto* array = dynamic_cast<VXVec3ArrayInput*>(node->inputs.at(0));
    ASSERT_NE(array, nullptr);
    auto* out = dynamic_cast<VVec3Output*>(node->outputs.at(0));
    ASSERT_NE(out, nullptr);
    array->value = {glm::vec3(1.0f), glm::vec3(2.0f), glm::vec3(3.0f)};
    struct Row
    {
        int32_t index;
        glm::vec3 value;
        uint32_t status;
    };
    // Good and bad indexes alternate over three items: 3 is one past the end and -1 is before the
    // start. A good row after a bad one also proves that the status and the zero value don't
    // linger.
    for (const Row& row : {Row{2, glm::vec3(3.0f), 0u}, Row{3, glm::vec3(0.0f), NodeStatus_InvalidInputOutput},
                           Row{0, glm::vec3(1.0f), 0u}, Row{-1, glm::vec3(0.0f), NodeStatus_InvalidInputOutput}})
    {
        SCOPED_TRACE(row.index);
        SetInt(node, 1, row.index);
        Pull(node);
        EXPECT_EQ(out->value, row.value);
        EXPECT_EQ(node->statusBits, row.status);
    }
    // An empty array gives the zero value too, but without a status, even though index 5 is out of
    // range.
    array->value.clear();
    SetInt(node, 1, 5);
    Pull(node);
    EXPECT_EQ(out->value, glm::vec3(0.0f));
    EXPECT_EQ(node->statusBits, 0u);

    // The same node type with string pins, to show that the item lookup isn't tied to vectors.
    VLayerNode* strings = Make(kGetItemByIndexNodeType);
    ASSERT_TRUE(strings->RebuildPins(PinDataType_StringArray, PinDataType_String));
    static_cast<VStringVectorInput*>(strings->inputs[0])->value = {"a", "b"};
    SetInt(strings, 1, 1);
    Pull(strings);
    EXPECT_EQ(static_cast<VStringOutput*>(strings->outputs[0])->value, "b");
}

// The source type given to RebuildPins decides the input pin, mapping or viewport object. With
// nothing picked, the name is empty text rather than an error.
TEST_F(ByIndexNodeTest, GetNameReadsAStageObjectOrAMappingAndNothingGivesTheEmptyText)
{
    VLayerNode* node = Make(kGetObjectNameNodeType);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Mapping, PinDataType_String));
    ASSERT_EQ(node->inputs.at(0)->DataTypeId(), PinDataType_Mapping);
    auto* name = static_cast<VStringOutput*>(node->outputs.at(0));
    Pull(node);
    EXPECT_EQ(name->value, "");
    Pick(node, Canvas("Front canvas", 0));
    Pull(node);
    EXPECT_EQ(name->value, "Front canvas");

    VLayerNode* plain = Make(kGetObjectNameNodeType);
    ASSERT_TRUE(plain->RebuildPins(PinDataType_ViewportObject, PinDataType_String));
    EXPECT_EQ(plain->inputs.at(0)->DataTypeId(), PinDataType_ViewportObject);
    Pick(plain, Thrower("Throw 2", 1));
    Pull(plain);
    EXPECT_EQ(static_cast<VStringOutput*>(plain->outputs[0])->value, "Throw 2");
}

// "Get name" made for a mapping and "Array item by index" made for a transform array come back
// from the project file with the pins their first wire chose, and keep working.
TEST_F(ByIndexNodeTest, TheWildcardNodesKeepTheirChosenPinsThroughTheFile)
{
    struct Row
    {
        int32_t type, source, item;
        // The expected input types in pin order; the array node has its index pin after the array,
        // the name node has a single input.
        std::vector<int32_t> inputs;
        int32_t output;
    };
    const Row rows[] = {
        {kGetObjectNameNodeType, PinDataType_Mapping, PinDataType_String, {PinDataType_Mapping}, PinDataType_String},
        {kGetItemByIndexNodeType, PinDataType_TransformArray, PinDataType_Transform,
         {PinDataType_TransformArray, PinDataType_Integer}, PinDataType_Transform},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        window = std::make_unique<VLayerWindow>();
        VLayerNode* node = Make(row.type);
        ASSERT_TRUE(node->RebuildPins(row.source, row.item));
        VLayerWindow copy;
        // Empty node data is enough here: the pin types have to come from the rest of the saved
        // record.
        VLayerNode* read = ReadBack(node, Data("{}"), copy);
        ASSERT_NE(read, nullptr);
        std::vector<int32_t> inputs;
        for (VNodeInput* in : read->inputs) inputs.push_back(in->DataTypeId());
        EXPECT_EQ(inputs, row.inputs);
        ASSERT_EQ(read->outputs.size(), 1u);
        EXPECT_EQ(read->outputs[0]->DataTypeId(), row.output);
        EXPECT_EQ(read->nodeFlags & NodeFlag_AdaptivePins, 0u) << "no longer waits for a first wire";
    }
}

// Pins 2, 4 and 6 carry position, rotation and size, each with its switch on the pin before.
// Position and rotation apply here without their switches being touched, so those start on.
TEST_F(ByIndexNodeTest, SetObjectTransformWritesOnlyTheSwitchedPartsOfAnUnlockedObject)
{
    ViewportActor* screen = StageObject(1, "Screen", 1);
    VLayerNode* node = Make(kSetObjectTransformNodeType);
    ASSERT_EQ(node->inputs.size(), 7u);
    Pick(node, screen);
    static_cast<VVec3Input*>(node->inputs[2])->value.SetSilently(glm::vec3(5.0f, 0.0f, 0.0f));
    static_cast<VVec3Input*>(node->inputs[4])->value.SetSilently(glm::vec3(0.0f, 90.0f, 0.0f));
    static_cast<VVec3Input*>(node->inputs[6])->value.SetSilently(glm::vec3(9.0f));
    Pull(node);
    EXPECT_EQ(screen->Position.current, glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(screen->Rotation.EulerDegrees, glm::vec3(0.0f, 90.0f, 0.0f));
    // "Set size" starts off: the size stays.
    EXPECT_EQ(screen->Size.current, glm::vec3(4.0f, 5.0f, 6.0f));
    // The world position must follow the written local one, not just the stored field.
    EXPECT_NEAR(screen->GetWorldPosition().x, 5.0f, 1e-5f);

    // A locked object is left alone.
    screen->Locked.SetSilently(true);
    // The size switch is turned on while the object is locked, so the unchanged size below is due
    // to the lock and not to the switch.
    SetBool(node, 5, true);
    static_cast<VVec3Input*>(node->inputs[2])->value.SetSilently(glm::vec3(-1.0f));
    Pull(node);
    EXPECT_EQ(screen->Position.current, glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(screen->Size.current, glm::vec3(4.0f, 5.0f, 6.0f));
    screen->Locked.SetSilently(false);
    // With the lock off, the same pins now apply in full: position -1 and size 9, which the
    // reading node confirms below.
    Pull(node);
    EXPECT_EQ(screen->Size.current, glm::vec3(9.0f));

    VLayerNode* get = Make(kGetObjectTransformNodeType);
    Pick(get, screen);
    Pull(get);
    auto* t = dynamic_cast<VXTransformOutput*>(get->outputs.at(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value.position, glm::vec3(-1.0f));
    EXPECT_EQ(t->value.rotation, glm::vec3(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(t->value.scale, glm::vec3(9.0f));
}

// The layer gets distinct values for lane, start, duration and local time, so a mixed-up output
// shows. Numbers are compared as text with three decimals.
TEST_F(ByIndexNodeTest, GetLayerDataReadsTheLayerItRunsIn)
{
    VXTimeline* tl = Timeline();
    tl->AddLane();
    VLayer* layer = Layer(tl, 4.0f, 16.0f, 1);
    layer->Name.SetText("Intro");
    layer->localTime = 2.5;
    // The node is created for the layer and then added to it, instead of going through Make, which
    // puts nodes in the fixture's window where there is no layer.
    VLayerNode* node = CreateNodeOfType(kGetLayerDataNodeType, layer, glm::vec2(0.0f));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(layer->AddNode(node));
    node->Execute(nullptr);
    const auto values = Values(node);
    EXPECT_EQ(values.at("Name"), "Intro");
    EXPECT_EQ(values.at("Lane"), "1");
    EXPECT_EQ(values.at("Start"), "4.000");
    EXPECT_EQ(values.at("Duration"), "16.000");
    EXPECT_EQ(values.at("Time"), "2.500");

    // In a window without a layer the outputs stay as they are.
    VLayerNode* loose = Make(kGetLayerDataNodeType);
    // A marker value: if the node wrote an empty name instead of leaving the output alone, it
    // would be lost.
    static_cast<VStringOutput*>(loose->outputs[0])->value = "kept";
    Pull(loose);
    EXPECT_EQ(static_cast<VStringOutput*>(loose->outputs[0])->value, "kept");
}

TEST_F(ByIndexNodeTest, TheButtonInTheNodeBodyOpensTheIndexManagerWindow)
{
    HeadlessImGui imgui(ImVec2(800, 600));
    std::vector<int> shown;
    // The hook holds a reference to the local list, so it has to be removed before the test ends.
    SetShowToolWindowHook([&shown](int index) { shown.push_back(index); });
    VLayerNode* node = Make(kAssetByIndexNodeType);
    node->contentWidth = 200.0f;
    // Draws one whole interface frame with the given mouse state; a click needs several of them.
    auto frame = [&](float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            node->DrawNodeUi();
            ImGui::End();
        });
    };
    // The button starts at the window's padding and is as wide as the node's content.
    frame(60.0f, 14.0f, false);
    frame(60.0f, 14.0f, true);
    frame(60.0f, 14.0f, false);
    SetShowToolWindowHook(nullptr);
    EXPECT_EQ(shown, std::vector<int>{35});
}

// A node's 0/0 or an overflow reaches the pins as NaN or an infinity: stored, the object would
// draw nowhere and be saved with other numbers, so such a part is passed over and the others
// still apply.
TEST_F(ByIndexNodeTest, SetObjectTransformPassesOverAPartThatIsNoNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        size_t pin;  // 2 position, 4 rotation, 6 size
        glm::vec3 bad;
    } cases[] = {{2, glm::vec3(nan, 0.0f, 0.0f)}, {2, glm::vec3(0.0f, inf, 0.0f)},
                 {4, glm::vec3(0.0f, 0.0f, nan)}, {4, glm::vec3(-inf, 0.0f, 0.0f)},
                 {6, glm::vec3(nan)},             {6, glm::vec3(1.0f, 1.0f, inf)}};
    // Each case spoils one part and gives the other two good values. One bad component rejects its
    // whole part: size (1, 1, inf) leaves all three size numbers unchanged.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pin);
        ViewportActor* screen = StageObject(1, "Screen", 1);
        VLayerNode* node = Make(kSetObjectTransformNodeType);
        ASSERT_EQ(node->inputs.size(), 7u);
        Pick(node, screen);
        // Size is off at the start; without this the bad size cases would pass for the wrong
        // reason, and good sizes would not be applied.
        SetBool(node, 5, true);
        const glm::vec3 good[3] = {glm::vec3(3.0f), glm::vec3(0.0f, 30.0f, 0.0f), glm::vec3(2.0f)};
        // k runs over position, rotation and size, and 2 + 2 * k is the matching pin: 2, 4, 6. For
        // a case with pin 4, k = 1 gets the bad value and k = 0 and 2 get good ones.
        for (size_t k = 0; k < 3; ++k)
            static_cast<VVec3Input*>(node->inputs[2 + 2 * k])->value.SetSilently(2 + 2 * k == c.pin ? c.bad : good[k]);
        // Taken after the pins are set but before the Pull, so it holds the object's own values. A
        // NaN that got stored would fail the comparison below, since NaN equals nothing.
        const glm::vec3 before[3] = {screen->Position.current, screen->Rotation.EulerDegrees, screen->Size.current};
        Pull(node);
        const glm::vec3 after[3] = {screen->Position.current, screen->Rotation.EulerDegrees, screen->Size.current};
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(after[k], 2 + 2 * k == c.pin ? before[k] : good[k]) << "part " << k;
        // The stored parts could look right while the derived placement is spoiled, so the world
        // position is checked as well.
        const glm::vec3 world = screen->GetWorldPosition();
        EXPECT_TRUE(std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z));
    }
}
