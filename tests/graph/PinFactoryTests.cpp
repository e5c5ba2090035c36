// The two pin factories over the whole data-type range: which ids make a pin, of which class,
// and what each pin starts with.
#include "GraphTestKit.h"
#include "core/util/ClusterLink.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <set>

namespace
{
class PinFactoryTest : public GraphTest
{
};

std::vector<uint32_t> PropertyIdsFrom(const VXObject& object, size_t from)
{
    std::vector<uint32_t> ids;
    for (size_t i = from; i < object.Properties.size(); ++i) ids.push_back(object.Properties[i]->PropertyId);
    return ids;
}
}

TEST_F(PinFactoryTest, ExactlyTheTypesWithPinClassesMakePins)
{
    const std::set<int32_t> made = {PinDataType_Float,     PinDataType_Boolean,          PinDataType_String,
                                    PinDataType_Color,     PinDataType_Lifeline,         PinDataType_CameraProperties,
                                    PinDataType_Resolution, PinDataType_GroupName,       PinDataType_Blank,
                                    PinDataType_Event,     PinDataType_Integer,          PinDataType_Vec2,
                                    PinDataType_Vec3,      PinDataType_Transform,        PinDataType_Timecode,
                                    PinDataType_Texture,   PinDataType_OpenCV,           PinDataType_Audio,
                                    PinDataType_Vec2Array, PinDataType_Vec3Array,        PinDataType_TransformArray,
                                    PinDataType_StringArray, PinDataType_VXObject,        PinDataType_ViewportObject,
                                    PinDataType_Canvas,    PinDataType_Device,           PinDataType_Mapping, PinDataType_Asset};
    TestNode* node = MakeNode();
    for (int32_t type = -2; type <= 100; ++type)
    {
        SCOPED_TRACE(type);
        std::unique_ptr<VNodeInput> in = CreateInputPin(type, "In", node, 0);
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(type, "Out", node);
        EXPECT_EQ(in != nullptr, made.count(type) == 1);
        EXPECT_EQ(out != nullptr, made.count(type) == 1);
        if (!in || !out) continue;
        EXPECT_EQ(in->ownerNode, node);
        EXPECT_EQ(out->ownerNode, node);
        EXPECT_FALSE(in->isOutput);
        EXPECT_TRUE(out->isOutput);
        EXPECT_EQ(in->uid.Text().size(), 16u);
        EXPECT_NE(in->UidText(), out->UidText());
    }
    EXPECT_EQ(CreateInputPin(1000, "x", node, 0), nullptr);
    EXPECT_EQ(CreateOutputPin(-2147483647 - 1, "x", node), nullptr);
}

TEST_F(PinFactoryTest, PinsWithoutATypedValueStartAsTheirClassesSay)
{
    struct Row
    {
        int32_t type;
        int32_t inDisplay;
        float inWidth;
        int32_t outDataType;
        int32_t outDisplay;
        uint32_t flags;
    };
    const Row rows[] = {
        {PinDataType_Lifeline, 3, 60.0f, PinDataType_Lifeline, 3, 0},
        {PinDataType_GroupName, 2, 60.0f, PinDataType_GroupName, 2, 0},
        {PinDataType_Blank, 0, 60.0f, PinDataType_Blank, 0, PinFlag_NoValue},
        // An event output is a lifeline output.
        {PinDataType_Event, 3, 120.0f, PinDataType_Lifeline, 3, 0},
    };
    TestNode* node = MakeNode();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.type);
        auto in = CreateInputPin(r.type, "Name", node, 4);
        auto out = CreateOutputPin(r.type, "Name", node);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->DataTypeId(), r.type);
        EXPECT_EQ(in->displayType, r.inDisplay);
        EXPECT_FLOAT_EQ(in->GetWidgetWidth(), r.inWidth);
        EXPECT_EQ(in->flags, r.flags);
        EXPECT_EQ(out->DataTypeId(), r.outDataType);
        EXPECT_EQ(out->displayType, r.outDisplay);
        EXPECT_FLOAT_EQ(out->GetWidgetWidth(), 60.0f);
        EXPECT_EQ(out->flags, r.flags);
        EXPECT_EQ(out->name, "Name");
        EXPECT_EQ(in->name, r.type == PinDataType_Event ? "Trigger" : "Name");
    }
    auto event = dynamic_cast<VXEventInput*>(CreateInputPin(PinDataType_Event, "Go", node, 4).release());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->name, "Trigger");
    EXPECT_EQ(event->index, 4);
    EXPECT_EQ(event->counter, 0);
    delete event;
    auto lifeOut = CreateOutputPin(PinDataType_Event, "Done", node);
    auto* life = dynamic_cast<VLifeOutput*>(lifeOut.get());
    ASSERT_NE(life, nullptr);
    EXPECT_FALSE(life->firing);
    ASSERT_NE(life->dataType, nullptr);
    EXPECT_EQ(life->dataType->id, PinDataType_Lifeline);
    auto group = CreateInputPin(PinDataType_GroupName, "G", node, 0);
    auto* g = dynamic_cast<VXGroupSeparatorInput*>(group.get());
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->members.empty());
    EXPECT_FALSE(g->collapsed);
}

