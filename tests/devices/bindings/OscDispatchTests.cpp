// The OSC control interface through its per-frame dispatch: messages delivered by OSC receivers
// in the scene root's device collection write bound variables by type, drive the master fade and
// volume, the transport and the cues of a timeline; a message acts once per delivered device
// frame; the first receiver that holds a usable message wins.
#include "timeline/editor/TimelineManager.h"
#include "BindingsTestKit.h"
#include "devices/network/OscDeviceTestKit.h"

#include "devices/DevicesRegistration.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/vxReceiverUDP.h"

#include "core/util/JsonWriter.h"
#include "variables/VBooleanVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VStringVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VXEventVariable.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineDmxControl.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using namespace bindtest;

namespace
{
class OscDispatchTest : public BindingsTest
{
protected:
    // The kit's real OSC receiver, with the devices registered as the start-up registers them
    // (their links in place of the kit's counted one); null when it does not open.
    OSCReceiverDeviceNode* OpenLocalhostReceiver()
    {
        GetBindingDeviceLinks() = BindingDeviceLinks{};
        registrar->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
        OSCReceiverDeviceNode* receiver = AddOscReceiver();
        return receiver->IsOpen() ? receiver : nullptr;
    }
    VXTimeline* MakeTimeline()
    {
        TimelineManager* manager = GetTimelineManager();
        manager->CreateGroup();
        VXTimeline* t = manager->AllTimelines().back();
        t->Name.SetText("Main");
        return t;
    }
    VMarker* AddMarker(VXTimeline* t, float time, int cue)
    {
        VMarker* m = CreateObject<VMarker>(AllocateObjectId(nullptr), t, time);
        m->Name.SetText("Go");
        m->Cue.SetSilently(true);
        m->CueZ.SetSilently(cue);
        m->RefreshCueLabel();
        t->Markers.Items().push_back(m);
        t->SortMarkers();
        return m;
    }
};
} // namespace

// Each row: one variable type, one delivered first argument, and what the variable holds after.
TEST_F(OscDispatchTest, VariablesTakeTheFirstArgumentByTheirType)
{
    AddOscReceiver();
    auto* f = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "f", InputSource_Osc));
    f->SetRange({0.0f, 10.0f}, -1);
    auto* fn = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "fn", InputSource_Osc));
    fn->SetRange({0.0f, 10.0f}, -1);
    fn->Normalize.SetSilently(true);
    auto* i = static_cast<VIntegerVariable*>(AddGlobal(VariableType_Integer, "i", InputSource_Osc));
    i->SetRange({0.0f, 100.0f}, -1);
    auto* b = static_cast<VBooleanVariable*>(AddGlobal(VariableType_Boolean, "b", InputSource_Osc));
    auto* b2 = static_cast<VBooleanVariable*>(AddGlobal(VariableType_Boolean, "b2", InputSource_Osc));
    b2->SetValue(true, true);
    auto* s = static_cast<VStringVariable*>(AddGlobal(VariableType_String, "s", InputSource_Osc));
    auto* v3 = static_cast<VVec3Variable*>(AddGlobal(VariableType_Vec3, "v", InputSource_Osc));
    v3->SetRange({-5.0f, 5.0f}, -1);
    auto* c = static_cast<VColorVariable*>(AddGlobal(VariableType_Color, "c", InputSource_Osc));
    auto* r = static_cast<VResolutionVariable*>(AddGlobal(VariableType_Resolution, "r", InputSource_Osc));
    auto* e = static_cast<VXEventVariable*>(AddGlobal(VariableType_Event, "e", InputSource_Osc));
    auto* off = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "off", 0));

    struct Row
    {
        OscBinding* binding;
        OscMessage message;
        int32_t status;
    };
    const std::vector<Row> rows = {
        {BindOsc(f, "/f"), FloatMessage("/f", 0.75), 0},       // clamped to 0..1, taken as it is
        {BindOsc(fn, "/fn"), FloatMessage("/fn", 0.5), 0},     // normalised onto 0..10
        {BindOsc(i, "/i"), IntMessage("/i", 42), 0},
        {BindOsc(b, "/b"), FloatMessage("/b", 1.7), 0},        // above 0: true
        {BindOsc(b2, "/b2"), FloatMessage("/b2", -0.2), 0},    // clamped to 0 first: false
        {BindOsc(s, "/s"), TextMessage("/s", "a|b"), 0},       // bars removed
        {BindOsc(v3, "/v/Z", 2), FloatMessage("/v/Z", 1.0), 0},
        {BindOsc(c, "/c/G", 1), FloatMessage("/c/G", 0.25), 0},
        {BindOsc(r, "/r/Y", 1), IntMessage("/r/Y", 720), 0},
        {BindOsc(e, "/e"), IntMessage("/e", 0), 0},            // any int triggers
        {BindOsc(i, "/i2"), FloatMessage("/i2", 0.5), 1},      // a float does not fit an integer
        {BindOsc(s, "/s2"), IntMessage("/s2", 3), 1},
        {BindOsc(off, "/off"), FloatMessage("/off", 0.5), -1}, // not marked for OSC: idle
    };
    const int32_t counter = e->Counter();
    std::vector<OscMessage> messages;
    for (const Row& row : rows) messages.push_back(row.message);
    Deliver(messages);

    EXPECT_FLOAT_EQ(f->Value(), 0.75f);
    EXPECT_FLOAT_EQ(fn->Value(), 5.0f);
    EXPECT_EQ(i->Value(), 42);
    EXPECT_TRUE(b->Value());
    EXPECT_FALSE(b2->Value());
    EXPECT_EQ(s->Text(), "ab");
    EXPECT_FLOAT_EQ(v3->Value().z, 1.0f);
    EXPECT_FLOAT_EQ(c->Value().g, 0.25f);
    EXPECT_EQ(r->Value().y, 720);
    EXPECT_EQ(e->Counter(), counter + 1);
    EXPECT_FLOAT_EQ(off->Value(), 0.0f);
    for (const Row& row : rows)
    {
        const std::string what = row.binding->Address.current;
        EXPECT_EQ(row.binding->BindStatus, row.status) << what;
    }
    EXPECT_NE(f->lastOscFrame, -1);
}

