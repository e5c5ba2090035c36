// Integer pins: their property ids, the enumerations and own labels, the records of every age,
// the watch texts, values passed on through linked outputs, and the value widget in real
// Dear ImGui frames.
#include "TypedPinTestKit.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/PinPropertyIds.h"

#include <set>

namespace
{
using IntegerPinTest = TypedPinTest;

std::vector<uint32_t> IdsFrom(const VXObject& object, size_t first)
{
    std::vector<uint32_t> ids;
    for (size_t i = first; i < object.Properties.size(); ++i) ids.push_back(object.Properties[i]->PropertyId);
    return ids;
}
} // namespace

TEST_F(IntegerPinTest, PropertiesTakeTheirIdsInOrderAndLeaveWithThePin)
{
    TestNode* node = MakeNode();
    for (int i = 0; i < 3; ++i) node->AddInput(PinDataType_Blank, "B");
    size_t mark = node->Properties.size();
    auto* pin = dynamic_cast<VIntegerInput*>(node->AddInput(PinDataType_Integer, "Count"));
    ASSERT_NE(pin, nullptr);
    // value, minimum, maximum, mode, labels, drag rate, default
    EXPECT_EQ(IdsFrom(*node, mark), (std::vector<uint32_t>{1003, 503, 528, 553, 578, 603, 628}));
    EXPECT_EQ(pin->minimum.Value(), -536870911);
    EXPECT_EQ(pin->maximum.Value(), 536870911);
    EXPECT_EQ(pin->dragRate.Value(), 4);
    EXPECT_EQ(pin->mode.Value(), 0);
    EXPECT_EQ(pin->displayType, 39);
    EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), 60.0f);

    // Past 25 inputs the ids stay unique on the node.
    while (node->inputs.size() < 40) node->AddInput(PinDataType_Integer, "More");
    std::set<uint32_t> seen;
    for (VXCallbackPropertyBase* p : node->Properties)
        EXPECT_TRUE(seen.insert(p->PropertyId).second) << "id " << p->PropertyId << " twice";

    mark = node->Properties.size();
    std::unique_ptr<VNodeInput> extra = CreateInputPin(PinDataType_Integer, "Extra", node, 70);
    EXPECT_EQ(node->Properties.size(), mark + 7);
    extra.reset();
    EXPECT_EQ(node->Properties.size(), mark);

    gDefaultIntegerRange[0] = -7;
    gDefaultIntegerRange[1] = 9;
    TestVariable variable;
    VIntegerInput varPin(&variable);
    gDefaultIntegerRange[0] = -100;
    gDefaultIntegerRange[1] = 100;
    EXPECT_EQ(varPin.name, "Value");
    EXPECT_EQ(varPin.value.PropertyId, 147u);
    EXPECT_EQ(varPin.minimum.PropertyId, 500u);
    EXPECT_EQ(varPin.maximum.PropertyId, 525u);
    EXPECT_EQ(varPin.mode.PropertyId, 550u);
    EXPECT_EQ(varPin.labels.PropertyId, 575u);
    EXPECT_EQ(varPin.dragRate.PropertyId, 600u);
    EXPECT_EQ(varPin.defaultValue.PropertyId, 625u);
    EXPECT_EQ(varPin.minimum.Value(), -7);
    EXPECT_EQ(varPin.maximum.Value(), 9);
    EXPECT_EQ(varPin.dragRate.Value(), 7);
}

TEST_F(IntegerPinTest, TheEnumeratorSetsTheWidgetWidth)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    struct Case
    {
        int32_t enumerator;
        float width;
    };
    const Case cases[] = {{2, 130}, {5, 130}, {10, 130}, {3, 90},  {4, 60},  {7, 120},   {1, 150}, {6, 150},
                          {8, 150}, {9, 150}, {11, 150}, {15, 150}, {16, 90}, {1000, 90}, {-2, 90}};
    for (const Case& c : cases)
    {
        pin->SetEnumerator(c.enumerator);
        EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), c.width) << c.enumerator;
    }
    pin->SetEnumerator(7);
    pin->SetEnumerator(0);
    EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), 120.0f);
    pin->SetEnumerator(-1);
    EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), 120.0f);
    EXPECT_EQ(pin->Enumerator(), -1);
    // Label mode has its own width.
    pin->mode.SetSilently(1);
    EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), 130.0f);
}

