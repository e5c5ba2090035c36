// Reference nodes on real variables of a list without owner (the global scope): what a getter
// and a setter move per data type (textures shared and released a frame after the last write), Event variables turned into lifeline firings, references
// read from a record and resolved by type, and the node's "Data".
#include "LogicTestKit.h"

#include "core/util/ClusterLink.h"
#include "graph/GraphLinks.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/VectorPins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VArrayVariables.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VVectorVariables.h"
#include "variables/VXEventVariable.h"
#include "variables/VXTransformVariable.h"
#include "variables/VariablesRegistration.h"
#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"
#include "graph/pins/PinFactories.h"
#include "logic/VReferenceNode.h"
#include "logic/VariableTransfer.h"
#include "graph/pins/TexturePins.h"
#include "ui/HeadlessImGui.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <rapidjson/document.h>

using namespace logictest;

namespace
{
class ReferenceNodesTest : public LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        DefaultClusterLink().enabled = false;
        list = CreateObject<VVariableList>(700, VariableListOwner{}, false);
        group = list->CreateSubList("Custom");
    }
    void TearDown() override
    {
        if (IsObjectListed(list)) RemoveObject(list);
        LogicNodesTest::TearDown();
    }
    template <class T = VVariable>
    T* Variable(int32_t type, const char* name)
    {
        VVariable* v = list->AddVariableOfType(group, type);
        EXPECT_NE(v, nullptr) << type;
        if (v) v->Name.SetText(name);
        return dynamic_cast<T*>(v);
    }
    VReferenceNode* Reference(VVariable* variable, bool getter)
    {
        auto* node = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), window.get(), variable, getter));
        EXPECT_NE(node, nullptr);
        if (node) window->AddNode(node);
        return node;
    }
    VVariableList* list = nullptr;
    VVariableSubList* group = nullptr;
};
} // namespace

TEST_F(ReferenceNodesTest, GetterAndSetterPinsFollowTheVariable)
{
    VVariable* speed = Variable(1, "Speed");
    VReferenceNode* getter = Reference(speed, true);
    VReferenceNode* setter = Reference(speed, false);
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_TRUE(getter->inputs.empty());
    EXPECT_EQ(getter->InLife, nullptr);
    EXPECT_EQ(getter->outputs[0]->name, "Speed");
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), 1);
    ASSERT_EQ(setter->inputs.size(), 1u);
    EXPECT_NE(setter->InLife, nullptr);
    EXPECT_NE(setter->OutLife, nullptr);
    EXPECT_TRUE(getter->nodeFlags & NodeFlag_DynamicPins);
    EXPECT_TRUE(window->selfRunningNodes.empty());
    // A renamed variable renames the pin at the next status refresh.
    speed->Name.SetText("Velocity");
    Frame();
    EXPECT_EQ(getter->outputs[0]->name, "Velocity");
    EXPECT_EQ(setter->inputs[0]->name, "Velocity");
}

TEST_F(ReferenceNodesTest, SettersStoreThroughTheVariablesRulesAndGettersReadBack)
{
    struct Case
    {
        const char* what;
        std::function<void(VVariable*)> prepare;
        std::function<void(VNodeInput*)> setInput;
        std::function<void(VNodeOutput*)> checkGetter;
    };
    const Case cases[] = {
        {"Float clamped to its range",
         [](VVariable* v) {
             auto* pin = static_cast<VXFloatInput*>(v->GetInput());
             pin->minimum.SetSilently(0.0f);
             pin->maximum.SetSilently(100.0f);
         },
         [](VNodeInput* in) { static_cast<VXFloatInput*>(in)->value.SetSilently(150.0f); },
         [](VNodeOutput* out) { EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(out)->value, 100.0f); }},
        {"Float with a crossed range 10..5 takes its maximum, as through its own setter",
         [](VVariable* v) {
             auto* pin = static_cast<VXFloatInput*>(v->GetInput());
             pin->minimum.SetSilently(10.0f);
             pin->maximum.SetSilently(5.0f);
         },
         [](VNodeInput* in) { static_cast<VXFloatInput*>(in)->value.SetSilently(7.0f); },
         [](VNodeOutput* out) { EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(out)->value, 5.0f); }},
        {"Float fed no number takes its minimum",
         [](VVariable* v) {
             auto* pin = static_cast<VXFloatInput*>(v->GetInput());
             pin->minimum.SetSilently(2.0f);
             pin->maximum.SetSilently(100.0f);
         },
         [](VNodeInput* in) { static_cast<VXFloatInput*>(in)->value.SetSilently(std::numeric_limits<float>::quiet_NaN()); },
         [](VNodeOutput* out) { EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(out)->value, 2.0f); }},
        {"Float in As Time mode keeps the value",
         [](VVariable* v) {
             auto* pin = static_cast<VXFloatInput*>(v->GetInput());
             pin->minimum.SetSilently(0.0f);
             pin->maximum.SetSilently(100.0f);
             pin->mode.SetSilently(1);
         },
         [](VNodeInput* in) { static_cast<VXFloatInput*>(in)->value.SetSilently(150.0f); },
         [](VNodeOutput* out) { EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(out)->value, 150.0f); }},
        {"Integer through the variable's clamping setter",
         [](VVariable* v) {
             auto* pin = static_cast<VIntegerInput*>(v->GetInput());
             pin->minimum.SetSilently(-5);
             pin->maximum.SetSilently(5);
         },
         [](VNodeInput* in) { static_cast<VIntegerInput*>(in)->value.SetSilently(9); },
         [](VNodeOutput* out) { EXPECT_EQ(static_cast<VIntegerOutput*>(out)->GetValue(), 5); }},
        {"String loses its first bar", nullptr,
         [](VNodeInput* in) { static_cast<VStringInput*>(in)->value.SetSilently("a|b||c"); },
         [](VNodeOutput* out) { EXPECT_EQ(static_cast<VStringOutput*>(out)->value, "ab||c"); }},
        {"Boolean", nullptr, [](VNodeInput* in) { static_cast<VBooleanInput*>(in)->value.SetSilently(true); },
         [](VNodeOutput* out) { EXPECT_TRUE(static_cast<VBooleanOutput*>(out)->value); }},
        {"Vec2", nullptr, [](VNodeInput* in) { static_cast<VVec2Input*>(in)->value.SetSilently({1.5f, -2.0f}); },
         [](VNodeOutput* out) { EXPECT_EQ(static_cast<VVec2Output*>(out)->value, glm::vec2(1.5f, -2.0f)); }},
    };
    const int32_t types[] = {1, 1, 1, 1, 2, 4, 3, 11};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        VVariable* v = Variable(types[i], c.what);
        ASSERT_NE(v, nullptr);
        if (c.prepare) c.prepare(v);
        VReferenceNode* setter = Reference(v, false);
        VReferenceNode* getter = Reference(v, true);
        c.setInput(setter->inputs[0]);
        setter->ranThisFrame = false;
        setter->Execute(nullptr);  // as its in-life would run it
        Frame();                   // the getter's output holds the value from the status refresh on
        c.checkGetter(getter->outputs[0]);
    }
}

