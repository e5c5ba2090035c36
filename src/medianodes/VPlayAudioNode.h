// The Play audio node: plays an audio asset or an audio buffer arriving on its "Audio" pin on an
// audio output device (an audio sender), following the layer's local time, its fade and the
// timeline's play state. Its part of the process audio graph is player -> pan -> gain -> its
// own monitor -> the device's monitor -> the device's output; the player (AudioBufferPlayer)
// is made when a buffer source starts and removed on every reset. Main thread; the audio
// nodes are processed on the audio context's thread.
#pragma once

#include "assets/playback/AudioBufferPlayer.h"
#include "graph/nodes/VLayerNode.h"
#include "platform_audio/AudioNode.h"

#include <cstdint>
#include <memory>

inline constexpr int kPlayAudioNodeType = 30;

// Left and right scaled by a balance position: 0.5 leaves both, 0 silences the right, 1 the left.
class StereoPanNode : public vxaudio::Node
{
public:
    StereoPanNode() : vxaudio::Node(2) {}
    void SetPosition(float position) { mPosition.store(position); }
    float Position() const { return mPosition.load(); }

protected:
    void Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo& info) override;

private:
    std::atomic<float> mPosition{0.5f};
};

class VPlayAudioNode : public VLayerNode
{
public:
    enum PlayMode : int32_t
    {
        PlayMode_Normal = 0,
        PlayMode_Freerun = 1,
        PlayMode_FreerunRestart = 2,
    };

    VPlayAudioNode(uint32_t id, const glm::vec2& position);
    ~VPlayAudioNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void ReadData(const JsonValue& value) override;

    const std::shared_ptr<AudioBufferPlayer>& Player() const { return player; }
    const std::shared_ptr<vxaudio::GainNode>& Gain() const { return gain; }
    const std::shared_ptr<StereoPanNode>& Pan() const { return pan; }
    const std::shared_ptr<vxaudio::MonitorNode>& OwnMonitor() const { return monitor; }
    bool ChainBuilt() const { return chainBuilt; }
    // Times the player was (re)started at a position.
    int Repositions() const { return repositions; }

protected:
    // The layer's local time in seconds, clamped to the layer.
    virtual double LayerSeconds();
    // The owning timeline plays (play states 1, 3 and 4, or one of its two transitions);
    // without a timeline, the layer plays.
    virtual bool TimelinePlaying();
    // The owning timeline is stopped (play state 0); a layer without a timeline is not.
    virtual bool TimelineStopped();
    // Monotonic nanoseconds.
    virtual int64_t NowNs();

private:
    VNodeInput* AudioPin() const { return inputs.empty() ? nullptr : inputs[0]; }
    VNodeInput* Input(size_t index) const { return index < inputs.size() ? inputs[index] : nullptr; }
    bool GraphLive();
    // The buffer of the Asset or Audio source; null when there is none (or it is empty of
    // channels).
    std::shared_ptr<const vxaudio::Buffer> SourceBuffer();
    void Disconnect();
    void Reset();
    void BuildChain(const std::shared_ptr<vxaudio::Node>& source);

    std::shared_ptr<StereoPanNode> pan;
    std::shared_ptr<vxaudio::GainNode> gain;
    std::shared_ptr<vxaudio::MonitorNode> monitor;
    std::shared_ptr<vxaudio::Node> outputNode;
    std::shared_ptr<vxaudio::Node> deviceMonitor;
    std::shared_ptr<const vxaudio::Buffer> buffer;
    // The last pin buffer converted, and what it became.
    std::shared_ptr<const void> convertedFrom;
    std::shared_ptr<const vxaudio::Buffer> converted;
    std::shared_ptr<AudioBufferPlayer> player;
    bool chainBuilt = false;
    int64_t freeRunStartClock = 0;
    float freeRunStartTime = 0.0f;
    float lastPan = 0.5f;
    float lastGain = 0.5f;
    int32_t playMode = 0;
    bool loopDefault = true;
    bool playDefault = true;
    int repositions = 0;
    bool resync = true;
    int64_t devicePosition = 0;
    VXObject* liveSource = nullptr;
    // An audio input's live sound: the input's source node while the chain holds it, and the
    // one rebuild after the first connection.
    std::shared_ptr<vxaudio::Node> receiverNode;
    bool resetOnFirstConnect = true;
};

VLayerNode* MakePlayAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
