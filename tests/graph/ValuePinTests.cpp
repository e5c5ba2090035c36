// Value and string pins: their "Data" records, the property ids they give their node, numbers
// JSON cannot hold, and values carried over a wire between real nodes.
#include "core/util/ClusterLink.h"
#include "ExecutionTestNodes.h"
#include "GraphTestKit.h"
#include "TypedPinTestKit.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace
{
class ValuePinTest : public GraphTest
{
protected:
    static std::string DataJson(VNodeInputOutput& pin)
    {
        std::string out;
        JsonWriter w(out);
        pin.WriteData(w);
        return out;
    }
    static void ReadDataText(VNodeInputOutput& pin, const std::string& text)
    {
        rapidjson::Document d = Parse(text);
        ASSERT_FALSE(d.HasParseError()) << text;
        pin.ReadData(d);
    }
};

struct RoundTripCase
{
    const char* label;
    int32_t dataType;
    std::function<void(VNodeInput&)> fill;
};

// A node whose update doubles its float and tags its text; its pins come from the factories.
class RelayNode : public VLayerNode
{
public:
    explicit RelayNode(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f))
    {
        floatIn = dynamic_cast<VXFloatInput*>(AddInput(PinDataType_Float, "Number"));
        textIn = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Text"));
        boolIn = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Flag"));
        floatOut = dynamic_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Twice"));
        textOut = dynamic_cast<VStringOutput*>(AddOutput(PinDataType_String, "Tagged"));
        boolOut = dynamic_cast<VBooleanOutput*>(AddOutput(PinDataType_Boolean, "Not"));
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Update(VLayerNode*) override
    {
        ++updates;
        floatOut->value = floatIn->GetValue() * 2.0f;
        textOut->SetValue("[" + textIn->GetValue() + "]");
        boolOut->value = !boolIn->GetValue();
    }

    VXFloatInput* floatIn = nullptr;
    VStringInput* textIn = nullptr;
    VBooleanInput* boolIn = nullptr;
    VXFloatOutput* floatOut = nullptr;
    VStringOutput* textOut = nullptr;
    VBooleanOutput* boolOut = nullptr;
    int updates = 0;
};

std::vector<uint32_t> IdsFrom(const VXObject& object, size_t first)
{
    std::vector<uint32_t> ids;
    for (size_t i = first; i < object.Properties.size(); ++i) ids.push_back(object.Properties[i]->PropertyId);
    return ids;
}
} // namespace

TEST_F(ValuePinTest, PinRecordsRoundTripByteForByte)
{
    const std::vector<RoundTripCase> cases = {
        {"float", PinDataType_Float,
         [](VNodeInput& p) {
             auto& f = dynamic_cast<VXFloatInput&>(p);
             f.value.SetSilently(2.5f);
             f.minimum.SetSilently(-3.0f);
             f.maximum.SetSilently(0.1f);
             f.dragRate.SetSilently(2);
             f.mode.SetSilently(1);
             f.defaultValue.SetSilently(1.25f);
         }},
        {"boolean", PinDataType_Boolean,
         [](VNodeInput& p) {
             auto& b = dynamic_cast<VBooleanInput&>(p);
             b.value.SetSilently(true);
             b.defaultValue.SetSilently(false);
         }},
        {"colour", PinDataType_Color,
         [](VNodeInput& p) {
             auto& c = dynamic_cast<VColorInput&>(p);
             c.value.SetSilently(PinColor(0.25f, 0.5f, 0.7f, 1.0f));
             c.defaultValue.SetSilently(PinColor(1.0f, 0.0f, 0.0f, 0.5f));
         }},
        {"resolution", PinDataType_Resolution,
         [](VNodeInput& p) {
             auto& r = dynamic_cast<VXResolutionInput&>(p);
             r.value.SetSilently(glm::ivec2(1280, 720));
             r.minimum.SetSilently(glm::ivec2(2, 3));
             r.maximum.SetSilently(glm::ivec2(4096, 2160));
             r.dragRate.SetSilently(3);
             r.defaultValue.SetSilently(glm::ivec2(640, 480));
         }},
        {"string", PinDataType_String,
         [](VNodeInput& p) {
             auto& s = dynamic_cast<VStringInput&>(p);
             s.value.SetSilently("a \"quoted\" text \xC3\xBC with \\ and a newline\n");
             s.defaultValue.SetText("short");
         }},
    };
    TestNode* node = MakeNode();
    for (const RoundTripCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::unique_ptr<VNodeInput> first = CreateInputPin(c.dataType, "Pin", node, 2);
        ASSERT_NE(first, nullptr);
        c.fill(*first);
        first->tooltip = "tip";
        const std::string written = PinJson(*first);
        first.reset();  // frees its id for the pin read back

        std::unique_ptr<VNodeInput> second = CreateInputPin(c.dataType, "Pin", node, 2);
        rapidjson::Document d = Parse(written);
        ASSERT_FALSE(d.HasParseError()) << written;
        second->ReadJson(d);
        EXPECT_EQ(PinJson(*second), written);
        EXPECT_EQ(PinJson(*second), written);  // writing does not change the pin
    }
}