// An asset reference stands for its variable's kind of asset, an object reference for its
// variable's kinds of object: both pins take them when they are made.
TEST_F(ReferenceNodesTest, AssetAndObjectPinsTakeTheirVariablesKind)
{
    auto* clip = Variable<VAssetVariable>(PinDataType_Asset, "Clip");
    ASSERT_NE(clip, nullptr);
    clip->SetAssetKind(8);
    auto* cue = Variable<VXObjectVariable>(PinDataType_VXObject, "Cue");
    ASSERT_NE(cue, nullptr);
    cue->Pin()->kindFilter.SetSilently(29);
    const auto* assetOut = dynamic_cast<VAssetOutput*>(Reference(clip, true)->outputs.at(0));
    const auto* assetIn = dynamic_cast<VAssetInput*>(Reference(clip, false)->inputs.at(0));
    const auto* objectOut = dynamic_cast<VXObjectOutput*>(Reference(cue, true)->outputs.at(0));
    const auto* objectIn = dynamic_cast<VXObjectInput*>(Reference(cue, false)->inputs.at(0));
    ASSERT_TRUE(assetOut && assetIn && objectOut && objectIn);
    EXPECT_EQ(assetOut->kind, 8);
    EXPECT_EQ(assetIn->kind, 8);
    EXPECT_EQ(assetIn->filter, 8);
    EXPECT_EQ(objectOut->kind, 29);
    EXPECT_EQ(objectIn->kindFilter.current, 29);
}

TEST_F(ReferenceNodesTest, TheTransferRoutinesTellAMissingVariable)
{
    VLayerNode* holder = Make(kIfNodeType);  // any node to own the pins
    auto integerOut = CreateOutputPin(PinDataType_Integer, "I", holder);
    auto floatOut = CreateOutputPin(PinDataType_Float, "F", holder);
    auto floatIn = CreateInputPin(PinDataType_Float, "F", holder, 0);
    static_cast<VIntegerOutput*>(integerOut.get())->linkedInput =
        static_cast<VIntegerInput*>(Variable(2, "I")->GetInput());
    EXPECT_TRUE(CopyVariableToOutput(integerOut.get(), nullptr));
    EXPECT_EQ(static_cast<VIntegerOutput*>(integerOut.get())->linkedInput, nullptr);
    EXPECT_FALSE(CopyVariableToOutput(floatOut.get(), nullptr));
    EXPECT_FALSE(CopyInputToVariable(floatIn.get(), nullptr));
}

TEST_F(ReferenceNodesTest, AnEventGetterFiresOncePerFrameInWhichTheCounterMoved)
{
    auto* event = Variable<VXEventVariable>(85, "Go");
    ASSERT_NE(event, nullptr);
    VReferenceNode* getter = Reference(event, true);
    EXPECT_TRUE(getter->IsEvent);
    ASSERT_EQ(window->selfRunningNodes.size(), 1u);
    ProbeNode* probe = Probe("fired");
    Wire(getter->outputs[0], probe->InLife);
    VReferenceNode* setter = Reference(event, false);
    VLayerNode* pulse = Make(kOnLayerBeginNodeType);
    Wire(pulse->outputs[0], setter->InLife);

    Frame();
    EXPECT_EQ(probe->runs, 0);
    // Two triggers in one frame: the counter moves by two, the getter fires once.
    event->Trigger();
    event->Trigger();
    EXPECT_EQ(event->Counter(), 2);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    // A setter's run triggers the variable.
    pulse->Trigger();
    EXPECT_EQ(event->Counter(), 3);
    Frame();
    EXPECT_EQ(probe->runs, 2);
    // The counter wraps from 255 to 0; a getter that last saw 255 fires on 0.
    static_cast<VXEventInput*>(event->GetInput())->counter = 255;
    Frame();
    EXPECT_EQ(probe->runs, 3);
    event->Trigger();
    EXPECT_EQ(event->Counter(), 0);
    Frame();
    EXPECT_EQ(probe->runs, 4);
}

