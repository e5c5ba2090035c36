// What the makers of the program nodes that build their own pins make, row by row: lifelines,
// pins in order with their names and types (saved programs match their pins by name and
// position), node flags, and the pin settings some rows give: defaults, ranges, drop-down
// labels, object-kind filters, accepted stage objects and tooltips.
#include "logic/LogicTestKit.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "logicdata/TimelineControlNodes.h"

namespace
{
using ProgramNodeMakerTest = logictest::LogicNodesTest;

template <class Pin>
std::string PinList(const std::vector<Pin*>& pins)
{
    std::string text;
    for (const Pin* pin : pins) text += pin->name + ":" + std::to_string(pin->DataTypeId()) + ";";
    return text;
}

VIntegerInput* IntegerPin(VLayerNode* node, size_t i) { return dynamic_cast<VIntegerInput*>(node->inputs.at(i)); }

constexpr uint32_t kWildcard = NodeFlag_AdaptivePins, kBypass = NodeFlag_BypassIcon, kFixed = NodeFlag_NoDelete,
                   kPreview = NodeFlag_PreviewIcon, kHeavy = NodeFlag_PerformanceHeavy,
                   kDynamic = NodeFlag_DynamicPins;

// A maker's node as a saved program relies on it: its lifelines, its pins in order by name and
// type, and its flags.
struct MakerRow
{
    int32_t type;
    bool inLife, outLife;
    std::string inputs, outputs;
    uint32_t flags;
};

template <class MakeNode>
void ExpectMakerRows(const std::vector<MakerRow>& rows, MakeNode make)
{
    for (const MakerRow& row : rows)
    {
        SCOPED_TRACE(row.type);
        VLayerNode* node = make(row.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->InLife != nullptr, row.inLife);
        EXPECT_EQ(node->OutLife != nullptr, row.outLife);
        EXPECT_EQ(PinList(node->inputs), row.inputs);
        EXPECT_EQ(PinList(node->outputs), row.outputs);
        EXPECT_EQ(node->nodeFlags, row.flags);
    }
}
}  // namespace

TEST_F(ProgramNodeMakerTest, EveryRowBuildsItsLifelinesPinsAndFlags)
{
    const std::vector<MakerRow> rows = {
        {130, false, false, "", "Time:10;", 0},
        {132, true, true, "", "", 0},
        {136, true, true, "Time:10;Timeline:23;", "", 0},
        {158, false, false, "Input:1;", "", kWildcard | kDynamic},
        {161, false, false, "Input:1;", "", kWildcard | kDynamic},
        {162, true, true, "Input:1;", "", kWildcard | kBypass | kDynamic},
        {168, false, false, "", "Depth image:7;", kBypass | kFixed | kPreview},
        {172, true, true, "Every frame:3;", "", kHeavy},
        {174, true, true, "First index:2;Iterations:2;", "Index tick:9;Index:2;", 0},
        {175, true, true, "Input:1;", "", kWildcard | kDynamic},
        {176, false, false, "", "Integer:2;Time [Float]:1;Time [HMSF/30FPS]:10;Project framerate:1;", 0},
        {177, false, false, "X:2;Y:2;", "Remainder:2;", 0},
        {184, false, false, "", "Texture:7;", kBypass | kFixed | kPreview},
        {190, false, false, "", "Trigger:9;", 0},
        {191, false, false, "", "Trigger:9;", 0},
        {192, false, false, "", "Trigger:9;", 0},
        {193, false, false, "", "Trigger:9;", 0},
        {194, false, false, "Input:1;Decimals:2;", "Output:1;", kBypass},
        {195, false, false, "Input:1;", "", kWildcard | kDynamic},
        {197, true, true, "Landmark:2;Mode:2;", "", kBypass | kDynamic},
        {202, false, false, "Input:1;", "Output:1;", 0},
        {203, false, false, "Input:1;", "", kWildcard | kDynamic},
        {205, false, false, "", "Run:9;", kBypass},
        {209, false, false, "", "Trigger:9;", 0},
        {210, false, false, "Timeline:23;Section:2;Only Cues:3;", "Section:23;", 0},
        {211, false, false, "Timeline:23;Marker:2;Only Cues:3;", "Marker:23;", 0},
        {214, true, false, "Positions:14;Primitive:16;", "Inside:9;On Enter:9;On Exit:9;Positions inside:2;", 0},
    };
    ExpectMakerRows(rows, [&](int32_t type) { return Make(type); });
}