TEST_F(ValuePinTest, FactoriesMakeValueAndStringPinsByDataType)
{
    struct Row
    {
        int32_t type;
        int32_t displayType;
        float widgetWidth;
    };
    const std::vector<Row> rows = {{PinDataType_Float, 41, 60.0f},   {PinDataType_Boolean, 40, 60.0f},
                                   {PinDataType_String, 45, 120.0f}, {PinDataType_Color, 46, 160.0f},
                                   {PinDataType_CameraProperties, 59, 120.0f}, {PinDataType_Resolution, 44, 120.0f}};
    TestNode* node = MakeNode();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.type);
        auto in = CreateInputPin(r.type, "In", node, 0);
        auto out = CreateOutputPin(r.type, "Out", node);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(in->DataTypeId(), r.type);
        EXPECT_EQ(out->DataTypeId(), r.type);
        EXPECT_EQ(in->displayType, r.displayType);
        EXPECT_EQ(out->displayType, r.displayType);
        EXPECT_FLOAT_EQ(in->GetWidgetWidth(), r.widgetWidth);
        EXPECT_FLOAT_EQ(out->GetWidgetWidth(), 60.0f);
        EXPECT_EQ(in->name, "In");
        EXPECT_TRUE(out->isOutput);
    }
    for (int32_t type : {0, 24, 84, 86, 90, -1})
    {
        EXPECT_EQ(CreateInputPin(type, "x", node, 0), nullptr) << type;
        EXPECT_EQ(CreateOutputPin(type, "x", node), nullptr) << type;
    }
    auto colourOut = dynamic_cast<VColorOutput*>(CreateOutputPin(PinDataType_Color, "C", node).release());
    ASSERT_NE(colourOut, nullptr);
    EXPECT_EQ(colourOut->value, PinColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(colourOut->WatchText(), "0.00,0.00,0.00,1.00");
    delete colourOut;
    auto resolution = dynamic_cast<VXResolutionInput*>(CreateInputPin(PinDataType_Resolution, "R", node, 0).release());
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetValue(), glm::ivec2(1920, 1080));
    EXPECT_EQ(resolution->minimum.Value(), glm::ivec2(1, 1));
    delete resolution;
    auto colour = dynamic_cast<VColorInput*>(CreateInputPin(PinDataType_Color, "C", node, 0).release());
    EXPECT_EQ(colour->value.Value(), colour->defaultValue.Value());
    EXPECT_EQ(colour->value.Value().a, 1.0f);
    delete colour;
}

TEST_F(ValuePinTest, PropertyIdsKeepTheirNumbersAndNeverCollide)
{
    TestNode* node = MakeNode();
    const size_t before = node->Properties.size();
    for (int i = 0; i < 3; ++i) node->AddInput(PinDataType_Blank, "B");
    node->AddInput(PinDataType_Float, "Fourth");
    EXPECT_EQ(IdsFrom(*node, before), (std::vector<uint32_t>{1003, 503, 528, 553, 578, 603}));

    size_t mark = node->Properties.size();
    node->AddInput(PinDataType_Boolean, "Fifth");
    EXPECT_EQ(IdsFrom(*node, mark), (std::vector<uint32_t>{1004, 604}));
    mark = node->Properties.size();
    node->AddInput(PinDataType_Resolution, "Sixth");
    EXPECT_EQ(IdsFrom(*node, mark), (std::vector<uint32_t>{1005, 505, 530, 555, 605}));

    // Far past 25 inputs every id is still unique on the node.
    while (node->inputs.size() < 60) node->AddInput(PinDataType_Float, "More");
    node->AddInput(PinDataType_String, "Text");
    std::set<uint32_t> seen;
    for (VXCallbackPropertyBase* p : node->Properties)
        EXPECT_TRUE(seen.insert(p->PropertyId).second) << "id " << p->PropertyId << " twice";
    auto* late = dynamic_cast<VXFloatInput*>(node->inputs[25]);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->value.PropertyId, kPinExtendedIdBase);
    EXPECT_EQ(late->minimum.PropertyId, kPinExtendedIdBase + 1);
    EXPECT_EQ(late->defaultValue.PropertyId, kPinExtendedIdBase + 5);
    auto* early = dynamic_cast<VXFloatInput*>(node->inputs[24]);
    EXPECT_EQ(early->maximum.PropertyId, 549u);

    // Ids are for undo and live edits only: a pin record names none of them.
    const std::string record = PinJson(*late);
    EXPECT_EQ(record.find(std::to_string(kPinExtendedIdBase)), std::string::npos);
    EXPECT_EQ(record.find("PropertyId"), std::string::npos);

    // A variable's pin has fixed ids; removing a pin takes its properties off the node.
    TestVariable variable;
    VXFloatInput varPin(&variable);
    EXPECT_EQ(varPin.name, "Value");
    EXPECT_EQ(varPin.value.PropertyId, 147u);
    EXPECT_EQ(varPin.minimum.PropertyId, 500u);
    EXPECT_EQ(varPin.mode.PropertyId, 575u);
    EXPECT_EQ(varPin.dragRate.Value(), 7);
    VStringInput varText(&variable);
    EXPECT_EQ(varText.value.PropertyId, 147u);
    EXPECT_EQ(varText.defaultValue.PropertyId, 600u);

    mark = node->Properties.size();
    std::unique_ptr<VNodeInput> extra = CreateInputPin(PinDataType_Float, "Extra", node, 70);
    EXPECT_EQ(node->Properties.size(), mark + 6);
    extra.reset();
    EXPECT_EQ(node->Properties.size(), mark);
}