// An Event getter fires for the triggers that come after it takes its variable, whichever way it
// took it: made for the variable by a drop, pasted (resolved at once) or read with a project
// (resolved at the first status refresh). Triggers from before would fire it on its first frame.
TEST_F(ReferenceNodesTest, AnEventGetterIgnoresTriggersFromBeforeItTookItsVariable)
{
    auto* go = Variable<VXEventVariable>(85, "Go");
    ASSERT_NE(go, nullptr);
    // A getter's whole record, as the clipboard, an undo and a project file hold it.
    auto readBack = [this](VReferenceNode* original) {
        std::string record;
        {
            JsonWriter writer(record);
            writer.StartObject();
            writer.Key("VXId");
            writer.Uint(original->VXId());
            writer.Key("VXType");
            writer.Int(27);
            original->WriteJson(writer);
            writer.EndObject();
        }
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        EXPECT_FALSE(doc.HasParseError()) << record;
        return dynamic_cast<VReferenceNode*>(
            CreateNodeWithId(kPendingObjectId, doc, kReferenceNodeTypeId, window.get(), glm::vec2(0.0f)));
    };
    VReferenceNode* model = Reference(go, true);
    struct Route
    {
        const char* name;
        std::function<VReferenceNode*()> make;
    };
    const Route routes[] = {
        {"made for the variable", [&] { return static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), window.get(), go, true)); }},
        {"pasted", [&] {
             ScopedCreationScope paste;
             return readBack(model);
         }},
        {"read with a project", [&] { return readBack(model); }},
    };
    for (const Route& route : routes)
    {
        go->Trigger();
        go->Trigger();
        VReferenceNode* getter = route.make();
        ASSERT_NE(getter, nullptr) << route.name;
        window->AddNode(getter);
        ProbeNode* probe = Probe(route.name);
        Wire(getter->outputs[0], probe->InLife);
        Frame();
        Frame();
        EXPECT_EQ(getter->Variable(), go) << route.name;
        EXPECT_EQ(probe->runs, 0) << route.name;
        go->Trigger();
        Frame();
        EXPECT_EQ(probe->runs, 1) << route.name;
    }
}

TEST_F(ReferenceNodesTest, AStoredReferenceResolvesOnlyToAVariableOfItsPinsType)
{
    VVariable* speed = Variable(1, "Speed");
    VVariable* go = Variable(85, "Go");
    struct Case
    {
        const char* what;
        int32_t pinType;
        uint32_t parent;
        bool getter;
        bool resolved;
    };
    const Case cases[] = {
        {"Float pin, Float variable", 1, speed->VXId(), true, true},
        {"Integer pin, Float variable", 2, speed->VXId(), true, false},
        {"lifeline pin, Event variable", 9, go->VXId(), true, true},
        {"Float setter pin, Float variable", 1, speed->VXId(), false, true},
        {"not a variable", 1, list->VXId(), true, false},
        {"missing object", 1, 99999, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string record = std::string("{\"VXId\": 5000, \"VXType\": 27, \"Type\": 8, ") +
                             (c.getter ? "\"Outputs\": " : "\"Inputs\": ") + "[{\"ID\": \"aaaaaaaaaaaaaaaa\", \"Type\": " +
                             std::to_string(c.pinType) + ", \"Description\": \"Stored\", \"IsOutput\": " +
                             (c.getter ? "true" : "false") + "}], \"Data\": {" + (c.getter ? "\"Output\": true, " : "") +
                             "\"Parent\": " + std::to_string(c.parent) + "}}";
        rapidjson::Document doc;
        doc.Parse(record.c_str());
        ASSERT_FALSE(doc.HasParseError());
        VLayerNode* made = CreateNodeWithId(kPendingObjectId, doc, kReferenceNodeTypeId, window.get(), glm::vec2(0.0f));
        auto* node = dynamic_cast<VReferenceNode*>(made);
        ASSERT_NE(node, nullptr);
        window->AddNode(node);
        EXPECT_TRUE(node->PendingReference.pending);
        EXPECT_EQ(node->PinLabel, "Stored");
        EXPECT_EQ(node->IsGetter, c.getter);
        Frame();
        EXPECT_FALSE(node->PendingReference.pending);  // tried once, not again
        EXPECT_EQ(node->Variable() != nullptr, c.resolved);
        ASSERT_NE(node->DataPin(), nullptr);
        EXPECT_EQ(node->DataPin()->DataTypeId(), c.pinType);  // the stored pin stays
    }
}

TEST_F(ReferenceNodesTest, DataNamesGetterEventAndVariableAndAnEventGetterRunsEveryFrameAfterReading)
{
    VVariable* speed = Variable(1, "Speed");
    VVariable* go = Variable(85, "Go");
    auto data = [](VLayerNode* node) {
        std::string text;
        JsonWriter writer(text);
        node->WriteData(writer);
        return text;
    };
    EXPECT_EQ(data(Reference(speed, true)), "{\"Output\": true,\"Parent\": " + std::to_string(speed->VXId()) + "}");
    EXPECT_EQ(data(Reference(speed, false)), "{\"Parent\": " + std::to_string(speed->VXId()) + "}");
    VReferenceNode* eventGetter = Reference(go, true);
    const std::string eventData = data(eventGetter);
    EXPECT_EQ(eventData, "{\"Output\": true,\"Event\": true,\"Parent\": " + std::to_string(go->VXId()) + "}");

    // Read back through a whole record: the node is self-running before its reference resolves.
    std::string record;
    {
        JsonWriter writer(record);
        writer.StartObject();
        writer.Key("VXId");
        writer.Uint(eventGetter->VXId());
        writer.Key("VXType");
        writer.Int(27);
        eventGetter->WriteJson(writer);
        writer.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_FALSE(doc.HasParseError()) << record;
    auto* copy = dynamic_cast<VReferenceNode*>(
        CreateNodeWithId(kPendingObjectId, doc, kReferenceNodeTypeId, window.get(), glm::vec2(0.0f)));
    ASSERT_NE(copy, nullptr);
    const size_t before = window->selfRunningNodes.size();
    window->AddNode(copy);
    EXPECT_EQ(window->selfRunningNodes.size(), before + 1);
    EXPECT_EQ(copy->outputs.size(), 1u);
    Frame();
    EXPECT_EQ(copy->Variable(), go);
}

TEST_F(ReferenceNodesTest, RemovingTheVariableEmptiesTheReferenceAndRestoresTheStoredName)
{
    VVariable* speed = Variable(1, "Speed");
    VVariable* other = Variable(1, "Other");
    VReferenceNode* getter = Reference(speed, true);
    speed->Name.SetText("Renamed");
    Frame();
    EXPECT_FALSE(getter->OnObjectRemoved(RemovalPayload(other)));
    EXPECT_EQ(getter->Variable(), speed);
    EXPECT_TRUE(getter->OnObjectRemoved(RemovalPayload(speed)));
    EXPECT_EQ(getter->Variable(), nullptr);
    EXPECT_EQ(getter->outputs[0]->name, "Speed");  // the name the pin was built with
    // Undo puts the reference back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(getter->Variable(), speed);
}

TEST_F(ReferenceNodesTest, RepointingToAnotherTypeRebuildsThePinAndDropsItsWires)
{
    VVariable* speed = Variable(1, "Speed");
    VVariable* count = Variable(2, "Count");
    VReferenceNode* getter = Reference(speed, true);
    VLayerNode* sum = Make(17);
    ASSERT_NE(FindPinForDataType(sum, true, 1, 50), nullptr);
    Wire(getter->outputs[0], sum->inputs[0]);
    EXPECT_TRUE(getter->Repoint(count));
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), 2);
    EXPECT_EQ(getter->outputs[0]->name, "Count");
    EXPECT_FALSE(sum->inputs[0]->IsConnected());
    EXPECT_TRUE(window->connections.empty());
}

