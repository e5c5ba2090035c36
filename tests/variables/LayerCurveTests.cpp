// Layer variables driven by their keyframe curves as the layer's timeline plays.
#include "layers/LayerTestKit.h"
#include "variables/VariablesTestKit.h"
#include "catalogue/LayerWindowVariables.h"
#include "core/object/LiveEdits.h"
#include "core/object/UpwardClasses.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/V1Curve.h"
#include "variables/VCameraPropertiesVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VVectorVariables.h"
#include "variables/VXTransformVariable.h"
#include "variables/VariableDmxInput.h"
#include "variables/WindowVariables.h"

#include <functional>

using namespace layertest;

namespace
{
class LayerCurveTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        GetVariableDmxInput().Clear();
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 2.0f, 10.0f);
        layer->CreateNewLayerVariables();
        custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
    }
    template <class T>
    T* Add(int32_t type)
    {
        auto* v = dynamic_cast<T*>(custom->CreateVariable(type));
        EXPECT_NE(v, nullptr);
        custom->Vars.items.push_back(v);
        v->InputSource.SetSilently(InputSource_Curve);
        return v;
    }
    static void Keys(V1Curve* c, std::initializer_list<std::array<double, 2>> keys)
    {
        c->Points.keys.clear();
        for (const auto& k : keys)
        {
            auto key = std::make_unique<CurveKey>();
            key->time = k[0];
            key->value = k[1];
            key->kind = CurveKey_Linear;
            c->Points.keys.push_back(std::move(key));
        }
        c->SortKeys();
    }
    void Step(double playhead)
    {
        timeline->playhead = playhead;
        layer->variables->StepVariables(true);
    }
    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VVariableSubList* custom = nullptr;
};
} // namespace

TEST_F(LayerCurveTest, NewVariablesCarryTheirCurvesInTheirColours)
{
    auto* f = Add<VFloatVariable>(VariableType_Float);
    auto* c = Add<VColorVariable>(VariableType_Color);
    ASSERT_EQ(f->curveSet->size(), 1u);
    EXPECT_FLOAT_EQ(f->CurveAt(0)->color[1], 0.27f);
    ASSERT_EQ(c->curveSet->size(), 4u);
    EXPECT_FLOAT_EQ(c->CurveAt(2)->color[2], 0.929f);
    // Removing the variable removes its curves.
    const uint32_t curveId = f->CurveAt(0)->VXId();
    custom->Vars.items.erase(std::find(custom->Vars.items.begin(), custom->Vars.items.end(), f));
    RemoveObject(f);
    EXPECT_EQ(FindObjectById(curveId), nullptr);
}

// A vector's curves start apart so that the editor shows them apart; a colour's start at its
// own components.
TEST_F(LayerCurveTest, NewCurvesStartAtTheirComponentsValues)
{
    struct Row
    {
        VVariable* variable;
        std::vector<double> starts;
    };
    auto* colour = Add<VColorVariable>(VariableType_Color);
    const PinColor c = colour->Value();
    ASSERT_FALSE(c[1] == 0.5f && c[2] == 0.5f) << "a colour whose components tell the rule apart";
    const Row rows[] = {
        {Add<VVec2Variable>(VariableType_Vec2), {0.45, 0.55}},
        {Add<VVec3Variable>(VariableType_Vec3), {0.35, 0.5, 0.65}},
        {colour, {c[0], c[1], c[2], c[3]}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.variable->dataType);
        ASSERT_EQ(row.variable->curveSet->size(), row.starts.size());
        for (size_t i = 0; i < row.starts.size(); ++i)
        {
            V1Curve* curve = row.variable->CurveAt(i);
            ASSERT_NE(curve, nullptr);
            ASSERT_GT(curve->Points.keys.size(), 0u);
            for (size_t k = 0; k < curve->Points.keys.size(); ++k)
                EXPECT_NEAR(curve->KeyAt(k).value, row.starts[i], 1e-6) << "curve " << i;
        }
    }
}

