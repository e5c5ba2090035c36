// The binding objects and their controllers without the windows: the variable and component
// corrections, the JSON of both binding kinds and of the "OSC" section (older tables too), the
// regeneration of OSC addresses and MIDI controls with their undo step, removals, and the
// per-frame application of the MIDI bindings through MIDI receivers.
#include "BindingsTestKit.h"

#include "devices/DevicesRegistration.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "platform_midi/TestMidiPorts.h"

#include "core/object/UndoApplier.h"
#include "core/util/JsonWriter.h"
#include "layers/VLayer.h"
#include "variables/VBooleanVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VXEventVariable.h"
#include "variables/VXTransformVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VVectorVariables.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

#include <cmath>
#include <functional>

using namespace bindtest;

namespace
{
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

std::string SectionText(const OSCController& osc)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    osc.WriteJson(w);
    return out;
}

std::vector<std::string> Addresses(const OSCController& osc)
{
    std::vector<std::string> out;
    for (const OscBinding* b : osc.Bindings.Items()) out.push_back(b->Address.current);
    return out;
}

class BindingModelTest : public BindingsTest
{
};
} // namespace

TEST_F(BindingModelTest, AVariableChosenByHandIsCheckedForItsComponents)
{
    VVariable* texture = AddGlobal(VariableType_Texture, "t", InputSource_Osc);
    VVariable* vec3 = AddGlobal(VariableType_Vec3, "v", InputSource_Osc);
    VVariable* number = AddGlobal(VariableType_Float, "f", InputSource_Osc);
    OscBinding* b = CreateOscBinding();
    b->Variable.Set(texture);
    EXPECT_EQ(b->Variable.current, nullptr);
    b->Component.Set(5);
    EXPECT_EQ(b->Component.current, 5) << "without a variable the value stays";
    b->Variable.Set(vec3);
    EXPECT_EQ(b->Variable.current, vec3);
    EXPECT_EQ(b->Component.current, 2);
    b->Component.Set(-3);
    EXPECT_EQ(b->Component.current, 0);
    b->Component.Set(1);
    b->Variable.Set(number);
    EXPECT_EQ(b->Component.current, 0);
    // One undo step per choice, and it brings the variable back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(b->Variable.current, vec3);
}

TEST_F(BindingModelTest, ARefusedVariableStaysRefusedThroughUndoAndRedo)
{
    VVariable* texture = AddGlobal(VariableType_Texture, "t", InputSource_Osc);
    VVariable* number = AddGlobal(VariableType_Float, "f", InputSource_Osc);
    OscBinding* b = CreateOscBinding();
    b->Variable.Set(number);
    b->Variable.Set(texture);
    ASSERT_EQ(b->Variable.current, nullptr);
    while (undo->Undo())
        if (b->Variable.current == number) break;
    EXPECT_EQ(b->Variable.current, number);
    while (undo->Redo())
        if (b->Variable.current != number) break;
    EXPECT_NE(b->Variable.current, texture) << "a redo brought back the variable the binding refused";
}

