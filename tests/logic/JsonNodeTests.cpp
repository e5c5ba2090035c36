// JSON Pack and JSON Unpack in a real node window: the text a pack node writes for each value
// type, what an unpack node accepts for each output type, pack wired into unpack, payloads that
// are refused, and the pair buttons with their undo step.
#include "LogicTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "logic/JsonNodes.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <rapidjson/document.h>

using namespace logictest;

namespace
{
class JsonNodesTest : public LogicNodesTest
{
protected:
    VXJSONPackNode* Pack() { return static_cast<VXJSONPackNode*>(Make(kJsonPackNodeType)); }
    VXJSONUnpackNode* Unpack() { return static_cast<VXJSONUnpackNode*>(Make(kJsonUnpackNodeType)); }
    // A new frame's pull of the node (and of what it is wired to).
    void Pull(VLayerNode* node)
    {
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        node->Execute(nullptr);
    }
    static void SetText(VNodeInput* pin, const std::string& text) { static_cast<VStringInput*>(pin)->SetValue(text); }
    static std::string PackText(VLayerNode* pack) { return static_cast<VStringOutput*>(pack->outputs[0])->value; }
};

// One value pin of a pack pair set to a value.
using Setter = std::function<void(VNodeInput*)>;

struct PackCase
{
    int32_t type;
    Setter set;
    const char* text;  // the whole packed text for the key "v"
};

const PackCase kPackCases[] = {
    {PinDataType_Integer, [](VNodeInput* p) { static_cast<VIntegerInput*>(p)->value.SetSilently(-7); }, R"({"v": -7})"},
    {PinDataType_Float, [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(0.1f); }, R"({"v": 0.1})"},
    {PinDataType_Float, [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(2.0f); }, R"({"v": 2.0})"},
    {PinDataType_Float, [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(1.0f / 3.0f); }, R"({"v": 0.33333})"},
    // A float is written from the digits that give it back, not from the double it widens to
    // (0.7f is 0.699999988...): a typed 0.7 reaches the reader as 0.7.
    {PinDataType_Float, [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(0.7f); }, R"({"v": 0.7})"},
    {PinDataType_Float, [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(-0.29f); }, R"({"v": -0.29})"},
    {PinDataType_Float,
     [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(std::numeric_limits<float>::infinity()); },
     R"({"v": 1.0})"},
    // JSON has no NaN: null keeps the text readable.
    {PinDataType_Float,
     [](VNodeInput* p) { static_cast<VXFloatInput*>(p)->value.SetSilently(std::numeric_limits<float>::quiet_NaN()); },
     R"({"v": null})"},
    {PinDataType_Boolean, [](VNodeInput* p) { static_cast<VBooleanInput*>(p)->value.SetSilently(true); }, R"({"v": true})"},
    {PinDataType_String, [](VNodeInput* p) { static_cast<VStringInput*>(p)->SetValue("say \"hi\"\n"); },
     R"({"v": "say \"hi\"\n"})"},
    {PinDataType_Vec2, [](VNodeInput* p) { static_cast<VVec2Input*>(p)->value.SetSilently(glm::vec2(1.0f, 2.5f)); },
     R"({"v": [1.0, 2.5]})"},
    {PinDataType_Vec3,
     [](VNodeInput* p) {
         static_cast<VVec3Input*>(p)->value.SetSilently(glm::vec3(0.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f));
     },
     R"({"v": [0.0, null, -1.0]})"},
    {PinDataType_Vec2Array, [](VNodeInput* p) { static_cast<VXVec2ArrayInput*>(p)->value = {{1, 2}, {3, 4}}; },
     R"({"v": [[1.0, 2.0], [3.0, 4.0]]})"},
    {PinDataType_Vec2Array, [](VNodeInput* p) { static_cast<VXVec2ArrayInput*>(p)->value = {{0.7f, 1.3f}}; },
     R"({"v": [[0.7, 1.3]]})"},
    {PinDataType_Vec3Array, [](VNodeInput*) {}, R"({"v": []})"},
    {PinDataType_Transform,
     [](VNodeInput* p) { static_cast<VXTransformInput*>(p)->value.SetSilently(transform3d::Identity()); },
     R"({"v": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0]})"},
    {PinDataType_TransformArray, [](VNodeInput* p) { static_cast<VXTransformArrayInput*>(p)->value = {transform3d::Filled(2)}; },
     R"({"v": [[2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0]]})"},
};
} // namespace