// A curve first takes the variable's value, then follows its keys over the layer's span.
TEST_F(LayerCurveTest, AFloatFollowsItsCurveAcrossTheLayer)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 10.0f}, -1);
    v->SetValue(4.0f, true);
    Step(3.0);
    EXPECT_FLOAT_EQ(v->Value(), 4.0f);  // flat at the value it had
    EXPECT_TRUE(v->curveSet->active);

    Keys(v->CurveAt(0), {{{0.0, 0.0}}, {{1.0, 1.0}}});
    struct Row
    {
        double playhead;
        float value;
    };
    for (const Row& row : {Row{2.0, 0.0f}, Row{7.0, 5.0f}, Row{9.5, 7.5f}, Row{20.0, 10.0f}})
    {
        Step(row.playhead);
        EXPECT_NEAR(v->Value(), row.value, 1e-4) << row.playhead;
        EXPECT_NEAR(v->CurveAt(0)->lastValue, row.value, 1e-4);
    }
    // Without the Curve input the curve no longer drives the value.
    v->InputSource.SetSilently(0);
    v->SetValue(1.0f, true);
    Step(7.0);
    EXPECT_FLOAT_EQ(v->Value(), 1.0f);
}

TEST_F(LayerCurveTest, AnIntegerRoundsItsCurveValue)
{
    auto* v = Add<VIntegerVariable>(VariableType_Integer);
    v->SetRange({0.0f, 10.0f}, -1);
    v->curveSet->active = true;
    Keys(v->CurveAt(0), {{{0.0, 0.0}}, {{1.0, 1.0}}});
    Step(2.0 + 10.0 * 0.25);  // 2.5 rounds away from zero
    EXPECT_EQ(v->Value(), 3);
}

// A range change keeps the keys at their absolute values.
TEST_F(LayerCurveTest, ARangeChangeRemapsTheKeys)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 10.0f}, -1);
    Keys(v->CurveAt(0), {{{0.0, 0.2}}, {{1.0, 0.4}}});
    v->SetRange({0.0f, 20.0f}, 0);
    EXPECT_NEAR(v->CurveAt(0)->KeyAt(0).value, 0.1, 1e-7);
    EXPECT_NEAR(v->CurveAt(0)->KeyAt(1).value, 0.2, 1e-7);
    EXPECT_FLOAT_EQ(v->Maximum(), 20.0f);
}

// A value edited while the layer plays is keyed at the layer's time as a fraction of its span.
TEST_F(LayerCurveTest, AnEditedValueIsKeyedAtTheLayersTime)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 10.0f}, -1);
    timeline->playhead = 4.5;  // a quarter into the layer
    Frame({layer});
    ASSERT_TRUE(layer->IsActive());
    v->CurveAt(0)->scale = 1.0f;
    undo->BeginTransaction("Edit");
    v->SetValue(8.0f, false);
    undo->EndTransaction(true);
    const V1Curve* c = v->CurveAt(0);
    ASSERT_EQ(c->KeyCount(), 3u);
    EXPECT_DOUBLE_EQ(c->KeyAt(1).time, 0.25);
    EXPECT_NEAR(c->KeyAt(1).value, 0.8, 1e-6);
}

// Turning "Curves.PanWithLayer" off turns the key times into timeline seconds, and back.
TEST_F(LayerCurveTest, PanWithLayerConvertsTheKeyTimes)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    Keys(v->CurveAt(0), {{{0.0, 0.0}}, {{0.5, 1.0}}});
    layer->PanWithLayer.Set(false);
    EXPECT_FALSE(v->CurveAt(0)->normalized);
    EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 7.0);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(layer->PanWithLayer.current);
    EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 0.5);
}

// A record that leaves "Curves.PanWithLayer" as it is (a peer's live edit of the value the
// layer already has, the same edit arriving twice) leaves the key times alone: only a real
// change of the flag turns fractions into seconds or back.
TEST_F(LayerCurveTest, ARecordThatLeavesPanWithLayerAsItIsLeavesTheKeyTimes)
{
    struct Case
    {
        const char* name;
        std::vector<bool> peerValues; // live edits applied in turn
        bool pans;
        double keyTime;
    };
    const Case cases[] = {
        {"the value it has", {true}, true, 0.5},
        {"off twice", {false, false}, false, 7.0},
        {"off, on, on", {false, true, true}, true, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* v = Add<VFloatVariable>(VariableType_Float);
        Keys(v->CurveAt(0), {{{0.0, 0.0}}, {{0.5, 1.0}}});
        for (bool value : c.peerValues)
        {
            const std::string message = "{\"Edits\":[{\"ObjectId\":" + std::to_string(layer->VXId()) +
                                        ",\"PropId\":" + std::to_string(kLayerPanWithLayerPropertyId) +
                                        ",\"Data\":{\"Prev\":" + (value ? "false" : "true") +
                                        ",\"Current\":" + (value ? "true" : "false") + "}}]}";
            ASSERT_TRUE(ApplyLiveEditsMessage(message));
        }
        EXPECT_EQ(layer->PanWithLayer.current, c.pans);
        EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, c.keyTime);
        layer->PanWithLayer.Set(true);
        EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 0.5);
    }
}