TEST_F(ValuePinTest, InfinityAndNanNeverReachTheFile)
{
    TestNode* node = MakeNode();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        double written;
    };
    for (const Case& c : {Case{inf, 1.0}, Case{-inf, 1.0}, Case{nan, 0.0}})
    {
        auto pin = std::unique_ptr<VXFloatInput>(
            dynamic_cast<VXFloatInput*>(CreateInputPin(PinDataType_Float, "F", node, 0).release()));
        pin->value.SetSilently(c.value);
        pin->defaultValue.SetSilently(c.value);
        pin->minimum.SetSilently(nan);
        pin->maximum.SetSilently(inf);
        const std::string record = PinJson(*pin);
        rapidjson::Document d = Parse(record);
        ASSERT_FALSE(d.HasParseError()) << record;
        EXPECT_DOUBLE_EQ(d["Data"]["Value"].GetDouble(), c.written);
        EXPECT_DOUBLE_EQ(d["Data"]["Default"].GetDouble(), c.written);
        EXPECT_DOUBLE_EQ(d["Data"]["Min"][0].GetDouble(), 0.0);
        EXPECT_DOUBLE_EQ(d["Data"]["Max"][0].GetDouble(), 1.0);
    }
    auto colour = CreateInputPin(PinDataType_Color, "C", node, 0);
    dynamic_cast<VColorInput&>(*colour).value.SetSilently(PinColor(nan, inf, 0.5f, -inf));
    rapidjson::Document d = Parse(PinJson(*colour));
    ASSERT_FALSE(d.HasParseError());
    const JsonValue& v = d["Data"]["Value"];
    EXPECT_EQ(v[0].GetDouble(), 0.0);
    EXPECT_EQ(v[1].GetDouble(), 1.0);
    EXPECT_EQ(v[2].GetDouble(), 0.5);
    EXPECT_EQ(v[3].GetDouble(), 1.0);
}

TEST_F(ValuePinTest, ReadingValueDataTakesOnlyWhatIsWellFormed)
{
    TestNode* node = MakeNode();
    auto* f = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "F"));
    f->ResetRange();
    ReadDataText(*f, R"({"Value": 3.5})");
    EXPECT_FLOAT_EQ(f->GetValue(), 3.5f);
    EXPECT_FLOAT_EQ(f->defaultValue.Value(), 3.5f);  // follows the value without "Default"
    EXPECT_FLOAT_EQ(f->minimum.Value(), -kFloatPinRangeLimit);
    // A stored bound reads back as written, within the float limits.
    ReadDataText(*f, R"({"Min": [-1e30], "Max": [1e30]})");
    EXPECT_FLOAT_EQ(f->minimum.Value(), -1e30f);
    EXPECT_FLOAT_EQ(f->maximum.Value(), 1e30f);
    ReadDataText(*f, R"({"Min": -5, "Max": []})");
    EXPECT_FLOAT_EQ(f->minimum.Value(), -1e30f);
    EXPECT_FLOAT_EQ(f->maximum.Value(), 1e30f);
    ReadDataText(*f, R"({"Min": [-1e39], "Max": [1e39]})");
    EXPECT_EQ(f->minimum.Value(), -kFloatPinRangeLimit);
    EXPECT_EQ(f->maximum.Value(), kFloatPinRangeLimit);
    ReadDataText(*f, R"({"Min": [0], "Max": [5], "Default": 7})");
    f->ResetToDefault();
    EXPECT_FLOAT_EQ(f->GetValue(), 5.0f);

    auto* b = dynamic_cast<VBooleanInput*>(node->AddInput(PinDataType_Boolean, "B"));
    ReadDataText(*b, R"({"Value": 1})");
    EXPECT_FALSE(b->GetValue());
    ReadDataText(*b, R"({"Value": true})");
    EXPECT_TRUE(b->GetValue());
    EXPECT_TRUE(b->defaultValue.Value());

    auto* r = dynamic_cast<VXResolutionInput*>(node->AddInput(PinDataType_Resolution, "R"));
    ReadDataText(*r, R"({"Value": [1920.7, 1080.2]})");
    EXPECT_EQ(r->GetValue(), glm::ivec2(1920, 1080));
    ReadDataText(*r, R"({"Value": [800], "Min": [], "Max": [1e12, 1e12]})");  // short arrays are skipped
    EXPECT_EQ(r->GetValue(), glm::ivec2(1920, 1080));
    EXPECT_EQ(r->maximum.Value(), glm::ivec2(536870911));

    auto* c = dynamic_cast<VColorInput*>(node->AddInput(PinDataType_Color, "C"));
    const PinColor before = c->GetValue();
    ReadDataText(*c, R"({"Value": [0.1, 0.2], "Default": [1, 1, 1]})");
    EXPECT_EQ(c->GetValue(), before);

    // A number no float holds would be an infinity, which a save writes as 1: it is no value.
    auto* g = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "G"));
    ReadDataText(*g, R"({"Value": 2, "Default": 2})");
    ReadDataText(*g, R"({"Value": 1e39, "Default": -1e39})");
    EXPECT_FLOAT_EQ(g->GetValue(), 2.0f);
    EXPECT_FLOAT_EQ(g->defaultValue.Value(), 2.0f);
    EXPECT_NE(DataJson(*g).find("\"Value\": 2"), std::string::npos) << DataJson(*g);
    ReadDataText(*c, R"({"Value": [0.5, 1e39, 0.5, 1], "Default": [0.25, 0.25, 0.25, 1]})");
    EXPECT_EQ(c->GetValue(), before);
    EXPECT_EQ(c->defaultValue.Value(), PinColor(0.25f, 0.25f, 0.25f, 1.0f));

    // A variable pin writes its default as "Value" while a layer template is written.
    TestVariable variable;
    VXFloatInput varPin(&variable);
    varPin.value.SetSilently(9.0f);
    varPin.defaultValue.SetSilently(4.0f);
    gLayerTemplateWriteDepth = 1;
    EXPECT_NE(DataJson(varPin).find("\"Value\": 4"), std::string::npos) << DataJson(varPin);
    EXPECT_NE(DataJson(*f).find("\"Value\": 5"), std::string::npos) << DataJson(*f);
    gLayerTemplateWriteDepth = 0;
}

