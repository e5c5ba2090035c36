#include "devices/video/VideoDevicesRegistration.h"

#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "nodes/media/MediaNodeHooks.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/DeviceSourceList.h"
#include "devices/video/spout/SpoutDevices.h"
#include "core/util/LogMessage.h"
#include "platform/sdk/spout/SpoutLibrary.h"
#include "render/spout/SpoutSenderNameList.h"

void RegisterVideoDevices(Registrar& registrar)
{
    // The video devices of the Devices window, one maker each.
    RegisterNdiDeviceMakers();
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
    GetDeviceSourceScanners().spoutSenders = [] {
        std::set<std::string> names;
        SpoutSenderNameList(vxspout::kSpoutListedSenders).GetSenderNames(names);
        return std::vector<std::string>(names.begin(), names.end());
    };

    // The frame waits for the genlock board's next frame here; with no board chosen as the
    // genlock source the frame runs on at once.
    registrar.Update(UpdateRow::GenlockWait, [] {});
}

void UnregisterVideoDevices()
{
    GetDeviceSourceScanners().spoutSenders = nullptr;
    GetMediaNodeHooks().liveSound = nullptr;
}