TEST_F(BindingModelTest, BindingsRoundTripTheirJsonByTheirAddressForm)
{
    VVariable* v = AddGlobal(VariableType_Vec3, "v", InputSource_Osc | InputSource_Midi);
    const std::string vid = std::to_string(v->VXId());
    struct Row
    {
        std::string json;
        std::string address;
        bool full;
        VVariable* variable;
        int component;
        bool regenerate;
    };
    const std::vector<Row> rows = {
        {R"({"VXId": 900, "VXType": 10, "Address": "/a/b", "Label": "", "Variable": )" + vid +
             R"(, "Component": 7, "Regenerate": false})",
         "/a/b", true, v, 2, false},
        {R"({"VXId": 901, "VXType": 10, "Address.root": "/vx/playctrl/cue/", "Variable": 4294967295, "Component": 1})",
         "/vx/playctrl/cue/", false, nullptr, 1, true},
        {R"({"VXId": 902, "VXType": 10, "DataAddr": "/old", "Regenerate": 1})", "/old", true, nullptr, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        rapidjson::Document doc = Parse(row.json);
        OscBinding* b = ReadOscBindingJson(doc);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Address.current, row.address);
        EXPECT_EQ(b->IsFullAddress, row.full);
        EXPECT_EQ(b->Variable.current, row.variable);
        EXPECT_EQ(b->Component.current, row.component);
        EXPECT_EQ(b->Regenerate.current, row.regenerate);
        // Written back and read again, it is the same binding.
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        w.StartObject();
        b->WriteJson(w);
        w.EndObject();
        rapidjson::Document again = Parse(out);
        OscBinding* copy = CreateOscBinding();
        copy->ReadJson(again);
        EXPECT_EQ(copy->Address.current, b->Address.current);
        EXPECT_EQ(copy->IsFullAddress, b->IsFullAddress);
        EXPECT_EQ(copy->Variable.current, b->Variable.current);
    }
    EXPECT_TRUE(log.Contains("Using legacy OSC bind address naming"));

    rapidjson::Document midi = Parse(R"({"VXId": 910, "VXType": 35, "Control": 12, "Variable": )" + vid +
                                     R"(, "Component": 1})");
    MidiBinding* m = ReadMidiBindingJson(midi);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Control.current, 12);
    EXPECT_EQ(m->Component.current, 1);
    EXPECT_EQ(m->Variable.current, v);
    EXPECT_EQ(ReadMidiBindingJson(Parse(R"({"Control": 3})")), nullptr) << "no reference, no binding";
}

TEST_F(BindingModelTest, TheOscSectionKeepsControlAndMastersAndSkipsOlderRowsWithoutATimeline)
{
    struct Row
    {
        const char* json;
        bool enabled;
        size_t bindings;
        std::vector<std::string> masters;
    };
    const std::vector<Row> rows = {
        // No master list: the two defaults.
        {R"({"Control.Enable": true})", true, 0, {kMasterFadeAddress, kMasterVolumeAddress}},
        {R"({"Table": [{"VXId": 500, "Address": "/x"}, {"Address": "/no/id"}], "Control.Enable": false,
             "Control.Master": [{"VXId": 501, "Address": "/m", "Label": "Master fade"}]})",
         false, 1, {"/m"}},
        // An older table written as an object: its members are its elements.
        {R"({"Table state": {"t": {"Sequence": 77, "Rows": [{"VXId": 602, "Address": "/object"}]}}})", false, 1,
         {kMasterFadeAddress, kMasterVolumeAddress}},
        // An older table: the element without "Sequence" is passed over, the rest is read.
        {R"({"Table state": [{"Rows": [{"VXId": 600, "Address": "/lost"}]},
                             {"Sequence": 77, "Rows": [{"VXId": 601, "Address": "/kept"}, {"Address": "/fresh"}]}],
             "Control.Enable": true})",
         true, 2, {kMasterFadeAddress, kMasterVolumeAddress}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        osc->Reset();
        osc->ReadJson(Parse(row.json));
        EXPECT_EQ(osc->ControlEnable.current, row.enabled);
        EXPECT_EQ(osc->Bindings.Size(), row.bindings);
        std::vector<std::string> masters;
        for (const OscBinding* b : osc->MasterBindings) masters.push_back(b->Address.current);
        EXPECT_EQ(masters, row.masters);
    }
    EXPECT_EQ(Addresses(*osc), (std::vector<std::string>{"/kept", "/fresh"}));

    // Written, read into a reset controller and written again: the same text.
    const std::string first = SectionText(*osc);
    osc->Reset();
    osc->ReadJson(Parse(first));
    EXPECT_EQ(SectionText(*osc), first);
}