TEST_F(ValuePinTest, StringInputKeepsLongValuesAndShortDefaults)
{
    TestNode* node = MakeNode();
    auto* s = dynamic_cast<VStringInput*>(node->AddInput(PinDataType_String, "S"));
    ASSERT_NE(s, nullptr);
    const std::string forty(40, 'x');
    ReadDataText(*s, "{\"Value\": \"" + forty + "\"}");
    EXPECT_EQ(s->ValueText(), forty);
    EXPECT_EQ(s->DefaultText(), std::string(31, 'x'));
    s->ResetToDefault();
    EXPECT_EQ(s->ValueText(), std::string(31, 'x'));

    s->SetValue(std::string(100, 'y'));
    EXPECT_EQ(s->ValueText().size(), 100u);
    EXPECT_EQ(s->DefaultText(), std::string(31, 'y'));

    // A cut never splits a character: 30 letters and a two-byte letter keep only the 30.
    s->SetValue(std::string(30, 'a') + "\xC3\xA9" + "tail");
    EXPECT_EQ(s->DefaultText(), std::string(30, 'a'));

    char outside[32] = {};
    s->value.AttachBuffer(outside);
    s->value.SetSilently(std::string(50, 'z'));
    EXPECT_EQ(std::string(outside), std::string(31, 'z'));
    EXPECT_EQ(s->ValueText(), std::string(31, 'z'));
    s->value.AttachBuffer(nullptr);

    TestVariable variable;
    VStringInput varText(&variable);
    varText.SetValue("start");
    varText.value.SetSilently("changed");
    gLayerTemplateWriteDepth = 1;
    EXPECT_EQ(DataJson(varText), R"({"Value": "start","Default": "start"})");
    gLayerTemplateWriteDepth = 0;
    EXPECT_EQ(DataJson(varText), R"({"Value": "changed","Default": "start"})");

    auto out = CreateOutputPin(PinDataType_String, "O", node);
    auto& text = dynamic_cast<VStringOutput&>(*out);
    text.SetValue("same");
    text.SetValue("same");
    EXPECT_EQ(text.WatchText(), "same");
    text.AdoptValue(&varText);
    EXPECT_EQ(text.value, "changed");
}

TEST_F(ValuePinTest, ValuesTravelFromARealOutputToAnInputByPull)
{
    auto* source = CreateObjectWithNewId<RelayNode>();
    auto* sink = CreateObjectWithNewId<RelayNode>();
    ASSERT_NE(source->floatIn, nullptr);
    ASSERT_NE(source->textOut, nullptr);
    source->floatIn->value.SetSilently(1.5f);
    source->textIn->SetValue("abc");
    source->boolIn->value.SetSilently(true);

    // An unconnected input gives its own value.
    sink->floatIn->value.SetSilently(2.5f);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 2.5f);

    // On connecting, the output takes the input's value until its node writes one.
    source->floatOut->AdoptValue(sink->floatIn);
    EXPECT_FLOAT_EQ(source->floatOut->value, 2.5f);

    Wire(source->floatOut, sink->floatIn);
    Wire(source->textOut, sink->textIn);
    Wire(source->boolOut, sink->boolIn);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 2.5f);

    sink->Execute(nullptr);
    EXPECT_EQ(source->updates, 1);
    EXPECT_EQ(sink->updates, 1);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 3.0f);
    EXPECT_FLOAT_EQ(sink->floatOut->value, 6.0f);
    EXPECT_EQ(sink->textOut->value, "[[abc]]");
    EXPECT_TRUE(sink->boolOut->value);  // not of not

    // A value read through its own property once the wire is gone.
    sink->floatIn->Disconnect(source->floatOut);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 2.5f);
}

