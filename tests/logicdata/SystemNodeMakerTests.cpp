// What the makers of the console, log, project-file, system, script, nDisplay, output and pin
// table nodes build, row by row: lifelines, pins in order with their types and starting
// values, node flags, and where the add-node menu offers them.
#include "logic/LogicTestKit.h"

#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"

namespace
{
using SystemNodeMakerTest = logictest::LogicNodesTest;

std::string PinList(const std::vector<VNodeInput*>& inputs)
{
    std::string text;
    for (const VNodeInput* pin : inputs) text += pin->name + ":" + std::to_string(pin->DataTypeId()) + ";";
    return text;
}
std::string PinList(const std::vector<VNodeOutput*>& outputs)
{
    std::string text;
    for (const VNodeOutput* pin : outputs) text += pin->name + ":" + std::to_string(pin->DataTypeId()) + ";";
    return text;
}

TEST_F(SystemNodeMakerTest, EveryRowBuildsItsPinsFlagsAndMenuPlaces)
{
    struct Row
    {
        int32_t type;
        bool lifelines;
        const char* inputs;
        const char* outputs;
        uint32_t flags;
        bool inLayerMenu;
        bool inProjectorMenu;
    } rows[] = {
        {82, true, "Text:4;Text color:6;Duration:10;", "", NodeFlag_BypassIcon, true, true},
        {94, false, "Key:4;", "Value:4;", 0, true, false},
        {96, false, "", "FPS:2;delta:1;", 0, true, false},
        {103, false, "", "Time:10;", 0, true, true},
        {143, true, "Enabled:3;", "", NodeFlag_PerformanceHeavy, false, false},  // deprecated
        {147, true, "File path:4;", "", NodeFlag_PerformanceHeavy, true, false},
        {148, true, "", "", NodeFlag_PerformanceHeavy, true, false},
        {155, true, "Line args:4;Console cmds:4;", "", NodeFlag_PerformanceHeavy, true, false},
        {159, true, "File path:4;", "", NodeFlag_PerformanceHeavy, true, false},
        {160, true, "File path:4;", "", NodeFlag_PerformanceHeavy, true, false},
        {167, false, "", "Year:2;Month:2;Day:2;Day of week:2;", 0, true, true},
        {169, true, "Text:4;Header:4;Log type:2;", "", NodeFlag_BypassIcon, true, true},
        {183, true, "JSON payload:4;Object:16;X:2;Y:2;", "blank1:83;blank2:83;Height:2;", NodeFlag_PerformanceHeavy, false,
         false},  // hidden unless the project flags ask for it
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        VLayerNode* node = Make(row.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->InLife != nullptr, row.lifelines);
        EXPECT_EQ(node->OutLife != nullptr, row.lifelines);
        EXPECT_EQ(PinList(node->inputs), row.inputs);
        EXPECT_EQ(PinList(node->outputs), row.outputs);
        EXPECT_EQ(node->nodeFlags, row.flags);
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(row.type);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(NodeCatalogueEntryOffered(*entry, 1), row.inLayerMenu);
        EXPECT_EQ(NodeCatalogueEntryOffered(*entry, 4), row.inProjectorMenu);
    }
}

TEST_F(SystemNodeMakerTest, StartingValuesOfTheRows)
{
    auto text = [](VLayerNode* node, size_t i) { return static_cast<VStringInput*>(node->inputs.at(i))->ValueText(); };
    VLayerNode* print = Make(82);
    EXPECT_EQ(text(print, 0), "Enter text");
    EXPECT_EQ(static_cast<VColorInput*>(print->inputs[1])->GetValue(), PinColor(1.0f));
    EXPECT_FLOAT_EQ(static_cast<VXTimeCodeInput*>(print->inputs[2])->GetSeconds(), 2.0f);
    VLayerNode* write = Make(169);
    EXPECT_EQ(text(write, 0), "Enter text");
    EXPECT_EQ(text(write, 1), "Log node");
    auto* level = static_cast<VIntegerInput*>(write->inputs[2]);
    EXPECT_EQ(level->GetValue(), 0);
    EXPECT_EQ(level->labels.Items(), (std::vector<std::string>{"Normal", "Warning", "Error", "Success"}));
    VLayerNode* launch = Make(155);
    EXPECT_EQ(text(launch, 0), "-myCustomArgument");
    EXPECT_EQ(text(launch, 1), "stat unit");
    VLayerNode* zelk = Make(183);
    EXPECT_EQ(static_cast<VFullElementInput*>(zelk->inputs[1])->acceptedTypes, std::vector<int32_t>{kStageType3DModel});
    EXPECT_EQ(static_cast<VIntegerOutput*>(zelk->outputs[2])->value, -1);
}
} // namespace
