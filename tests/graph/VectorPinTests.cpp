// Vec2, vec3 and transform pins: ids and bounds, their records with the read limits, numbers
// JSON cannot hold, resets, values taken over by outputs, watch texts, and the vector widget
// dragged in real Dear ImGui frames.
#include "TypedPinTestKit.h"

#include "core/util/SmallDataHelpers.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using VectorPinTest = TypedPinTest;

// New pins start within about 3.4 x 10^8; a stored bound is read within the float limits.
constexpr float kStartBound = 340282336.0f;
constexpr float kReadLimit = 3.4028235e38f;

std::vector<uint32_t> VectorPinIdsFrom(const VXObject& object, size_t first)
{
    std::vector<uint32_t> ids;
    for (size_t i = first; i < object.Properties.size(); ++i) ids.push_back(object.Properties[i]->PropertyId);
    return ids;
}
} // namespace

TEST_F(VectorPinTest, PinsStartWithTheirIdsBoundsAndWidths)
{
    TestNode* node = MakeNode();
    struct Row
    {
        int32_t type;
        int32_t display;
        float width;
    };
    for (const Row& r : {Row{PinDataType_Vec2, 42, 120}, Row{PinDataType_Vec3, 43, 180}, Row{PinDataType_Transform, 67, 160}})
    {
        SCOPED_TRACE(r.type);
        node->AddInput(PinDataType_Blank, "B");
        const size_t mark = node->Properties.size();
        const int32_t i = static_cast<int32_t>(node->inputs.size());
        VNodeInput* in = node->AddInput(r.type, "In");
        const uint32_t u = static_cast<uint32_t>(i);
        // value, minimum, maximum, drag rate, default
        EXPECT_EQ(VectorPinIdsFrom(*node, mark), (std::vector<uint32_t>{1000 + u, 500 + u, 525 + u, 550 + u, 600 + u}));
        EXPECT_EQ(in->displayType, r.display);
        EXPECT_FLOAT_EQ(in->GetWidgetWidth(), r.width);
        auto out = CreateOutputPin(r.type, "Out", node);
        EXPECT_EQ(out->displayType, r.display);
    }
    auto v2 = Make<VVec2Input>(PinDataType_Vec2, node);
    EXPECT_EQ(v2->minimum.Value(), glm::vec2(-kStartBound));
    EXPECT_EQ(v2->maximum.Value(), glm::vec2(kStartBound));
    EXPECT_EQ(v2->dragRate.Value(), 4);
    auto t = Make<VXTransformInput>(PinDataType_Transform, node);
    EXPECT_EQ(t->GetValue(), transform3d::Identity());
    EXPECT_EQ(t->defaultValue.Value(), transform3d::Identity());
    EXPECT_FALSE(t->IsUnconnected());
    auto tOut = MakeOutput<VXTransformOutput>(PinDataType_Transform, node);
    EXPECT_EQ(tOut->value, transform3d::Filled(0.0f));

    gDefaultFloatRange[0] = -2.0f;
    gDefaultFloatRange[1] = 3.0f;
    TestVariable variable;
    VVec3Input v3(&variable);
    VXTransformInput vt(&variable);
    gDefaultFloatRange[0] = -100.0f;
    gDefaultFloatRange[1] = 100.0f;
    EXPECT_EQ(v3.value.PropertyId, 147u);
    EXPECT_EQ(v3.defaultValue.PropertyId, 600u);
    EXPECT_EQ(v3.minimum.Value(), glm::vec3(-2.0f));
    EXPECT_EQ(v3.maximum.Value(), glm::vec3(3.0f));
    EXPECT_EQ(v3.dragRate.Value(), 7);
    EXPECT_EQ(vt.maximum.Value(), transform3d::Filled(3.0f));
    EXPECT_EQ(vt.name, "Value");
}