TEST_F(ValuePinTest, AFloatInputWiredToATimecodeReadsItsSeconds)
{
    auto* source = CreateObjectWithNewId<RelayNode>();
    auto* sink = CreateObjectWithNewId<RelayNode>();
    auto* time = dynamic_cast<VXTimeCodeOutput*>(source->AddOutput(PinDataType_Timecode, "Time"));
    ASSERT_NE(time, nullptr);
    time->value.seconds = 3;
    sink->floatIn->value.SetSilently(0.5f);
    Wire(time, sink->floatIn);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 3.0f);
    sink->floatIn->Disconnect(time);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 0.5f);
}

// A Float input wired straight to an output of another type (neither Float nor Timecode) reads
// 0 like the pin conversion does, never its own value behind the wire.
TEST_F(ValuePinTest, AFloatInputWiredToAnotherTypeReadsZero)
{
    auto* source = CreateObjectWithNewId<RelayNode>();
    auto* sink = CreateObjectWithNewId<RelayNode>();
    source->boolOut->value = true;
    sink->floatIn->value.SetSilently(4.5f);
    Wire(source->boolOut, sink->floatIn);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(ReadFloatInput(sink->floatIn), 0.0f);
    sink->floatIn->Disconnect(source->boolOut);
    EXPECT_FLOAT_EQ(sink->floatIn->GetValue(), 4.5f);
    EXPECT_FLOAT_EQ(ReadFloatInput(sink->floatIn), 4.5f);
}