TEST_F(ProgramNodeMakerTest, RowsSetTheirPinsDefaultsChoicesAndFilters)
{
    // Round: Decimals 3, also after "Reset to default", offered 0 to 8.
    VLayerNode* round = Make(194);
    ASSERT_NE(round, nullptr);
    VIntegerInput* decimals = IntegerPin(round, 1);
    ASSERT_NE(decimals, nullptr);
    EXPECT_EQ(decimals->GetValue(), 3);
    decimals->value.SetSilently(7);
    decimals->ResetToDefault();
    EXPECT_EQ(decimals->GetValue(), 3);
    EXPECT_EQ(decimals->minimum.Value(), 0);
    EXPECT_EQ(decimals->maximum.Value(), 8);

    // Drop-downs: the built-in landmark kinds, and the rows' own labels starting at the first.
    struct Choice
    {
        int32_t type;
        size_t input;
        int32_t mode, enumerator;
        std::vector<std::string> labels;
    } choices[] = {
        {197, 0, 0, 15, {}},
        {197, 1, 1, -1, {"Next", "Previous"}},
        {210, 1, 1, -1, {"Current", "Next", "Previous"}},
        {211, 1, 1, -1, {"Next", "Previous"}},
    };
    for (const Choice& c : choices)
    {
        SCOPED_TRACE(std::to_string(c.type) + " input " + std::to_string(c.input));
        VLayerNode* node = Make(c.type);
        ASSERT_NE(node, nullptr);
        VIntegerInput* pin = IntegerPin(node, c.input);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->mode.Value(), c.mode);
        EXPECT_EQ(pin->Enumerator(), c.enumerator);
        EXPECT_EQ(pin->labels.Items(), c.labels);
        EXPECT_EQ(pin->GetValue(), 0);
    }
    VLayerNode* landmark = Make(197);
    EXPECT_EQ(VIntegerInput::EnumerationLabels(15), (std::vector<std::string>{"Section", "Marker", "Layer", "All"}));
    EXPECT_FLOAT_EQ(IntegerPin(landmark, 0)->GetWidgetWidth(), 150.0f);

    // The Timeline inputs take timelines only.
    for (auto [type, input] : {std::pair<int32_t, size_t>{136, 1}, {210, 0}, {211, 0}})
    {
        VLayerNode* node = Make(type);
        auto* timeline = dynamic_cast<VXObjectInput*>(node->inputs.at(input));
        ASSERT_NE(timeline, nullptr) << type;
        EXPECT_EQ(timeline->AcceptedObjectKind(), VXType_Timeline) << type;
    }

    // Set timeline state: no timeline chosen yet, and Play.
    auto* state = dynamic_cast<VSetTimelineStateNode*>(Make(132));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->TargetTimeline.Value(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(state->TargetPlayState.Value()), 1);

    // The trigger volume's outputs explain themselves; its volume is a primitive.
    VLayerNode* volume = Make(214);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->outputs.at(0)->tooltip, "At least one point inside volume");
    EXPECT_EQ(volume->outputs.at(1)->tooltip, "Number of points in volume increased");
    EXPECT_EQ(volume->outputs.at(2)->tooltip, "Number of points in volume decreased");
    EXPECT_EQ(volume->outputs.at(3)->tooltip, "");
    auto* primitive = dynamic_cast<VFullElementInput*>(volume->inputs.at(1));
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(primitive->acceptedTypes, std::vector<int32_t>{11});
}

namespace
{
TEST_F(ProgramNodeMakerTest, ResetToDefaultBringsBackWhatTheMakersSet)
{
    // What "Reset to default" of the node header does: every input without a wire goes back
    // to the value its maker gave it.
    auto reset = [](VLayerNode* node) {
        for (VNodeInput* input : node->inputs)
            if (input && !input->IsConnected()) input->ResetToDefault();
    };

    VLayerNode* toResolution = Make(86);
    ASSERT_NE(toResolution, nullptr);
    VIntegerInput* x = IntegerPin(toResolution, 0);
    VIntegerInput* y = IntegerPin(toResolution, 1);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->GetValue(), 1920);
    EXPECT_EQ(y->GetValue(), 1080);
    x->value.SetSilently(640);
    y->value.SetSilently(480);
    reset(toResolution);
    EXPECT_EQ(x->GetValue(), 1920);
    EXPECT_EQ(y->GetValue(), 1080);