TEST_F(JsonNodesTest, PackWritesEachValueTypeInTheProgramsLayout)
{
    for (const PackCase& c : kPackCases)
    {
        VXJSONPackNode* pack = Pack();
        ASSERT_TRUE(pack->AddPair(c.type));
        SetText(pack->inputs[0], "v");
        c.set(pack->inputs[1]);
        Pull(pack);
        EXPECT_EQ(PackText(pack), c.text) << "type " << c.type;
        // Every text is JSON a strict reader takes.
        rapidjson::Document d;
        d.Parse(PackText(pack).c_str());
        EXPECT_FALSE(d.HasParseError()) << PackText(pack);
    }
}

TEST_F(JsonNodesTest, PackJoinsMembersInPinOrderAndWritesNothingWithoutPairs)
{
    VXJSONPackNode* pack = Pack();
    ASSERT_EQ(pack->outputs.size(), 1u);
    EXPECT_TRUE(pack->nodeFlags & NodeFlag_PerformanceHeavy);
    Pull(pack);
    EXPECT_EQ(PackText(pack), "");
    pack->AddPair(PinDataType_String);
    pack->AddPair(PinDataType_Integer);
    SetText(pack->inputs[0], "name");
    SetText(pack->inputs[1], "abc");
    SetText(pack->inputs[2], "n");
    SetInt(pack, 3, 5);
    Pull(pack);
    EXPECT_EQ(PackText(pack), R"({"name": "abc","n": 5})");
    // A type outside the menu adds nothing.
    EXPECT_FALSE(pack->AddPair(PinDataType_Color));
    EXPECT_EQ(pack->inputs.size(), 4u);
}

