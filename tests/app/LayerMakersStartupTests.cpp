// Layer node types 37 to 123 and 157 made as the real start-up leaves the makers: each as its
// own type, without an undo record; and for the nodes whose makers lay out their own pins,
// every row's lifelines, pin order, names, data types, starting values and node flags, which
// stored layouts and the nodes' own code read by position.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <unistd.h>

namespace
{
// One node as made: "in-life; out-life; in Name: type; out Name: type", flags and the starting
// values of the inputs that have one.
struct MadeNode
{
    int typeId = -1;
    size_t pinCount = 0;  // inputs and outputs
    std::string pins;
    uint32_t flags = 0;
    std::map<std::string, std::string> starts;  // "input index" -> value / default / filter
};

std::string StartOf(VNodeInput* pin)
{
    std::ostringstream text;
    if (auto* i = dynamic_cast<VIntegerInput*>(pin))
        text << i->value.Value() << "/" << i->defaultValue.Value();
    else if (auto* b = dynamic_cast<VBooleanInput*>(pin))
        text << b->value.Value() << "/" << b->defaultValue.Value();
    else if (auto* f = dynamic_cast<VXFloatInput*>(pin))
        text << *f->value.ValuePtr() << "/" << f->defaultValue.Value() << " " << f->minimum.Value() << ".."
             << f->maximum.Value() << " rate " << f->dragRate.Value();
    else if (auto* s = dynamic_cast<VStringInput*>(pin))
        text << s->ValueText() << "/" << s->DefaultText();
    else if (auto* d = dynamic_cast<VDeviceInput*>(pin))
    {
        text << "devices";
        for (int32_t type : d->acceptedDeviceTypes) text << " " << type;
    }
    else if (auto* v = dynamic_cast<VVec2Input*>(pin))
        text << v->value.Value().x << "," << v->value.Value().y << "/" << v->defaultValue.Value().x << ","
             << v->defaultValue.Value().y;
    else if (pin && pin->DataTypeId() == PinDataType_VXObject)
        text << "kind " << pin->AcceptedObjectKind();
    return text.str();
}

class LayerMakersProbe : public Vorexa4App
{
public:
    std::vector<int> types;
    std::map<int, MadeNode> made;
    int updates = 0;

    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        UndoController* undo = GetUndoController();
        const int32_t edits = undo ? undo->EditCounter() : 0;
        for (int type : types)
        {
            VLayerNode* node = CreateNodeOfType(type, nullptr, glm::vec2(48.0f, 24.0f));
            if (!node) continue;
            MadeNode& m = made[type];
            m.typeId = node->TypeId();
            m.pinCount = node->inputs.size() + node->outputs.size();
            std::vector<std::string> parts;
            if (node->InLife) parts.push_back("in-life");
            if (node->OutLife) parts.push_back("out-life");
            for (size_t i = 0; i < node->inputs.size(); ++i)
            {
                VNodeInput* pin = node->inputs[i];
                parts.push_back("in " + pin->name + ": " + std::to_string(pin->DataTypeId()));
                if (std::string s = StartOf(pin); !s.empty()) m.starts[std::to_string(i)] = s;
            }
            for (VNodeOutput* pin : node->outputs) parts.push_back("out " + pin->name + ": " + std::to_string(pin->DataTypeId()));
            for (size_t i = 0; i < parts.size(); ++i) m.pins += (i ? "; " : "") + parts[i];
            m.flags = node->nodeFlags & (NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_NoDelete |
                                         NodeFlag_PreviewIcon | NodeFlag_DynamicPins);
            RemoveObject(node);
        }
        undoEdits = (undo ? undo->EditCounter() : 0) - edits;
    }
    int32_t undoEdits = -1;
};

constexpr uint32_t W = NodeFlag_AdaptivePins, B = NodeFlag_BypassIcon, F = NodeFlag_NoDelete,
                   P = NodeFlag_PreviewIcon, D = NodeFlag_DynamicPins;

// A maker's row: its lifelines and pins, its node flags and the starting values of inputs.
struct Row
{
    int type;
    const char* pins;  // data types by number: 1 Float, 2 Integer, 3 Boolean, 4 String ...
    uint32_t flags;
    std::map<std::string, std::string> starts;
};