// A stored record can give a reference node more pins than its variable makes (its pins are
// made from the record). Repointed to another type, every pin goes, so every wire of the node
// goes with it: none may be left holding a pin that no longer exists.
TEST_F(ReferenceNodesTest, RepointingANodeWithStoredExtraPinsDropsTheWiresOfEveryPin)
{
    VVariable* speed = Variable(1, "Speed");
    VVariable* count = Variable(2, "Count");
    VReferenceNode* getter = Reference(speed, true);
    rapidjson::Document record;
    record.Parse(R"({"Outputs": [{"Description": "Speed", "Type": 1}, {"Description": "Speed", "Type": 1}],
                     "Data": {"Output": true}})");
    getter->ReadJson(record);
    ASSERT_EQ(getter->outputs.size(), 2u);
    VLayerNode* first = Make(17);
    VLayerNode* second = Make(17);
    ASSERT_NE(FindPinForDataType(first, true, 1, 50), nullptr);
    ASSERT_NE(FindPinForDataType(second, true, 1, 50), nullptr);
    Wire(getter->outputs[0], first->inputs[0]);
    Wire(getter->outputs[1], second->inputs[0]);
    ASSERT_EQ(window->connections.size(), 2u);

    const ReferenceRepointQuery& repoint = GetReferenceRepointQuery();
    ASSERT_TRUE(repoint);
    ASSERT_TRUE(repoint(*getter, count));
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), 2);
    EXPECT_TRUE(window->connections.empty());
    EXPECT_FALSE(first->inputs[0]->IsConnected());
    EXPECT_FALSE(second->inputs[0]->IsConnected());
}

TEST_F(ReferenceNodesTest, AGetterDroppedOnByAnEventVariableFiresItsTriggersAndOneDroppedBackStopsRunningByItself)
{
    VVariable* speed = Variable(1, "Speed");
    auto* go = Variable<VXEventVariable>(85, "Go");
    ASSERT_NE(go, nullptr);
    VReferenceNode* getter = Reference(speed, true);
    EXPECT_TRUE(window->selfRunningNodes.empty());
    // The variable let go over the node's header, through the window's binding.
    const ReferenceRepointQuery& repoint = GetReferenceRepointQuery();
    ASSERT_TRUE(repoint);
    ASSERT_TRUE(repoint(*getter, go));
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_TRUE(getter->IsEvent);

    // Undone, the node reads the Float again and no longer runs by itself.
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(getter->Variable(), speed);
    EXPECT_FALSE(getter->IsEvent);
    EXPECT_TRUE(window->selfRunningNodes.empty());
    ASSERT_EQ(getter->outputs.size(), 1u);
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), PinDataType_Float);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(getter->Variable(), go);
    ASSERT_EQ(getter->outputs.size(), 1u);

    // Redone, every trigger fires the lifeline once, in the next frame.
    ProbeNode* probe = Probe("fired");
    Wire(getter->outputs[0], probe->InLife);
    Frame();
    EXPECT_EQ(probe->runs, 0);
    go->Trigger();
    Frame();
    EXPECT_EQ(probe->runs, 1);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    go->Trigger();
    Frame();
    EXPECT_EQ(probe->runs, 2);

    // Dropped on another Event variable, triggered before: only its later triggers fire it.
    auto* other = Variable<VXEventVariable>(85, "Other");
    other->Trigger();
    other->Trigger();
    other->Trigger();
    ASSERT_TRUE(repoint(*getter, other));
    EXPECT_EQ(window->selfRunningNodes.size(), 1u);
    Frame();
    EXPECT_EQ(probe->runs, 2);
    other->Trigger();
    Frame();
    EXPECT_EQ(probe->runs, 3);

    // Dropped back on a Float, it reads the value when pulled and is off the self-running list.
    ASSERT_TRUE(repoint(*getter, speed));
    EXPECT_FALSE(getter->IsEvent);
    EXPECT_TRUE(window->selfRunningNodes.empty());
    EXPECT_EQ(getter->outputs[0]->DataTypeId(), PinDataType_Float);
}