TEST_F(BindingModelTest, OscRegenerationNamesAddressesAndKeepsBindingsThatAreNotToBeRegenerated)
{
    VVariable* pos = AddGlobal(VariableType_Vec3, "Pos Offset", InputSource_Osc);
    AddGlobal(VariableType_Float, "spot_1.level", InputSource_Osc);
    AddGlobal(VariableType_Float, "midi only", InputSource_Midi);
    VXTimeline* t = (GetTimelineManager()->CreateGroup(), GetTimelineManager()->AllTimelines().back());
    t->Name.SetText("Main");
    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), t, 0.0f, 10.0f, 0.0f);
    layer->Name.SetText("Layer 1");
    t->Layers.Items().push_back(layer);
    layer->CreateNewLayerVariables();
    VVariable* level = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    level->Name.SetText("level");
    level->InputSource.SetSilently(InputSource_Osc);

    log.Reset();
    EXPECT_EQ(osc->Regenerate(), 5);
    EXPECT_EQ(Addresses(*osc), (std::vector<std::string>{"/vx/lv/Main/Layer1/level", "/vx/gv/PosOffset/X",
                                                        "/vx/gv/PosOffset/Y", "/vx/gv/PosOffset/Z",
                                                        "/vx/gv/spot1level"}));
    EXPECT_TRUE(log.Contains("5 new OSC binds created"));

    // An edited binding kept from regeneration survives with its address; its variable's other
    // bindings go and are not made again.
    OscBinding* kept = osc->Bindings.Items()[2];
    kept->Address.SetSilently("/mine");
    kept->Regenerate.SetSilently(false);
    log.Reset();
    EXPECT_EQ(osc->Regenerate(), 2);
    EXPECT_EQ(Addresses(*osc), (std::vector<std::string>{"/mine", "/vx/lv/Main/Layer1/level", "/vx/gv/spot1level"}));
    EXPECT_TRUE(log.Contains("2 new OSC binds created"));
    // Undo brings the earlier table back; one step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(osc->Bindings.Size(), 5u);

    // Without the OSC mark a kept binding goes too.
    ASSERT_TRUE(undo->Redo());
    pos->InputSource.SetSilently(0);
    osc->Regenerate();
    EXPECT_EQ(Addresses(*osc), (std::vector<std::string>{"/vx/lv/Main/Layer1/level", "/vx/gv/spot1level"}));

    // Removing the layer removes the bindings of its variables.
    NotifyObjectRemoved(RemovalPayload(layer));
    EXPECT_EQ(Addresses(*osc), (std::vector<std::string>{"/vx/gv/spot1level"}));
}

TEST_F(BindingModelTest, MidiRegenerationNumbersControlsInOrderAndBindingsFollowTheReceivers)
{
    VXTimeline* t = (GetTimelineManager()->CreateGroup(), GetTimelineManager()->AllTimelines().back());
    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), t, 0.0f, 10.0f, 0.0f);
    t->Layers.Items().push_back(layer);
    layer->CreateNewLayerVariables();
    auto* v3 = static_cast<VVec3Variable*>(
        layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Vec3));
    v3->InputSource.SetSilently(InputSource_Midi);
    v3->Normalize.SetSilently(false);
    v3->SetRange({0.0f, 100.0f}, -1);
    auto* f = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "f", InputSource_Midi));
    f->SetRange({0.0f, 50.0f}, -1);
    AddGlobal(VariableType_Texture, "pic", InputSource_Midi);

    EXPECT_EQ(midi->Regenerate(), 4);
    std::vector<int> controls;
    for (const MidiBinding* b : midi->Bindings.Items()) controls.push_back(b->Control.current);
    EXPECT_EQ(controls, (std::vector<int>{0, 1, 2, 3}));
    const uint32_t firstId = midi->Bindings.Items()[0]->VXId();
    midi->Regenerate();
    EXPECT_NE(midi->Bindings.Items()[0]->VXId(), firstId) << "new objects each time";
    EXPECT_EQ(midi->Bindings.Items()[0]->Control.current, 0);

    TestMidiReceiver* first = AddMidiReceiver();
    TestMidiReceiver* second = AddMidiReceiver();
    MidiBinding* onFloat = midi->Bindings.Items()[3];
    // A first value of 0 equals the binding's last value: nothing is written.
    first->messageCount = 0, first->control = 3, first->value = 0;
    f->SetValue(7.0f, true);
    DeviceFrame();
    EXPECT_FLOAT_EQ(f->Value(), 7.0f);
    // 64 taken as it is, then clamped to the range.
    first->value = 64;
    DeviceFrame();
    EXPECT_FLOAT_EQ(f->Value(), 50.0f);
    EXPECT_EQ(onFloat->BindStatus, BindStatus_Written);
    // The first receiver that carries the control drives it, also when its value is unchanged.
    second->messageCount = 0, second->control = 3, second->value = 10;
    DeviceFrame();
    EXPECT_FLOAT_EQ(f->Value(), 50.0f);
    // A pitch bend's value above 127 is clamped.
    first->control = 1, first->value = 300;
    DeviceFrame();
    EXPECT_FLOAT_EQ(v3->Value().y, 100.0f);
    EXPECT_EQ(midi->Bindings.Items()[1]->LastValue, 127);

    // The variable's removal takes its three bindings with it (and the layer's list lets go of
    // it); so does its timeline's removal take those of another layer variable.
    NotifyObjectRemoved(RemovalPayload(static_cast<VVariable*>(v3)));
    EXPECT_EQ(midi->Bindings.Size(), 1u);
    midi->Regenerate();
    EXPECT_EQ(midi->Bindings.Size(), 1u) << "the removed variable is not bound again";
    auto* w3 = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Vec3);
    w3->InputSource.SetSilently(InputSource_Midi);
    midi->Regenerate();
    ASSERT_EQ(midi->Bindings.Size(), 4u);
    NotifyObjectRemoved(RemovalPayload(t));
    ASSERT_EQ(midi->Bindings.Size(), 1u);
    EXPECT_EQ(midi->Bindings.Items()[0]->Variable.current, f);
}