// A float that is no number, or an infinity, in a real packet on 127.0.0.1 read by a real
// receiver through the links the devices register: a variable shown as time, which no range
// holds, takes the value clamped to 0..1 as every float variable does, never a number that is
// no time.
TEST_F(OscDispatchTest, AFloatThatIsNoTimeInAPacketNeverReachesAVariableShownAsTime)
{
    OSCReceiverDeviceNode* receiver = OpenLocalhostReceiver();
    ASSERT_NE(receiver, nullptr);

    auto* plain = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "t", InputSource_Osc));
    auto* remapped = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "tn", InputSource_Osc));
    remapped->SetRange({0.0f, 10.0f}, -1);
    remapped->Normalize.SetSilently(true);
    for (VFloatVariable* v : {plain, remapped}) static_cast<VXFloatInput*>(v->GetInput())->mode.SetSilently(1);
    OscBinding* plainBinding = BindOsc(plain, "/t");
    OscBinding* remappedBinding = BindOsc(remapped, "/tn");

    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        float sent;
        float plain;     // what "t" holds after
        float remapped;  // what "tn" holds after
    };
    const Row rows[] = {{kInf, 1.0f, 10.0f}, {-kInf, 0.0f, 0.0f}, {kNaN, 0.0f, 0.0f}, {0.5f, 0.5f, 5.0f}};
    osctest::UdpPeer peer;
    // One datagram, polled until a device frame of the receiver delivers it, then the dispatch.
    auto deliver = [&](const std::string& address, float sent) {
        peer.SendTo(receiver->BoundPort(), osctest::Message(address, {osctest::F(sent)}));
        OscMessage seen;
        const bool delivered = osctest::PollUntil([&] {
            receiver->RefreshStatus();
            return receiver->FindMessage(address, seen);
        });
        DeviceFrame();
        return delivered;
    };
    for (const Row& row : rows)
    {
        plain->SetValue(3.0f, true);
        remapped->SetValue(3.0f, true);
        ASSERT_TRUE(deliver("/t", row.sent)) << row.sent;
        EXPECT_EQ(plainBinding->BindStatus, 0) << row.sent;
        ASSERT_TRUE(deliver("/tn", row.sent)) << row.sent;
        EXPECT_EQ(remappedBinding->BindStatus, 0) << row.sent;
        EXPECT_EQ(plain->Value(), row.plain) << row.sent;
        EXPECT_EQ(remapped->Value(), row.remapped) << row.sent;
    }
    receiver->Running.SetSilently(false);
    receiver->RefreshStatus();
    receiver->RefreshStatus();
}

