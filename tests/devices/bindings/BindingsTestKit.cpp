#include "BindingsTestKit.h"

#include "core/util/JsonWriter.h"
#include "devices/DeviceTestKit.h"
#include "devices/DevicesRegistration.h"
#include "platform_app/AppNetworkContext.h"
#include "variables/VVariableSubList.h"

#include <cmath>

namespace bindtest
{
void TestMidiReceiver::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

OscMessage Message(const std::string& address)
{
    OscMessage m;
    m.address = address;
    return m;
}

namespace
{
// The datagram of one message, as a sender on the network makes it: 'i' as a 32-bit integer,
// 'f' as a 32-bit float, 'd' as a double, 's' as a string.
osctest::Bytes Datagram(const OscMessage& message)
{
    std::vector<osctest::Arg> args;
    for (const OscArgument& a : message.arguments)
    {
        if (a.type == 'i') args.push_back(osctest::I(static_cast<int32_t>(a.integer)));
        if (a.type == 'f') args.push_back(osctest::F(static_cast<float>(a.number)));
        if (a.type == 'd') args.push_back(osctest::D(a.number));
        if (a.type == 's') args.push_back(osctest::S(a.text));
    }
    return osctest::Message(message.address, args);
}

// A received message is the sent one: its address and its arguments by type and value (a float
// travels as 32 bits).
bool SameMessage(const OscMessage& received, const OscMessage& sent)
{
    if (received.address != sent.address || received.arguments.size() != sent.arguments.size()) return false;
    for (std::size_t i = 0; i < sent.arguments.size(); ++i)
    {
        const OscArgument& r = received.arguments[i];
        const OscArgument& s = sent.arguments[i];
        if (r.type != s.type) return false;
        if (s.type == 'i' && r.integer != static_cast<int32_t>(s.integer)) return false;
        if (s.type == 'f' && static_cast<float>(r.number) != static_cast<float>(s.number) &&
            !(std::isnan(r.number) && std::isnan(s.number)))
            return false;
        if (s.type == 'd' && r.number != s.number) return false;
        if (s.type == 's' && r.text != s.text) return false;
    }
    return true;
}

// The delivered frame holds what was sent, in order; for nothing sent, the frame of nothing.
bool FrameHolds(const std::vector<OscMessage>& frame, const std::vector<OscMessage>& sent)
{
    if (sent.empty()) return frame.size() == 1 && frame[0].IsPlaceholder();
    if (frame.size() != sent.size()) return false;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (!SameMessage(frame[i], sent[i])) return false;
    return true;
}

OscMessage With(const std::string& address, OscArgument a)
{
    OscMessage m = Message(address);
    m.arguments.push_back(std::move(a));
    return m;
}
} // namespace

OscMessage FloatMessage(const std::string& address, double v)
{
    OscArgument a;
    a.type = 'f';
    a.number = v;
    return With(address, a);
}

OscMessage IntMessage(const std::string& address, int64_t n)
{
    OscArgument a;
    a.type = 'i';
    a.integer = n;
    return With(address, a);
}

OscMessage TextMessage(const std::string& address, const std::string& s)
{
    OscArgument a;
    a.type = 's';
    a.text = s;
    return With(address, a);
}

OscMessage DoubleMessage(const std::string& address, double v)
{
    OscArgument a;
    a.type = 'd';
    a.number = v;
    return With(address, a);
}

void BindingsTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
    CreateGlobalObject();
    SetProjectTimecodeRate(25.0f);
    scene = std::make_unique<SceneRoot>();
    SetSceneRoot(scene.get());
    RegisterOutputClasses();
    outputs = CreateVideoOutputController(nullptr);
    registrar = BindingsRegistrar();
    osc = GetOSCController();
    midi = GetMIDIController();
    ASSERT_NE(osc, nullptr);
    ASSERT_NE(midi, nullptr);
    BindingDeviceLinks& links = GetBindingDeviceLinks();
    // The OSC link the devices' registration binds, counted on its way through.
    BindOscReceiverLink(links);
    links.findOscMessage = [this, lookup = links.findOscMessage](VDeviceNode& device, const std::string& address,
                                                                 OscMessage& out) {
        ++mOscLookups[&device];
        return lookup(device, address, out);
    };
    links.midiControlValue = [](VDeviceNode& device, int32_t control, int32_t& value) {
        auto* receiver = dynamic_cast<TestMidiReceiver*>(&device);
        if (!receiver || receiver->messageCount < 0 || receiver->control != control) return false;
        value = receiver->value;
        return true;
    };
}