    VLayerNode* random = Make(106);
    ASSERT_NE(random, nullptr);
    auto* range = dynamic_cast<VVec2Input*>(random->inputs.at(0));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetValue(), glm::vec2(0.0f, 1.0f));
    range->value.SetSilently(glm::vec2(-4.0f, 9.0f));
    reset(random);
    EXPECT_EQ(range->GetValue(), glm::vec2(0.0f, 1.0f));

    // The fades and the marker trigger take markers only; "Use marker" starts off.
    for (int32_t type : {100, 101, 114})
    {
        SCOPED_TRACE(type);
        VLayerNode* node = Make(type);
        ASSERT_NE(node, nullptr);
        const size_t markerInput = type == 114 ? 0 : 1;
        auto* marker = dynamic_cast<VXObjectInput*>(node->inputs.at(markerInput));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->AcceptedObjectKind(), VXType_Marker);
        if (type == 114) continue;
        auto* useMarker = dynamic_cast<VBooleanInput*>(node->inputs.at(2));
        ASSERT_NE(useMarker, nullptr);
        EXPECT_FALSE(useMarker->GetValue());
        useMarker->value.SetSilently(true);
        reset(node);
        EXPECT_FALSE(useMarker->GetValue());
    }
}
}  // namespace

namespace
{
// The makers of types 37 to 123 that build their pins themselves: saved programs find their
// pins by name and place, so the order, names, types, lifelines and flags are what a file relies on.
TEST_F(ProgramNodeMakerTest, TheEarlierRowsBuildTheirLifelinesPinsAndFlags)
{
    auto pin = [](const char* name, int32_t type) { return std::string(name) + ":" + std::to_string(type) + ";"; };
    const int32_t kFloat = PinDataType_Float, kBool = PinDataType_Boolean, kString = PinDataType_String,
                  kVec2 = PinDataType_Vec2, kVec3 = PinDataType_Vec3, kInt = PinDataType_Integer,
                  kStage = PinDataType_ViewportObject, kObject = PinDataType_VXObject, kLife = PinDataType_Lifeline,
                  kTime = PinDataType_Timecode;
    const std::vector<MakerRow> rows = {
        {50, true, true, pin("Play?", kBool), "", kBypass},
        {51, true, false, pin("Input", kFloat), "", kWildcard | kBypass | kDynamic},
        {52, false, false, pin("Input", kFloat), "", kWildcard | kDynamic},
        {56, false, false, pin("Input", kFloat) + pin("Input", kFloat), pin("Output", kVec2), 0},
        {57, false, false, pin("Input", kFloat) + pin("Input", kFloat) + pin("Input", kFloat), pin("Output", kVec3), 0},
        {59, false, false, pin("Input", kStage), pin("Transform", PinDataType_Transform), kBypass | kDynamic},
        {73, false, false, pin("Input", kFloat) + pin("Range", kVec2), pin("Value", kFloat), kBypass},
        {74, false, false, pin("Input", kBool), pin("Value", kBool), kBypass},
        {81, false, false, pin("Input", kFloat), "", kWildcard | kDynamic},
        {83, false, false, pin("Input", kFloat), "", kWildcard | kDynamic},
        {86, false, false, pin("X", kInt) + pin("Y", kInt), pin("Resolution", PinDataType_Resolution), 0},
        {89, false, false, pin("Input", kStage), pin("Name", kString), kWildcard | kDynamic},
        {94, false, false, pin("Key", kString), pin("Value", kString), 0},
        {96, false, false, "", pin("FPS", kInt) + pin("delta", kFloat), 0},
        {99, false, false, pin("Run Once", kLife) + pin("Reset", kLife), pin("Output", kLife), 0},
        {100, false, false, pin("Duration", kTime) + pin("Marker", kObject) + pin("Use marker", kBool), pin("Value", kFloat),
         kBypass},
        {101, false, false, pin("Duration", kTime) + pin("Marker", kObject) + pin("Use marker", kBool), pin("Value", kFloat),
         kBypass},
        {103, false, false, "", pin("Time", kTime), 0},
        {106, false, false, pin("Range", kVec2), pin("Output", kFloat), 0},
        {108, false, false, "", pin("Output", kFloat), kWildcard | kDynamic},
        {110, false, false, "", pin("Output", kFloat), kWildcard | kDynamic},
        {114, false, false, pin("Marker", kObject), pin("Trigger", kLife), 0},
        {117, false, false, pin("Target", kFloat), "", kWildcard | kBypass | kDynamic},
    };
    ExpectMakerRows(rows, [&](int32_t type) { return Make(type); });
}
}  // namespace