// Each MIDI regeneration is one undo step: undo brings back the table it replaced, the same
// binding objects on the same variables with their controls, and redo the new one again.
TEST_F(BindingModelTest, MidiRegenerationIsOneUndoStepBothWays)
{
    VVariable* level = AddGlobal(VariableType_Float, "level", InputSource_Midi);
    ASSERT_EQ(midi->Regenerate(), 1);
    const uint32_t firstId = midi->Bindings.Items()[0]->VXId();
    midi->Bindings.Items()[0]->Control.SetSilently(42);
    VVariable* pan = AddGlobal(VariableType_Vec2, "pan", InputSource_Midi);
    const std::size_t steps = undo->History().size();
    ASSERT_EQ(midi->Regenerate(), 3);
    EXPECT_EQ(undo->History().size(), steps + 1);
    std::vector<uint32_t> newIds;
    for (const MidiBinding* b : midi->Bindings.Items()) newIds.push_back(b->VXId());

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(midi->Bindings.Size(), 1u);
    const MidiBinding* back = midi->Bindings.Items()[0];
    EXPECT_EQ(back->VXId(), firstId);
    EXPECT_EQ(back->Variable.current, level);
    EXPECT_EQ(back->Control.current, 42);
    EXPECT_TRUE(IsObjectListed(back));
    for (uint32_t id : newIds) EXPECT_EQ(FindObjectById(id), nullptr) << id;

    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(midi->Bindings.Size(), 3u);
    std::vector<std::pair<const VVariable*, int>> rows;
    for (const MidiBinding* b : midi->Bindings.Items()) rows.emplace_back(b->Variable.current, b->Control.current);
    EXPECT_EQ(rows, (std::vector<std::pair<const VVariable*, int>>{{level, 0}, {pan, 1}, {pan, 2}}));
    EXPECT_EQ(FindObjectById(firstId), nullptr);
}

// Deleting a bound variable takes its MIDI and OSC bindings with it in the same undo step; undo
// brings the variable back and the bindings back onto it, redo takes them all again.
TEST_F(BindingModelTest, UndoingAVariablesDeletionBringsItsBindingsBackOntoIt)
{
    VVariable* level = AddGlobal(VariableType_Vec2, "level", InputSource_Midi | InputSource_Osc);
    const uint32_t levelId = level->VXId();
    ASSERT_EQ(midi->Regenerate(), 2);
    ASSERT_EQ(osc->Regenerate(), 2);
    undo->ClearHistory();
    GetGlobalVariableList()->RemoveVariables({level});
    EXPECT_EQ(FindObjectById(levelId), nullptr);
    EXPECT_EQ(midi->Bindings.Size(), 0u);
    EXPECT_EQ(osc->Bindings.Size(), 0u);
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VVariable*>(FindObjectById(levelId));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(midi->Bindings.Size(), 2u);
    ASSERT_EQ(osc->Bindings.Size(), 2u);
    for (const MidiBinding* b : midi->Bindings.Items()) EXPECT_EQ(b->Variable.current, back);
    for (const OscBinding* b : osc->Bindings.Items()) EXPECT_EQ(b->Variable.current, back);
    EXPECT_EQ(midi->Bindings.Items()[1]->Component.current, 1);
    EXPECT_EQ(osc->Bindings.Items()[1]->Address.current, "/vx/gv/level/Y");

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(FindObjectById(levelId), nullptr);
    EXPECT_EQ(midi->Bindings.Size(), 0u);
    EXPECT_EQ(osc->Bindings.Size(), 0u);
}