namespace
{
// A string pin's text field, clicked, the caret sent to the end, a character typed and the
// field left with Enter: the whole text of any length comes back with the character, a "|"
// is never typed, and a pin bound to a 32-byte outside text keeps 31 bytes of it.
TEST_F(ValuePinTest, TheTextFieldOfAStringPinEditsTheWholeText)
{
    RecordingClusterLink cluster;
    cluster.enabled = true;
    SetClusterLink(&cluster);
    struct Unset
    {
        ~Unset() { SetClusterLink(nullptr); }
    } unset;
    TestNode* node = MakeNode();
    std::string long60;
    while (long60.size() < 60) long60 += "ab\xC3\xA9";  // "abé": a cut at 31 bytes would split an é
    struct Case
    {
        const char* what;
        std::string before;
        const char* typed;
        bool bound;
        std::string after;
    } cases[] = {
        {"a long text read from a file", long60, "!", false, long60 + "!"},
        {"a short text", "cue", "s", false, "cues"},
        {"a bar is refused", "cue", "|", false, "cue"},
        {"an outside 32-byte text", std::string(30, 'n'), "xy", true, std::string(30, 'n') + "x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* s = dynamic_cast<VStringInput*>(node->AddInput(PinDataType_String, "S"));
        ASSERT_NE(s, nullptr);
        char outside[32] = {};
        if (c.bound) s->value.AttachBuffer(outside);
        ReadDataText(*s, "{\"Value\": \"" + c.before + "\"}");
        undo->ClearHistory();
        WidgetPanel panel;
        ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 2;
        auto draw = [&] { s->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
        panel.Idle(draw);
        panel.Click(draw, panel.Centre());
        ImGui::GetIO().KeysDown[1] = true;
        panel.Idle(draw);
        ImGui::GetIO().KeysDown[1] = false;
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        panel.Idle(draw);
        // While typing, the peers are sent the text as it grows; nothing is in the history yet.
        bool queued = false;
        for (const auto& edit : undo->PendingLiveEdits()) queued = queued || edit->property == &s->value;
        EXPECT_EQ(queued, c.after != c.before);
        EXPECT_EQ(undo->History().size(), 0u);
        undo->DropAllLiveEdits();
        ImGui::GetIO().KeysDown[2] = true;
        panel.Idle(draw);
        ImGui::GetIO().KeysDown[2] = false;
        panel.Idle(draw);
        EXPECT_EQ(s->ValueText(), c.after);
        EXPECT_EQ(undo->History().size(), c.after == c.before ? 0u : 1u);
        s->value.AttachBuffer(nullptr);
    }
}
}  // namespace

TEST_F(ValuePinTest, AColourEditEndsWhenItsWidgetIsNoLongerDrawn)
{
    // While the user edits a colour, the owning variable's curves, DMX and links leave it
    // alone. A widget that stops being drawn in the middle of the edit (its row hidden by a new
    // wire, its panel folded) can no longer see its own release: the edit must end with it, or
    // the value would stay deaf to every driver for good.
    TestNode* node = MakeNode();
    auto* colour = dynamic_cast<VColorInput*>(node->AddInput(PinDataType_Color, "Tint"));
    ASSERT_NE(colour, nullptr);
    WidgetPanel panel;
    bool shown = true;
    auto draw = [&] {
        if (shown) colour->DrawValueWidget(nullptr, ImVec2(0, 0), 0);
    };
    panel.Idle(draw);
    // The first drag field of the editor (red).
    const ImVec2 red(panel.min.x + 6.0f, panel.Centre().y);
    panel.Frame(draw, red, false);
    panel.Frame(draw, red, true);
    panel.Frame(draw, ImVec2(red.x + 4.0f, red.y), true);
    EXPECT_TRUE(static_cast<bool>(colour->editing)) << "pressing a field of the editor begins the edit";

    shown = false;
    panel.Frame(draw, ImVec2(red.x + 8.0f, red.y), true);
    panel.Frame(draw, ImVec2(red.x + 8.0f, red.y), true);
    EXPECT_FALSE(static_cast<bool>(colour->editing)) << "the widget went while the button was held";
    panel.Frame(draw, red, false);
    EXPECT_FALSE(static_cast<bool>(colour->editing));

    // Shown again, the widget edits as before: a press begins an edit, the release ends it.
    // (Long enough after the first press that this one is no double click, which would type.)
    shown = true;
    for (int i = 0; i < 30; ++i) panel.Idle(draw);
    panel.Frame(draw, red, false);
    panel.Frame(draw, red, true);
    EXPECT_TRUE(static_cast<bool>(colour->editing));
    panel.Frame(draw, red, false);
    panel.Frame(draw, red, false);
    EXPECT_FALSE(static_cast<bool>(colour->editing));

    // A flag set by code reads as it was set.
    colour->editing = true;
    EXPECT_TRUE(static_cast<bool>(colour->editing));
    colour->editing = false;
    EXPECT_FALSE(static_cast<bool>(colour->editing));
}

TEST_F(ValuePinTest, DraggingAValueWidgetSendsEachStepToPeersAndLeavesOneUndoEntry)
{
    // The operator drags a pin's value on its row: peers follow every frame in which the value
    // moves, and the history gets one entry when the button is let go, never one per step.
    RecordingClusterLink cluster;
    cluster.enabled = true;
    SetClusterLink(&cluster);
    struct Unset
    {
        ~Unset() { SetClusterLink(nullptr); }
    } unset;
    TestNode* node = MakeNode();
    struct Case
    {
        const char* what;
        int32_t dataType;
        std::function<void(VNodeInput&)> prepare;  // a range and a drag rate of one step a pixel
        std::function<bool(VNodeInput&)> moved;     // the value left where it started
        float grabX;                                // where the drag begins, from the widget's left
        bool drags;                                 // false: a click edits it in one step
    };
    const Case cases[] = {
        {"float", PinDataType_Float,
         [](VNodeInput& p) {
             auto& f = dynamic_cast<VXFloatInput&>(p);
             f.minimum.SetSilently(0.0f);
             f.maximum.SetSilently(100.0f);
             f.dragRate.SetSilently(3);
         },
         [](VNodeInput& p) { return dynamic_cast<VXFloatInput&>(p).GetValue() > 0.0f; }, 30.0f, true},
        {"resolution", PinDataType_Resolution,
         [](VNodeInput& p) { dynamic_cast<VXResolutionInput&>(p).dragRate.SetSilently(3); },
         [](VNodeInput& p) { return dynamic_cast<VXResolutionInput&>(p).GetValue().x > 1920; }, 10.0f, true},
        {"colour", PinDataType_Color,
         [](VNodeInput& p) {
             auto& c = dynamic_cast<VColorInput&>(p);
             c.value.SetSilently(PinColor(0.0f, 0.5f, 0.5f, 1.0f));
         },
         [](VNodeInput& p) { return dynamic_cast<VColorInput&>(p).GetValue().r > 0.0f; }, 6.0f, true},
        {"boolean", PinDataType_Boolean, [](VNodeInput&) {},
         [](VNodeInput& p) { return dynamic_cast<VBooleanInput&>(p).GetValue(); }, 6.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VNodeInput* pin = node->AddInput(c.dataType, c.what);
        ASSERT_NE(pin, nullptr);
        c.prepare(*pin);
        undo->ClearHistory();
        undo->DropAllLiveEdits();
        WidgetPanel panel;
        auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
        panel.Idle(draw);
        const ImVec2 from(panel.min.x + c.grabX, panel.Centre().y);
        auto queued = [&] {
            bool any = false;
            for (const auto& edit : undo->PendingLiveEdits()) any = any || edit->property == pin->GetValueProperty();
            undo->DropAllLiveEdits();
            return any;
        };
        panel.Frame(draw, from, false);
        panel.Frame(draw, from, true);
        if (c.drags)
        {
            int steps = 0;
            for (int i = 1; i <= 4; ++i)
            {
                panel.Frame(draw, ImVec2(from.x + 8.0f * i, from.y), true);
                EXPECT_TRUE(queued()) << "step " << i;
                ++steps;
            }
            EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded while the button is held";
            panel.Frame(draw, ImVec2(from.x + 32.0f, from.y), true);
            EXPECT_FALSE(queued()) << "a frame in which the value stays sends nothing";
            EXPECT_EQ(steps, 4);
        }
        panel.Frame(draw, ImVec2(from.x + (c.drags ? 32.0f : 0.0f), from.y), false);
        panel.Idle(draw);
        EXPECT_TRUE(c.moved(*pin));
        EXPECT_EQ(undo->History().size(), 1u);
    }
}

// A colour pin's editor in its float mode, typed into: a number no float holds ("1e39" reads as
// an infinity) leaves the pin's colour as it was with no undo entry; a finite number is taken.
TEST_F(ValuePinTest, AColourPinTypedWithANumberNoFloatHoldsKeepsItsColour)
{
    TestNode* node = MakeNode();
    auto* colour = dynamic_cast<VColorInput*>(node->AddInput(PinDataType_Color, "Tint"));
    ASSERT_NE(colour, nullptr);
    struct Case
    {
        const char* typed;
        float red;
    };
    for (const Case& c : {Case{"1e39", 0.5f}, Case{"-1e39", 0.5f}, Case{"0.25", 0.25f}})
    {
        SCOPED_TRACE(c.typed);
        colour->value.SetSilently(PinColor(0.5f, 0.75f, 1.0f, 1.0f));
        undo->ClearHistory();
        WidgetPanel panel;
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 2;
        ImGui::SetColorEditOptions(ImGuiColorEditFlags_Float | ImGuiColorEditFlags_DisplayRGB |
                                   ImGuiColorEditFlags_InputRGB | ImGuiColorEditFlags_PickerHueBar);
        auto draw = [&] { colour->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
        panel.Idle(draw);
        // A double click on the red channel opens it for typing, its text selected.
        const ImVec2 red(panel.min.x + 6.0f, panel.Centre().y);
        panel.Click(draw, red);
        panel.Click(draw, red);
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        panel.Idle(draw);
        ImGui::GetIO().KeysDown[2] = true;
        panel.Idle(draw);
        ImGui::GetIO().KeysDown[2] = false;
        panel.Idle(draw);
        const PinColor v = colour->GetValue();
        EXPECT_FLOAT_EQ(v.r, c.red);
        EXPECT_FLOAT_EQ(v.g, 0.75f);
        EXPECT_FLOAT_EQ(v.b, 1.0f);
        EXPECT_FLOAT_EQ(v.a, 1.0f);
        EXPECT_EQ(undo->History().size(), c.red == 0.5f ? 0u : 1u);
    }
}

// A stored bound beyond what a float holds, on either side, reads as the float limit on that
// side: as a float it would be an infinity, which a save writes as 1 and the next load keeps.
TEST_F(ValuePinTest, AFloatRangeBeyondAFloatOnEitherSideReadsAsTheFloatLimit)
{
    TestNode* node = MakeNode();
    auto* f = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "F"));
    struct Case
    {
        const char* data;
        float minimum;
        float maximum;
    };
    for (const Case& c : {Case{R"({"Min": [1e39], "Max": [1e39]})", kFloatPinRangeLimit, kFloatPinRangeLimit},
                          Case{R"({"Min": [-1e39], "Max": [-1e39]})", -kFloatPinRangeLimit, -kFloatPinRangeLimit},
                          Case{R"({"Min": [-2], "Max": [3]})", -2.0f, 3.0f}})
    {
        f->ResetRange();
        ReadDataText(*f, c.data);
        EXPECT_EQ(f->minimum.Value(), c.minimum) << c.data;
        EXPECT_EQ(f->maximum.Value(), c.maximum) << c.data;
        // What is written reads back the same.
        rapidjson::Document d = Parse(DataJson(*f));
        ASSERT_FALSE(d.HasParseError());
        f->ResetRange();
        f->ReadData(d);
        EXPECT_EQ(f->minimum.Value(), c.minimum) << c.data;
        EXPECT_EQ(f->maximum.Value(), c.maximum) << c.data;
    }
}

// A value typed into one channel of a colour pin and left by pressing another channel ends the
// typed edit with its undo entry, and the press begins the next edit: while the button is held
// on the second channel the pin is still being edited, so its owning variable leaves it alone.
TEST_F(ValuePinTest, AColourChannelLeftForAnotherKeepsTheNextEditGoing)
{
    TestNode* node = MakeNode();
    auto* colour = dynamic_cast<VColorInput*>(node->AddInput(PinDataType_Color, "Tint"));
    ASSERT_NE(colour, nullptr);
    colour->value.SetSilently(PinColor(0.5f, 0.75f, 1.0f, 1.0f));
    undo->ClearHistory();
    WidgetPanel panel;
    ImGui::SetColorEditOptions(ImGuiColorEditFlags_Float | ImGuiColorEditFlags_DisplayRGB |
                               ImGuiColorEditFlags_InputRGB | ImGuiColorEditFlags_PickerHueBar);
    auto draw = [&] { colour->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    const float fields = panel.max.x - panel.min.x - ImGui::GetFrameHeight();
    const ImVec2 red(panel.min.x + 6.0f, panel.Centre().y);
    const ImVec2 green(panel.min.x + fields * 3.0f / 8.0f, panel.Centre().y);
    // A double click on the red channel opens it for typing, its text selected.
    panel.Click(draw, red);
    panel.Click(draw, red);
    ImGui::GetIO().AddInputCharactersUTF8("0.25");
    panel.Idle(draw);
    EXPECT_TRUE(static_cast<bool>(colour->editing)) << "typing is an edit";
    // The press on the green channel, held.
    panel.Frame(draw, green, false);
    panel.Frame(draw, green, true);
    panel.Frame(draw, green, true);
    EXPECT_FLOAT_EQ(colour->GetValue().r, 0.25f);
    EXPECT_EQ(undo->History().size(), 1u) << "the typed red is one undo entry";
    EXPECT_TRUE(static_cast<bool>(colour->editing)) << "the press on green began the next edit";
    panel.Frame(draw, green, false);
    panel.Idle(draw);
    EXPECT_FALSE(static_cast<bool>(colour->editing)) << "the release ends it";
    EXPECT_FLOAT_EQ(colour->GetValue().g, 0.75f);
}

namespace
{
// A value pin whose stored range has shrunk to one value ("Min" equal to "Max" in its record)
// keeps that value when its field is dragged: the range still holds the pin, where the field
// alone would take equal bounds for no bounds at all.
TEST_F(ValuePinTest, APinWhoseRangeIsOneValueKeepsItWhenDragged)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* what;
        int32_t dataType;
        const char* data;
        std::function<float(VNodeInput&)> first;  // the first component of the value
    } cases[] = {
        {"a float", PinDataType_Float, R"({"Value": 5, "Min": [5], "Max": [5], "Scroll": 3})",
         [](VNodeInput& p) { return static_cast<VXFloatInput&>(p).GetValue(); }},
        {"an integer", PinDataType_Integer, R"({"Value": 5, "Min": [5], "Max": [5], "Scroll": 3})",
         [](VNodeInput& p) { return static_cast<float>(static_cast<VIntegerInput&>(p).GetValue()); }},
        {"a two-vector", PinDataType_Vec2, R"({"Value": [5, 5], "Min": [5, 5], "Max": [5, 5], "Scroll": 3})",
         [](VNodeInput& p) { return static_cast<VVec2Input&>(p).GetValue().x; }},
        {"a three-vector", PinDataType_Vec3, R"({"Value": [5, 5, 5], "Min": [5, 5, 5], "Max": [5, 5, 5], "Scroll": 3})",
         [](VNodeInput& p) { return static_cast<VVec3Input&>(p).GetValue().x; }},
        {"a resolution", PinDataType_Resolution, R"({"Value": [5, 5], "Min": [5, 5], "Max": [5, 5], "Scroll": 3})",
         [](VNodeInput& p) { return static_cast<float>(static_cast<VXResolutionInput&>(p).GetValue().x); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* pin = dynamic_cast<VNodeInput*>(node->AddInput(c.dataType, c.what));
        ASSERT_NE(pin, nullptr);
        ReadDataText(*pin, c.data);
        ASSERT_EQ(c.first(*pin), 5.0f);
        WidgetPanel panel;
        auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
        panel.Idle(draw);
        // The first field, dragged to the right and to the left.
        const ImVec2 from(panel.min.x + 8.0f, panel.Centre().y);
        panel.DragRight(draw, from, 40.0f);
        EXPECT_EQ(c.first(*pin), 5.0f) << "dragged up";
        for (int i = 0; i < 30; ++i) panel.Idle(draw);
        panel.DragRight(draw, from, -40.0f);
        EXPECT_EQ(c.first(*pin), 5.0f) << "dragged down";
    }
}

// A float pin whose stored minimum lies above its maximum holds the maximum when its field is
// dragged, as resetting it to its default and the float variable's own value do: the lower
// bound is raised first and the upper one has the last word.
TEST_F(ValuePinTest, AFloatPinWhoseRangeIsInvertedHoldsTheMaximumWhenDragged)
{
    TestNode* node = MakeNode();
    auto* pin = dynamic_cast<VXFloatInput*>(node->AddInput(PinDataType_Float, "F"));
    ASSERT_NE(pin, nullptr);
    ReadDataText(*pin, R"({"Value": 2, "Min": [8], "Max": [2], "Scroll": 3, "Default": 5})");
    pin->ResetToDefault();
    ASSERT_EQ(pin->GetValue(), 2.0f) << "the reset takes the maximum";
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    const ImVec2 from(panel.min.x + 8.0f, panel.Centre().y);
    for (float dx : {40.0f, -40.0f})
    {
        for (int i = 0; i < 30; ++i) panel.Idle(draw);
        panel.DragRight(draw, from, dx);
        EXPECT_EQ(pin->GetValue(), 2.0f) << "dragged by " << dx;
    }
}
}  // namespace