TEST_F(ReferenceNodesTest, IncrementAddsItsAmountWithinTheVariablesRange)
{
    struct Case
    {
        const char* what;
        int32_t type;
        double start, amount, expected;
    };
    const Case cases[] = {
        {"Float 9.5 + 1 within 0..10", 1, 9.5, 1.0, 10.0},
        {"Float -3 + 0.5", 1, -3.0, 0.5, -2.5},
        {"Integer 99 + 5 within -100..100", 2, 99, 5, 100},
        {"Integer -7 + 3", 2, -7, 3, -4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VVariable* v = Variable(c.type, c.what);
        if (c.type == 1)
        {
            auto* pin = static_cast<VXFloatInput*>(v->GetInput());
            pin->minimum.SetSilently(0.0f > c.start ? -100.0f : 0.0f);
            pin->maximum.SetSilently(10.0f);
            pin->value.SetSilently(static_cast<float>(c.start));
        }
        else
            static_cast<VIntegerVariable*>(v)->SetValue(static_cast<int32_t>(c.start), true);
        auto* node = static_cast<VIncrementNode*>(Make(kIncrementNodeType));
        ASSERT_NE(FindPinForDataType(node, true, c.type, 50), nullptr);
        EXPECT_EQ(node->dataType, c.type);
        Frame();
        EXPECT_TRUE(node->statusBits & NodeStatus_NoReferenceSelected);  // typed, no variable yet
        node->Variable.Set(v);
        Frame();
        EXPECT_EQ(node->statusBits, 0u);
        if (c.type == 1) static_cast<VXFloatInput*>(node->inputs[0])->value.SetSilently(static_cast<float>(c.amount));
        else SetInt(node, 0, static_cast<int32_t>(c.amount));
        node->ranThisFrame = false;
        node->Execute(nullptr);
        const double now = c.type == 1 ? static_cast<VXFloatInput*>(v->GetInput())->value.Value()
                                       : static_cast<VIntegerInput*>(v->GetInput())->value.Value();
        EXPECT_NEAR(now, c.expected, 1e-6);
    }
}

// An Increment on a Float variable stores through the variable's own rule, as every other
// writer does: a crossed range gives its maximum, and an amount that is no number never
// leaves the variable holding one.
TEST_F(ReferenceNodesTest, IncrementOnAFloatFollowsTheVariablesOwnClampingRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float minimum, maximum, start, amount;
        int32_t appearance;
        float expected;
    };
    const Case cases[] = {
        {"crossed range 10..5: the maximum wins", 10.0f, 5.0f, 7.0f, 1.0f, 0, 5.0f},
        {"no-number amount: clamped like any other write", 0.0f, 10.0f, 5.0f, nan, 0, 0.0f},
        {"no-number amount on a time: refused", 0.0f, 10.0f, 5.0f, nan, 1, 5.0f},
        {"a time is not clamped", 0.0f, 10.0f, 9.5f, 1.0f, 1, 10.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VVariable* v = Variable(1, c.what);
        auto* pin = static_cast<VXFloatInput*>(v->GetInput());
        pin->minimum.SetSilently(c.minimum);
        pin->maximum.SetSilently(c.maximum);
        pin->mode.SetSilently(c.appearance);
        pin->value.SetSilently(c.start);
        auto* node = static_cast<VIncrementNode*>(Make(kIncrementNodeType));
        ASSERT_NE(FindPinForDataType(node, true, 1, 50), nullptr);
        node->Variable.Set(v);
        static_cast<VXFloatInput*>(node->inputs[0])->value.SetSilently(c.amount);
        node->ranThisFrame = false;
        node->Execute(nullptr);
        EXPECT_FLOAT_EQ(pin->value.Value(), c.expected);
    }
}

TEST_F(ReferenceNodesTest, AStoredIncrementFindsItsVariableAndTakesItsType)
{
    VVariable* count = Variable(2, "Count");
    auto* node = static_cast<VIncrementNode*>(Make(kIncrementNodeType));
    rapidjson::Document data;
    data.Parse(("{\"VarId\": " + std::to_string(count->VXId()) + ", \"Type\": 0}").c_str());
    node->ReadData(data);
    Frame();
    EXPECT_EQ(node->Variable.Value(), count);
    EXPECT_EQ(node->dataType, 2);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->DataTypeId(), 2);
    std::string text;
    {
        JsonWriter writer(text);
        node->WriteData(writer);
    }
    EXPECT_EQ(text, "{\"VarId\": " + std::to_string(count->VXId()) + ",\"Type\": 2}");
    EXPECT_TRUE(node->OnObjectRemoved(RemovalPayload(count)));
    EXPECT_EQ(node->Variable.Value(), nullptr);
}

