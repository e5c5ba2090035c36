// The stage-object and device reference pins as far as they stand without the stage: their
// classes, colour slots, combo ids and saved data, the accepted-type bits of "Viewport object"
// inputs, and pick lists without a stage. Their references to real stage objects are tested
// with the stage.
#include "GraphTestKit.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StageReferencePins.h"

namespace
{
class StagePinTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        GetStagePinLinks() = {};
    }
    void TearDown() override
    {
        GetStagePinLinks() = {};
        GraphTest::TearDown();
    }
};
}  // namespace

TEST_F(StagePinTest, FactoryMakesEachMemberWithItsColourAndComboId)
{
    struct Row
    {
        int32_t type;
        int32_t display;
        const char* combo;
    };
    const Row rows[] = {{PinDataType_Mapping, 52, "##mappingtype"},
                        {PinDataType_ViewportObject, 51, "##objects"},
                        {PinDataType_Canvas, 52, "##canvasInput"},
                        {PinDataType_Device, 53, "##devices"}};
    TestNode* node = MakeNode();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        const size_t before = node->Properties.size();
        std::unique_ptr<VNodeInput> in = CreateInputPin(row.type, "In", node, 3);
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(row.type, "Out", node);
        ASSERT_TRUE(in && out);
        auto* reference = dynamic_cast<VObjectReferenceInputBase*>(in.get());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->ComboId(), std::string(row.combo));
        EXPECT_EQ(in->displayType, row.display);
        EXPECT_EQ(out->displayType, row.display);
        EXPECT_EQ(in->GetWidgetWidth(), 120.0f);
        EXPECT_TRUE(in->IsUnconnected());
        ASSERT_EQ(node->Properties.size(), before + 1);
        EXPECT_EQ(node->Properties.back()->PropertyId, 1003u);
        EXPECT_EQ(in->GetValueProperty(), node->Properties.back());
        EXPECT_EQ(reference->PreviewText(), "None");
        EXPECT_EQ(out->WatchText(), "None");
        EXPECT_NE(PinJson(*in).find("\"Data\": {}"), std::string::npos) << PinJson(*in);
        in.reset();
        EXPECT_EQ(node->Properties.size(), before);
    }
    EXPECT_NE(dynamic_cast<VXMappingInput*>(CreateInputPin(89, "a", node, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<VFullElementOutput*>(CreateOutputPin(16, "a", node).get()), nullptr);
    EXPECT_NE(dynamic_cast<VCanvasInput*>(CreateInputPin(17, "a", node, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<VDeviceOutput*>(CreateOutputPin(18, "a", node).get()), nullptr);
}

// "Select" holds one bit per accepted type; reading appends to what the node put there, bits
// from 20 on are ignored, and an older "Filter" wins over "Select".
TEST_F(StagePinTest, ViewportObjectInputsKeepTheirAcceptedTypesAsBits)
{
    TestNode* node = MakeNode();
    VFullElementInput pin("Object", node, 0);
    pin.acceptedTypes = {1, 12};
    EXPECT_NE(PinJson(pin).find("\"Data\": {\"Select\": 4098}"), std::string::npos) << PinJson(pin);
    struct Case
    {
        const char* data;
        std::vector<int32_t> accepted;
    };
    const Case cases[] = {
        {"{\"Select\": 4098}", {6, 1, 12}},
        {"{\"Select\": 1048576}", {6}},
        {"{\"Filter\": 3, \"Select\": 4098}", {6, 3}},
        {"{}", {6}},
        // A "Filter" that names no stage-object type is no type to add: kept, it would be
        // saved as the bit of another type (100 as 4, the projectors).
        {"{\"Filter\": 100}", {6}},
        {"{\"Filter\": -1}", {6}},
        {"{\"Filter\": 20}", {6}},
        {"{\"Filter\": 19}", {6, 19}},
    };
    for (const Case& c : cases)
    {
        VFullElementInput read("Object", node, 1);
        read.acceptedTypes = {6};  // what the node made it accept
        rapidjson::Document d = Parse(c.data);
        read.ReadData(d);
        EXPECT_EQ(read.acceptedTypes, c.accepted) << c.data;
        EXPECT_EQ(read.reference.current, nullptr) << c.data;
    }
    VFullElementInput none("Object", node, 2);
    EXPECT_EQ(PinJson(none).find("Select"), std::string::npos);
}

// Without a stage or device list every pick list holds "None" alone, and no header is added for
// an empty group.
TEST_F(StagePinTest, PickListsWithoutObjectsHoldOnlyNone)
{
    TestNode* node = MakeNode();
    GetStagePinLinks().collectActorsOfTypes = [](const std::vector<int32_t>&) { return std::vector<ViewportActor*>{}; };
    GetStagePinLinks().canvases = [] { return std::vector<VCanvas*>{}; };
    GetStagePinLinks().deviceNodes = [] { return std::vector<VDeviceNode*>{}; };
    VXMappingInput mapping("Mapping", node, 0);
    VFullElementInput object("Object", node, 1);
    VCanvasInput canvas("Canvas", node, 2);
    VDeviceInput device("Device", node, 3);
    for (VObjectReferenceInputBase* pin : std::initializer_list<VObjectReferenceInputBase*>{&mapping, &object, &canvas, &device})
    {
        pin->RebuildPickList();
        ASSERT_EQ(pin->pickList.items.size(), 1u) << pin->ComboId();
        EXPECT_EQ(pin->pickList.items[0].label, "None");
        EXPECT_TRUE(pin->pickList.groups.empty()) << pin->ComboId();
    }
    EXPECT_EQ(DefaultStageObjectTypes(), (std::vector<int32_t>{3, 1, 11, 15, 12, 4, 14, 9, 16, 13, 6, 7, 18, 17, 19}));
    EXPECT_FALSE(LegacyProjectorMode());
}
