#include "medianodes/VPlayAudioNode.h"

#include "assets/VAudioAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerTimeline.h"
#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "medianodes/MediaNodeHooks.h"
#include "texnodes/TexturePinHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr int32_t kAnyAudioPinType = 106;             // skips the catalogue's check
constexpr int32_t kAudioReceiverType = 10005;
constexpr int32_t kNdiReceiverType = 10000;
constexpr int32_t kAudioSenderType = 10004;
constexpr uint32_t kPinsReadId = 998;
constexpr float kDriftSeconds = 0.1f;
// The pins after "Audio", by position.
constexpr size_t kOutputDevicePin = 1, kPlayPin = 2, kVolumePin = 3, kLoopPin = 4, kPanPin = 5;

bool CatalogueAllows(int32_t dataType)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kPlayAudioNodeType);
    if (!entry) return false;
    return std::any_of(entry->Conversions.begin(), entry->Conversions.end(),
                       [dataType](const NodeTypeConversion& c) { return c.From == dataType; });
}

int32_t DeviceTypeOfPin(const VNodeInput* pin)
{
    VDeviceNode* device = pin ? GetInputDevice(pin) : nullptr;
    const auto& type = GetStagePinLinks().deviceType;
    return device && type ? type(device) : -1;
}

bool BoolPin(const VNodeInput* pin, bool fallback)
{
    const auto* b = dynamic_cast<const VBooleanInput*>(pin);
    return b ? b->GetValue() : fallback;
}

VXObject* DeviceObjectOf(const VNodeInput* pin) { return DeviceInputObject(pin); }

float FloatPin(const VNodeInput* pin, float fallback) { return pin ? ReadFloatInput(pin) : fallback; }

// What the two device inputs offer and take: the receivers of live sound and sound files as the
// source, the audio outputs as the output. The lists are no part of the pins' records, so pins
// made again from a record (a load, a paste, an undo) are given them again.
void OfferSoundSources(VNodeInput* source, VNodeInput* output)
{
    if (auto* device = dynamic_cast<VDeviceInput*>(source)) device->acceptedDeviceTypes = {kAudioReceiverType, kNdiReceiverType};
    if (auto* asset = dynamic_cast<VAssetInput*>(source)) asset->TakeOnlyKind(AssetKind_Audio);
    if (auto* device = dynamic_cast<VDeviceInput*>(output)) device->acceptedDeviceTypes = {kAudioSenderType};
}

// The play mode is a choice of the node's own three labels. Older versions stored a fourth
// mode, "Timecode" (3), which followed the timeline: it is read as Normal, as is any other
// value outside the three.
void AdoptPlayModePin(VNodeInput* input)
{
    auto* pin = dynamic_cast<VIntegerInput*>(input);
    if (!pin) return;
    pin->SetEnumerator(0);
    pin->mode.SetSilently(1);
    pin->labels.SetSilently(std::vector<std::string>{"Normal", "Freerun", "Freerun & restart"});
    pin->minimum.SetSilently(VPlayAudioNode::PlayMode_Normal);
    pin->maximum.SetSilently(VPlayAudioNode::PlayMode_FreerunRestart);
    const int32_t stored = *pin->value.ValuePtr();
    if (stored < VPlayAudioNode::PlayMode_Normal || stored > VPlayAudioNode::PlayMode_FreerunRestart)
        pin->value.SetSilently(VPlayAudioNode::PlayMode_Normal);
    pin->defaultValue.SetSilently(VPlayAudioNode::PlayMode_Normal);
}

// A mode arriving through a wire outside the three plays as Normal.
int32_t PlayModeOf(int32_t value)
{
    return value == VPlayAudioNode::PlayMode_Freerun || value == VPlayAudioNode::PlayMode_FreerunRestart
               ? value
               : VPlayAudioNode::PlayMode_Normal;
}

// Interleaved samples into the planar form the player reads.
std::shared_ptr<const vxaudio::Buffer> Planar(const AudioSampleBuffer& in)
{
    if (in.channels <= 0 || in.frames <= 0) return std::make_shared<vxaudio::Buffer>();
    const size_t frames = std::min(size_t(in.frames), in.samples.size() / size_t(in.channels));
    auto out = std::make_shared<vxaudio::Buffer>(frames, size_t(in.channels));
    for (size_t c = 0; c < size_t(in.channels); ++c)
    {
        float* dst = out->Channel(c);
        for (size_t f = 0; f < frames; ++f) dst[f] = in.samples[f * size_t(in.channels) + c];
    }
    return out;
}
}  // namespace