TEST_F(ReferenceNodesTest, SettersStoreTransformsSizesAndListsThroughTheVariablesAndGettersReadThem)
{
    auto* transform = Variable<VXTransformVariable>(81, "Place");
    auto* size = Variable<VResolutionVariable>(21, "Size");
    auto* points = Variable<VXVec3ArrayVariable>(14, "Points");
    auto* places = Variable<VXTransformArrayVariable>(82, "Places");
    ASSERT_TRUE(transform && size && points && places);
    VReferenceNode* setters[] = {Reference(transform, false), Reference(size, false), Reference(points, false),
                                 Reference(places, false)};
    VReferenceNode* getters[] = {Reference(transform, true), Reference(size, true), Reference(points, true),
                                 Reference(places, true)};
    transform3d far = transform3d::Identity();
    far.position.y = 500.0f;
    static_cast<VXTransformInput*>(setters[0]->inputs[0])->value.SetSilently(far);
    static_cast<VXResolutionInput*>(setters[1]->inputs[0])->value.SetSilently({8000, 600});
    static_cast<VXVec3ArrayInput*>(setters[2]->inputs[0])->value = {{1, 2, 3}, {4, 5, 6}};
    static_cast<VXTransformArrayInput*>(setters[3]->inputs[0])->value = {far, transform3d::Identity()};
    for (VReferenceNode* s : setters)
    {
        s->ranThisFrame = false;
        s->Execute(nullptr);
    }
    Frame();
    // Clamped by the variables' own ranges on the way in.
    EXPECT_EQ(static_cast<VXTransformOutput*>(getters[0]->outputs[0])->value.position.y, 100.0f);
    EXPECT_EQ(static_cast<VXResolutionOutput*>(getters[1]->outputs[0])->value, glm::ivec2(3840, 600));
    EXPECT_EQ(static_cast<VXVec3ArrayOutput*>(getters[2]->outputs[0])->value,
              (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
    ASSERT_EQ(static_cast<VXTransformArrayOutput*>(getters[3]->outputs[0])->value.size(), 2u);
    EXPECT_EQ(static_cast<VXTransformArrayOutput*>(getters[3]->outputs[0])->value[0].position.y, 500.0f);
}

// A texture variable keeps a texture only while a writer sets it every frame: the frame after
// the last write still reads it, the next frame start releases it.
TEST_F(ReferenceNodesTest, ATextureVariableEmptiesItselfOneFrameAfterItsLastWrite)
{
    auto* texture = Variable<VTextureVariable>(7, "Picture");
    ASSERT_NE(texture, nullptr);
    VReferenceNode* setter = Reference(texture, false);
    VReferenceNode* getter = Reference(texture, true);
    auto* in = static_cast<VTextureInput*>(setter->inputs[0]);
    auto* out = static_cast<VTextureOutput*>(getter->outputs[0]);
    std::weak_ptr<NodeTexture> held;
    {
        NodeTextureRef picture = NodeTexture::Wrap(7, 4, 4, 0x8058);
        held = picture;
        in->texture = picture;
    }
    auto frame = [&](bool write) {
        list->StepVariables(false);  // the variables' frame start
        if (write)
        {
            setter->ranThisFrame = false;
            setter->Execute(nullptr);
            in->texture = nullptr;  // only the variable holds it now
        }
        Frame();
    };
    frame(true);
    EXPECT_EQ(out->texture.get(), held.lock().get());
    EXPECT_NE(out->texture, nullptr);
    const int32_t counter = out->changeCounter;
    frame(false);  // the layer stopped: nobody writes
    EXPECT_NE(out->texture, nullptr);
    frame(false);
    EXPECT_EQ(texture->Texture(), nullptr);
    EXPECT_EQ(out->texture, nullptr);
    EXPECT_NE(out->changeCounter, counter);
    EXPECT_TRUE(held.expired());  // nobody else held it: released
    // An empty variable stays as it is; its counter no longer moves.
    const int32_t emptied = texture->Pin()->changeCounter;
    frame(false);
    frame(false);
    EXPECT_EQ(texture->Pin()->changeCounter, emptied);
}

// However many times a frame writes the texture (a loop body setting it 256 times brings the
// pin's 8-bit change counter round to where it stood), it is a write: the texture stays.
TEST_F(ReferenceNodesTest, ATextureWrittenAWholeRoundOfTheCounterInOneFrameIsKept)
{
    auto* texture = Variable<VTextureVariable>(7, "Picture");
    ASSERT_NE(texture, nullptr);
    VReferenceNode* setter = Reference(texture, false);
    auto* in = static_cast<VTextureInput*>(setter->inputs[0]);
    NodeTextureRef picture = NodeTexture::Wrap(7, 4, 4, 0x8058);
    in->texture = picture;
    list->StepVariables(false);  // the variables' first frame start
    for (int writes : {1, 256, 255, 512, 3})
    {
        SCOPED_TRACE(writes);
        for (int k = 0; k < writes; ++k)
        {
            setter->ranThisFrame = false;
            setter->Execute(nullptr);
        }
        Frame();
        list->StepVariables(false);  // the next frame start: the texture was written in the last frame
        EXPECT_EQ(texture->Texture(), picture);
    }
}

TEST_F(ReferenceNodesTest, TextureImageAndArrayVariablesCopyOnlyIntoTheirOwnKind)
{
    auto* a = Variable<VXVec2ArrayVariable>(12, "A");
    auto* b = Variable<VXVec3ArrayVariable>(14, "B");
    auto* c = Variable<VXVec3ArrayVariable>(14, "C");
    auto* t1 = Variable<VTextureVariable>(7, "T1");
    auto* t2 = Variable<VTextureVariable>(7, "T2");
    auto* m1 = Variable<VCVMatVariable>(8, "M1");
    auto* m2 = Variable<VCVMatVariable>(8, "M2");
    ASSERT_TRUE(a && b && c && t1 && t2 && m1 && m2);
    a->SetValue({{1, 2}});
    b->SetValue({{7, 8, 9}});
    EXPECT_FALSE(a->CopyValueTo(b));
    EXPECT_EQ(b->Value(), (std::vector<glm::vec3>{{7, 8, 9}}));
    c->SetValue({{0, 0, 0}, {1, 1, 1}});
    EXPECT_TRUE(b->CopyValueTo(c));
    EXPECT_EQ(c->Value(), b->Value());
    // A node input turned into a variable leaves it empty, and says it did.
    VXVec3ArrayInput pin("Points", nullptr);
    pin.value = {{5, 5, 5}};
    EXPECT_TRUE(c->SetFromInput(&pin, false));
    EXPECT_EQ(c->Value(), b->Value());
    // Textures and images are shared, not copied; a texture copy moves the counters on.
    t1->SetTexture(NodeTexture::Wrap(3, 2, 2, 0x8058));
    const int32_t before = t2->Pin()->changeCounter;
    EXPECT_TRUE(t1->CopyValueTo(t2));
    EXPECT_EQ(t2->Texture(), t1->Texture());
    EXPECT_EQ(t2->Pin()->changeCounter, AdvanceTextureCounter(before));
    EXPECT_FALSE(t1->CopyValueTo(m1));
    m1->SetImage(m1->Image(), 12);
    EXPECT_TRUE(m1->CopyValueTo(m2));
    EXPECT_EQ(m2->Image(), m1->Image());
    EXPECT_EQ(m2->FrameStamp(), 12);
    EXPECT_EQ(m2->valueShownInWindow, false);
    EXPECT_EQ(t2->valueShownInWindow, false);
    EXPECT_EQ(t2->DmxChannelCount(), 0);
    EXPECT_EQ(c->inputCapabilities, 0);
}

// The header's Preview toggle belongs to reference nodes of texture variables only; the
// preview shows what a getter reads.
TEST_F(ReferenceNodesTest, OnlyATextureReferenceOffersAPreviewOfWhatItReads)
{
    auto* texture = Variable<VTextureVariable>(7, "Picture");
    VVariable* speed = Variable(1, "Speed");
    VReferenceNode* getter = Reference(texture, true);
    VReferenceNode* other = Reference(speed, true);
    Frame();
    EXPECT_TRUE(getter->nodeFlags & NodeFlag_PreviewIcon);
    EXPECT_FALSE(other->nodeFlags & NodeFlag_PreviewIcon);
    EXPECT_EQ(getter->GetPreviewTexture(), nullptr);
    NodeTextureRef picture = NodeTexture::Wrap(5, 8, 8, 0x8058);
    texture->SetTexture(picture);
    Frame();
    EXPECT_EQ(getter->GetPreviewTexture(), picture);

    // Drawn in a real frame, the body shows the picture while the header's toggle is on; a
    // setter shows the picture arriving at its wired input.
    VReferenceNode* setter = Reference(texture, false);
    auto* source = CreateObjectWithNewId<ProbeNode>("source", &log);
    window->AddNode(source);
    NodeTextureRef arriving = NodeTexture::Wrap(6, 8, 4, 0x8058);
    auto* out = static_cast<VTextureOutput*>(source->AddOutput(PinDataType_Texture, "Out"));
    ASSERT_NE(out, nullptr);
    out->SetValueWithCounter(arriving, 1);
    Wire(out, setter->inputs[0]);
    HeadlessImGui imgui;
    // The texture ids the body's frame put on its window's draw list.
    auto drawn = [&imgui](VReferenceNode* node) {
        std::vector<ImTextureID> ids;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("Node", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            node->contentWidth = 120.0f;
            node->DrawNodeUi();
            for (const ImDrawCmd& cmd : ImGui::GetWindowDrawList()->CmdBuffer) ids.push_back(cmd.TextureId);
            ImGui::End();
        });
        return ids;
    };
    const struct
    {
        VReferenceNode* node;
        bool toggle;
        ImTextureID shown;
    } cases[] = {{getter, true, (ImTextureID)(uintptr_t)5}, {getter, false, nullptr}, {setter, true, (ImTextureID)(uintptr_t)6}};
    for (const auto& c : cases)
    {
        c.node->preview = c.toggle;
        const std::vector<ImTextureID> ids = drawn(c.node);
        for (ImTextureID id : {(ImTextureID)(uintptr_t)5, (ImTextureID)(uintptr_t)6})
            EXPECT_EQ(std::count(ids.begin(), ids.end(), id) > 0, id == c.shown) << (c.node == getter ? "getter" : "setter")
                                                                                 << " toggle " << c.toggle;
    }

    // Re-pointed at a Float variable, the toggle goes.
    ASSERT_TRUE(getter->Repoint(speed));
    Frame();
    EXPECT_FALSE(getter->nodeFlags & NodeFlag_PreviewIcon);
    getter->preview = true;
    const std::vector<ImTextureID> after = drawn(getter);
    EXPECT_EQ(std::count(after.begin(), after.end(), (ImTextureID)(uintptr_t)5), 0);
}

// An Integer getter reads through the variable's own pin; when the variable goes, the output
// lets go of that pin at once, so nothing that still reads the getter before it is purged
// reaches the deleted pin. Undo links it again.
TEST_F(ReferenceNodesTest, AnIntegerGetterLetsGoOfTheVariablesPinWhenTheVariableGoes)
{
    auto* count = Variable<VIntegerVariable>(2, "Count");
    ASSERT_NE(count, nullptr);
    count->SetValue(4, true);
    VReferenceNode* getter = Reference(count, true);
    Frame();
    auto* out = dynamic_cast<VIntegerOutput*>(getter->outputs[0]);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->linkedInput, count->GetInput());
    EXPECT_EQ(out->GetValue(), 4);
    EXPECT_TRUE(getter->OnObjectRemoved(RemovalPayload(static_cast<VVariable*>(count))));
    EXPECT_EQ(out->linkedInput, nullptr);
    ASSERT_TRUE(undo->Undo());
    Frame();
    EXPECT_EQ(out->linkedInput, count->GetInput());
}