void ExpectRows(const LayerMakersProbe& app, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        ASSERT_EQ(app.made.count(row.type), 1u);
        const MadeNode& m = app.made.at(row.type);
        EXPECT_EQ(m.pins, row.pins);
        EXPECT_EQ(m.flags, row.flags);
        for (const auto& [input, start] : row.starts)
        {
            ASSERT_EQ(m.starts.count(input), 1u) << "input " << input;
            EXPECT_EQ(m.starts.at(input), start) << "input " << input;
        }
    }
}
}  // namespace

TEST(LayerMakersStartup, EveryTypeIsMadeAsItselfAndTheSelfBuiltOnesStartAsTheirRowsSay)
{
    const std::vector<Row> rows = {
        {42, "in Device: 18; in Beacon name: 4; out New message: 9; out Position: 13; out Orientation: 13; "
             "out Acceleration: 13; out Velocity: 13; out LED Position: 14; out LED Acceleration: 14; "
             "out LED Velocity: 14", B, {}},
        {50, "in-life; out-life; in Play?: 3", B, {}},
        {51, "in-life; in Input: 1", W | B | D, {}},
        {52, "in Input: 1", W | D, {}},
        {56, "in Input: 1; in Input: 1; out Output: 11", 0, {}},
        {57, "in Input: 1; in Input: 1; in Input: 1; out Output: 13", 0, {}},
        {59, "in Input: 16; out Transform: 81", B | D, {}},
        {62, "in Object: 16; out Properties: 20", 0, {}},
        {73, "in Input: 1; in Range: 11; out Value: 1", B, {}},
        {74, "in Input: 3; out Value: 3", B, {}},
        {80, "in Input: 7; in Horizontal: 3; in Vertical: 3; out Output: 7", B | P, {}},
        {81, "in Input: 1", W | D, {}},
        {83, "in Input: 1", W | D, {}},
        {86, "in X: 2; in Y: 2; out Resolution: 21", 0, {{"0", "1920/1920"}, {"1", "1080/1080"}}},
        // These two rebuild their pins from a stored program, so a Mapping input chosen for
        // them comes back as one.
        {89, "in Input: 16; out Name: 4", W | D, {}},
        {90, "in Input: 7; out Resolution: 21", W | D, {}},
        {94, "in Key: 4; out Value: 4", 0, {}},
        {95, "out Blend mask: 7", B | F | P, {}},
        {96, "out FPS: 2; out delta: 1", 0, {}},
        {97, "in Device: 18; out Streaming: 3", 0, {}},
        {98, "in-life; out-life; in Device: 18; in Streaming: 3", B, {}},
        {99, "in Run Once: 9; in Reset: 9; out Output: 9", 0, {}},
        {100, "in Duration: 10; in Marker: 23; in Use marker: 3; out Value: 1", B, {{"1", "kind 30"}, {"2", "0/0"}}},
        {101, "in Duration: 10; in Marker: 23; in Use marker: 3; out Value: 1", B, {{"1", "kind 30"}, {"2", "0/0"}}},
        {103, "out Time: 10", 0, {}},
        {106, "in Range: 11; out Output: 1", 0, {{"0", "0,1/0,1"}}},
        {107, "in-life; out-life; in Input: 1", W | B | D, {}},
        {108, "out Output: 1", W | D, {}},
        {110, "out Output: 1", W | D, {}},
        {114, "in Marker: 23; out Trigger: 9", 0, {{"0", "kind 30"}}},
        {115, "in Input: 7; in Red: 3; in Green: 3; in Blue: 3; in Alpha: 3; out Output: 7", B | P,
         {{"1", "1/1"}, {"2", "1/1"}, {"3", "1/1"}, {"4", "0/0"}}},
        {117, "in Target: 1", W | B | D, {}},
    };

    // Every type of the range, the ones whose class lays out its pins included; those whose
    // constructor is told to make its starting pins must have some.
    std::vector<int> range = {157};
    for (int t = 37; t <= 123; ++t)
        if (t < 45 || t > 49) range.push_back(t);
    range.erase(std::remove_if(range.begin(), range.end(), [](int t) { return t >= 53 && t <= 55; }), range.end());
    const std::vector<int> startingPins = {61, 70, 77, 79, 85, 92, 93, 118, 120, 121};

    vxtest::ScopedAppFolders folders;
    LayerMakersProbe app;
    app.types = range;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataLayerMakers_" + std::to_string(getpid()), 3), 0);
    ASSERT_GE(app.updates, 2);

    EXPECT_EQ(range.size(), 80u);
    // The makers set their pins' starting values silently: making nodes is no edit.
    EXPECT_EQ(app.undoEdits, 0);
    for (int type : range)
    {
        SCOPED_TRACE(type);
        ASSERT_EQ(app.made.count(type), 1u);
        EXPECT_EQ(app.made.at(type).typeId, type);
    }
    for (int type : startingPins) EXPECT_GT(app.made.at(type).pinCount, 0u) << type;
    ExpectRows(app, rows);
}