TEST_F(IntegerPinTest, EnumerationsListTheirRowsInOrder)
{
    const size_t rows[] = {0, 4, 6, 4, 12, 4, 21, 3, 10, 8, 3, 14, 3, 4, 9, 4};
    for (int32_t n = 1; n <= 15; ++n) EXPECT_EQ(VIntegerInput::EnumerationLabels(n).size(), rows[n]) << n;
    for (int32_t n : {0, -1, 16, 99}) EXPECT_TRUE(VIntegerInput::EnumerationLabels(n).empty()) << n;
    struct Case
    {
        int32_t enumerator, row;
        const char* label;
    };
    const Case cases[] = {{1, 3, "Default"},           {2, 5, "No change"},          {3, 2, "Error"},
                          {4, 1, "C#"},                {5, 0, "Pixel perfect"},      {6, 20, "HSV Saturation"},
                          {7, 2, "Tab"},               {8, 9, "SynchronizationTelemetry"}, {9, 7, "8:High"},
                          {10, 2, "GoTo selected marker"}, {11, 13, "FreezeOff"},    {12, 1, "Radial"},
                          {13, 2, "Free run & restart"}, {14, 8, "No frames"},       {15, 3, "All"}};
    for (const Case& c : cases)
    {
        const std::vector<std::string> labels = VIntegerInput::EnumerationLabels(c.enumerator);
        ASSERT_GT(labels.size(), static_cast<size_t>(c.row));
        EXPECT_EQ(labels[static_cast<size_t>(c.row)], c.label);
        EXPECT_STREQ(VIntegerInput::EnumerationLabel(c.enumerator, c.row), c.label);
    }
    // Rows past an enumeration's end (its table may go on) name nothing.
    EXPECT_EQ(VIntegerInput::EnumerationLabel(2, 6), nullptr);
    EXPECT_EQ(VIntegerInput::EnumerationLabel(11, 14), nullptr);
    EXPECT_EQ(VIntegerInput::EnumerationLabel(3, -1), nullptr);
}