// Text from a device need not be UTF-8 (a Latin-1 "é" is the one byte E9): the packed text is
// still UTF-8 that a strict reader takes, each broken sequence of a key or a String value
// written as U+FFFD, while letters that are UTF-8 pass unchanged.
TEST_F(JsonNodesTest, PackWritesTextThatIsNoUtf8AsReplacementCharacters)
{
    struct Case
    {
        const char* key;
        const char* value;
        const char* text;
    } cases[] = {
        {"k", "caf\xE9", "{\"k\": \"caf\xEF\xBF\xBD\"}"},
        {"n\xFF", "ok", "{\"n\xEF\xBF\xBD\": \"ok\"}"},
        {"k", "Fête \xE2\x82\xAC", "{\"k\": \"Fête \xE2\x82\xAC\"}"},
        // A sequence cut short is one replacement; bytes no UTF-8 sequence can start with, an
        // overlong form and an encoded surrogate are one each per byte.
        {"k", "a\xE2\x82", "{\"k\": \"a\xEF\xBF\xBD\"}"},
        {"k", "\xC0\xAF", "{\"k\": \"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {"k", "\xED\xA0\x80", "{\"k\": \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {"k", "\xF4\x90\x80\x80!", "{\"k\": \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\"}"},
        {"k", "\xF0\x9F\x8E\xAC\x80", "{\"k\": \"\xF0\x9F\x8E\xAC\xEF\xBF\xBD\"}"},
    };
    for (const Case& c : cases)
    {
        VXJSONPackNode* pack = Pack();
        ASSERT_TRUE(pack->AddPair(PinDataType_String));
        SetText(pack->inputs[0], c.key);
        SetText(pack->inputs[1], c.value);
        Pull(pack);
        EXPECT_EQ(PackText(pack), c.text) << c.value;
        rapidjson::Document strict;
        strict.Parse<rapidjson::kParseValidateEncodingFlag>(PackText(pack).c_str());
        EXPECT_FALSE(strict.HasParseError()) << PackText(pack);
    }
}

namespace
{
// What one unpack output shows after a payload, as text, so one table covers every type.
std::string Shown(VNodeOutput* out)
{
    if (auto* f = dynamic_cast<VXFloatOutput*>(out)) return std::to_string(f->value);
    if (auto* i = dynamic_cast<VIntegerOutput*>(out)) return std::to_string(i->value);
    if (auto* b = dynamic_cast<VBooleanOutput*>(out)) return b->value ? "true" : "false";
    if (auto* s = dynamic_cast<VStringOutput*>(out)) return "'" + s->value + "'";
    std::string text;
    JsonWriter w(text);
    auto numbers = [&w](const float* v, int n) {
        w.StartArray();
        for (int k = 0; k < n; ++k) w.Double(v[k]);
        w.EndArray();
    };
    if (auto* v2 = dynamic_cast<VVec2Output*>(out)) numbers(&v2->value.x, 2);
    else if (auto* v3 = dynamic_cast<VVec3Output*>(out)) numbers(&v3->value.x, 3);
    else if (auto* t = dynamic_cast<VXTransformOutput*>(out))
    {
        float nine[9];
        for (int k = 0; k < 9; ++k) nine[k] = t->value[k];
        numbers(nine, 9);
    }
    else if (auto* a = dynamic_cast<VXVec2ArrayOutput*>(out))
    {
        w.StartArray();
        for (const glm::vec2& p : a->value) numbers(&p.x, 2);
        w.EndArray();
    }
    return text;
}

struct UnpackCase
{
    int32_t type;
    const char* payload;
    bool changes;  // whether the output takes the member
    const char* shown;  // what the output then shows (when it changes)
};

const UnpackCase kUnpackCases[] = {
    // A Float takes only a number written as a double; an Integer only an integer literal.
    {PinDataType_Float, R"({"a": 5})", false, ""},
    {PinDataType_Float, R"({"a": 5.0})", true, "5.000000"},
    {PinDataType_Float, R"({"a": 5e0})", true, "5.000000"},
    {PinDataType_Float, R"({"a": 1e300})", true, "340282346638528859811704183484516925440.000000"},
    {PinDataType_Integer, R"({"a": 5})", true, "5"},
    {PinDataType_Integer, R"({"a": 5.0})", false, ""},
    {PinDataType_Integer, R"({"a": 3000000000})", false, ""},
    {PinDataType_Integer, R"({"a": "5"})", false, ""},
    {PinDataType_Boolean, R"({"a": true})", true, "true"},
    {PinDataType_Boolean, R"({"a": 1})", false, ""},
    {PinDataType_String, R"({"a": "x\u0000y"})", true, "'x'"},
    {PinDataType_String, R"({"a": null})", false, ""},
    {PinDataType_Vec2, R"({"a": [1, 2]})", true, "[1.0, 2.0]"},
    {PinDataType_Vec2, R"({"a": [1, 2, 3]})", false, ""},
    {PinDataType_Vec2, R"({"a": [1, "2"]})", false, ""},
    {PinDataType_Vec2, R"({"a": [null, 2]})", false, ""},
    {PinDataType_Transform, R"({"a": 9})", false, ""},
    {PinDataType_Transform, R"({"a": [1, 2, 3, 4, 5, 6, 7, 8, 9]})", true, "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0]"},
    {PinDataType_Transform, R"({"a": [1, 2, 3, 4, 5, 6, 7, 8, {}]})", false, ""},
    {PinDataType_Vec2Array, R"({"a": [[1, 2], [3], [4, 5]]})", true, "[[1.0, 2.0], [4.0, 5.0]]"},
    {PinDataType_Vec2Array, R"({"a": []})", true, "[]"},
    {PinDataType_Vec2Array, R"({"a": [[1, 2], ["x", 3]]})", false, ""},
    // The first member of the name counts; a missing one changes nothing.
    {PinDataType_Integer, R"({"a": 1, "a": 2})", true, "1"},
    {PinDataType_Integer, R"({"A": 1})", false, ""},
};
} // namespace

TEST_F(JsonNodesTest, UnpackTakesOnlyMembersOfTheKindEachOutputAccepts)
{
    for (const UnpackCase& c : kUnpackCases)
    {
        VXJSONUnpackNode* unpack = Unpack();
        ASSERT_TRUE(unpack->AddPair(c.type));
        ASSERT_EQ(unpack->inputs.size(), 2u);
        ASSERT_EQ(unpack->outputs.size(), 2u);
        SetText(unpack->inputs[1], "a");
        const std::string before = Shown(unpack->outputs[1]);
        SetText(unpack->inputs[0], c.payload);
        Pull(unpack);
        const std::string after = Shown(unpack->outputs[1]);
        if (c.changes)
            EXPECT_EQ(after, c.shown) << c.payload;
        else
            EXPECT_EQ(after, before) << c.payload;
        EXPECT_EQ(unpack->statusBits, 0u) << c.payload;
    }
}

TEST_F(JsonNodesTest, PackWiredIntoUnpackCarriesEveryValueTypeAcross)
{
    VXJSONPackNode* pack = Pack();
    VXJSONUnpackNode* unpack = Unpack();
    for (int32_t type : kJsonPairValueTypes)
    {
        pack->AddPair(type);
        unpack->AddPair(type);
        const std::string key = "k" + std::to_string(type);
        SetText(pack->inputs[pack->inputs.size() - 2], key);
        SetText(unpack->inputs.back(), key);
    }
    // Values of each type a JSON text holds exactly (five decimals).
    SetInt(pack, 1, 42);
    SetFloat(pack, 3, -2.25f);
    SetText(pack->inputs[5], "tab\there");
    SetBool(pack, 7, true);
    static_cast<VVec2Input*>(pack->inputs[9])->value.SetSilently(glm::vec2(0.5f, -8.0f));
    static_cast<VVec3Input*>(pack->inputs[11])->value.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
    static_cast<VXVec2ArrayInput*>(pack->inputs[13])->value = {{1, 1}, {2, 2}};
    static_cast<VXVec3ArrayInput*>(pack->inputs[15])->value = {{1, 2, 3}};
    static_cast<VXTransformInput*>(pack->inputs[17])->value.SetSilently(transform3d::Filled(0.125f));
    static_cast<VXTransformArrayInput*>(pack->inputs[19])->value = {transform3d::Identity(), transform3d::Filled(4)};
    Wire(pack->outputs[0], unpack->inputs[0]);
    Pull(unpack);
    EXPECT_EQ(static_cast<VIntegerOutput*>(unpack->outputs[1])->value, 42);
    EXPECT_EQ(static_cast<VXFloatOutput*>(unpack->outputs[2])->value, -2.25f);
    EXPECT_EQ(static_cast<VStringOutput*>(unpack->outputs[3])->value, "tab\there");
    EXPECT_TRUE(static_cast<VBooleanOutput*>(unpack->outputs[4])->value);
    EXPECT_EQ(static_cast<VVec2Output*>(unpack->outputs[5])->value, glm::vec2(0.5f, -8.0f));
    EXPECT_EQ(static_cast<VVec3Output*>(unpack->outputs[6])->value, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(static_cast<VXVec2ArrayOutput*>(unpack->outputs[7])->value, (std::vector<glm::vec2>{{1, 1}, {2, 2}}));
    EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(unpack->outputs[8])->value, (std::vector<glm::vec3>{{1, 2, 3}}));
    EXPECT_EQ(static_cast<VXTransformOutput*>(unpack->outputs[9])->value, transform3d::Filled(0.125f));
    EXPECT_EQ(static_cast<VXTransformArrayOutput*>(unpack->outputs[10])->value,
              (std::vector<transform3d>{transform3d::Identity(), transform3d::Filled(4)}));
}

TEST_F(JsonNodesTest, RefusedPayloadsKeepTheOutputsAndShowAStatusUntilAGoodOneArrives)
{
    VXJSONUnpackNode* unpack = Unpack();
    unpack->AddPair(PinDataType_Integer);
    SetText(unpack->inputs[1], "n");
    SetText(unpack->inputs[0], R"({"n": 7})");
    Pull(unpack);
    auto* out = static_cast<VIntegerOutput*>(unpack->outputs[1]);
    ASSERT_EQ(out->value, 7);

    std::string huge = R"({"n": 1, "pad": ")";
    huge.append(10u << 20, 'x');
    huge += "\"}";
    const char* bad[] = {"not json", R"([1, 2])", R"({"n": 2} x)", R"({"n": 3)", "\xEF\xBB\xBF{\"n\": 4}"};
    for (const char* payload : bad)
    {
        logCapture.Reset();
        SetText(unpack->inputs[0], payload);
        Pull(unpack);
        EXPECT_EQ(out->value, 7) << payload;
        EXPECT_EQ(unpack->statusBits, static_cast<uint32_t>(NodeStatus_InvalidInputOutput)) << payload;
        // Cleared by a good payload, so that each bad one logs its own line.
        SetText(unpack->inputs[0], R"({"m": 0})");
        Pull(unpack);
        EXPECT_EQ(unpack->statusBits, 0u);
        EXPECT_TRUE(logCapture.Contains("JSON payload refused")) << payload;
    }
    logCapture.Reset();
    SetText(unpack->inputs[0], huge);
    Pull(unpack);
    Pull(unpack);
    EXPECT_EQ(out->value, 7);
    EXPECT_EQ(unpack->statusBits, static_cast<uint32_t>(NodeStatus_InvalidInputOutput));
    // One line for the refusal, not one per pull.
    const std::string text = logCapture.Text();
    EXPECT_NE(text.find("more than the 1048576"), std::string::npos) << text;
    EXPECT_EQ(text.find("JSON payload refused"), text.rfind("JSON payload refused"));
    // An empty payload changes nothing and is no fault.
    SetText(unpack->inputs[0], "");
    Pull(unpack);
    EXPECT_EQ(out->value, 7);
    EXPECT_EQ(unpack->statusBits, 0u);
}

TEST_F(JsonNodesTest, RemovingAPairTakesItsWiresAndOneUndoBringsBothPinsBack)
{
    VXJSONUnpackNode* unpack = Unpack();
    unpack->AddPair(PinDataType_Float);
    unpack->AddPair(PinDataType_Vec3);
    VXJSONPackNode* pack = Pack();
    pack->AddPair(PinDataType_Vec3);
    Wire(unpack->outputs[2], pack->inputs[1]);
    ASSERT_TRUE(pack->inputs[1]->IsConnected());
    undo->ClearHistory();

    ASSERT_TRUE(unpack->RemovePair());
    EXPECT_EQ(unpack->inputs.size(), 2u);
    EXPECT_EQ(unpack->outputs.size(), 2u);
    EXPECT_FALSE(pack->inputs[1]->IsConnected());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    window->ApplyPendingEdits();
    ASSERT_EQ(unpack->inputs.size(), 3u);
    ASSERT_EQ(unpack->outputs.size(), 3u);
    EXPECT_EQ(unpack->inputs[2]->name, "Key");
    EXPECT_EQ(unpack->outputs[2]->name, "Value");
    EXPECT_EQ(unpack->outputs[2]->DataTypeId(), PinDataType_Vec3);

    // The payload and its placeholder stay.
    EXPECT_TRUE(unpack->RemovePair());
    EXPECT_TRUE(unpack->RemovePair());
    EXPECT_FALSE(unpack->RemovePair());
    EXPECT_EQ(unpack->inputs.size(), 1u);
    EXPECT_EQ(unpack->outputs[0]->name, "JSON.dummy");
    // A pack node's pair goes key and value together, down to no inputs.
    EXPECT_TRUE(pack->RemovePair());
    EXPECT_TRUE(pack->inputs.empty());
    EXPECT_FALSE(pack->RemovePair());
}

TEST_F(JsonNodesTest, PairsComeBackFromTheSavedNode)
{
    VXJSONPackNode* pack = Pack();
    pack->AddPair(PinDataType_TransformArray);
    pack->AddPair(PinDataType_Boolean);
    SetText(pack->inputs[2], "on");
    SetBool(pack, 3, true);
    std::string record;
    {
        JsonWriter w(record);
        w.StartObject();
        pack->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document d;
    d.Parse(record.c_str());
    ASSERT_FALSE(d.HasParseError());
    VLayerNode* back = CreateNodeWithId(AllocateObjectId(), d, kJsonPackNodeType, window.get(), glm::vec2(0.0f));
    ASSERT_NE(back, nullptr);
    window->AddNode(back);
    ASSERT_EQ(back->inputs.size(), 4u);
    EXPECT_EQ(back->inputs[1]->DataTypeId(), PinDataType_TransformArray);
    Pull(back);
    EXPECT_EQ(PackText(back), R"({"": [],"on": true})");
}
