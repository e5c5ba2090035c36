#include "app/video/VideoDevicesRegistration.h"

#include "app/project/ProjectSettings.h"
#include "cluster/VorsyncController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/unreal/TextureShareReceiverDeviceNode.h"
#include "devices/unreal/UEDataDeviceNodes.h"
#include "devices/video/LatencyMeasurement.h"
#include "devices/video/blackmagic/BlackmagicReceiverDeviceNode.h"
#include "devices/video/blackmagic/BlackmagicRegistration.h"
#include "devices/video/deltacast/DeltacastDeviceNode.h"
#include "devices/video/deltacast/DeltacastGenlock.h"
#include "devices/video/deltacast/DeltacastSenderDeviceNode.h"
#include "devices/video/spout/SpoutDevices.h"
#include "medianodes/MediaNodeHooks.h"
#include "platform/sdk/deltacast/DeltacastSdk.h"
#include "platform/sdk/spout/SpoutLibrary.h"
#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "render/spout/SpoutSenderNameList.h"
#include "render/textureshare/TextureShareFarm.h"
#include "unreal/UnrealEngineBridge.h"
#include "ui/WindowRegistryTable.h"

#include <rapidjson/document.h>

namespace
{
// The latency tool's record goes with the project: the reset clears it at both its steps.
constexpr int kResetLatencyTool = 6;
constexpr int kResetLatencyToolAgain = 35;
constexpr int kLatencyWindow = 31;  // "XR"
}  // namespace

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();
    RegisterDeviceMaker(DeviceType_UeDataSender, &MakeDevice<UEDataSenderNode>);
    RegisterDeviceMaker(DeviceType_UeDataReceiver, &MakeDevice<UEDataReceiverNode>);
    RegisterDeviceMaker(DeviceType_BlackmagicReceiver, &MakeDevice<BlackmagicReceiverDeviceNode>);
    // The capture cards' library is chosen, and their scan bound, before a device or scan needs them.
    RegisterBlackmagicCards();
    RegisterDeviceMaker(DeviceType_TextureShareReceiver, &MakeDevice<TextureShareReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_NdiSender, &MakeDevice<NDISenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_SpoutReceiver, &MakeDevice<SpoutReceiverDeviceNode>);
    RegisterDeviceMaker(DeviceType_SpoutSender, &MakeDevice<SpoutSenderDeviceNode>);

    // Spout: the library chosen by the environment, and its senders as the sources of family 2.
    LogMessage("Devices", LogLevel_Info, "%s", vxspout::SelectSpoutLibraryFromEnvironment().c_str());
    // An NDI receiver that plays with its audio on gives Play audio its live sound.
    GetMediaNodeHooks().liveSound = [](VXObject* device, MediaLiveSound& out) {
        auto* receiver = dynamic_cast<NDIReceiverDeviceNode*>(device);
        return receiver && receiver->Running.Value() && receiver->Audio.Value() &&
               receiver->PlanarAudio(out.buffer, out.framePosition);
    };
    GetDeviceSourceScanners().spoutSenders = &ListSpoutSenders;

    // The texture-share receivers: the SDK (or the in-process engine) and what they read of the
    // project and the cluster; the Unreal link fills in its own answers.
    LogMessage("Devices", LogLevel_Info, "%s", vxts::SelectTextureShareSdkFromEnvironment().c_str());
    TextureShareReceiverHooks& share = GetTextureShareReceiverHooks();
    share.unrealEngineVersion = [] { return GetProjectSettings() ? GetProjectSettings()->unrealEngine.Value() : 0; };
    share.isVorsyncFollower = [] {
        VorsyncController* vorsync = GetVorsyncController();
        return GetClusterLink().IsEnabled() && !IsLocalPrimary() && vorsync && vorsync->HasSession();
    };
    // The Unreal link's answers.
    share.waitForTexture = [] {
        const UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge && bridge->waitForTexture.Value();
    };
    share.waitDelayMs = [] {
        const UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge ? int(bridge->WaitTimeMs()) : 5;
    };
    share.lastTimestepWriteNs = [] {
        const UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge ? bridge->lastTimestepWriteNs : int64_t(0);
    };
    // The frame counts are compared while the timestep exchange runs.
    share.linkActive = [] {
        const UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge && static_cast<bool>(bridge->genlockProvider);
    };
    share.timecodeLatencyFrames = [](const uint8_t bytes[4], int32_t& frames) {
        const UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge && TextureShareTimecodeLatency(bridge->CurrentTimecode(), bridge->timecodeProvider != nullptr,
                                                     CurrentUnrealEngineVersion(), bytes, frames);
    };


    // The latency tool: its record, its step every frame (window open or not), the "XR"
    // window and project section, and what it lets go of.
    registrar.Controller(ControllerRow::LatencyRecord, [] { GetLatencyMeasurement(); });
    registrar.Update(UpdateRow::LatencyMeasurement, [] { GetLatencyMeasurement().Update(); });
    registrar.WindowBody(kLatencyWindow, DrawLatencyMeasurementWindow);
    registrar.Section(
        "XR", [](const rapidjson::Value& value) { GetLatencyMeasurement().ReadJson(value); },
        [](JsonWriter& writer, bool) { GetLatencyMeasurement().WriteJson(writer); });
    registrar.Reset(kResetLatencyTool, [] { GetLatencyMeasurement().Reset(); });
    registrar.Reset(kResetLatencyToolAgain, [] { GetLatencyMeasurement().Reset(); });
    registrar.Removal(RemovalStep::LatencyTool,
                      [](const RemovalPayload& payload) { GetLatencyMeasurement().OnObjectRemoved(payload); });
    RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeDeltacastReceiver);
    RegisterDeviceMaker(DeviceType_DeltacastSender, &MakeDeltacastSender);

    // Deltacast boards: the library in use (chosen before any device reaches it). The frame
    // waits for the genlock board's next frame here; with no board chosen as the genlock
    // source the frame runs on at once.
    LogMessage("Devices", LogLevel_Info, "%s", vxdc::SelectDeltacastSdkFromEnvironment().c_str());
    registrar.Update(UpdateRow::GenlockWait, [] { deltacast::ProgramGenlockWait().Step(GetDeviceController()); });
}

void UnregisterVideoDevices()
{
    // The tool's record lives for the process; the devices and screen it points at go with
    // this program's run, so a later run in the same process must not find them chosen.
    GetLatencyMeasurement().Reset();
    RegisterDeviceMaker(DeviceType_BlackmagicReceiver, nullptr);
    UnregisterBlackmagicCards();
    TextureShareReceiverHooks& share = GetTextureShareReceiverHooks();
    share = TextureShareReceiverHooks();
    vxts::ReleaseTextureShareFarms();
    vxts::ReleaseEnvironmentTextureShareSdk();
    GetDeviceSourceScanners().spoutSenders = nullptr;
    GetMediaNodeHooks().liveSound = nullptr;
}