TEST_F(IntegerPinTest, RecordsOfEveryAgeAreRead)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* label;
        int32_t presetEnumerator;
        const char* data;
        int32_t enumerator, value, minimum, maximum, defaultValue;
    };
    const int32_t lo = -536870911, hi = 536870911;
    const Case cases[] = {
        {"Enum maps older play states", 0, R"({"Enum": 2, "Value": 0})", 2, 5, lo, hi, 5},
        {"Enum maps the rest", 0, R"({"Enum": 2, "Value": 4})", 2, 2, lo, hi, 2},
        {"Enumerator stores unmapped", 0, R"({"Enumerator": 2, "Value": 0})", 2, 0, lo, hi, 0},
        {"no key maps the oldest order", 2, R"({"Value": 6})", 2, 4, lo, hi, 4},
        {"no key, oldest order, unknown", 2, R"({"Value": 9})", 2, 1, lo, hi, 1},
        {"Override then the oldest order", 0, R"({"Override": 2, "Value": 3})", 2, 5, lo, hi, 5},
        {"no mapping without enumeration 2", 0, R"({"Value": 6})", 0, 6, lo, hi, 6},
        {"Prop without Value", 0, R"({"Prop": 7})", 0, 7, lo, hi, 7},
        {"range kept within the limits", 0, R"({"Value": 1, "Min": [-2000000000], "Max": [2000000000]})", 0, 1, lo,
         hi, 1},
        {"range as an object", 0, R"({"Min": {"a": -5}, "Max": {"b": 5}})", 0, 0, -5, 5, 0},
        {"an empty range array is skipped", 0, R"({"Min": [], "Max": "x"})", 0, 0, lo, hi, 0},
        {"a huge value saturates", 0, R"({"Enumerator": 0, "Value": 1e12})", 0, 2147483647, lo, hi, 2147483647},
        {"a fraction is cut off", 0, R"({"Enumerator": 0, "Value": -3.75})", 0, -3, lo, hi, -3},
        {"a stored default", 0, R"({"Enumerator": 0, "Value": 3, "Default": 8})", 0, 3, lo, hi, 8},
        {"text values are no values", 0, R"({"Enumerator": 0, "Value": "3", "Default": "x"})", 0, 0, lo, hi, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
        pin->SetEnumerator(c.presetEnumerator);
        ReadDataText(*pin, c.data);
        EXPECT_EQ(pin->Enumerator(), c.enumerator);
        EXPECT_EQ(pin->GetValue(), c.value);
        EXPECT_EQ(pin->minimum.Value(), c.minimum);
        EXPECT_EQ(pin->maximum.Value(), c.maximum);
        EXPECT_EQ(pin->defaultValue.Value(), c.defaultValue);
    }
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    ReadDataText(*pin, R"({"Enumerator": -1, "Mode": 1, "Scroll": 2, "Labels": ["Local", "Global", 3, null]})");
    EXPECT_EQ(pin->mode.Value(), 1);
    EXPECT_EQ(pin->dragRate.Value(), 2);
    EXPECT_EQ(pin->labels.Items(), (std::vector<std::string>{"Local", "Global", "3", ""}));
    // Reading replaces the labels and records nothing.
    undo->ClearHistory();
    ReadDataText(*pin, R"({"Labels": {"x": "One"}})");
    EXPECT_EQ(pin->labels.Items(), (std::vector<std::string>{"One"}));
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(IntegerPinTest, WrittenRecordsReadBackAndVariablesWriteTheirOtherForms)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    pin->SetEnumerator(-1);
    pin->value.SetSilently(42);
    pin->minimum.SetSilently(-5);
    pin->maximum.SetSilently(50);
    pin->dragRate.SetSilently(3);
    pin->mode.SetSilently(1);
    pin->labels.SetSilently({"A", "B \"quoted\""});
    pin->defaultValue.SetSilently(7);
    const std::string data = DataJson(*pin);
    EXPECT_EQ(data, R"({"Enumerator": -1,"Value": 42,"Min": [-5],"Max": [50],"Scroll": 3,"Mode": 1,)"
                    R"("Labels": ["A", "B \"quoted\""],"Default": 7})");
    auto back = Make<VIntegerInput>(PinDataType_Integer, node);
    ReadDataText(*back, data);
    EXPECT_EQ(DataJson(*back), data);

    TestVariable variable;
    VIntegerInput varPin(&variable);
    varPin.SetEnumerator(6);
    varPin.value.SetSilently(3);
    varPin.defaultValue.SetSilently(1);
    rapidjson::Document d = Parse(DataJson(varPin));
    EXPECT_EQ(d["Mode"].GetInt(), 0);
    EXPECT_EQ(d["Labels"].Size(), 0u);
    EXPECT_EQ(d["Value"].GetInt(), 3);

    gExposedVariablesWriteDepth = 1;
    d = Parse(DataJson(varPin));
    const std::string nodePinExposed = DataJson(*pin);
    gExposedVariablesWriteDepth = 0;
    EXPECT_EQ(d["Mode"].GetInt(), 1);
    ASSERT_EQ(d["Labels"].Size(), 21u);
    EXPECT_STREQ(d["Labels"][0].GetString(), "Normal");
    EXPECT_STREQ(d["Labels"][20].GetString(), "HSV Saturation");
    EXPECT_EQ(nodePinExposed, data);  // node pins keep their own form

    gLayerTemplateWriteDepth = 1;
    d = Parse(DataJson(varPin));
    const std::string nodePinTemplate = DataJson(*pin);
    gLayerTemplateWriteDepth = 0;
    EXPECT_EQ(d["Value"].GetInt(), 1);
    EXPECT_EQ(nodePinTemplate, data);
}