// Undo and redo of the flag, applied as records, change the key times over once each way.
TEST_F(LayerCurveTest, UndoAndRedoOfPanWithLayerChangeTheKeyTimesOverOnce)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    Keys(v->CurveAt(0), {{{0.0, 0.0}}, {{0.5, 1.0}}});
    layer->PanWithLayer.Set(false);
    ASSERT_TRUE(Undo());
    EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 0.5);
    ASSERT_TRUE(GetUndoController()->Redo());
    EXPECT_FALSE(layer->PanWithLayer.current);
    EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 7.0);
}

// Curves are written with the variable and read back with their ids and keys.
TEST_F(LayerCurveTest, CurvesTravelWithTheVariablesJson)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    Keys(v->CurveAt(0), {{{0.0, 0.1}}, {{0.5, 0.9}}});
    const uint32_t curveId = v->CurveAt(0)->VXId();
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        w.StartObject();
        WriteObjectIdentity(*v, w);
        v->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    custom->Vars.items.pop_back();
    RemoveObject(v);
    auto* back = dynamic_cast<VFloatVariable*>(CreateVariableFromJson(doc, custom));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->curveSet->size(), 1u);
    EXPECT_EQ(back->CurveAt(0)->VXId(), curveId);
    EXPECT_DOUBLE_EQ(back->CurveAt(0)->KeyAt(1).value, 0.9);
    EXPECT_TRUE(back->curveSet->active);
}

// Switching the built-in "Start" to curve input starts its curve flat at the layer's start, as
// a fraction of the layer's duration; the value itself stays.
TEST_F(LayerCurveTest, ABuiltInSwitchedToItsCurveStartsFlat)
{
    auto* start = dynamic_cast<VFloatVariable*>(layer->variables->FindVariable("Start"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->CurveAt(0), nullptr);
    UpdateWindowVariables(*layer);
    start->InputSource.SetSilently(InputSource_Curve);
    UpdateWindowVariables(*layer);
    EXPECT_NEAR(start->CurveAt(0)->KeyAt(0).value, 0.2, 1e-6);
    EXPECT_NEAR(start->CurveAt(0)->KeyAt(1).value, 0.2, 1e-6);
    EXPECT_FLOAT_EQ(layer->Start(), 2.0f);
}

// A node window that no layer owns (a stage object's program) ranges its built-in start and
// duration over the default section duration the preferences give, 600 s while none is given;
// a layer's own window keeps its layer's length.
TEST_F(LayerCurveTest, AWindowWithoutALayerRangesItsBuiltInsOverTheDefaultSectionDuration)
{
    VLayerWindow& window = *layer;
    ASSERT_NE(window.startVariable, nullptr);
    ASSERT_NE(window.durationVariable, nullptr);
    VXObject* owner = window.ownerLayer;
    ASSERT_NE(owner, nullptr);
    struct Case
    {
        std::function<float()> defaultDuration;
        bool ownedByLayer;
        float maximum;
    } cases[] = {
        {nullptr, false, 600.0f},
        {[] { return 90.0f; }, false, 90.0f},
        {[] { return 90.0f; }, true, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        GetLayerWindowVariableHooks().defaultDuration = c.defaultDuration;
        window.ownerLayer = c.ownedByLayer ? owner : nullptr;
        UpdateWindowVariables(window);
        EXPECT_FLOAT_EQ(window.startVariable->Pin()->maximum.Value(), c.maximum);
        EXPECT_FLOAT_EQ(window.durationVariable->Pin()->maximum.Value(), c.maximum);
    }
    window.ownerLayer = owner;
    GetLayerWindowVariableHooks().defaultDuration = nullptr;
}

// The built-in DMX address switched to its curve starts flat at its place in its range (Universe
// over -1..1024, Channel over -1..512): the layer keeps sending on the same address, also in
// the frames after the switch, and the unset -1 stays unset.
TEST_F(LayerCurveTest, TheBuiltInDmxAddressSwitchedToItsCurveKeepsItsValue)
{
    struct Row
    {
        const char* name;
        int32_t universe, channel;
    };
    for (const Row& row : {Row{"Universe", 700, 5}, Row{"Universe", 1024, 5}, Row{"Universe", -1, 5}, Row{"Universe", 0, 5},
                           Row{"Channel", 3, 300}, Row{"Channel", 3, 512}, Row{"Channel", 3, 1}})
    {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.universe) + "/" + std::to_string(row.channel));
        VVariable* v = layer->variables->FindVariable(row.name);
        ASSERT_NE(v, nullptr);
        v->InputSource.SetSilently(0);
        UpdateWindowVariables(*layer);
        layer->SetDmxAddress(row.universe, row.channel);
        UpdateWindowVariables(*layer);
        v->InputSource.SetSilently(InputSource_Curve);
        for (int frame = 0; frame < 3; ++frame)
        {
            UpdateWindowVariables(*layer);
            EXPECT_EQ(*layer->LayerDmxUniverseField(), row.universe) << "frame " << frame;
            EXPECT_EQ(*layer->LayerDmxChannelField(), row.channel) << "frame " << frame;
        }
    }
}