// A sender may reach many bindings with one message by an address pattern: "?" any one
// character, "*" any run of them, "[...]" one of a set or a range ("!" first: none of them),
// "{a,b}" one of the words; each part of the pattern between two '/' matches one part of the
// address, and no part spans a '/'. An address that only looks like a pattern (a binding typed
// with brackets) still answers its own text. Real packets on 127.0.0.1, read by a real receiver
// through the links the devices register.
TEST_F(OscDispatchTest, AnAddressPatternActsOnEveryBindingItMatches)
{
    OSCReceiverDeviceNode* receiver = OpenLocalhostReceiver();
    ASSERT_NE(receiver, nullptr);

    VXTimeline* t = MakeTimeline();
    osc->ControlEnable.SetSilently(true);
    auto* a = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "a", InputSource_Osc));
    auto* ab = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "ab", InputSource_Osc));
    auto* odd = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "odd", InputSource_Osc));
    BindOsc(a, "/vx/gv/a");
    BindOsc(ab, "/vx/gv/ab");
    BindOsc(odd, "/odd[1]");
    osctest::UdpPeer peer;
    // The datagrams of one device frame, in the order sent; polled until the frame that holds
    // them is delivered, then the dispatch.
    auto deliver = [&](const std::vector<std::pair<std::string, float>>& sent) {
        for (const auto& [address, value] : sent)
            peer.SendTo(receiver->BoundPort(), osctest::Message(address, {osctest::F(value)}));
        OscMessage seen;
        const bool delivered = osctest::PollUntil([&] {
            receiver->RefreshStatus();
            return receiver->FindMessage(sent.back().first, seen);
        });
        DeviceFrame();
        return delivered;
    };
    struct Step
    {
        std::vector<std::pair<std::string, float>> sent;
        float a, ab, odd;
    };
    const Step steps[] = {
        {{{"/vx/gv/?", 0.7f}}, 0.7f, 0.0f, 0.0f},
        {{{"/vx/gv/[a-c]b", 0.4f}}, 0.7f, 0.4f, 0.0f},
        {{{"/vx/*", 0.9f}}, 0.7f, 0.4f, 0.0f},
        {{{"/*/*/a*", 0.3f}}, 0.3f, 0.3f, 0.0f},
        {{{"/vx/gv/[!a]b", 0.5f}}, 0.3f, 0.3f, 0.0f},
        {{{"/vx/gv/[!x]b", 0.5f}}, 0.3f, 0.5f, 0.0f},
        {{{"/vx/gv/{a,ab}", 0.6f}}, 0.6f, 0.6f, 0.0f},
        // Of two messages that reach a binding in one frame, the first one stands.
        {{{"/vx/gv/*", 0.2f}, {"/vx/gv/a", 0.8f}}, 0.2f, 0.2f, 0.0f},
        {{{"/odd[1]", 0.1f}}, 0.2f, 0.2f, 0.1f},
    };
    for (const Step& step : steps)
    {
        const std::string first = step.sent.front().first;
        ASSERT_TRUE(deliver(step.sent)) << first;
        EXPECT_FLOAT_EQ(a->Value(), step.a) << first;
        EXPECT_FLOAT_EQ(ab->Value(), step.ab) << first;
        EXPECT_FLOAT_EQ(odd->Value(), step.odd) << first;
    }

    outputs->MasterOpacity.SetSilently(1.0f);
    outputs->MasterVolume.SetSilently(1.0f);
    ASSERT_TRUE(deliver({{"/vx/playctrl/master/{fade,volume}", 0.25f}}));
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 0.25f);
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 0.25f);
    ASSERT_EQ(t->CurrentPlayState(), PlayheadMode_Pause);
    ASSERT_TRUE(deliver({{"/vx/playctrl/timeline/*/play", 1.0f}}));
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Play);

    receiver->Running.SetSilently(false);
    receiver->RefreshStatus();
    receiver->RefreshStatus();
}