TEST_F(IntegerPinTest, ValuesFollowLinkedOutputsAndResetToTheClampedDefault)
{
    TestNode* node = MakeNode();
    auto first = Make<VIntegerInput>(PinDataType_Integer, node);
    auto second = Make<VIntegerInput>(PinDataType_Integer, node);
    auto linked = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    auto third = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    first->value.SetSilently(1);
    second->value.SetSilently(2);
    third->value = 3;
    EXPECT_EQ(first->GetValue(), 1);
    first->Connect(linked.get());
    linked->value = 9;
    EXPECT_EQ(first->GetValue(), 9);
    linked->linkedInput = second.get();
    EXPECT_EQ(first->GetValue(), 2);
    second->Connect(third.get());
    EXPECT_EQ(first->GetValue(), 3);
    EXPECT_EQ(linked->GetValue(), 3);
    // A loop of links ends instead of running on.
    auto loop = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    loop->linkedInput = first.get();
    second->Disconnect(third.get());
    second->Connect(loop.get());
    (void)first->GetValue();

    auto reset = Make<VIntegerInput>(PinDataType_Integer, node);
    reset->minimum.SetSilently(0);
    reset->maximum.SetSilently(10);
    reset->defaultValue.SetSilently(25);
    undo->ClearHistory();
    reset->ResetToDefault();
    EXPECT_EQ(reset->GetValue(), 10);
    EXPECT_EQ(undo->History().size(), 1u);
    // An output takes an integer input's own value, and nothing from another pin.
    auto out = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    out->AdoptValue(reset.get());
    EXPECT_EQ(out->value, 10);
    EXPECT_EQ(out->changeCounter, -1);
}

TEST_F(IntegerPinTest, WatchTextsShowNumbersLabelsOrNothing)
{
    TestNode* node = MakeNode();
    auto out = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    struct Case
    {
        int32_t enumerator, value;
        const char* text;
    };
    const Case cases[] = {{0, -12, "-12"}, {3, 2, "Error"}, {6, 19, "HSV Hue"},  {15, 1, "Marker"},
                          {9, 1, ""},      {7, 0, ""},      {11, 0, ""},         {3, 4, "4"},
                          {1, -1, "-1"},   {2, 6, "Loop"},  {2, 7, "7"}};
    for (const Case& c : cases)
    {
        out->enumerator = c.enumerator;
        out->value = c.value;
        EXPECT_EQ(out->WatchText(), c.text) << c.enumerator << " " << c.value;
    }
    auto source = Make<VIntegerInput>(PinDataType_Integer, node);
    out->linkedInput = source.get();
    source->value.SetSilently(4);
    EXPECT_EQ(out->WatchText(), "4");
    source->mode.SetSilently(1);
    source->labels.SetSilently({"Local", "Global"});
    EXPECT_EQ(out->WatchText(), "Invalid label item");
    source->value.SetSilently(1);
    EXPECT_EQ(out->WatchText(), "Global [1]");
    source->value.SetSilently(-1);
    EXPECT_EQ(out->WatchText(), "Invalid label item");
    // A long label of two-byte characters (from a file or a variable's settings) is shown whole,
    // never cut inside a character.
    std::string longLabel;
    for (int i = 0; i < 200; ++i) longLabel += "\xc3\xa9";
    source->labels.SetSilently({longLabel});
    source->value.SetSilently(0);
    EXPECT_EQ(out->WatchText(), longLabel + " [0]");

    std::string record;
    JsonWriter w(record);
    out->enumerator = 13;
    out->WriteData(w);
    EXPECT_EQ(record, R"({"Override": 13})");
    auto back = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    ReadDataText(*back, record);
    EXPECT_EQ(back->enumerator, 13);
}

TEST_F(IntegerPinTest, LabelEditsAreUndoneAsAWholeList)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    pin->labels.SetSilently({"Local", "Global"});
    undo->ClearHistory();
    pin->labels.Set({"Local", "Global", "Both"});
    pin->labels.Set({"Local", "Global", "Both"});  // no change, no record
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(pin->labels.Items(), (std::vector<std::string>{"Local", "Global"}));
    EXPECT_TRUE(undo->Redo());
    EXPECT_EQ(pin->labels.Items(), (std::vector<std::string>{"Local", "Global", "Both"}));
}

TEST_F(IntegerPinTest, ChangeCounterWrapsAfter255)
{
    EXPECT_EQ(NextChangeCounter(0), 1);
    EXPECT_EQ(NextChangeCounter(254), 255);
    EXPECT_EQ(NextChangeCounter(255), 0);
    EXPECT_EQ(NextChangeCounter(-1), 0);
}

// ---- the value widget in real frames --------------------------------------------------------

