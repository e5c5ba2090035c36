#include "devices/audio/AudioDevicesRegistration.h"

#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/audio/AudioReceiverDeviceNode.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "graph/pins/StageReferencePins.h"
#include "medianodes/MediaNodeHooks.h"
#include "platform_audio/SpectrumMonitorNode.h"

namespace
{
AudioSenderDeviceNode* SenderOf(VXObject* object) { return dynamic_cast<AudioSenderDeviceNode*>(object); }
}

std::vector<std::pair<std::string, VXCallbackProperty<float>*>> AudioOutputVolumes()
{
    std::vector<std::pair<std::string, VXCallbackProperty<float>*>> list;
    for (VDeviceNode* device : DevicesOfScene())
        if (auto* sender = dynamic_cast<AudioSenderDeviceNode*>(device)) list.emplace_back(sender->NameText(), &sender->Vol);
    return list;
}

namespace
{
std::vector<std::pair<std::string, std::string>> NamesAndKeys(const std::vector<vxaudio::DeviceInfo>& devices)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const vxaudio::DeviceInfo& d : devices) list.emplace_back(d.name, d.key);
    return list;
}
}

void RegisterAudioDevices()
{
    // Source discovery lists the device layer's outputs (family 5) and inputs (family 6); the
    // device controller releases a disconnected device through the layer.
    DeviceSourceScanners& scanners = GetDeviceSourceScanners();
    scanners.audioOutputs = [] { return NamesAndKeys(ListAudioOutputSources()); };
    scanners.audioInputs = [] { return NamesAndKeys(ListAudioInputSources()); };
    GetDeviceControllerHooks().forgetAudioDevice = [](const std::string& key) { vxaudio::GetAudioDeviceLayer().Forget(key); };
    AudioDeviceReleaseHook() = [](int32_t type, const std::string& key) {
        if (DeviceController* controller = GetDeviceController()) controller->QueueAudioDeviceRelease(type, key);
    };
    AudioSourceRefreshHook() = [](int family) {
        if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(family);
    };

    RegisterDeviceMaker(DeviceType_AudioSender, &MakeDevice<AudioSenderDeviceNode>);
    RegisterDeviceMaker(DeviceType_AudioReceiver, &MakeDevice<AudioReceiverDeviceNode>);

    // Play video and play audio play through an audio output that runs here, is not reserved
    // for LTC and plays no test tone; their sound goes into its monitor.
    MediaNodeHooks& media = GetMediaNodeHooks();
    media.audioOutputDevice = [](VXObject* device) -> VXObject* {
        AudioSenderDeviceNode* sender = SenderOf(device);
        return sender && sender->AcceptsNodes() ? sender : nullptr;
    };
    media.audioNodes = [](VXObject* device) {
        MediaAudioNodes nodes;
        if (AudioSenderDeviceNode* sender = SenderOf(device))
        {
            nodes.output = sender->OutputNode();
            nodes.monitor = sender->Monitor();
        }
        return nodes;
    };
    media.audioVolume = [](VXObject* device) {
        AudioSenderDeviceNode* sender = SenderOf(device);
        return sender ? sender->AppliedVolume() : 1.0f;
    };
    // Play audio plays an audio input's live sound through the bridge out of the input's own
    // context; a closed input has none.
    media.liveInputNode = [](VXObject* device) -> std::shared_ptr<vxaudio::Node> {
        auto* receiver = dynamic_cast<AudioReceiverDeviceNode*>(device);
        return receiver && receiver->IsOpen() ? receiver->LiveSoundNode() : nullptr;
    };

    // A device pin converted to an audio pin shares an audio input's latest block.
    GetStagePinLinks().deviceAudio = [](VDeviceNode* device, std::shared_ptr<AudioSampleBuffer>& block) {
        auto* receiver = dynamic_cast<AudioReceiverDeviceNode*>(device);
        if (!receiver) return false;
        block = receiver->NodeAudioBlock();
        return true;
    };
}

void UnregisterAudioDevices()
{
    GetDeviceSourceScanners().audioOutputs = nullptr;
    GetDeviceSourceScanners().audioInputs = nullptr;
    GetDeviceControllerHooks().forgetAudioDevice = nullptr;
    AudioDeviceReleaseHook() = nullptr;
    AudioSourceRefreshHook() = nullptr;
    MediaNodeHooks& media = GetMediaNodeHooks();
    media.audioOutputDevice = nullptr;
    media.audioNodes = nullptr;
    media.audioVolume = nullptr;
    media.liveInputNode = nullptr;
    GetStagePinLinks().deviceAudio = nullptr;
}
