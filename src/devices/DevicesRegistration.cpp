#include "devices/DevicesRegistration.h"
#include "timeline/TimelineAdding.h"

#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "devices/VDeviceNode.h"
#include "contentoverride/ContentOverride.h"
#include "devices/window/DevicesWindowRegistration.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/SceneRoot.h"
#include "stage/StageDmxIndex.h"
#include "stage/StageDragDrop.h"
#include "timeline/editor/AssetIndexTable.h"
#include "devices/bindings/BindingDeviceLinks.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OscMessage.h"
#include "devices/midi/MidiDevicesRegistration.h"
#include "devices/network/OscDeviceMakers.h"
#include "devices/network/NetworkTextDevicesRegistration.h"
#include "core/util/LogMessage.h"
#include "platform_midi/MidiPorts.h"
#include "platform/sdk/ndi/NdiTestBus.h"
#include "platform/sdk/antilatency/AntilatencyTestSdk.h"
#include "platform/sdk/openvr/VrTestRuntime.h"

#include <memory>

namespace
{
std::unique_ptr<DeviceController> gOwnedController;

VDeviceNode* CastToDevice(VXObject* object) { return dynamic_cast<VDeviceNode*>(object); }
VXObject* DeviceToObject(VDeviceNode* device) { return device; }

// The reset steps of the project's clearing that belong to the devices.
constexpr int kResetRemoveDevices = 17;
constexpr int kResetLocalMachineEntry = 33;
// The staged load's last stage (the project manager's stage count).
constexpr int kLoadEndStage = 26;

void BindDeviceSeams()
{
    UpwardCast<VDeviceNode>::fn = &CastToDevice;
    UpwardCast<VDeviceNode>::toObject = &DeviceToObject;

    StagePinLinks& pins = GetStagePinLinks();
    pins.deviceType = [](VDeviceNode* device) { return device ? device->DeviceType() : -1; };
    pins.deviceTexture = [](VDeviceNode* device) { return device ? device->GetTexture() : nullptr; };
    pins.deviceIsSender = [](VDeviceNode* device) { return device && device->IsSender; };
    pins.deviceSetFrame = [](VDeviceNode* device, NodeTextureRef frame) {
        if (device) device->SetFrame(std::move(frame));
    };
    GetContentOverrideOwnerReaders().deviceName = [](VDeviceNode& device) { return device.NameText(); };
    GetStageDragDropHooks().deviceNodeType = [](VDragDropItem& item) -> int32_t {
        auto* device = dynamic_cast<VDeviceNode*>(&item);
        return device ? device->DeviceType() : -1;
    };
    // A device dropped on a timeline: its type decides which device variables take it.
    GetTimelineAddingHooks().deviceTypeOf = [](VDragDropItem* item) -> int {
        auto* device = dynamic_cast<VDeviceNode*>(item);
        return device ? device->DeviceType() : -1;
    };
    StageDmxDeviceLinks& dmx = GetStageDmxDeviceLinks();
    dmx.indexOf = [](VXObject* object, int32_t& index) {
        auto* device = dynamic_cast<VDeviceNode*>(object);
        if (!device) return false;
        index = device->DMXIndex.Value();
        return true;
    };
    dmx.setIndex = [](VXObject* object, int32_t index) {
        if (auto* device = dynamic_cast<VDeviceNode*>(object)) device->DMXIndex.Set(index);
    };
    // Run by the main window's post-draw, after the interface and before the swap: the senders
    // complete this frame's sends, then every device starts anew.
    GetDevicesAppSeams().frameHousekeeping = [] {
        if (!gOwnedController) return;
        gOwnedController->FinishSends();
        gOwnedController->FrameStart();
    };
    // The index manager's device slots list the devices of the scene, in its order.
    GetAssetIndexHooks().devices = [] {
        std::vector<VXObject*> devices;
        if (SceneRoot* root = GetSceneRoot())
            for (VDeviceNode* device : root->DeviceNodeCollection.Items())
                if (device) devices.push_back(device);
        return devices;
    };
}

void UnbindDeviceSeams()
{
    StagePinLinks& pins = GetStagePinLinks();
    pins.deviceType = nullptr;
    pins.deviceTexture = nullptr;
    pins.deviceIsSender = nullptr;
    pins.deviceSetFrame = nullptr;
    GetContentOverrideOwnerReaders().deviceName = nullptr;
    GetStageDragDropHooks().deviceNodeType = nullptr;
    GetTimelineAddingHooks().deviceTypeOf = nullptr;
    GetStageDmxDeviceLinks() = StageDmxDeviceLinks();
    GetAssetIndexHooks().devices = nullptr;
    GetDevicesAppSeams().frameHousekeeping = nullptr;
    GetMidiDeviceHooks().isPortUsedElsewhere = nullptr;
    GetDeviceSourceScanners().midiInputs = nullptr;
    GetDeviceSourceScanners().midiOutputs = nullptr;
    GetBindingDeviceLinks() = BindingDeviceLinks();
    UpwardCast<VDeviceNode>::fn = nullptr;
    UpwardCast<VDeviceNode>::toObject = nullptr;
}
}  // namespace