// A getter read with a reference it could not take, pointed at an Integer variable by a drop and
// then undone, no longer refers to that variable; whatever it linked to must not outlive the
// variable, which may be deleted later without the node hearing of it as its own.
TEST_F(ReferenceNodesTest, AnIntegerGetterWhosePointingIsUndoneKeepsNoLinkToTheVariablesPin)
{
    const std::string record =
        "{\"VXId\": 5000, \"VXType\": 27, \"Type\": 8, \"Outputs\": [{\"ID\": \"aaaaaaaaaaaaaaaa\", \"Type\": 2, "
        "\"Description\": \"Stored\", \"IsOutput\": true}], \"Data\": {\"Output\": true, \"Parent\": 99999}}";
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_FALSE(doc.HasParseError());
    auto* getter = dynamic_cast<VReferenceNode*>(
        CreateNodeWithId(kPendingObjectId, doc, kReferenceNodeTypeId, window.get(), glm::vec2(0.0f)));
    ASSERT_NE(getter, nullptr);
    window->AddNode(getter);
    Frame();
    ASSERT_EQ(getter->Variable(), nullptr);
    auto* out = dynamic_cast<VIntegerOutput*>(getter->outputs[0]);
    ASSERT_NE(out, nullptr);

    auto* count = Variable<VIntegerVariable>(2, "Count");
    ASSERT_NE(count, nullptr);
    count->SetValue(4, true);
    ASSERT_TRUE(getter->Repoint(count));
    Frame();
    ASSERT_EQ(out->linkedInput, count->GetInput());
    EXPECT_EQ(out->GetValue(), 4);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(getter->Variable(), nullptr);
    EXPECT_EQ(out->linkedInput, nullptr);
    Frame();
    EXPECT_EQ(out->linkedInput, nullptr);

    // The variable goes; the node, which no longer names it, survives and must hold nothing of it.
    const VNodeInput* gonePin = count->GetInput();
    list->RemoveVariables({count});
    Frame();
    EXPECT_NE(out->linkedInput, gonePin);
    EXPECT_EQ(out->linkedInput, nullptr);
}