// A label-mode pin whose value names none of its labels shows "(None)" and keeps the value:
// drawing changes nothing, so a peer (which never draws the pin) and a later undo hold what is
// shown. Reset while drawing, the value became 0 here only, and undoing the removal of the shown
// label gave the label back but not the pin's choice of it.
TEST_F(IntegerPinTest, LabelModeShowsNoneForAValueOutsideItsLabelsAndKeepsIt)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    pin->SetEnumerator(-1);
    pin->mode.SetSilently(1);
    pin->labels.SetSilently({"Local", "Global"});
    pin->value.SetSilently(5);
    undo->ClearHistory();
    undo->DropAllLiveEdits();
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    panel.Idle(draw);
    EXPECT_EQ(*pin->value.ValuePtr(), 5);
    EXPECT_EQ(pin->value.committed, 5);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_TRUE(undo->PendingLiveEdits().empty());

    // The shown label removed and the removal undone: the pin shows that label again.
    pin->value.SetSilently(1);
    pin->labels.Set({"Local"});
    panel.Idle(draw);
    panel.Idle(draw);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(pin->labels.Items(), (std::vector<std::string>{"Local", "Global"}));
    EXPECT_EQ(pin->GetValue(), 1);

    // Wired to an upstream out of range, the pin keeps what it stored.
    auto upstream = MakeOutput<VIntegerOutput>(PinDataType_Integer, node);
    upstream->value = 5;
    pin->Connect(upstream.get());
    panel.Idle(draw);
    panel.Idle(draw);
    EXPECT_EQ(*pin->value.ValuePtr(), 1);
    EXPECT_EQ(pin->GetValue(), 5);

    // Without labels nothing changes either.
    pin->Disconnect(upstream.get());
    pin->labels.SetSilently({});
    pin->value.SetSilently(3);
    panel.Idle(draw);
    EXPECT_EQ(*pin->value.ValuePtr(), 3);
}

TEST_F(IntegerPinTest, PickingALabelSetsTheValueOnceAndAlwaysMovesTheCounter)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    pin->SetEnumerator(-1);
    pin->mode.SetSilently(1);
    pin->labels.SetSilently({"Local", "Global", "Both"});
    undo->ClearHistory();
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    const ImVec2 combo = panel.Centre();

    struct Step
    {
        int row;
        int32_t value;
        int32_t counter;
        size_t records;
    };
    // The already selected row moves the counter but records nothing.
    const Step steps[] = {{0, 0, 1, 0}, {2, 2, 2, 1}, {1, 1, 3, 2}, {1, 1, 4, 2}};
    for (const Step& s : steps)
    {
        panel.Click(draw, combo);
        panel.Idle(draw);
        const ImVec2 row = panel.ComboRow(s.row);
        panel.Click(draw, row);
        panel.Idle(draw);
        EXPECT_EQ(pin->GetValue(), s.value) << s.row;
        EXPECT_EQ(pin->changeCounter, s.counter) << s.row;
        EXPECT_EQ(undo->History().size(), s.records) << s.row;
    }
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(pin->GetValue(), 2);
}

TEST_F(IntegerPinTest, EnumerationComboPicksARowAndPlainDragStepsTheCounter)
{
    TestNode* node = MakeNode();
    auto pin = Make<VIntegerInput>(PinDataType_Integer, node);
    pin->SetEnumerator(3);
    undo->ClearHistory();
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    EXPECT_NEAR(panel.max.x - panel.min.x, 90.0f, 1.0f);
    panel.Click(draw, panel.Centre());
    panel.Idle(draw);
    panel.Click(draw, panel.ComboRow(3));
    panel.Idle(draw);
    EXPECT_EQ(pin->GetValue(), 3);
    EXPECT_EQ(pin->changeCounter, 1);
    EXPECT_EQ(undo->History().size(), 1u);

    // A plain drag field: the value moves within the range, one record when released.
    auto plain = Make<VIntegerInput>(PinDataType_Integer, node);
    plain->minimum.SetSilently(0);
    plain->maximum.SetSilently(10);
    plain->dragRate.SetSilently(3);  // one step a pixel
    undo->ClearHistory();
    auto drawPlain = [&] { plain->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(drawPlain);
    panel.DragRight(drawPlain, panel.Centre(), 60.0f);
    EXPECT_EQ(plain->GetValue(), 10);
    EXPECT_GT(plain->changeCounter, 0);
    EXPECT_EQ(undo->History().size(), 1u);
}