void StereoPanNode::Process(vxaudio::Buffer& buffer, const vxaudio::BlockInfo&)
{
    const float p = std::clamp(mPosition.load(), 0.0f, 1.0f);
    const float left = p <= 0.5f ? 1.0f : 2.0f * (1.0f - p);
    const float right = p >= 0.5f ? 1.0f : 2.0f * p;
    if (float* l = buffer.Channel(0))
        for (size_t i = 0; i < buffer.Frames(); ++i) l[i] *= left;
    if (float* r = buffer.Channel(1))
        for (size_t i = 0; i < buffer.Frames(); ++i) r[i] *= right;
}

VPlayAudioNode::VPlayAudioNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kPlayAudioNodeType, position)
{
    nodeFlags |= 0x1003;
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Float, "Audio");  // the placeholder; RebuildPins gives it its type
    if (auto* pin = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Output device")))
        pin->acceptedDeviceTypes = {kAudioSenderType};
    if (VBooleanInput* pin = AddBooleanParameter(*this, "Play", true)) pin->tooltip = "Enable or disable playback";
    AddFloatParameter(*this, "Volume", 0.5f, 0.0f, 1.0f, kDragRate001x);
    AddBooleanParameter(*this, "Loop", true);
    AddFloatParameter(*this, "Pan", 0.5f, 0.0f, 1.0f, kDragRate001x);
    AdoptPlayModePin(AddIntegerParameter(*this, "Play mode", 0));
    std::shared_ptr<vxaudio::Context> context = vxaudio::ProcessContext();
    pan = std::make_shared<StereoPanNode>();
    gain = std::make_shared<vxaudio::GainNode>(0.5f);
    monitor = std::make_shared<vxaudio::MonitorNode>();
}

VPlayAudioNode::~VPlayAudioNode()
{
    Reset();
    pan.reset();
    gain.reset();
    monitor.reset();
}

void VPlayAudioNode::OnPropertyChanged(int propertyId)
{
    if (propertyId != int(kPinsReadId)) return;
    OfferSoundSources(AudioPin(), Input(kOutputDevicePin));
    if (auto* p = dynamic_cast<VXFloatInput*>(Input(kVolumePin)))
    {
        p->minimum.SetSilently(0.0f);
        p->maximum.SetSilently(1.0f);
    }
    if (auto* p = dynamic_cast<VXFloatInput*>(Input(kPanPin)))
    {
        p->minimum.SetSilently(0.0f);
        p->maximum.SetSilently(1.0f);
    }
    const size_t mode = FindInput("Play mode");
    if (mode < inputs.size()) AdoptPlayModePin(inputs[mode]);
}

bool VPlayAudioNode::RebuildPins(int32_t fromType, int32_t)
{
    if (fromType != kAnyAudioPinType && !CatalogueAllows(fromType)) return false;
    std::unique_ptr<VNodeInput> audio = CreateInputPin(fromType, "Audio", this, 0);
    if (!audio) return false;
    Reset();
    if (!inputs.empty())
    {
        DestroyPin(inputs[0]);
        inputs[0] = audio.release();
    }
    else
        AppendInput(std::move(audio));
    // The two outputs once, whatever the pin was before.
    for (VNodeOutput* pin : outputs) DestroyPin(pin);
    outputs.clear();
    if (fromType != PinDataType_Device)
    {
        AppendOutput(CreateOutputPin(PinDataType_Float, "Length [s]", this));
        AppendOutput(CreateOutputPin(PinDataType_Float, "Position [s]", this));
    }
    OnPropertyChanged(998);
    OnPropertyChanged(999);
    nodeFlags &= ~1u;
    return true;
}