// The event, flow, comparison, arithmetic, network and texture-end nodes whose makers lay out
// their own pins, as the real start-up leaves their makers.
TEST(LayerMakersStartup, TheEventFlowNetworkAndTextureEndMakersStartAsTheirRowsSay)
{
    const std::string hello = "Hello world!/Hello world!";
    const std::string channel = "1/1 0..1 rate 5";
    std::vector<Row> rows = {
        {0, "out Run: 9", B, {}},
        {1, "out Run: 9", B, {}},
        {2, "out Run: 9", B, {}},
        {4, "in-life; in Input: 3; out True: 9; out False: 9", 0, {}},
        {8, "", D, {}},
        {20, "in Input: 1", W | P | D, {}},
        {24, "in-life; out-life; in Device: 18; in String: 4", 0, {{"0", "devices"}}},
        {32, "in-life; out-life; in Input: 1", W | D, {}},
        {36, "in Input: 1", W | B | D, {}},
        {45, "in-life; out-life; in Device: 18; in Message: 4", B, {{"0", "devices"}, {"1", hello}}},
        {46, "in Device: 18; out New message: 9; out Message: 4", B, {{"0", "devices"}}},
        {47, "in-life; out-life; in Device: 18; in Message: 4", B, {{"0", "devices"}, {"1", hello}}},
        {48, "in Device: 18; out New message: 9; out Message: 4", B, {{"0", "devices"}}},
        {53, "out Texture: 7", B | F | P, {}},
        {54, "in-life; in Texture: 7", B | F | P, {}},
        {55, "in Input: 7; in R: 1; in G: 1; in B: 1; in A: 1; out Output: 7", B | P,
         {{"1", channel}, {"2", channel}, {"3", channel}, {"4", channel}}},
        {139, "in Input: 18; out New data: 9; out Output: 8; out Resolution: 21; out Image RGB: 8", P,
         {{"0", "devices 10034"}}},
        {153, "in-life; out Tick 1: 9; out Tick 2: 9", D, {}},
    };
    // The typed-on-first-wire nodes: one Float placeholder until a wire types them.
    for (int type : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25, 31}) rows.push_back({type, "in Input: 1", W | D, {}});

    // The rows whose class's constructor lays out the pins; those told to make their starting
    // pins must have some.
    const std::vector<int> byConstructor = {3, 5, 6, 7, 9, 21, 22, 23, 26, 27, 28, 29, 30, 33, 34, 35, 49, 134, 135};
    const std::vector<int> startingPins = {3, 5, 22, 23, 29, 30, 33, 34};

    vxtest::ScopedAppFolders folders;
    LayerMakersProbe app;
    for (const Row& row : rows) app.types.push_back(row.type);
    app.types.insert(app.types.end(), byConstructor.begin(), byConstructor.end());
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataEventMakers_" + std::to_string(getpid()), 3), 0);
    ASSERT_GE(app.updates, 2);
    EXPECT_EQ(app.undoEdits, 0);
    for (int type : app.types) EXPECT_EQ(app.made.count(type) ? app.made.at(type).typeId : -1, type);
    for (int type : startingPins) EXPECT_GT(app.made.count(type) ? app.made.at(type).pinCount : 0u, 0u) << type;
    ExpectRows(app, rows);
}