void BindingsTest::TearDown()
{
    GetBindingDeviceLinks() = BindingDeviceLinks{};
    // The groups let go of their timelines as they go: a timeline removed behind its group's
    // back stays in the group's list, where the next removal's notice reaches it freed.
    if (TimelineManager* manager = GetTimelineManager()) manager->RemoveAllGroups();
    // A timeline frees its lanes and layers with it, later entries of the snapshot: only what
    // is still listed may be read.
    for (VXObject* o : AllObjects())
        if (IsObjectListed(o) && o->VXType == VXType_Timeline) RemoveObject(o);
    scene->DeviceNodeCollection.Items().clear();
    DestroyVideoOutputController();
    UnregisterOutputClasses();
    worldtest::CloseObjectWorld(registrar, undo);
    // The closed receivers' aborted receives run and let go of them.
    for (int i = 0; i < 4; ++i) PollAppNetworkContext();
    mPeer.reset();
    if (mSourcesInstalled) mSources.Remove();
    mSourcesInstalled = false;
    SetSceneRoot(nullptr);
    scene.reset();
    for (int step = 0; step < static_cast<int>(RemovalStep::Count); ++step)
        SetRemovalListener(static_cast<RemovalStep>(step), {});
    SetProjectTimecodeRate(60.0f);
}

VVariable* BindingsTest::AddGlobal(int32_t type, const std::string& name, int32_t sources)
{
    VVariableList* list = GetGlobalVariableList();
    VVariable* v = list->AddVariableOfType(list->GroupList()[0], type);
    v->Name.SetText(name);
    v->InputSource.SetSilently(sources);
    // Values are taken as they come unless a test asks for normalising.
    v->Normalize.SetSilently(false);
    return v;
}

OSCReceiverDeviceNode* BindingsTest::AddOscReceiver(bool running)
{
    if (!mSourcesInstalled)
    {
        mSources.Install();
        mSourcesInstalled = true;
    }
    auto* device = CreateObject<OSCReceiverDeviceNode>(AllocateObjectId(nullptr), glm::vec2(0.0f));
    device->Port.SetSilently(0);
    scene->DeviceNodeCollection.Items().push_back(device);
    EXPECT_TRUE(devtest::SelectLocalhostSource(*device));
    if (!running) return device;
    // The first enable step applies Running, the second opens the socket.
    device->Running.SetSilently(true);
    device->RefreshStatus();
    device->RefreshStatus();
    EXPECT_TRUE(device->IsOpen());
    EXPECT_NE(device->BoundPort(), 0);
    return device;
}

TestMidiReceiver* BindingsTest::AddMidiReceiver(bool running)
{
    auto* device = CreateObject<TestMidiReceiver>(AllocateObjectId(nullptr), glm::vec2(0.0f));
    device->Running.SetSilently(running);
    scene->DeviceNodeCollection.Items().push_back(device);
    return device;
}

void BindingsTest::AdvanceOscReceivers(const std::vector<ReceiverFrame>& frames)
{
    if (!mPeer && !frames.empty()) mPeer = std::make_unique<osctest::UdpPeer>();
    for (VDeviceNode* d : scene->DeviceNodeCollection.Items())
    {
        auto* receiver = dynamic_cast<OSCReceiverDeviceNode*>(d);
        if (!receiver || !receiver->IsOpen() || !receiver->HasReceiver()) continue;
        const std::vector<OscMessage>* sent = nullptr;
        for (const ReceiverFrame& frame : frames)
            if (frame.first == receiver) sent = &frame.second;
        if (!sent)
        {
            PollAppNetworkContext();
            receiver->RefreshStatus();
            continue;
        }
        auto send = [&] {
            for (const OscMessage& m : *sent) mPeer->SendTo(receiver->BoundPort(), Datagram(m));
        };
        send();
        // Datagrams that reach the socket across two frames split what was sent: the frames
        // delivered meanwhile are passed over and everything is sent again, until one frame
        // holds it whole.
        const bool held = osctest::PollUntil([&] {
            receiver->RefreshStatus();
            const std::vector<OscMessage> delivered = receiver->DeliveredFrame();
            if (FrameHolds(delivered, *sent)) return true;
            if (!FrameHolds(delivered, {})) send();
            return false;
        });
        EXPECT_TRUE(held) << "a receiver never delivered the " << sent->size() << " messages sent to it";
    }
}

void BindingsTest::DeviceFrame()
{
    registrar->Run(UpdateRow::DeviceUpdates);
    registrar->Run(UpdateRow::OscAndBindings);
}

void BindingsTest::AppFrame() { registrar->Run(UpdateRow::OscAndBindings); }

void BindingsTest::Deliver(const std::vector<OscMessage>& messages)
{
    for (VDeviceNode* d : scene->DeviceNodeCollection.Items())
        if (auto* r = dynamic_cast<OSCReceiverDeviceNode*>(d))
        {
            DeliverEach({{r, messages}});
            return;
        }
    DeviceFrame();
}

void BindingsTest::DeliverEach(const std::vector<ReceiverFrame>& frames)
{
    AdvanceOscReceivers(frames);
    registrar->Run(UpdateRow::DeviceUpdates);
    registrar->Run(UpdateRow::OscAndBindings);
}

int BindingsTest::OscLookups(const VDeviceNode* receiver) const
{
    const auto it = mOscLookups.find(receiver);
    return it == mOscLookups.end() ? 0 : it->second;
}

OscBinding* BindingsTest::BindOsc(VVariable* variable, const std::string& address, int32_t component)
{
    OscBinding* b = CreateOscBinding();
    b->Variable.SetSilently(variable);
    b->Component.SetSilently(component);
    b->Address.SetSilently(address);
    osc->Bindings.Items().push_back(b);
    return b;
}
} // namespace bindtest