TEST_F(VectorPinTest, RecordsAreReadWithinTheLimitsAndOnlyWhenWellFormed)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* label;
        int32_t type;
        const char* data;
        glm::vec3 value, minimum, maximum, defaultValue;
        int32_t dragRate;
    };
    const glm::vec3 lo(-3.4028235e38f), hi(3.4028235e38f);
    const Case cases[] = {
        {"vec2 without a default takes the value", PinDataType_Vec2, R"({"Value": [1, 2]})", {1, 2, 0}, lo, hi,
         {1, 2, 0}, 4},
        {"vec2 bounds within the read limit", PinDataType_Vec2, R"({"Value": [0, 0], "Min": [-1e39, 0], "Max": [1e39, 5]})",
         {0, 0, 0}, {-kReadLimit, 0, 0}, {kReadLimit, 5, 0}, {0, 0, 0}, 4},
        {"vec2 short or text arrays count as missing", PinDataType_Vec2,
         R"({"Value": [1], "Min": [1, "x"], "Max": [1, 2, 3], "Scroll": 2.5, "Default": [9, 9]})", {0, 0, 0}, lo, hi,
         {9, 9, 0}, 4},
        {"vec2 all members", PinDataType_Vec2, R"({"Value": [3, 4], "Min": [0, 1], "Max": [5, 6], "Scroll": 1, "Default": [2, 2]})",
         {3, 4, 0}, {0, 1, 0}, {5, 6, 0}, {2, 2, 0}, 1},
        {"vec3 without a value reads nothing", PinDataType_Vec3, R"({"Min": [0, 0, 0], "Scroll": 1, "Default": [1, 1, 1]})",
         {0, 0, 0}, lo, hi, {0, 0, 0}, 4},
        {"vec3 with a short value reads nothing", PinDataType_Vec3, R"({"Value": [1, 2], "Scroll": 1})", {0, 0, 0}, lo,
         hi, {0, 0, 0}, 4},
        // A component no float holds would be an infinity, saved back as 1: the member is no value.
        {"vec2 value and default beyond a float count as missing", PinDataType_Vec2,
         R"({"Value": [1e39, 2], "Default": [3, -1e39]})", {0, 0, 0}, lo, hi, {0, 0, 0}, 4},
        {"vec3 value beyond a float reads nothing", PinDataType_Vec3, R"({"Value": [1, 2, 1e39], "Scroll": 1})",
         {0, 0, 0}, lo, hi, {0, 0, 0}, 4},
        {"vec2 takes the largest float as saved", PinDataType_Vec2, R"({"Value": [3.4028234663852886e38, 1]})",
         {3.4028235e38f, 1, 0}, lo, hi, {3.4028235e38f, 1, 0}, 4},
        {"vec3 all members", PinDataType_Vec3,
         R"({"Value": [1, 2, 3], "Min": [-1, -2, -3], "Max": [4, 5, 6], "Scroll": 6, "Default": [7, 8, 9]})", {1, 2, 3},
         {-1, -2, -3}, {4, 5, 6}, {7, 8, 9}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A node pin's range is reset before its record is read, as a node does.
        if (c.type == PinDataType_Vec2)
        {
            auto pin = Make<VVec2Input>(c.type, node);
            pin->ResetRange();
            ReadDataText(*pin, c.data);
            EXPECT_EQ(pin->GetValue(), glm::vec2(c.value));
            EXPECT_EQ(pin->minimum.Value(), glm::vec2(c.minimum));
            EXPECT_EQ(pin->maximum.Value(), glm::vec2(c.maximum));
            EXPECT_EQ(pin->defaultValue.Value(), glm::vec2(c.defaultValue));
            EXPECT_EQ(pin->dragRate.Value(), c.dragRate);
        }
        else
        {
            auto pin = Make<VVec3Input>(c.type, node);
            pin->ResetRange();
            ReadDataText(*pin, c.data);
            EXPECT_EQ(pin->GetValue(), c.value);
            EXPECT_EQ(pin->minimum.Value(), c.minimum);
            EXPECT_EQ(pin->maximum.Value(), c.maximum);
            EXPECT_EQ(pin->defaultValue.Value(), c.defaultValue);
            EXPECT_EQ(pin->dragRate.Value(), c.dragRate);
        }
    }
}