DevicesAppSeams& GetDevicesAppSeams()
{
    static DevicesAppSeams seams;
    return seams;
}

void RegisterDevices(Registrar& r, const DevicesStartupOptions& options)
{
    BindDeviceSeams();

    // ---- controllers ----
    // The adapters are scanned at once: the local machine entry takes the first one's address.
    r.Controller(ControllerRow::DeviceController, [omitted = options.omittedFamilies] {
        // The MIDI and NDI back ends are chosen before any device or scan reaches them.
        LogMessage("Devices", LogLevel_Info, "%s", vxplatform::SelectMidiPortLayerFromEnvironment().c_str());
        LogMessage("Devices", LogLevel_Info, "%s", vxndi::SelectNdiLibraryFromEnvironment().c_str());
        LogMessage("Devices", LogLevel_Info, "%s", vxvr::SelectVrRuntimeFromEnvironment().c_str());
        LogMessage("Devices", LogLevel_Info, "%s", vxalt::SelectAntilatencySdkFromEnvironment().c_str());
        gOwnedController = std::make_unique<DeviceController>(omitted);
        SetDeviceController(gOwnedController.get());
        SetDeviceSources(&gOwnedController->sources);
        gOwnedController->sources.Refresh(DeviceFamily_Network);
        gOwnedController->CreateLocalMachineEntry();
    });
    // Every other family once the local machine entry and the cluster exist.
    r.Controller(ControllerRow::DeviceSourceRefresh, [] {
        if (gOwnedController) gOwnedController->sources.Refresh(DeviceFamily_AllButNetwork);
    });

    // ---- the device steps of each frame, at their places in the update ----
    r.Update(UpdateRow::DeviceFrame, [] {
        if (gOwnedController) gOwnedController->DeviceFrame();
    });
    r.Update(UpdateRow::DeviceRemovalsAndHealth, [] {
        if (gOwnedController) gOwnedController->UpdateStatus();
    });
    r.Update(UpdateRow::DeviceUpdates, [] {
        if (gOwnedController) gOwnedController->UpdateReceivers();
    });
    r.Update(UpdateRow::LateDeviceUpdates, [] {
        if (gOwnedController) gOwnedController->UpdateSenders();
    });
    r.Update(UpdateRow::DeviceRemovals, [] {
        if (gOwnedController) gOwnedController->ProcessPendingRemovals();
    });

    // ---- shut-down ----
    r.Shutdown(ShutdownRow::DevicesOff, [] {
        if (gOwnedController) gOwnedController->DisableAll();
    });
    r.Shutdown(ShutdownRow::RemoveDevices, [] {
        if (!gOwnedController) return;
        gOwnedController->RemoveAllDevices();
        gOwnedController->FinishLingeringWork();
    });

    // ---- project file ----
    r.Section(
        "Devices",
        [](const rapidjson::Value& value) {
            if (gOwnedController) gOwnedController->ReadDevicesSection(value);
        },
        [](JsonWriter& writer, bool) {
            if (gOwnedController) gOwnedController->WriteDevicesSection(writer);
        });
    // The timelines are read stages after "Devices": an audio output's timeline that no device
    // step found by the end of the load names none of the project's timelines.
    r.LoadStage(kLoadEndStage, [](const rapidjson::Value&) {
        if (gOwnedController) gOwnedController->TakeGenlockDeviceId();
        if (SceneRoot* root = GetSceneRoot())
            for (VDeviceNode* device : root->DeviceNodeCollection.Items())
                if (auto* sender = dynamic_cast<AudioSenderDeviceNode*>(device)) sender->ResolvePendingTimeline(true);
    });
    // A device that keeps a reference of its own (an audio output's timeline) lets go of an
    // object before it goes, in the removal's own undo step.
    r.Removal(RemovalStep::Devices, [](const RemovalPayload& removed) {
        if (SceneRoot* root = GetSceneRoot())
            for (VDeviceNode* device : std::vector<VDeviceNode*>(root->DeviceNodeCollection.Items()))
                if (device) device->OnObjectRemoved(removed);
    });
    r.Reset(kResetRemoveDevices, [] {
        if (gOwnedController) gOwnedController->RemoveAllDevices();
    });
    r.Reset(kResetLocalMachineEntry, [] {
        if (gOwnedController) gOwnedController->CreateLocalMachineEntry();
    });

    // The Devices window: its undo handlers and its body at the tool-window pass.
    RegisterDevicesWindow(r);

    // Each device family registers its makers here, one call per family.
    RegisterMidiDevices();
    RegisterOscDeviceMakers();
    RegisterNetworkTextDevices();
    // The bindings read the receivers' frames through the receivers' own classes.
    BindingDeviceLinks& bindingLinks = GetBindingDeviceLinks();
    BindOscReceiverLink(bindingLinks);
    bindingLinks.midiControlValue = [](VDeviceNode& device, int32_t control, int32_t& value) {
        auto* receiver = dynamic_cast<MIDIReceiverDeviceNode*>(&device);
        if (!receiver) return false;
        // A control number is what a control change carries: the receiver's last one. Its last
        // message may be a note, a program change, a pitch bend or a keyboard's active sensing,
        // whose fields read as control 0 with some value, and would drive control 0's binding.
        const MidiMessageFields& latest = receiver->Snapshot();
        if (latest.messageCount < 0 || latest.controlCount < 0 || latest.controlNumber != control) return false;
        value = latest.controlValue;
        return true;
    };
    RegisterAudioDevices();
    // A MIDI port counts as taken while another running MIDI device works on it.
    GetMidiDeviceHooks().isPortUsedElsewhere = [](const VDeviceNode& device, const std::string& port) {
        return gOwnedController && gOwnedController->IsMidiPortUsedElsewhere(&device, port);
    };
}

void BindOscReceiverLink(BindingDeviceLinks& links)
{
    links.findOscMessage = [](VDeviceNode& device, const std::string& address, OscMessage& out) {
        auto* receiver = dynamic_cast<OSCReceiverDeviceNode*>(&device);
        return receiver && receiver->FindMessage(address, out);
    };
}

void UnregisterDevices()
{
    UnregisterNetworkTextDevices();
    UnregisterAudioDevices();
    UnregisterDevicesWindow();
    ClearDeviceMakers();
    UnbindDeviceSeams();
    if (gOwnedController) gOwnedController->Clear();
    SetDeviceSources(nullptr);
    SetDeviceController(nullptr);
    gOwnedController.reset();
}
