#include "BindingsTestKit.h"

#include "core/util/JsonWriter.h"
#include "variables/VVariableSubList.h"

namespace bindtest
{
void TestOscReceiver::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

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
    links.findOscMessage = [](VDeviceNode& device, const std::string& address, OscMessage& out) {
        auto* receiver = dynamic_cast<TestOscReceiver*>(&device);
        return receiver && receiver->Find(address, out);
    };
    links.deliveredOscFrame = [](VDeviceNode& device) -> const std::vector<OscMessage>* {
        auto* receiver = dynamic_cast<TestOscReceiver*>(&device);
        return receiver ? &receiver->delivered : nullptr;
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

TestOscReceiver* BindingsTest::AddOscReceiver(bool running)
{
    auto* device = CreateObject<TestOscReceiver>(AllocateObjectId(nullptr), glm::vec2(0.0f));
    device->Running.SetSilently(running);
    scene->DeviceNodeCollection.Items().push_back(device);
    return device;
}

TestMidiReceiver* BindingsTest::AddMidiReceiver(bool running)
{
    auto* device = CreateObject<TestMidiReceiver>(AllocateObjectId(nullptr), glm::vec2(0.0f));
    device->Running.SetSilently(running);
    scene->DeviceNodeCollection.Items().push_back(device);
    return device;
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
        if (auto* r = dynamic_cast<TestOscReceiver*>(d))
        {
            r->delivered = messages;
            break;
        }
    DeviceFrame();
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