TEST_F(VectorPinTest, WrittenRecordsReadBackWithFloatBoundsAtTheReadLimit)
{
    TestNode* node = MakeNode();
    auto pin = Make<VVec2Input>(PinDataType_Vec2, node);
    pin->ResetRange();
    pin->value.SetSilently(glm::vec2(1.5f, -2.25f));
    pin->defaultValue.SetSilently(glm::vec2(0.5f, 0.25f));
    pin->dragRate.SetSilently(5);
    const std::string data = DataJson(*pin);
    auto back = Make<VVec2Input>(PinDataType_Vec2, node);
    ReadDataText(*back, data);
    EXPECT_EQ(back->GetValue(), glm::vec2(1.5f, -2.25f));
    EXPECT_EQ(back->defaultValue.Value(), glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(back->dragRate.Value(), 5);
    EXPECT_EQ(back->minimum.Value(), glm::vec2(-kReadLimit));
    EXPECT_EQ(back->maximum.Value(), glm::vec2(kReadLimit));

    // A transform keeps position, rotation and scale apart.
    auto t = Make<VXTransformInput>(PinDataType_Transform, node);
    transform3d v;
    for (int i = 0; i < 9; ++i) v[i] = static_cast<float>(i + 1);
    t->value.SetSilently(v);
    t->defaultValue.SetSilently(transform3d::Filled(2.0f));
    t->minimum.SetSilently(transform3d::Filled(-std::numeric_limits<float>::infinity()));
    const std::string tData = DataJson(*t);
    rapidjson::Document d = Parse(tData);
    ASSERT_FALSE(d.HasParseError()) << tData;
    EXPECT_EQ(d["Value.Loc"][0].GetDouble(), 1.0);
    EXPECT_EQ(d["Value.Rot"][2].GetDouble(), 6.0);
    EXPECT_EQ(d["Value.Scale"][2].GetDouble(), 9.0);
    EXPECT_EQ(d["Min"].Size(), 9u);
    auto tBack = Make<VXTransformInput>(PinDataType_Transform, node);
    ReadDataText(*tBack, tData);
    EXPECT_EQ(tBack->GetValue(), v);
    EXPECT_EQ(tBack->defaultValue.Value(), transform3d::Filled(2.0f));
    EXPECT_EQ(tBack->minimum.Value(), transform3d::Filled(1.0f));  // an infinite bound was written as 1
    // Only the members that are there are taken.
    auto part = Make<VXTransformInput>(PinDataType_Transform, node);
    ReadDataText(*part, R"({"Value.Rot": [0, 90, 0], "Min": [1, 2], "Default": [1]})");
    transform3d expected = transform3d::Identity();
    expected.rotation.y = 90.0f;
    EXPECT_EQ(part->GetValue(), expected);
    EXPECT_EQ(part->minimum.Value(), transform3d::Filled(-kStartBound));
    EXPECT_EQ(part->defaultValue.Value(), expected);

    // A transform member with a number no float holds is not taken, so a save does not turn it
    // into 1.
    auto huge = Make<VXTransformInput>(PinDataType_Transform, node);
    ReadDataText(*huge, R"({"Value.Loc": [1e39, 0, 0], "Value.Scale": [2, 2, 2],
                            "Default": [0, 0, 0, 0, 0, 0, 1, 1, -1e39]})");
    expected = transform3d::Identity();
    expected.scale = glm::vec3(2.0f);
    EXPECT_EQ(huge->GetValue(), expected);
    EXPECT_EQ(huge->defaultValue.Value(), expected);  // as without a "Default": it follows the value
    d = Parse(DataJson(*huge));
    EXPECT_EQ(d["Value.Loc"][0].GetDouble(), 0.0);
    EXPECT_EQ(d["Default"][8].GetDouble(), 2.0);

    // A variable pin writes its default as its value inside a template.
    TestVariable variable;
    VVec3Input varPin(&variable);
    varPin.value.SetSilently(glm::vec3(1, 2, 3));
    varPin.defaultValue.SetSilently(glm::vec3(4, 5, 6));
    gLayerTemplateWriteDepth = 1;
    d = Parse(DataJson(varPin));
    gLayerTemplateWriteDepth = 0;
    EXPECT_EQ(d["Value"][2].GetDouble(), 6.0);
}