TEST_F(OscDispatchTest, AMessageWithoutArgumentChangesNothingAndAnUnreadableFirstArgumentIsNotSeen)
{
    OSCReceiverDeviceNode* first = AddOscReceiver();
    OSCReceiverDeviceNode* second = AddOscReceiver();
    auto* f = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "f", InputSource_Osc));
    OscBinding* bare = BindOsc(f, "/bare");
    OscBinding* twice = BindOsc(f, "/twice");
    // The first receiver's message starts with a double: the second receiver is asked.
    DeliverEach({{first, {Message("/bare"), DoubleMessage("/twice", 0.9)}}, {second, {FloatMessage("/twice", 0.5)}}});
    EXPECT_EQ(bare->BindStatus, BindStatus_NoData);
    EXPECT_EQ(twice->BindStatus, BindStatus_Written);
    EXPECT_FLOAT_EQ(f->Value(), 0.5f);

    // Two receivers with a usable message: the first in the collection wins.
    DeliverEach({{first, {FloatMessage("/twice", 0.3)}}, {second, {FloatMessage("/twice", 0.1)}}});
    EXPECT_FLOAT_EQ(f->Value(), 0.3f);
}

TEST_F(OscDispatchTest, MasterFadeAndVolumeOnlyWhileControlIsOnAndTheirRoleFollowsTheirPlace)
{
    AddOscReceiver();
    auto* f = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "f", InputSource_Osc));
    BindOsc(f, "/f");
    outputs->MasterOpacity.SetSilently(1.0f);
    Deliver({FloatMessage(kMasterFadeAddress, 0.25), FloatMessage("/f", 0.5)});
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 1.0f);
    EXPECT_FLOAT_EQ(f->Value(), 0.5f) << "variable bindings work with control off";

    osc->ControlEnable.SetSilently(true);
    Deliver({FloatMessage(kMasterFadeAddress, 0.25), FloatMessage(kMasterVolumeAddress, 1.5)});
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 0.25f);
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 1.0f);
    Deliver({IntMessage(kMasterVolumeAddress, 0)});
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 1.0f);
    EXPECT_EQ(osc->MasterBindings[1]->BindStatus, BindStatus_Incompatible);

    // The first master binding sets the opacity, whatever its address.
    osc->MasterBindings[0]->Address.SetSilently(kMasterVolumeAddress);
    osc->MasterBindings[1]->Address.SetSilently(kMasterFadeAddress);
    Deliver({FloatMessage(kMasterVolumeAddress, 0.6)});
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 0.6f);
}

TEST_F(OscDispatchTest, TransportAddressesPlayAndPauseWhateverTheValue)
{
    AddOscReceiver();
    VXTimeline* t = MakeTimeline();
    osc->ControlEnable.SetSilently(true);
    const std::string root = "/vx/playctrl/timeline/" + std::to_string(t->VXId()) + "/";
    Deliver({IntMessage(root + "play", 0)});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Play);
    Deliver({Message(root + "pause")});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Pause);
    Deliver({FloatMessage(root + "playpause", 0.0)});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_PlaySectionThenPause);
    Deliver({TextMessage(root + "playloop", "x")});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_LoopSection);
    EXPECT_EQ(t->OscBindings[1]->BindStatus, BindStatus_Written);
    // A double as first argument is not seen at all.
    Deliver({DoubleMessage(root + "stop", 1.0)});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_LoopSection);
}