// A record that takes a MIDI binding away succeeds only where the binding is there to take: one
// already gone (removed meanwhile by a machine's record) makes the record report that it could
// not be applied in full.
TEST_F(BindingModelTest, ARecordRemovingAMidiBindingThatIsGoneReportsFailure)
{
    AddGlobal(VariableType_Float, "level", InputSource_Midi);
    ASSERT_EQ(midi->Regenerate(), 1);
    MidiBinding* binding = midi->Bindings.Items()[0];
    const uint32_t id = binding->VXId();
    // The removal's own event, redone: the binding's identity is all its remover reads.
    const std::string record = "{\"UndoRedo\": [{\"Stage\": 8, \"Event\": 8, \"Data\": {\"VXId\": " +
                               std::to_string(id) + ", \"VXType\": " + std::to_string(VXType_MidiVariableBinding) +
                               "}}]}";
    const struct
    {
        bool present;
        bool applied;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.present);
        ASSERT_EQ(FindObjectById(id) != nullptr, c.present);
        EXPECT_EQ(ApplyUndoRecord(record, false), c.applied);
        EXPECT_EQ(FindObjectById(id), nullptr);
        EXPECT_TRUE(midi->Bindings.Empty());
    }
}

// A MIDI value reaches each kind of variable by its own rule: one control per binding, one
// value per device frame, read back from the variable; then the status the table shows.
TEST_F(BindingModelTest, MidiValuesReachEachKindOfVariableByItsType)
{
    TestMidiReceiver* receiver = AddMidiReceiver();
    auto* in = static_cast<VIntegerVariable*>(AddGlobal(VariableType_Integer, "in", InputSource_Midi));
    in->SetRange({0.0f, 100.0f}, -1);
    in->Normalize.SetSilently(true);
    auto* ip = static_cast<VIntegerVariable*>(AddGlobal(VariableType_Integer, "ip", InputSource_Midi));
    ip->SetRange({0.0f, 50.0f}, -1);
    auto* b = static_cast<VBooleanVariable*>(AddGlobal(VariableType_Boolean, "b", InputSource_Midi));
    auto* s = static_cast<VStringVariable*>(AddGlobal(VariableType_String, "s", InputSource_Midi));
    auto* c = static_cast<VColorVariable*>(AddGlobal(VariableType_Color, "c", InputSource_Midi));
    auto* v2 = static_cast<VVec2Variable*>(AddGlobal(VariableType_Vec2, "v2", InputSource_Midi));
    v2->SetRange({0.0f, 10.0f}, -1);
    v2->Normalize.SetSilently(true);
    auto* r = static_cast<VResolutionVariable*>(AddGlobal(VariableType_Resolution, "r", InputSource_Midi));
    r->SetRange({0.0f, 4096.0f}, -1);
    auto* t = static_cast<VXTransformVariable*>(AddGlobal(VariableType_Transform, "t", InputSource_Midi));
    t->SetRange({-360.0f, 360.0f}, -1);
    auto* e = static_cast<VXEventVariable*>(AddGlobal(VariableType_Event, "e", InputSource_Midi));
    auto* fn = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "fn", InputSource_Midi));
    fn->SetRange({0.0f, 10.0f}, -1);
    fn->Normalize.SetSilently(true);
    // Shown as timecode, a float takes the number as it comes, past its range.
    auto* ft = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "ft", InputSource_Midi));
    ft->SetRange({0.0f, 50.0f}, -1);
    ft->Normalize.SetSilently(false);
    static_cast<VXFloatInput*>(ft->GetInput())->mode.SetSilently(1);
    auto* off = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "off", 0));
    const int32_t triggers = e->Counter();

    struct Row
    {
        const char* what;
        VVariable* variable;
        int32_t component;
        int32_t value;
        std::function<bool()> took;
        int32_t status;
    };
    const std::vector<Row> rows = {
        {"integer, normalised", in, 0, 127, [&] { return in->Value() == 100; }, BindStatus_Written},
        {"integer, as it comes, held to its range", ip, 0, 64, [&] { return ip->Value() == 50; }, BindStatus_Written},
        {"boolean", b, 0, 5, [&] { return b->Value(); }, BindStatus_Written},
        {"string: the number's text", s, 0, 42, [&] { return s->Text() == "42"; }, BindStatus_Written},
        {"colour component: value / 127", c, 2, 127, [&] { return c->Value().b == 1.0f; }, BindStatus_Written},
        {"vec2 component, normalised", v2, 1, 127, [&] { return v2->Value().y == 10.0f; }, BindStatus_Written},
        {"resolution component", r, 1, 100, [&] { return r->Value().y == 100; }, BindStatus_Written},
        {"transform rotation y", t, 4, 90, [&] { return t->Value().rotation.y == 90.0f; }, BindStatus_Written},
        {"event: triggered", e, 0, 1, [&] { return e->Counter() == triggers + 1; }, BindStatus_Written},
        // 10 · 64 / 127 = 5.0394, at the three decimals of the variable's scroll setting.
        {"float, normalised", fn, 0, 64, [&] { return std::fabs(fn->Value() - 5.039f) < 1e-4f; }, BindStatus_Written},
        {"float shown as timecode: not held to its range", ft, 0, 100, [&] { return ft->Value() == 100.0f; },
         BindStatus_Written},
        {"not marked for MIDI", off, 0, 64, [&] { return off->Value() == 0.0f; }, BindStatus_Idle},
    };
    std::vector<MidiBinding*> bindings;
    for (size_t n = 0; n < rows.size(); ++n)
    {
        MidiBinding* binding = CreateMidiBinding();
        binding->Variable.SetSilently(rows[n].variable);
        binding->Component.SetSilently(rows[n].component);
        binding->Control.SetSilently(static_cast<int32_t>(n));
        midi->Bindings.Items().push_back(binding);
        bindings.push_back(binding);
    }
    for (size_t n = 0; n < rows.size(); ++n)
    {
        SCOPED_TRACE(rows[n].what);
        receiver->messageCount = static_cast<int32_t>(n);
        receiver->control = static_cast<int32_t>(n);
        receiver->value = rows[n].value;
        DeviceFrame();
        EXPECT_TRUE(rows[n].took());
        EXPECT_EQ(bindings[n]->BindStatus, rows[n].status);
    }

    // A new value, then the same one again, which is no news: the binding shows "written" for
    // five more frames, then goes idle, and the event is not triggered again.
    MidiBinding* event = bindings[8];
    receiver->control = 8;
    receiver->value = 2;
    DeviceFrame();
    ASSERT_EQ(e->Counter(), triggers + 2);
    for (int frame = 0; frame < 5; ++frame)
    {
        DeviceFrame();
        EXPECT_EQ(event->BindStatus, BindStatus_Written) << frame;
    }
    DeviceFrame();
    EXPECT_EQ(event->BindStatus, BindStatus_Idle);
    EXPECT_EQ(e->Counter(), triggers + 2);
}