TEST_F(VectorPinTest, InfinityAndNanAreWrittenAsValidJson)
{
    TestNode* node = MakeNode();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto v3 = Make<VVec3Input>(PinDataType_Vec3, node);
    v3->value.SetSilently(glm::vec3(inf, nan, -inf));
    v3->defaultValue.SetSilently(glm::vec3(nan));
    auto v2 = Make<VVec2Input>(PinDataType_Vec2, node);
    v2->value.SetSilently(glm::vec2(nan, inf));
    auto t = Make<VXTransformInput>(PinDataType_Transform, node);
    t->value.SetSilently(transform3d::Filled(nan));
    t->maximum.SetSilently(transform3d::Filled(inf));
    for (VNodeInputOutput* pin : std::initializer_list<VNodeInputOutput*>{v3.get(), v2.get(), t.get()})
    {
        const std::string record = PinJson(*pin);
        rapidjson::Document d = Parse(record);
        ASSERT_FALSE(d.HasParseError()) << record;
    }
    rapidjson::Document d = Parse(DataJson(*v3));
    EXPECT_EQ(d["Value"][0].GetDouble(), 1.0);
    EXPECT_EQ(d["Value"][1].GetDouble(), 0.0);
    EXPECT_EQ(d["Value"][2].GetDouble(), 1.0);
    EXPECT_EQ(d["Default"][0].GetDouble(), 0.0);
    d = Parse(DataJson(*t));
    EXPECT_EQ(d["Value.Scale"][1].GetDouble(), 0.0);
    EXPECT_EQ(d["Max"][8].GetDouble(), 1.0);
    // Storing a NaN always counts as a change.
    undo->ClearHistory();
    t->value.Set(transform3d::Filled(nan), PropFlag_Edit);
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(VectorPinTest, ResetsClampVectorsButNotTransforms)
{
    TestNode* node = MakeNode();
    auto v2 = Make<VVec2Input>(PinDataType_Vec2, node);
    v2->defaultValue.SetSilently(glm::vec2(5, -5));
    v2->minimum.SetSilently(glm::vec2(0, 0));
    v2->maximum.SetSilently(glm::vec2(1, 1));
    undo->ClearHistory();
    v2->ResetToDefault();
    EXPECT_EQ(v2->GetValue(), glm::vec2(1, 0));
    EXPECT_EQ(undo->History().size(), 1u);
    auto v3 = Make<VVec3Input>(PinDataType_Vec3, node);
    v3->defaultValue.SetSilently(glm::vec3(5, -5, 0.5f));
    v3->minimum.SetSilently(glm::vec3(0));
    v3->maximum.SetSilently(glm::vec3(1));
    v3->ResetToDefault();
    EXPECT_EQ(v3->GetValue(), glm::vec3(1, 0, 0.5f));
    v3->ResetRange();
    EXPECT_EQ(v3->minimum.Value(), glm::vec3(-3.4028235e38f));
    EXPECT_EQ(v3->maximum.Value(), glm::vec3(3.4028235e38f));

    auto t = Make<VXTransformInput>(PinDataType_Transform, node);
    t->minimum.SetSilently(transform3d::Filled(0.0f));
    t->maximum.SetSilently(transform3d::Filled(1.0f));
    t->defaultValue.SetSilently(transform3d::Filled(7.0f));
    t->ResetToDefault();
    EXPECT_EQ(t->GetValue(), transform3d::Filled(7.0f));
    t->ResetRange();  // does nothing for a transform
    EXPECT_EQ(t->maximum.Value(), transform3d::Filled(1.0f));
}

TEST_F(VectorPinTest, OutputsTakeMatchingInputsAndInputsReadTheirWire)
{
    TestNode* node = MakeNode();
    auto in = Make<VVec3Input>(PinDataType_Vec3, node);
    in->value.SetSilently(glm::vec3(1, 2, 3));
    auto out = MakeOutput<VVec3Output>(PinDataType_Vec3, node);
    auto other = Make<VVec2Input>(PinDataType_Vec2, node);
    out->AdoptValue(other.get());
    EXPECT_EQ(out->value, glm::vec3(0));
    out->AdoptValue(in.get());
    EXPECT_EQ(out->value, glm::vec3(1, 2, 3));
    // A redirected value is read from its outside storage.
    glm::vec3 outside(7, 8, 9);
    in->value.Attach(&outside);
    out->AdoptValue(in.get());
    EXPECT_EQ(out->value, outside);

    auto reader = Make<VVec3Input>(PinDataType_Vec3, node);
    reader->Connect(out.get());
    EXPECT_EQ(reader->GetValue(), outside);
    EXPECT_FALSE(reader->IsUnconnected());

    auto tIn = Make<VXTransformInput>(PinDataType_Transform, node);
    auto tOut = MakeOutput<VXTransformOutput>(PinDataType_Transform, node);
    tIn->Connect(tOut.get());
    EXPECT_EQ(tIn->GetValue(), transform3d::Filled(0.0f));
    tOut->AdoptValue(tIn.get());
    EXPECT_EQ(tOut->value, transform3d::Identity());
}

TEST_F(VectorPinTest, WatchTextsShowTheComponents)
{
    TestNode* node = MakeNode();
    auto v2 = MakeOutput<VVec2Output>(PinDataType_Vec2, node);
    v2->value = glm::vec2(1.234f, -5.0f);
    EXPECT_EQ(v2->WatchText(), "1.23,-5.00");
    auto v3 = MakeOutput<VVec3Output>(PinDataType_Vec3, node);
    v3->value = glm::vec3(0.5f, 1.0f, 2.25f);
    EXPECT_EQ(v3->WatchText(), "0.50,1.00,2.25");
    auto t = MakeOutput<VXTransformOutput>(PinDataType_Transform, node);
    for (int i = 0; i < 9; ++i) t->value[i] = static_cast<float>(i);
    EXPECT_EQ(t->WatchText(), "P[0.00 1.00 2.00]\nR[3.00 4.00 5.00]\nS[6.00 7.00 8.00]");
    // The widest numbers still fit.
    t->value = transform3d::Filled(-3.4028235e38f);
    const std::string wide = t->WatchText();
    EXPECT_EQ(std::count(wide.begin(), wide.end(), '\n'), 2);
    EXPECT_EQ(wide.back(), ']');
}

TEST_F(VectorPinTest, AutomaticDragRateCoversTheVariableRange)
{
    struct Case
    {
        float minimum, maximum;
        bool variable;
        float speed;
    };
    const Case cases[] = {{-100, 100, false, 1.0f}, {-100, 100, true, 1.0f}, {0, 0.5f, true, 0.001f},
                          {0, 200000, true, 1000.0f}, {0, 50000, true, 100.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetDragSpeed(c.minimum, c.maximum, 7, c.variable), c.speed) << c.maximum << c.variable;
}

TEST_F(VectorPinTest, DraggingTheWidgetKeepsEachComponentInItsRangeWithOneRecord)
{
    TestNode* node = MakeNode();
    auto pin = Make<VVec2Input>(PinDataType_Vec2, node);
    pin->minimum.SetSilently(glm::vec2(0, 0));
    pin->maximum.SetSilently(glm::vec2(5, 100));
    pin->dragRate.SetSilently(3);  // one unit a pixel
    undo->ClearHistory();
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    EXPECT_NEAR(panel.max.x - panel.min.x, 120.0f, 1.0f);
    // The first field is the left part of the widget.
    const ImVec2 first(panel.min.x + 10.0f, panel.Centre().y);
    panel.DragRight(draw, first, 40.0f);
    EXPECT_FLOAT_EQ(pin->GetValue().x, 5.0f);
    EXPECT_FLOAT_EQ(pin->GetValue().y, 0.0f);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(pin->GetValue(), glm::vec2(0, 0));

    // A vec3 widget edits its own three fields the same way.
    auto v3 = Make<VVec3Input>(PinDataType_Vec3, node);
    v3->minimum.SetSilently(glm::vec3(-1));
    v3->maximum.SetSilently(glm::vec3(1));
    v3->dragRate.SetSilently(3);
    auto draw3 = [&] { v3->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw3);
    EXPECT_NEAR(panel.max.x - panel.min.x, 180.0f, 1.0f);
    panel.DragRight(draw3, ImVec2(panel.max.x - 10.0f, panel.Centre().y), -30.0f);
    EXPECT_EQ(v3->GetValue(), glm::vec3(0, 0, -1));

    // A variable's pin on "Automatic" drags in steps that fit its range: 0.001 for 0 to 0.5.
    TestVariable variable;
    VVec2Input varPin(&variable);
    varPin.minimum.SetSilently(glm::vec2(0.0f));
    varPin.maximum.SetSilently(glm::vec2(0.5f));
    auto drawVar = [&] { varPin.DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(drawVar);
    panel.DragRight(drawVar, ImVec2(panel.min.x + 10.0f, panel.Centre().y), 40.0f);
    EXPECT_GT(varPin.GetValue().x, 0.0f);
    EXPECT_LT(varPin.GetValue().x, 0.1f);
}

// A stored bound beyond what a float holds, on either side, reads as the float limit on that
// side, for every vector and transform pin: as a float it would be an infinity, which a save
// writes as 1, so the range would change after one save and load.
TEST_F(VectorPinTest, AVectorOrTransformRangeBeyondAFloatOnEitherSideReadsAsTheFloatLimit)
{
    TestNode* node = MakeNode();
    struct Case
    {
        double stored;  // every component of "Min" and of "Max"
        float read;
    };
    const Case cases[] = {{1e39, kReadLimit}, {-1e39, -kReadLimit}, {-1e300, -kReadLimit}, {2.5, 2.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        auto bounds = [&](int n)
        {
            std::string a = "[";
            for (int i = 0; i < n; ++i) a += (i ? ", " : "") + std::to_string(c.stored);
            return a + "]";
        };
        // std::to_string writes 1e39 in full; JSON reads it as the same double.
        const std::string v2 = R"({"Value": [0, 0], "Min": )" + bounds(2) + R"(, "Max": )" + bounds(2) + "}";
        const std::string v3 = R"({"Value": [0, 0, 0], "Min": )" + bounds(3) + R"(, "Max": )" + bounds(3) + "}";
        const std::string t9 = R"({"Min": )" + bounds(9) + R"(, "Max": )" + bounds(9) + "}";

        auto a = Make<VVec2Input>(PinDataType_Vec2, node);
        auto b = Make<VVec3Input>(PinDataType_Vec3, node);
        auto t = Make<VXTransformInput>(PinDataType_Transform, node);
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round == 0 ? "as stored" : "after a save and load");
            const std::string da = round == 0 ? v2 : DataJson(*a);
            const std::string db = round == 0 ? v3 : DataJson(*b);
            const std::string dt = round == 0 ? t9 : DataJson(*t);
            a->ResetRange();
            b->ResetRange();
            t->ResetRange();
            ReadDataText(*a, da);
            ReadDataText(*b, db);
            ReadDataText(*t, dt);
            EXPECT_EQ(a->minimum.Value(), glm::vec2(c.read));
            EXPECT_EQ(a->maximum.Value(), glm::vec2(c.read));
            EXPECT_EQ(b->minimum.Value(), glm::vec3(c.read));
            EXPECT_EQ(b->maximum.Value(), glm::vec3(c.read));
            EXPECT_EQ(t->minimum.Value(), transform3d::Filled(c.read));
            EXPECT_EQ(t->maximum.Value(), transform3d::Filled(c.read));
        }
    }
}