// A timeline answers its seven transport addresses and nothing else: a stored timeline that
// lists more bindings than the seven (a hand-edited file, a peer's record) is read with the
// seven, so a message to an address that the extra one held moves nothing.
TEST_F(OscDispatchTest, AStoredTimelineWithAnEighthBindingAnswersOnlyItsSevenAddresses)
{
    AddOscReceiver();
    VXTimeline* t = MakeTimeline();
    osc->ControlEnable.SetSilently(true);
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        t->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document stored;
    stored.Parse(text.c_str());
    ASSERT_TRUE(stored.IsObject() && stored.HasMember("OSC.Bind") && stored["OSC.Bind"].IsArray());
    rapidjson::Value extra(rapidjson::kObjectType);
    extra.AddMember("VXId", 987654, stored.GetAllocator());
    extra.AddMember("Address", "/stray/go", stored.GetAllocator());
    stored["OSC.Bind"].PushBack(extra, stored.GetAllocator());
    ASSERT_EQ(stored["OSC.Bind"].Size(), 8u);

    t->ReadJson(stored);
    EXPECT_EQ(t->OscBindings.size(), 7u);
    EXPECT_EQ(FindObjectById(987654), nullptr);
    ASSERT_EQ(t->CurrentPlayState(), PlayheadMode_Pause);
    Deliver({IntMessage("/stray/go", 1)});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Pause);
    // The seven still act.
    Deliver({IntMessage("/vx/playctrl/timeline/" + std::to_string(t->VXId()) + "/play", 1)});
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Play);
}

// One delivered message acts once, however many application frames pass until the next device
// frame; the next device frame that delivers it again acts again.
TEST_F(OscDispatchTest, AMessageActsOncePerDeliveredDeviceFrame)
{
    AddOscReceiver();
    VXTimeline* t = MakeTimeline();
    AddMarker(t, 2.0f, 1);
    AddMarker(t, 4.0f, 2);
    AddMarker(t, 6.0f, 3);
    osc->ControlEnable.SetSilently(true);
    const std::string next = "/vx/playctrl/timeline/" + std::to_string(t->VXId()) + "/jumpnext";
    Deliver({Message(next)});
    AppFrame();
    AppFrame();
    EXPECT_NEAR(t->GetPlayhead(true), 2.0, 0.05);
    Deliver({Message(next)});
    EXPECT_NEAR(t->GetPlayhead(true), 4.0, 0.05);

    log.Reset();
    Deliver({Message("/vx/playctrl/cue/3")});
    AppFrame();
    AppFrame();
    const std::string line = "Triggering \"Go\" Cue 3 on \"Main\" by OSC";
    const std::string text = log.Text();
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
}

TEST_F(OscDispatchTest, CuesOfMarkersAndSectionsAreTriggeredByTheirAddress)
{
    AddOscReceiver();
    VXTimeline* t = MakeTimeline();
    VMarker* marker = AddMarker(t, 3.0f, 7);
    VXSection* section = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 10.0f, 5.0f);
    section->Name.SetText("Act");
    section->CueZ.SetSilently(9);
    section->State.SetSilently(PlayheadMode_Play);
    section->RefreshCueLabel();
    t->Sections.Items().push_back(section);
    t->SortSections();
    osc->ControlEnable.SetSilently(true);

    // The cue number follows the root directly.
    Deliver({Message("/vx/playctrl/cue/7")});
    EXPECT_EQ(marker->TriggerCount, 0);
    EXPECT_EQ(marker->Binding->BindStatus, BindStatus_Written);
    Deliver({Message("/vx/playctrl/cue/9")});
    EXPECT_NEAR(t->GetPlayhead(true), 10.0001, 1e-3);
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Play);

    // A binding that carries its whole address is matched by it alone.
    marker->Binding->LegacyBinding = true;
    marker->Binding->IsFullAddress = true;
    marker->Binding->Address.SetSilently("/show/go");
    Deliver({Message("/vx/playctrl/cue/7")});
    EXPECT_EQ(marker->TriggerCount, 0);
    Deliver({Message("/show/go")});
    EXPECT_EQ(marker->TriggerCount, 1);
}

// A section cue triggered by OSC brings the playhead into the timeline editor's view exactly
// when the editor keeps the playhead in view ("VisiblePlayhead"), as a cue triggered by hand does.
TEST_F(OscDispatchTest, ASectionCueScrollsThePlayheadIntoViewWhenTheEditorKeepsItThere)
{
    AddOscReceiver();
    osc->ControlEnable.SetSilently(true);
    const bool saved = TimelineScrollDuringPlay();
    for (const bool keepInView : {false, true})
    {
        VXTimeline* t = MakeTimeline();
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 20.0f, 5.0f);
        section->CueZ.SetSilently(4);
        section->State.SetSilently(PlayheadMode_Play);
        section->RefreshCueLabel();
        t->Sections.Items().push_back(section);
        t->SortSections();
        t->ScrollToPlayhead = false;
        TimelineScrollDuringPlay() = keepInView;
        Deliver({Message("/vx/playctrl/cue/4")});
        EXPECT_NEAR(t->GetPlayhead(true), 20.0001, 1e-3) << keepInView;
        EXPECT_EQ(t->ScrollToPlayhead, keepInView);
        // Only this timeline's section answers that cue number from now on.
        section->Cue.SetSilently(false);
    }
    TimelineScrollDuringPlay() = saved;
}