// Transform, resolution and camera-properties curves: one per component, each in its own range
// (the camera record has none: 0..1); the camera's last two curves drive nothing.
TEST_F(LayerCurveTest, TransformResolutionAndCameraComponentsFollowTheirOwnCurves)
{
    auto* t = Add<VXTransformVariable>(VariableType_Transform);
    auto* r = Add<VResolutionVariable>(VariableType_Resolution);
    auto* c = Add<VCameraPropertiesVariable>(VariableType_CameraProperties);
    t->SetValue(transform3d::Filled(5.0f), true);
    Step(3.0);  // fresh curves start flat at the values
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(t->Value()[k], 5.0f, 1e-3f);
    EXPECT_EQ(r->Value(), glm::ivec2(1920, 1080));

    Keys(t->CurveAt(4), {{{0.0, 0.0}}, {{1.0, 1.0}}});
    r->SetRange({0.0f, 10.0f}, -1);
    Keys(r->CurveAt(0), {{{0.0, 0.0}}, {{1.0, 1.0}}});
    for (size_t k : {7u, 11u, 12u}) Keys(c->CurveAt(k), {{{0.0, 1.0}}, {{1.0, 1.0}}});
    Step(2.0 + 10.0 * 0.25);
    EXPECT_NEAR(t->Value()[4], -50.0f, 1e-3f);  // a quarter of -100..100
    EXPECT_NEAR(t->Value()[3], 5.0f, 1e-3f);
    EXPECT_EQ(r->Value().x, 3);  // 2.5 rounds away from zero
    // Keys hold fractions: 1080 of -3840..3840 is 0.64, which in 0..10 is 6.4.
    EXPECT_EQ(r->Value().y, 6);
    const CaptureProperties record = c->GetValue();
    EXPECT_FLOAT_EQ(record.fieldOfView, 1.0f);  // the top of 0..1: one degree
    EXPECT_FLOAT_EQ(record.focalLength, 10.0f);
    EXPECT_FLOAT_EQ(record.focusDistance, 8.0f);
    EXPECT_FLOAT_EQ(record.lastFactor, 1.0f);
}

