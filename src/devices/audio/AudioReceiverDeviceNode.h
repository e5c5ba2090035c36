// The audio input device of the Devices window: opens one input device of the audio device
// layer in a context of its own, passes it through an input gain and a spectrum monitor into
// the LTC decoder, and offers the decoded timecode (plus a user offset, at the detected rate)
// to timeline groups, and the latest block of 480 samples to nodes that take audio from a
// device pin.
#pragma once

#include "devices/VDeviceNode.h"
#include "devices/audio/AudioDeviceSources.h"
#include "graph/pins/TexturePins.h"
#include "platform_audio/AudioDevices.h"
#include "timeline/TimecodeSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class LTCDecoderNode;
namespace vxaudio
{
class AudioBridge;
class Node;
class SpectrumMonitorNode;
}

// Property ids of the audio receiver.
inline constexpr uint32_t kAudioReceiverParseLtcId = 220;
inline constexpr uint32_t kAudioReceiverOffsetId = 208;
inline constexpr uint32_t kAudioReceiverOffsetNegativeId = 209;
inline constexpr uint32_t kAudioReceiverVolumeId = 252;
inline constexpr uint32_t kAudioReceiverSignalGraceId = 221;

class AudioReceiverDeviceNode : public VDeviceNode, public TimecodeDeviceSource
{
public:
    static constexpr int kBlockFrames = 480;

    AudioReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~AudioReceiverDeviceNode() override;

    // ---- device slots ----
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void Disable() override;
    bool GetTimecode(TimecodeReading& out) override;
    void DrawSettings() override;
    // The box's "Receive" switch and its state word, as on the other receivers.
    void DrawNodeControls() override;
    void OnPropertyChanged(int propertyId) override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // ---- TimecodeDeviceSource ----
    std::string TimecodeSourceName() const override { return NameText(); }
    int32_t TimecodeDeviceType() const override { return kAudioTimecodeReceiverType; }
    VXProperty<timecodeHMSF>* TimecodeOffsetProperty() override { return &Offset; }
    VXProperty<bool>* TimecodeOffsetNegativeProperty() override { return &OffsetNegative; }
    VXCallbackProperty<std::string>* TimecodeNameProperty() override { return &Name; }

    // Opens through Enable (family 6) and then OpenSource with the source it chose.
    bool Open();
    // Opens the named source ("device name~key") here: what Open does once Enable chose it.
    bool OpenSource(const std::string& sourceName);
    bool Close();
    // The device layer's disconnect notice (the layer's thread).
    void OnDeviceDisconnected();

    bool IsOpen() const { return mOpen; }
    const std::string& SourceName() const { return mSourceName; }
    const std::string& DeviceName() const { return mDeviceName; }
    // The chain while open with a device; null otherwise.
    const std::shared_ptr<vxaudio::InputDeviceNode>& InputNode() const { return mInput; }
    const std::shared_ptr<vxaudio::Context>& PrivateContext() const { return mContext; }
    const std::shared_ptr<LTCDecoderNode>& Decoder() const { return mDecoder; }
    // The input's sound for the program's output contexts (the input runs in a context of its
    // own): a source node that plays what the input took in, at most 200 ms behind; null
    // while closed.
    std::shared_ptr<vxaudio::Node> LiveSoundNode() const;
    // The latest block of the input for device pins (one channel, kBlockFrames frames);
    // replaced on each open, keeps its content after a close.
    const AudioSampleBufferRef& NodeAudioBlock() const { return mNodeAudioBlock; }
    // The timecode the last Update made, and its sign.
    const TimecodeReading& LastTimecode() const { return mTimecode; }

    // ---- properties, in property-list order ----
    VXProperty<bool> ParseLTC;              // 220
    VXProperty<timecodeHMSF> Offset;        // 208
    VXProperty<bool> OffsetNegative;        // 209: the offset's sign
    VXProperty<float> Volume;               // 252
    VXProperty<int32_t> SignalGrace;        // 221

private:
    void ClearTimecode();

    std::string mSourceName;
    std::string mDeviceName;
    bool mOpen = false;
    std::shared_ptr<vxaudio::Context> mContext;
    std::shared_ptr<vxaudio::InputDeviceNode> mInput;
    std::shared_ptr<vxaudio::GainNode> mGain;
    std::shared_ptr<vxaudio::AudioBridge> mBridge;
    std::shared_ptr<vxaudio::SpectrumMonitorNode> mSpectrum;
    std::shared_ptr<LTCDecoderNode> mDecoder;
    std::shared_ptr<vxaudio::DeviceStatus> mStatus;
    ScopedConnection mDisconnectConnection;
    AudioSampleBufferRef mNodeAudioBlock;
    std::atomic<bool> mDisconnected{false};
    std::atomic<int64_t> mDisconnectTime{0};
    TimecodeReading mTimecode{0, 0, 0, 0, 0, 0, false};
};