// A cue root longer than any fixed buffer still gives the one address it names.
TEST_F(OscDispatchTest, LongCueAddressesAreComparedWhole)
{
    AddOscReceiver();
    VXTimeline* t = MakeTimeline();
    VMarker* marker = AddMarker(t, 3.0f, 12);
    const std::string root = "/" + std::string(120, 'r') + "/";
    marker->Binding->Address.SetSilently(root);
    osc->ControlEnable.SetSilently(true);
    Deliver({Message(root + "1")});
    EXPECT_EQ(marker->TriggerCount, -1);
    Deliver({Message(root + "12")});
    EXPECT_EQ(marker->TriggerCount, 0);
}

// The DMX play-state rule the transport addresses use: the first range that holds a value acts;
// a value in no range does nothing.
TEST_F(OscDispatchTest, ThePlayStateRuleActsByTheRangeThatHoldsTheValue)
{
    VXTimeline* t = MakeTimeline();
    AddMarker(t, 2.0f, 1);
    AddMarker(t, 4.0f, 2);
    struct Row
    {
        int32_t value;
        bool acts;
        int32_t state;
    };
    const int32_t before = t->CurrentPlayState();
    const Row rows[] = {{0, false, before},              {1, true, PlayheadMode_Play},
                        {40, true, PlayheadMode_PlaySectionThenPause}, {104, true, PlayheadMode_LoopSection},
                        {105, true, PlayheadMode_Pause}, {256, false, PlayheadMode_Pause}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(ApplyTimelineDmxControl(*t, row.value), row.acts) << row.value;
        EXPECT_EQ(t->CurrentPlayState(), row.state) << row.value;
    }
    t->JumpTo(1.0f);
    EXPECT_TRUE(ApplyTimelineDmxControl(*t, 210));
    EXPECT_NEAR(t->GetPlayhead(true), 2.0, 0.05);
    EXPECT_TRUE(ApplyTimelineDmxControl(*t, 175)) << "the previous range acts on its own";
    EXPECT_EQ(TransportActionDmxValue(*t, 1), t->DMX_PlayLoop.current.x);
    EXPECT_EQ(TransportActionDmxValue(*t, 9), 9);
}

// Each address is looked up once per frame, however many bindings it has (the first message of
// an address stands); the next device frame looks it up anew.
TEST_F(OscDispatchTest, EachAddressIsLookedUpOncePerFrame)
{
    OSCReceiverDeviceNode* receiver = AddOscReceiver();
    auto* a = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "a", InputSource_Osc));
    auto* b = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "b", InputSource_Osc));
    auto* c = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "c", InputSource_Osc));
    for (VFloatVariable* v : {a, b}) BindOsc(v, "/same");
    BindOsc(c, "/other");
    Deliver({FloatMessage("/same", 0.2), FloatMessage("/same", 0.9), FloatMessage("/other", 0.4)});
    EXPECT_FLOAT_EQ(a->Value(), 0.2f);
    EXPECT_FLOAT_EQ(b->Value(), 0.2f);
    EXPECT_FLOAT_EQ(c->Value(), 0.4f);
    EXPECT_EQ(OscLookups(receiver), 2) << "one lookup per address";

    Deliver({FloatMessage("/same", 0.7), FloatMessage("/other", 0.1)});
    EXPECT_FLOAT_EQ(b->Value(), 0.7f);
    EXPECT_FLOAT_EQ(c->Value(), 0.1f);
    EXPECT_EQ(OscLookups(receiver), 4);
}

