// A small world for the device framework's tests: the global object, a scene root, an undo
// controller, this machine's entry, a device controller and a test device class registered
// as the maker of a few device types, all undone after the test.
#pragma once

#include <typeinfo>

#include "support/StandInMachineEntry.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/OneAdapterSource.h"
#include "platform/NetworkInterfaces.h"
#include "stage/SceneRoot.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devtest
{
// What the test devices were asked to do, in order.
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// A device with a member of its own ("Latency" in its "Data"), the base's enable step and
// relay, and a trace of the calls each frame makes.
class TestDevice : public VDeviceNode
{
public:
    TestDevice(uint32_t id, int32_t type, const glm::vec2& position) : VDeviceNode(id, type, position)
    {
        const DeviceTypeInfo* info = FindDeviceTypeInfo(type);
        family = info ? info->family : 0;
    }
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.Key("Latency");
        writer.Int(latency);
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue& value) override { ReadJsonInt("Latency", value, latency); }
    void RefreshStatus() override
    {
        Trace().push_back("refresh " + NameText());
        if (Running.Value() == EnabledState.load()) return;
        if (Running.Value())
        {
            bool isLocal = false;
            if (!Enable(isLocal, openedSource, family))
            {
                Running.SetSilently(false);
                return;
            }
            openHere = isLocal;
        }
        else
            openHere = false;
        EnabledState = Running.Value();
    }
    void Update(VLayerNode*) override
    {
        Trace().push_back("update " + NameText());
        if (!received.empty()) RelayData(received);
        received.clear();
    }
    void OnFrameStart() override { Trace().push_back("frame start " + NameText()); }
    void FrameTick() override { Trace().push_back("tick " + NameText()); }
    void Disable() override
    {
        Trace().push_back("disable " + NameText());
        openHere = false;
        EnabledState = false;
    }
    bool HandleMessage(const std::string& text) override
    {
        relayed.push_back(text);
        return true;
    }
    void BeginRelease() override { releasing = true; }
    bool IsReleased() override { return released; }

    int latency = 0;
    int family = 0;
    bool openHere = false;
    std::string openedSource;
    std::string received;
    std::vector<std::string> relayed;
    bool releasing = false;
    bool released = true;
};

// Ticks this computer's "localhost" adapter source in a device's WorkOn, with the key the "Run
// on" selector builds for the local machine; false without a local machine or that source.
inline bool SelectLocalhostSource(VDeviceNode& device)
{
    const MachineEntry* machine = GetLocalMachine();
    const std::vector<DeviceSource>* sources = GetMachineSources(machine, DeviceFamily_Network);
    if (!sources) return false;
    for (const DeviceSource& source : *sources)
    {
        if (source.Name != "localhost") continue;
        const std::string key = RunOnKey(source, DeviceFamily_Network, machine->DataAddr());
        if (!device.IsSelected(key)) device.WorkOn.AppendSilently(key);
        return true;
    }
    return false;
}

template <int32_t Type>
VDeviceNode* MakeTestDevice(uint32_t id, const glm::vec2& position)
{
    return CreateObject<TestDevice>(id, Type, position);
}

inline void RegisterTestMakers()
{
    RegisterDeviceMaker(DeviceType_OscReceiver, &MakeTestDevice<DeviceType_OscReceiver>);
    RegisterDeviceMaker(DeviceType_OscSender, &MakeTestDevice<DeviceType_OscSender>);
    RegisterDeviceMaker(DeviceType_NdiSender, &MakeTestDevice<DeviceType_NdiSender>);
    RegisterDeviceMaker(DeviceType_MidiReceiver, &MakeTestDevice<DeviceType_MidiReceiver>);
    RegisterDeviceMaker(DeviceType_MidiSender, &MakeTestDevice<DeviceType_MidiSender>);
    RegisterDeviceMaker(DeviceType_AudioReceiver, &MakeTestDevice<DeviceType_AudioReceiver>);
    RegisterDeviceMaker(DeviceType_ViveTracker, &MakeTestDevice<DeviceType_ViveTracker>);
    RegisterDeviceMaker(DeviceType_DepthAiReceiver, &MakeTestDevice<DeviceType_DepthAiReceiver>);
    RegisterDeviceMaker(DeviceType_SickVisionaryReceiver, &MakeTestDevice<DeviceType_SickVisionaryReceiver>);
}

class DeviceWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        local = std::make_unique<StandInMachineEntry>();
        MachineEntryList().insert(MachineEntryList().begin(), local.get());
        controller = std::make_unique<DeviceController>();
        SetDeviceController(controller.get());
        SetDeviceSources(&controller->sources);
        controller->sources.adapterSource = OneAdapter("eth0", "0A-0B-0C-0D-0E-0F", "10.0.0.2");
        controller->sources.Refresh(DeviceFamily_Network);
        GetDeviceControllerHooks().createLocalMachineEntry = [this](const std::string& address, const std::string& mac,
                                                                    const std::string&) { local->SetAddress(address, mac); };
        controller->CreateLocalMachineEntry();
        ClearDeviceMakers();
        RegisterTestMakers();
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        Trace().clear();
    }
    void TearDown() override
    {
        GetDeviceControllerHooks() = DeviceControllerHooks();
        controller->Clear();
        SetDeviceSources(nullptr);
        SetDeviceController(nullptr);
        controller.reset();
        ClearDeviceMakers();
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), local.get()), machines.end());
        SetUndoController(nullptr);
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        undo.reset();
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
    }

    // This machine's real network adapters as the network sources (a test's own namespaces'
    // veth ends among them), and as device makers only those that registerMakers installs.
    void UseTheRealAdapters(const std::function<void()>& registerMakers)
    {
        controller->sources.adapterSource = vxplatform::ListNetworkAdapters;
        controller->sources.Refresh(DeviceFamily_Network);
        controller->CreateLocalMachineEntry();
        ClearDeviceMakers();
        registerMakers();
    }
    // A device of the type as the Devices window adds it, running on the adapter of that name
    // at the port; null when it cannot be made or the adapter is not there.
    VDeviceNode* AddOnAdapter(int32_t type, const std::string& adapter, int port)
    {
        VDeviceNode* device = CreateDeviceNodeOfType(type, glm::vec2(0.0f));
        if (!device || !controller->AddDevice(device)) return nullptr;
        const MachineEntry* machine = GetLocalMachine();
        const std::vector<DeviceSource>* sources = GetMachineSources(machine, DeviceFamily_Network);
        if (!sources) return nullptr;
        for (const DeviceSource& source : *sources)
            if (source.Name == adapter)
                device->WorkOn.AppendSilently(RunOnKey(source, DeviceFamily_Network, machine->DataAddr()));
        if (device->WorkOn.Items().empty()) return nullptr;
        device->Port.SetSilently(port);
        device->Running.SetSilently(true);
        return device;
    }

    // Makes a device of the type with the maker registered for it and adds it to the scene;
    // null when the controller refuses it. The device is handed back as the class asked for,
    // checked: a maker that makes another class is a test's mistake, reported as a failure.
    template <class Device = TestDevice>
    Device* Add(int32_t type, glm::vec2 position = glm::vec2(0.0f))
    {
        VDeviceNode* made = CreateDeviceNodeOfType(type, position);
        if (!made) return nullptr;
        auto* device = dynamic_cast<Device*>(made);
        if (!device)
        {
            ADD_FAILURE() << "the maker of device type " << type << " makes a " << typeid(*made).name()
                          << ", not the class the test asked for";
            return nullptr;
        }
        if (!controller->AddDevice(made)) return nullptr;
        return device;
    }
    std::string Section()
    {
        std::string text;
        JsonWriter writer(text, JsonWriter::PrettyStyle());
        controller->WriteDevicesSection(writer);
        return text;
    }
    void Read(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError()) << text;
        controller->ReadDevicesSection(doc);
    }

    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<StandInMachineEntry> local;
    std::unique_ptr<DeviceController> controller;
};
}  // namespace devtest