void VPlayAudioNode::ReadData(const JsonValue& value)
{
    (void)value;
    // Projects from before the play modes have no "Play mode" pin.
    const size_t mode = FindInput("Play mode");
    if (mode >= inputs.size()) AdoptPlayModePin(AddIntegerParameter(*this, "Play mode", 0));
    else AdoptPlayModePin(inputs[mode]);
    // A stored node whose Audio pin has its source type was typed when it was made: left open
    // to typing, "Recreate node" would make it again as the placeholder and drop its wires.
    const VNodeInput* audio = AudioPin();
    if (audio && audio->DataTypeId() != PinDataType_Float) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

double VPlayAudioNode::LayerSeconds()
{
    auto* layer = dynamic_cast<VLayer*>(OwningLayer());
    if (!layer) return 0.0;
    return std::clamp(layer->quantisedLocalTime, 0.0, double(std::max(layer->Duration(), 0.0f)));
}

bool VPlayAudioNode::TimelinePlaying()
{
    LayerState* state = OwningLayer();
    auto* layer = dynamic_cast<VLayer*>(state);
    // Play states 1, 3 and 4, and the timeline's two transitions.
    if (LayerTimeline* timeline = layer ? layer->OwningTimeline() : nullptr) return timeline->IsRunning();
    return state && state->IsPlaying();
}

bool VPlayAudioNode::TimelineStopped()
{
    auto* layer = dynamic_cast<VLayer*>(OwningLayer());
    // A Stop with a cool-down sets the stop state at once and fades the timeline out over the
    // cool-down; the sound plays on under that fade, as the pictures do, until it ends.
    if (LayerTimeline* timeline = layer ? layer->OwningTimeline() : nullptr)
        return timeline->CurrentPlayState() == TimelinePlay_Stop && !timeline->IsRunning();
    return !TimelinePlaying();
}

int64_t VPlayAudioNode::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool VPlayAudioNode::GraphLive()
{
    LayerState* layer = OwningLayer();
    return layer && layer->IsActive();
}

std::shared_ptr<const vxaudio::Buffer> VPlayAudioNode::SourceBuffer()
{
    VNodeInput* pin = AudioPin();
    if (!pin) return nullptr;
    if (pin->DataTypeId() == PinDataType_Asset)
    {
        auto* asset = dynamic_cast<VAudioAsset*>(static_cast<VAssetInput*>(pin)->GetObject());
        // Set on the main thread once the decoding worker finished; null before.
        return asset ? asset->buffer : nullptr;
    }
    if (pin->DataTypeId() == PinDataType_Audio)
    {
        const AudioSampleBufferRef in = static_cast<VAudioBufferInput*>(pin)->GetValue();
        if (!in) return nullptr;
        if (!converted || convertedFrom != std::shared_ptr<const void>(in))
        {
            convertedFrom = in;
            converted = Planar(*in);
        }
        return converted;
    }
    return nullptr;
}

void VPlayAudioNode::Disconnect()
{
    std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
    if (gain && monitor) gain->Disconnect(monitor);
    if (pan && gain) pan->Disconnect(gain);
    if (pan && player) player->Disconnect(pan);
    if (pan && receiverNode) receiverNode->Disconnect(pan);
    if (deviceMonitor && monitor) monitor->Disconnect(deviceMonitor);
    chainBuilt = false;
}

void VPlayAudioNode::Reset()
{
    Disconnect();
    if (player)
    {
        player->startOffset.store(0.0f);
        player->absoluteFrame.store(0);
        player->Stop();
        player->DisconnectAllOutputs();
        player.reset();
    }
    outputNode.reset();
    deviceMonitor.reset();
    receiverNode.reset();
}

void VPlayAudioNode::BuildChain(const std::shared_ptr<vxaudio::Node>& source)
{
    std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
    if (deviceMonitor && outputNode && !deviceMonitor->IsConnectedTo(outputNode)) deviceMonitor->Connect(outputNode);
    source->Connect(pan);
    pan->Connect(gain);
    gain->Connect(monitor);
    if (deviceMonitor) monitor->Connect(deviceMonitor);
    chainBuilt = true;
}

void VPlayAudioNode::RefreshStatus()
{
    if (Passthrough.Value())
    {
        Reset();
        return;
    }
    ClearStatusBits(statusBits);
    VNodeInput* audio = AudioPin();
    const int32_t sourceType = audio ? audio->DataTypeId() : 0;
    uint32_t bits = 0;
    if (sourceType == PinDataType_Device)
    {
        const int32_t t = DeviceTypeOfPin(audio);
        if (t != -1 && t != kAudioReceiverType && t != kNdiReceiverType) bits = NodeStatus_IncompatibleDevice;
    }
    else if (sourceType == PinDataType_Asset)
    {
        VXObject* object = static_cast<VAssetInput*>(audio)->GetObject();
        if (object && !dynamic_cast<VAudioAsset*>(object)) bits = NodeStatus_IncompatibleDataType;
    }
    VNodeInput* outputPin = Input(kOutputDevicePin);
    VXObject* outputObject = DeviceObjectOf(outputPin);
    if (!bits && outputObject && DeviceTypeOfPin(outputPin) != -1 && DeviceTypeOfPin(outputPin) != kAudioSenderType)
        bits = NodeStatus_IncompatibleDevice;
    if (bits)
    {
        SetStatusBits(bits);
        Reset();
        return;
    }

    // Without an output device (its wire or its choice taken off, the device deleted) the
    // chain goes with the device it led to: kept, it went on playing there.
    if (!outputObject)
    {
        if (chainBuilt || player || outputNode) Reset();
        return;
    }
    // An output device that plays no node now (stopped, test tone, LTC) releases the chain.
    VXObject* sender = MediaAudioOutputOf(outputObject);
    const MediaAudioNodes nodes = sender ? MediaAudioNodesOf(sender) : MediaAudioNodes{};
    if (outputObject && (!sender || !nodes.output))
    {
        Reset();
        return;
    }
    if (sender && nodes.output != outputNode) Reset();
    if (sender)
    {
        outputNode = nodes.output;
        deviceMonitor = nodes.monitor;
    }

    if (!GraphLive())
    {
        if (playMode == PlayMode_Freerun && player)
        {
            freeRunStartTime = player->position.load();
            freeRunStartClock = NowNs();
        }
        Reset();
        return;
    }
    if (!BoolPin(Input(kPlayPin), true) || !outputNode)
    {
        Reset();
        return;
    }
    if (sourceType == PinDataType_Device)
    {
        // An audio input's live sound flows through the chain while it is built: the input's
        // source node (its sound carried out of the input's own context) into pan, gain and
        // the monitors. No player.
        VXObject* receiver = DeviceObjectOf(audio);
        if (std::shared_ptr<vxaudio::Node> input = MediaLiveInputNodeOf(receiver))
        {
            if (receiverNode != input && chainBuilt)
            {
                Reset();
                outputNode = nodes.output;
                deviceMonitor = nodes.monitor;
            }
            if (!chainBuilt && outputNode)
            {
                receiverNode = input;
                BuildChain(receiverNode);
                if (resetOnFirstConnect)
                {
                    // The first chain is built again on the next frame, once the input runs.
                    resetOnFirstConnect = false;
                    Reset();
                }
            }
            return;
        }
        // An NDI receiver's live sound, played in step with where the receiver writes it.
        if (receiverNode)
        {
            Reset();
            outputNode = nodes.output;
            deviceMonitor = nodes.monitor;
        }
        devicePosition = 0;
        MediaLiveSound live;
        if (!MediaLiveSoundOf(receiver, live) || !live.buffer || live.buffer->Channels() == 0)
        {
            Reset();
            return;
        }
        if (player && (receiver != liveSource || player->Channels() != int(live.buffer->Channels())))
        {
            Reset();
            outputNode = nodes.output;
            deviceMonitor = nodes.monitor;
        }
        buffer = live.buffer;
        liveSource = receiver;
        if (!player && outputNode)
        {
            player = std::make_shared<AudioBufferPlayer>(int(buffer->Channels()), AudioBufferPlayer::kSynchronisedMode);
            BuildChain(player);
            player->Enable();
            resync = true;
        }
        if (player) player->SetBuffer(buffer);
        devicePosition = live.framePosition;
        return;
    }
    if (sourceType != PinDataType_Asset && sourceType != PinDataType_Audio) return;

    std::shared_ptr<const vxaudio::Buffer> source = SourceBuffer();
    if (!source)
    {
        Reset();
        return;
    }
    if (source != buffer)
    {
        Reset();
        outputNode = nodes.output;
        deviceMonitor = nodes.monitor;
    }
    buffer = source;
    if (!player && outputNode)
    {
        player = std::make_shared<AudioBufferPlayer>(int(std::max<size_t>(buffer->Channels(), 1)), AudioBufferPlayer::kTimeMode);
        player->SetBuffer(buffer);
        BuildChain(player);
        player->Enable();
        const char* device = outputObject ? outputObject->GetName() : nullptr;
        ::LogMessage("Audio", LogLevel_Info, "Play audio: %.3f s of sound, %d channels, on \"%s\"", double(player->length.load()),
                   int(buffer->Channels()), device ? device : "");
    }
    if (player && (TimelineStopped() || !GraphLive()) && player->state.load() == AudioBufferPlayer::kPlaying) player->Pause();
}

void VPlayAudioNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Volume: the pin by the layer's fade (0 when inactive) and the output device's volume.
    float v = FloatPin(Input(kVolumePin), 0.5f) * GetLayerFade();
    VNodeInput* outputPin = Input(kOutputDevicePin);
    if (VXObject* object = DeviceObjectOf(outputPin))
        if (VXObject* sender = MediaAudioOutputOf(object)) v *= MediaAudioOutputVolume(sender);
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (v != lastGain)
    {
        gain->SetValue(v);
        lastGain = v;
    }
    float p = FloatPin(Input(kPanPin), 0.5f);
    p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.5f;
    if (p != lastPan)
    {
        pan->SetPosition(p);
        lastPan = p;
    }
    const size_t modeAt = FindInput("Play mode");
    const int32_t mode = PlayModeOf(modeAt < inputs.size() ? ReadIntegerInput(inputs[modeAt]) : 0);
    const bool loop = BoolPin(Input(kLoopPin), true);
    if (!player) return;

    const bool playing = TimelinePlaying();
    float t = float(LayerSeconds());
    if (mode != playMode)
    {
        if (mode == PlayMode_Normal) player->Pause();
        else if (playMode == PlayMode_Normal)
        {
            freeRunStartTime = t;
            freeRunStartClock = NowNs();
        }
        playMode = mode;
    }

    bool stop = false;
    const VNodeInput* audio = AudioPin();
    const bool bufferSource = audio && audio->DataTypeId() != PinDataType_Device;
    if (bufferSource)
    {
        const float length = player->length.load();
        // An empty buffer has no length to wrap in: it plays silence.
        if (length <= 0.0f) stop = true;
        else if (t > length)
        {
            if (!loop && mode == PlayMode_Normal) stop = true;
            else t = t - std::floor(t / length) * length;
        }
        if (!playing && mode == PlayMode_Normal) stop = true;
        // A stopped timeline holds every mode: what the status step paused stays paused
        // rather than being started again at the layer time each frame.
        if (TimelineStopped()) stop = true;
    }
    if (!BoolPin(Input(kPlayPin), true)) stop = true;

    if (stop)
    {
        if (player->state.load() == AudioBufferPlayer::kPlaying) player->Pause();
        if (player->IsEnabled()) player->Disable();
    }
    else if (!bufferSource)
    {
        // Live sound: re-aligned when the player fell out of step with the receiver's writing.
        const int64_t total = player->totalFrames.load();
        const int64_t d = std::llabs(int64_t(player->readPosition.load()) - devicePosition);
        const int64_t m = 8 * int64_t(player->blockSize.load());
        if (d >= m && d <= total - m) resync = true;
        if (player->state.load() != AudioBufferPlayer::kPlaying || resync)
        {
            player->StartSynchronised(uint64_t(std::max<int64_t>(devicePosition, 0)));
            resync = false;
            ++repositions;
        }
        if (!player->IsEnabled()) player->Enable();
    }
    else
    {
        const bool drift = mode == PlayMode_Normal && std::fabs(player->position.load() - t) > kDriftSeconds;
        if (player->state.load() != AudioBufferPlayer::kPlaying || drift)
        {
            if (mode == PlayMode_Freerun)
                t = float((NowNs() - freeRunStartClock) / 1'000'000) / 1000.0f + freeRunStartTime;
            player->StartAt(mode == PlayMode_FreerunRestart ? 0.0f : t);
            // What the audio thread reads until its next block: the position asked for.
            player->position.store(mode == PlayMode_FreerunRestart ? 0.0f : t);
            ++repositions;
        }
        if (!player->IsEnabled()) player->Enable();
    }

    if (outputs.size() == 2)
    {
        auto* length = dynamic_cast<VXFloatOutput*>(outputs[0]);
        auto* position = dynamic_cast<VXFloatOutput*>(outputs[1]);
        if (length && position)
        {
            length->value = player->length.load();
            position->value = player->position.load();
        }
    }
}

VLayerNode* MakePlayAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // its constructor always makes its pins
    return CreateObject<VPlayAudioNode>(requestedId, position);
}