// A setter of an Event variable is the one node that holds an Event input. However its pins
// are rebuilt (repointed to another kind and back, the repointing undone and redone), the
// trigger it sends to the peers names the input's real place among the node's inputs, where a
// peer looks the pin up.
TEST_F(ReferenceNodesTest, ASetterEventInputSendsItsRealPlaceHoweverItsPinsWereRebuilt)
{
    std::vector<int32_t> sentPins;
    GetObjectEventSender() = [&sentPins](uint32_t, int32_t pin, const std::string&) { sentPins.push_back(pin); };
    VVariable* speed = Variable(1, "Speed");
    auto* cue = Variable<VXEventVariable>(85, "Cue");
    ASSERT_NE(cue, nullptr);
    VReferenceNode* setter = Reference(speed, false);
    ASSERT_NE(setter, nullptr);
    const std::function<void()> steps[] = {
        [&] { EXPECT_TRUE(setter->Repoint(cue)); },  [&] { EXPECT_TRUE(undo->Undo()); },
        [&] { EXPECT_TRUE(undo->Redo()); },          [&] { EXPECT_TRUE(setter->Repoint(speed)); },
        [&] { EXPECT_TRUE(setter->Repoint(cue)); },
    };
    int step = 0;
    for (const auto& apply : steps)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        apply();
        int events = 0;
        for (size_t at = 0; at < setter->inputs.size(); ++at)
            if (auto* event = dynamic_cast<VXEventInput*>(setter->inputs[at]))
            {
                ++events;
                sentPins.clear();
                event->Trigger();
                ASSERT_EQ(sentPins.size(), 1u);
                EXPECT_EQ(sentPins[0], static_cast<int32_t>(at));
            }
        EXPECT_EQ(events, step % 2 == 0 ? 1 : 0);  // on the Event variable, after each even step
        ++step;
    }
    GetObjectEventSender() = nullptr;
}
