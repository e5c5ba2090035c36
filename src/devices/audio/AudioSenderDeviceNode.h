// The audio output device of the Devices window: opens one output device of the audio device
// layer (the null output here) and offers a spectrum monitor in front of it that the play-audio
// and video-player nodes connect their sound into; it can also play a sine test tone through
// its own gain. Its "Vol" scales every node that plays through it and is listed among the
// top status bar's device volumes.
#pragma once

#include "devices/VDeviceNode.h"
#include "devices/audio/AudioDeviceSources.h"
#include "platform_audio/AudioDevices.h"

#include <atomic>
#include <memory>
#include <string>

class VXTimeline;
namespace vxaudio
{
class SpectrumMonitorNode;
class SineNode;
}

inline constexpr uint32_t kAudioSenderVolId = 220;
inline constexpr uint32_t kAudioSenderLtcId = 221;
inline constexpr uint32_t kAudioSenderTimelineId = 222;
inline constexpr uint32_t kAudioSenderSineId = 223;
inline constexpr uint32_t kAudioSenderFrequencyId = 224;

class AudioSenderDeviceNode : public VDeviceNode
{
public:
    AudioSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~AudioSenderDeviceNode() override;

    // ---- device slots ----
    void RefreshStatus() override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void OnPropertyChanged(int propertyId) override;
    bool OnObjectRemoved(const std::any& removed) override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // Takes the timeline a read named once it is there. The devices are read several load
    // stages before the timelines, so a reference that names nothing yet stays pending; at the
    // end of the load (`endOfLoad`) one that still names no timeline is let go with a log line.
    void ResolvePendingTimeline(bool endOfLoad);

    bool Open();
    // Opens the named source ("device name~key") here: what Open does once Enable chose it.
    bool OpenSource(const std::string& sourceName);
    bool Close();
    void StartTestTone();
    void StopTestTone();
    void ApplyFrequency();
    void OnDeviceDisconnected();

    bool IsOpen() const { return mOpen; }
    bool TonePlaying() const { return mTonePlaying; }
    const std::string& SourceName() const { return mSourceName; }
    const std::string& DeviceName() const { return mDeviceName; }
    // The output the device plays on and the monitor in front of it; null while closed.
    const std::shared_ptr<vxaudio::OutputNode>& OutputNode() const { return mOutput; }
    const std::shared_ptr<vxaudio::SpectrumMonitorNode>& Monitor() const { return mMonitor; }
    const std::shared_ptr<vxaudio::SineNode>& ToneNode() const { return mSine; }
    // A node feeds the device: the monitor is connected to the output and no test tone plays.
    bool NodePlaying() const;
    // Whether a play-audio or video-player node may play through the device now.
    bool AcceptsNodes() const;
    float AppliedVolume() const;

    // ---- properties, in property-list order ----
    VXProperty<float> Vol;                       // 220
    VXProperty<bool> LTC;                        // 221: reserved, nodes do not play through it
    VXObjectRefProperty<VXTimeline> Timeline;    // 222: kept with the device
    VXProperty<bool> Sine;                       // 223: play the test tone
    VXProperty<float> Frequency;                 // 224

private:
    std::string mSourceName;
    std::string mDeviceName;
    bool mOpen = false;
    bool mTonePlaying = false;
    vxaudio::OutputDeviceHandle mHandle;
    std::string mDeviceKey;
    std::shared_ptr<vxaudio::OutputNode> mOutput;
    std::shared_ptr<vxaudio::GainNode> mGain;
    std::shared_ptr<vxaudio::SpectrumMonitorNode> mMonitor;
    std::shared_ptr<vxaudio::SineNode> mSine;
    ScopedConnection mDisconnectConnection;
    std::atomic<bool> mDisconnected{false};
    std::atomic<int64_t> mDisconnectTime{0};
    ObjectRef mPendingTimeline;
};