// A binding takes the first message of the delivered frame that names its address, whether by
// its very text or by a pattern that came before it; a frame offers its first 64 patterns, and
// those beyond answer only their own text; a message whose address is a pattern also answers its
// own text (a bound address is text a pattern may match, brackets and all); a frame of nothing
// names nothing.
TEST_F(OscDispatchTest, ABindingTakesTheFirstMessageThatNamesItsAddress)
{
    AddOscReceiver();
    auto* x = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "x", InputSource_Osc));
    auto* y = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "y", InputSource_Osc));
    auto* literal = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "literal", InputSource_Osc));
    BindOsc(x, "/p/x");
    BindOsc(y, "/p/y");
    BindOsc(literal, "/p/[xy]");
    // A frame that opens with `patterns` patterns no binding answers to, then `tail`.
    auto after = [](std::size_t patterns, const std::vector<OscMessage>& tail) {
        std::vector<OscMessage> frame(patterns, FloatMessage("/q/*", 0.0));
        frame.insert(frame.end(), tail.begin(), tail.end());
        return frame;
    };
    const std::size_t limit = vxReceiverUDP::kFramePatternLimit;
    struct Step
    {
        const char* what;
        std::vector<OscMessage> frame;
        float x, y, literal;
    };
    const Step steps[] = {
        {"a pattern before the address", {FloatMessage("/p/*", 0.1), FloatMessage("/p/x", 0.2)}, 0.1f, 0.1f, 0.1f},
        {"the address before a pattern", {FloatMessage("/p/x", 0.3), FloatMessage("/p/*", 0.4)}, 0.3f, 0.4f, 0.4f},
        {"repeats of the address", {FloatMessage("/p/y", 0.5), FloatMessage("/p/y", 0.6), FloatMessage("/p/?", 0.7)},
         0.7f, 0.5f, 0.4f},
        {"a pattern that is also a bound text", {FloatMessage("/p/[xy]", 0.8), FloatMessage("/p/x", 0.9)}, 0.8f, 0.8f,
         0.8f},
        {"a frame of nothing", {}, 0.8f, 0.8f, 0.8f},
        {"the address after a frame of nothing", {FloatMessage("/p/y", 0.25)}, 0.8f, 0.25f, 0.8f},
        {"the 65th pattern", after(limit, {FloatMessage("/p/[xy]", 0.35), FloatMessage("/p/y", 0.45)}), 0.8f, 0.45f,
         0.35f},
        {"the 64th pattern", after(limit - 1, {FloatMessage("/p/?", 0.55), FloatMessage("/p/x", 0.65)}), 0.55f, 0.55f,
         0.35f},
    };
    for (const Step& step : steps)
    {
        Deliver(step.frame);
        EXPECT_FLOAT_EQ(x->Value(), step.x) << step.what;
        EXPECT_FLOAT_EQ(y->Value(), step.y) << step.what;
        EXPECT_FLOAT_EQ(literal->Value(), step.literal) << step.what;
    }
}

namespace
{
// A receiver removed while it holds a delivered message, and another made in its place within
// the same device frame: a binding asks the receivers of the collection as they are now, so
// the new receiver, which holds nothing, gives nothing, in this frame and in the next device
// frame.
TEST_F(OscDispatchTest, AReceiverMadeInPlaceOfARemovedOneGivesNothingOfTheOldOnesMessages)
{
    OSCReceiverDeviceNode* gone = AddOscReceiver();
    auto* first = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "first", InputSource_Osc));
    BindOsc(first, "/x");
    Deliver({FloatMessage("/x", 0.7)});
    ASSERT_FLOAT_EQ(first->Value(), 0.7f);

    auto& devices = scene->DeviceNodeCollection.Items();
    devices.erase(std::remove(devices.begin(), devices.end(), gone), devices.end());
    RemoveObject(gone);
    OSCReceiverDeviceNode* made = AddOscReceiver();
    const int asked = OscLookups(made);  // a receiver made where the old one was counts on
    auto* second = static_cast<VFloatVariable*>(AddGlobal(VariableType_Float, "second", InputSource_Osc));
    BindOsc(second, "/x");
    const float before = second->Value();
    AppFrame();
    EXPECT_FLOAT_EQ(second->Value(), before) << "in the same device frame";
    DeviceFrame();
    EXPECT_FLOAT_EQ(second->Value(), before) << "in the next device frame";
    EXPECT_GT(OscLookups(made), asked) << "the new receiver was asked";
}
}  // namespace