TEST_F(PinFactoryTest, ValueInputsAddTheirPropertiesToTheNodeValueFirst)
{
    TestNode* node = MakeNode();
    size_t before = node->Properties.size();
    auto boolean = CreateInputPin(PinDataType_Boolean, "B", node, 3);
    EXPECT_EQ(PropertyIdsFrom(*node, before), (std::vector<uint32_t>{1003, 603}));
    auto* b = dynamic_cast<VBooleanInput*>(boolean.get());
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->value.Value());
    EXPECT_EQ(b->defaultValue.Value(), b->value.Value());

    before = node->Properties.size();
    auto text = CreateInputPin(PinDataType_String, "S", node, 0);
    EXPECT_EQ(PropertyIdsFrom(*node, before), (std::vector<uint32_t>{1000, 600}));

    // The pins take their properties with them.
    const size_t withBoth = node->Properties.size();
    boolean.reset();
    text.reset();
    EXPECT_EQ(node->Properties.size(), withBoth - 4);

    // Outputs and pins without a value add none.
    before = node->Properties.size();
    for (int32_t type : {PinDataType_Float, PinDataType_Boolean, PinDataType_String, PinDataType_Lifeline})
        CreateOutputPin(type, "O", node);
    for (int32_t type : {PinDataType_Lifeline, PinDataType_GroupName, PinDataType_Blank, PinDataType_Event})
        CreateInputPin(type, "I", node, 0);
    EXPECT_EQ(node->Properties.size(), before);
}

TEST_F(PinFactoryTest, TheNameIsCopied)
{
    TestNode* node = MakeNode();
    std::string name = "Speed";
    auto in = CreateInputPin(PinDataType_Float, name, node, 0);
    auto out = CreateOutputPin(PinDataType_Float, name, node);
    name = "changed";
    EXPECT_EQ(in->name, "Speed");
    EXPECT_EQ(out->name, "Speed");
}

TEST_F(PinFactoryTest, EveryTypeDrawsInItsColourAtItsWidgetWidth)
{
    struct Row
    {
        int32_t type;
        int32_t display;
        float inWidth;
    };
    const Row rows[] = {
        {PinDataType_Float, 41, 60.0f},          {PinDataType_Integer, 39, 60.0f},
        {PinDataType_Boolean, 40, 60.0f},        {PinDataType_String, 45, 120.0f},
        {PinDataType_StringArray, 45, 120.0f},   {PinDataType_Color, 46, 160.0f},
        {PinDataType_Texture, 48, 160.0f},       {PinDataType_OpenCV, 56, 160.0f},
        {PinDataType_Lifeline, 3, 60.0f},        {PinDataType_Timecode, 47, 150.0f},
        {PinDataType_Vec2, 42, 120.0f},          {PinDataType_Vec2Array, 42, 120.0f},
        {PinDataType_Vec3, 43, 180.0f},          {PinDataType_Vec3Array, 43, 120.0f},
        {PinDataType_Audio, 58, 160.0f},         {PinDataType_ViewportObject, 51, 120.0f},
        {PinDataType_Canvas, 52, 120.0f},        {PinDataType_Device, 53, 120.0f},
        {PinDataType_Asset, 38, 120.0f},         {PinDataType_CameraProperties, 59, 120.0f},
        {PinDataType_Resolution, 44, 120.0f},    {PinDataType_GroupName, 2, 60.0f},
        {PinDataType_VXObject, 66, 120.0f},      {PinDataType_Transform, 67, 160.0f},
        {PinDataType_TransformArray, 67, 120.0f}, {PinDataType_Blank, 0, 60.0f},
        {PinDataType_Event, 3, 120.0f},          {PinDataType_Mapping, 52, 120.0f},
    };
    TestNode* node = MakeNode();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.type);
        auto in = CreateInputPin(r.type, "In", node, 2);
        auto out = CreateOutputPin(r.type, "Out", node);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->displayType, r.display);
        EXPECT_FLOAT_EQ(in->GetWidgetWidth(), r.inWidth);
        // Outputs draw in their type's colour and keep the base widget width.
        EXPECT_EQ(out->displayType, r.display);
        EXPECT_FLOAT_EQ(out->GetWidgetWidth(), 60.0f);
        ASSERT_NE(in->dataType, nullptr);
        EXPECT_EQ(in->dataType->id, r.type);
    }
}

TEST_F(PinFactoryTest, AnAssetInputTakesEveryKindButImagesAndTheOutputStartsUnversioned)
{
    TestNode* node = MakeNode();
    auto in = CreateInputPin(PinDataType_Asset, "A", node, 0);
    auto out = CreateOutputPin(PinDataType_Asset, "A", node);
    auto* a = dynamic_cast<VAssetInput*>(in.get());
    auto* o = dynamic_cast<VAssetOutput*>(out.get());
    ASSERT_TRUE(a && o);
    EXPECT_EQ(a->filter, 2 | 4 | 8 | 16 | 32 | 64 | 128 | 1024);
    EXPECT_EQ(a->filter & 1, 0);
    EXPECT_EQ(a->changeCount, 0);
    EXPECT_EQ(a->version, -1);
    EXPECT_EQ(o->version, -1);
}

TEST_F(PinFactoryTest, TypingIntoAStringInputReachesTheMachinesAsALiveEditUntilItIsCommitted)
{
    struct ClusterOn
    {
        bool was = DefaultClusterLink().enabled;
        ClusterOn() { DefaultClusterLink().enabled = true; }
        ~ClusterOn() { DefaultClusterLink().enabled = was; }
    } clusterOn;
    TestNode* node = MakeNode();
    auto pin = CreateInputPin(PinDataType_String, "S", node, 0);
    auto* text = dynamic_cast<VStringInput*>(pin.get());
    ASSERT_NE(text, nullptr);

    // A keystroke: stored, the second callback queues the value for the machines, no history.
    text->value.Store("ab");
    text->value.NotifyEdited();
    ASSERT_EQ(undo->PendingLiveEdits().size(), 1u);
    EXPECT_EQ(undo->PendingLiveEdits().front()->property->PropertyId, 1000u);
    EXPECT_TRUE(undo->History().empty());

    // The finished edit is one history entry and takes the place of the queued value.
    text->value.Commit();
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->PendingLiveEdits().empty());
}