// A variable added to a layer whose curves do not pan with it keys its fresh curve in the layer's
// own seconds, from the layer's start to its end, as turning panning off keys the others; whether
// it comes from the variables table's "Add" or from the node window, and through undo and redo.
// Turning panning on again makes the keys the layer's fractions 0 and 1.
TEST_F(LayerCurveTest, AVariableAddedToALayerThatDoesNotPanKeysItsCurveInLayerSeconds)
{
    layer->PanWithLayer.Set(false);
    const auto& fromWindow = GetLayerWindowVariableHooks().addVariableToGroup;
    ASSERT_TRUE(fromWindow) << "the variables' registration gives the node window its add hook";
    const struct
    {
        const char* path;
        std::function<VVariable*()> add;
    } paths[] = {
        {"variables table", [&] { return layer->variables->AddVariableOfType(custom, VariableType_Float); }},
        {"node window", [&] { return dynamic_cast<VVariable*>(fromWindow(custom, VariableType_Float)); }},
    };
    for (const auto& p : paths)
    {
        SCOPED_TRACE(p.path);
        VVariable* v = p.add();
        ASSERT_NE(v, nullptr);
        V1Curve* c = v->CurveAt(0);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->normalized);
        ASSERT_EQ(c->Points.keys.size(), 2u);
        EXPECT_DOUBLE_EQ(c->KeyAt(0).time, 2.0);
        EXPECT_DOUBLE_EQ(c->KeyAt(1).time, 12.0);
        const uint32_t id = v->VXId();
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(undo->Redo());
        auto* again = dynamic_cast<VVariable*>(FindObjectById(id));
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->CurveAt(0), nullptr);
        EXPECT_FALSE(again->CurveAt(0)->normalized);
        EXPECT_DOUBLE_EQ(again->CurveAt(0)->KeyAt(1).time, 12.0) << "redo makes the same keys";
    }
    layer->PanWithLayer.Set(true);
    for (VVariable* v : custom->Variables())
    {
        ASSERT_NE(v->CurveAt(0), nullptr);
        EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(0).time, 0.0);
        EXPECT_DOUBLE_EQ(v->CurveAt(0)->KeyAt(1).time, 1.0);
    }
}

// A key added within a frame (1/30 s) of another lands on it, and one further away is a key of
// its own, whether the layer's curves pan with it (times as fractions of its 10 s span) or not
// (times in timeline seconds).
TEST_F(LayerCurveTest, AKeyWithinAFrameOfAnotherLandsOnItWhetherOrNotTheLayerPans)
{
    for (const bool pans : {true, false})
    {
        SCOPED_TRACE(pans ? "panning" : "in seconds");
        layer->PanWithLayer.Set(pans);
        auto* v = Add<VFloatVariable>(VariableType_Float);
        v->SetRange({0.0f, 1.0f}, -1);
        if (!pans && v->CurveAt(0)->normalized) v->CurveAt(0)->SetTimeNormalization(false, 2.0f, 10.0f);
        Step(7.0);
        V1Curve* c = v->CurveAt(0);
        ASSERT_FLOAT_EQ(c->scale, 10.0f);
        const auto at = [&](double seconds) { return pans ? (seconds - 2.0) / 10.0 : seconds; };
        ASSERT_EQ(c->KeyCount(), 2u);
        v->AddKeyAtTime(static_cast<float>(at(7.0)));
        ASSERT_EQ(c->KeyCount(), 3u);
        v->AddKeyAtTime(static_cast<float>(at(7.02)));
        EXPECT_EQ(c->KeyCount(), 3u) << "0.02 s from a key is that key";
        v->AddKeyAtTime(static_cast<float>(at(7.1)));
        EXPECT_EQ(c->KeyCount(), 4u) << "0.1 s from a key is a key of its own";
    }
}

// The frame is measured on the layer's span as it is now: after a resize (no step of the layer
// in between) a key 0.01 s from another on a 1 s layer lands on it, and one 0.05 s away on a
// 100 s layer is a key of its own, though both were other distances on the 10 s it had before.
TEST_F(LayerCurveTest, AKeyWithinAFrameIsMeasuredOnTheLayersSpanAfterAResize)
{
    const struct
    {
        float duration;
        double first, second;
        size_t keys;
    } cases[] = {{1.0f, 0.5, 0.51, 3u}, {100.0f, 0.5, 0.5005, 4u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.duration);
        layer->Size.Set(glm::vec3(10.0f, layer->Size.current.y, layer->Size.current.z));
        auto* v = Add<VFloatVariable>(VariableType_Float);
        v->SetRange({0.0f, 1.0f}, -1);
        Step(7.0);
        V1Curve* curve = v->CurveAt(0);
        ASSERT_TRUE(curve->normalized);
        ASSERT_FLOAT_EQ(curve->scale, 10.0f);
        layer->Size.Set(glm::vec3(c.duration, layer->Size.current.y, layer->Size.current.z));
        v->AddKeyAtTime(static_cast<float>(c.first));
        ASSERT_EQ(curve->KeyCount(), 3u);
        v->AddKeyAtTime(static_cast<float>(c.second));
        EXPECT_EQ(curve->KeyCount(), c.keys);
    }
}