// Only a control change carries a control number. A real MIDI receiver (on the in-process test
// port layer), read through the links the devices register: a note, a program change, a pitch
// bend, channel pressure or a keyboard's active sensing after a control change leaves the
// binding on control 0 (the first one regeneration numbers) as the control change set it, and
// a control change of another number leaves it too.
TEST_F(BindingModelTest, OnlyAControlChangeOfItsNumberDrivesAMidiBindingOfARealReceiver)
{
    vxplatform::TestMidiPortLayer ports;
    ports.AddInputPort("Test In");
    vxplatform::SetMidiPortLayer(&ports);
    int64_t frame = 100;
    GetAppHooks().applicationFrameNumber = [&frame] { return frame; };
    GetBindingDeviceLinks() = BindingDeviceLinks{};
    registrar->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    auto* receiver = CreateObject<MIDIReceiverDeviceNode>(AllocateObjectId(nullptr), glm::vec2(0.0f));
    scene->DeviceNodeCollection.Items().push_back(receiver);
    receiver->Running.SetSilently(true);
    ASSERT_TRUE(receiver->OpenPortNamed("Test In")) << receiver->DataLog()->Text();
    receiver->EnabledState = true;

    auto* first = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "first", InputSource_Midi));
    first->SetRange({0.0f, 127.0f}, -1);
    MidiBinding* binding = CreateMidiBinding();
    binding->Variable.SetSilently(first);
    binding->Control.SetSilently(0);
    midi->Bindings.Items().push_back(binding);
    // One device frame of the receiver with these messages, then the bindings.
    auto step = [&](const std::vector<uint8_t>& bytes) {
        ++frame;
        receiver->OnFrameStart();
        EXPECT_TRUE(ports.Deliver("Test In", bytes));
        EXPECT_TRUE(ports.WaitUntilDelivered("Test In"));
        receiver->RefreshStatus();
        receiver->Update(nullptr);
        DeviceFrame();
    };
    struct Row
    {
        const char* what;
        std::vector<uint8_t> bytes;
        float value;  // what "first" holds after
    };
    const Row rows[] = {
        {"control change 0 = 100", {0xB0, 0x00, 0x64}, 100.0f},
        {"note on", {0x90, 0x3C, 0x40}, 100.0f},
        {"note off", {0x80, 0x3C, 0x00}, 100.0f},
        {"pitch bend up", {0xE0, 0x00, 0x7F}, 100.0f},
        {"program change 5", {0xC0, 0x05}, 100.0f},
        {"channel pressure", {0xD0, 0x30}, 100.0f},
        {"active sensing", {0xFE}, 100.0f},
        {"control change 7 = 3", {0xB0, 0x07, 0x03}, 100.0f},
        {"control change 0 = 20 on channel 2", {0xB1, 0x00, 0x14}, 20.0f},
    };
    for (const Row& row : rows)
    {
        step(row.bytes);
        EXPECT_FLOAT_EQ(first->Value(), row.value) << row.what;
    }

    receiver->Running.SetSilently(false);
    receiver->RefreshStatus();
    receiver->RefreshStatus();
    GetAppHooks().applicationFrameNumber = nullptr;
    vxplatform::SetMidiPortLayer(nullptr);
}