namespace
{
// A device that only is one: what a Device variable's curve keys carry.
class KeyedDevice : public VDeviceNode
{
public:
    KeyedDevice(uint32_t id, int32_t type, const glm::vec2& position) : VDeviceNode(id, type, position) {}
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};
} // namespace

// An object curve steps from key to key and hands the variable the object of the key in force;
// with DMX input on as well, a frame whose universe moved is decided by DMX (a value no object
// holds empties the reference), and the next frame, with no new packet, by the curve again.
TEST_F(LayerCurveTest, AnObjectCurveHandsOverItsKeysObjectAndDmxDecidesTheFramesItsUniverseMoves)
{
    const vartest::UpwardCastsBound<VDeviceNode> deviceCasts;
    auto* first = CreateObjectWithNewId<KeyedDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    auto* second = CreateObjectWithNewId<KeyedDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    auto* v = Add<VDeviceVariable>(VariableType_Device);
    ASSERT_EQ(v->curveSet->size(), 1u);
    V1Curve* curve = v->CurveAt(0);
    const double early[2] = {0.0, 0.3}, late[2] = {0.5, 0.7};
    curve->SetKey(early, first);
    curve->SetKey(late, second);
    const auto held = [&] { return ObjectCaster<VDeviceNode>::ToObject(GetInputDevice(v->GetInput())); };

    const struct
    {
        double fraction;
        VXObject* expected;
    } steps[] = {{0.25, first}, {0.75, second}, {0.1, first}};
    for (const auto& s : steps)
    {
        Step(2.0 + 10.0 * s.fraction);
        EXPECT_EQ(held(), s.expected) << s.fraction;
        EXPECT_EQ(v->lastCurveFrame, CurrentVariableFrame());
    }

    v->IncludeInDMX.SetSilently(true);
    v->InputSource.SetSilently(InputSource_Curve | InputSource_Dmx);
    v->VarOffset = 0;
    std::array<uint8_t, kDmxUniverseSize> universe{};
    universe[0] = 0x7F;
    GetVariableDmxInput().ReceiveUniverse(0, universe);
    Step(2.0 + 10.0 * 0.75);
    EXPECT_EQ(held(), nullptr) << "the moved universe decides after the curve";
    Step(2.0 + 10.0 * 0.75);
    EXPECT_EQ(held(), second) << "no new packet: the curve decides";
}

// Older files kept one range for the whole variable, beside the curves it applied to: a
// variable that follows its curves takes that range for every component, and its curves are
// read against it from the start. One that does not follow them keeps its own ranges.
TEST_F(LayerCurveTest, AnOlderFilesSingleRangeRangesEveryComponentOfACurveDrivenVector)
{
    struct Case
    {
        int inputSource;
        float lo, hi;
        glm::vec2 value;
    };
    const Case cases[] = {{InputSource_Curve, 0.0f, 10.0f, {2.0f, 8.0f}}, {0, -50.0f, 50.0f, {1.0f, 3.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inputSource);
        const std::string text = R"({"VXId": 9301, "VXType": 6, "Name": "Old", "Type": 11, "InputSource": )" +
                                 std::to_string(c.inputSource) + R"(, "Range.x": 0, "Range.y": 10,
            "VariableCurve": {"Curves": [
                {"VXId": 9302, "VXType": 14, "Keys": [[0, 0.2, -2, 1], [1, 0.2, -2, 1]], "Type": 1, "Abs": true},
                {"VXId": 9303, "VXType": 14, "Keys": [[0, 0.8, -2, 1], [1, 0.8, -2, 1]], "Type": 1, "Abs": true}]},
            "Data": {"SrcData": {"Value": [1, 3], "Min": [-50, -50], "Max": [50, 50], "Default": [0, 0], "Scroll": 7}}})";
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError());
        auto* v = dynamic_cast<VVec2Variable*>(CreateVariableFromJson(doc, custom));
        ASSERT_NE(v, nullptr);
        custom->Vars.items.push_back(v);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_FLOAT_EQ(v->GetRange(i).first, c.lo) << i;
            EXPECT_FLOAT_EQ(v->GetRange(i).second, c.hi) << i;
        }
        Step(2.0 + 10.0 * 0.5);
        EXPECT_NEAR(v->Value().x, c.value.x, 1e-4f);
        EXPECT_NEAR(v->Value().y, c.value.y, 1e-4f);
        custom->Vars.items.pop_back();
        RemoveObject(v);
    }
}