// A record that takes an OSC binding away (a machine's, or one applied out of its order) never
// leaves the controller listing a removed binding: a binding of the table leaves the table with
// its object, as a MIDI binding does, and the master fade and volume bindings, which no record
// makes or takes, stay where they are and keep working.
TEST_F(BindingModelTest, ARecordRemovingAnOscBindingTheControllerListsLeavesNoRemovedBindingListed)
{
    AddGlobal(VariableType_Float, "level", InputSource_Osc);
    ASSERT_EQ(osc->Regenerate(), 1);
    ASSERT_EQ(osc->MasterBindings.size(), 2u);
    const struct
    {
        const char* what;
        std::function<OscBinding*()> binding;
        bool stays;
    } cases[] = {{"table binding", [this] { return osc->Bindings.Items()[0]; }, false},
                 {"master fade", [this] { return osc->MasterBindings[0]; }, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OscBinding* binding = c.binding();
        const uint32_t id = binding->VXId();
        const std::string record = "{\"UndoRedo\": [{\"Stage\": 8, \"Event\": 8, \"Data\": {\"VXId\": " +
                                   std::to_string(id) + ", \"VXType\": " +
                                   std::to_string(VXType_OscVariableBinding) + "}}]}";
        ApplyUndoRecord(record, false);
        for (const OscBinding* listed : osc->Bindings.Items()) EXPECT_TRUE(IsObjectListed(listed));
        for (const OscBinding* listed : osc->MasterBindings) EXPECT_TRUE(IsObjectListed(listed));
        EXPECT_EQ(FindObjectById(id) != nullptr, c.stays);
    }
    EXPECT_TRUE(osc->Bindings.Empty());
    ASSERT_EQ(osc->MasterBindings.size(), 2u);
    EXPECT_EQ(osc->MasterBindings[0]->VXId(), kMasterFadeBindingId);
    // The master fade still answers its address.
    AddOscReceiver();
    osc->ControlEnable.SetSilently(true);
    Deliver({FloatMessage(kMasterFadeAddress, 0.25)});
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.Value(), 0.25f);
}
