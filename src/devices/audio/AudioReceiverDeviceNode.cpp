#include "devices/audio/AudioReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "platform_audio/AudioBridge.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/SteadyClock.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/audio/LTCDecoderNode.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "platform_audio/SpectrumMonitorNode.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
float ClampedVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

uint64_t AppFrame() { return static_cast<uint64_t>(ApplicationFrameNumber()); }

void DrawSpectrum(const vxaudio::SpectrumMonitorNode& monitor)
{
    std::vector<float> bins = monitor.MagnitudeSpectrum();
    for (float& b : bins) b = vxaudio::MagnitudeToDecibels(b) / 100.0f;
    ImGui::PlotHistogram("##spectrum", bins.data(), static_cast<int>(bins.size()), 0, nullptr, 0.0f, 1.0f,
                         ImVec2(-1.0f, 100.0f));
}
} // namespace

AudioReceiverDeviceNode::AudioReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_AudioReceiver, position),
      ParseLTC(this, kAudioReceiverParseLtcId, false, RecordPropertyChange),
      Offset(this, kAudioReceiverOffsetId, timecodeHMSF{}, RecordPropertyChange),
      OffsetNegative(this, kAudioReceiverOffsetNegativeId, false, RecordPropertyChange),
      // Every edit of the volume reaches the input gain at once, a drag's steps too; undo and
      // the peers' edits come through OnPropertyChanged as well.
      Volume(this, kAudioReceiverVolumeId, 1.0f,
             [this](VXCallbackPropertyBase& property, void* change, int flags) {
                 RecordPropertyChange(property, change, flags);
                 if (mGain) mGain->SetValue(ClampedVolume(Volume.Value()));
             }),
      SignalGrace(this, kAudioReceiverSignalGraceId, 3, RecordPropertyChange)
{
    AddProperty(&ParseLTC);
    AddProperty(&Offset);
    AddProperty(&OffsetNegative);
    AddProperty(&Volume);
    AddProperty(&SignalGrace);
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    // A new device offers the audio devices present now.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(kAudioInputFamily);
}

AudioReceiverDeviceNode::~AudioReceiverDeviceNode()
{
    mDisconnectConnection.disconnect();
    if (mInput || mContext) Close();
}

bool AudioReceiverDeviceNode::Open()
{
    mSourceName.clear();
    mDeviceName.clear();
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, kAudioInputFamily);
    EnabledState = enabled;
    if (!enabled || !isLocal)
    {
        mOpen = enabled;
        return enabled;
    }
    return OpenSource(source);
}

bool AudioReceiverDeviceNode::OpenSource(const std::string& sourceName)
{
    if (mInput) return false;
    mSourceName = sourceName;
    mDeviceName = AudioDeviceNameOf(sourceName);
    vxaudio::AudioDeviceLayer& layer = vxaudio::GetAudioDeviceLayer();
    const std::vector<vxaudio::DeviceInfo> devices = layer.InputDevices();
    const int index = FindAudioDeviceIndex(devices, sourceName);
    if (index < 0)
    {
        LogAndForward("Audio receiver", LogLevel_Warning, "Source set to 'None'");
        mOpen = true;
        return true;
    }
    const vxaudio::DeviceInfo& device = devices[static_cast<std::size_t>(index)];
    mDeviceName = device.name;
    std::shared_ptr<vxaudio::DeviceStatus> status = layer.StatusOf(device);
    if (status->IsDisconnected())
    {
        LogAndForward("Audio receiver", LogLevel_Error, "Failed to initialise device: %s", "Refresh device list.");
        return false;
    }
    try
    {
        mContext = layer.MakeInputContext(device);
        if (!mContext) throw vxaudio::AudioError("no context for the device");
        mContext->Enable();
        mInput = layer.OpenInput(device, *mContext);
        mDecoder = std::make_shared<LTCDecoderNode>();
        OnPropertyChanged(kAudioReceiverSignalGraceId);
        mDecoder->SetApplicationFrame(AppFrame());
        mSpectrum = std::make_shared<vxaudio::SpectrumMonitorNode>(8, 16);
        mGain = std::make_shared<vxaudio::GainNode>(ClampedVolume(Volume.Value()));
        mStatus = status;
        mDisconnectConnection = status->DisconnectSignal().connect([this] { OnDeviceDisconnected(); });
        mNodeAudioBlock = std::make_shared<AudioSampleBuffer>();
        mNodeAudioBlock->frames = kBlockFrames;
        mNodeAudioBlock->channels = 1;
        mNodeAudioBlock->samples.assign(kBlockFrames, 0.0f);
        mBridge = std::make_shared<vxaudio::AudioBridge>(std::max(mInput->Channels(), 1),
                                                         static_cast<std::size_t>(mInput->SampleRate() / 5));
        mInput->Connect(mGain)->Connect(mBridge->Tap())->Connect(mSpectrum)->Connect(mDecoder)->Connect(mContext->Output());
        mInput->Enable();
    }
    catch (const std::exception& e)
    {
        Close();
        LogAndForward("Audio receiver", LogLevel_Error, "Failed to connected to: \"%s (%s)\"", device.name.c_str(), e.what());
        return false;
    }
    LogAndForward("Audio receiver", LogLevel_Info, "Connected to: %s", device.name.c_str());
    mOpen = true;
    return true;
}

std::shared_ptr<vxaudio::Node> AudioReceiverDeviceNode::LiveSoundNode() const
{
    return mBridge ? mBridge->Source() : nullptr;
}

bool AudioReceiverDeviceNode::Close()
{
    NoteDeviceDisabled(*this);
    mDisconnectConnection.disconnect();
    // A grace still running belongs to this opening: the unplugged device is released now
    // rather than the grace ending later and switching off whatever the device opens next.
    if (mDisconnected.exchange(false))
    {
        LogAndForward("Audio receiver", LogLevel_Warning, "\"%s\" - Device Disconnected.", mDeviceName.c_str());
        if (AudioDeviceReleaseHook()) AudioDeviceReleaseHook()(DeviceType(), mInput ? mInput->Device().key : std::string());
    }
    const bool hadInput = mInput != nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
        if (mInput)
        {
            mInput->Disable();
            mInput->DisconnectAllOutputs();
        }
        if (mGain) mGain->DisconnectAllOutputs();
        if (mBridge) mBridge->Tap()->DisconnectAllOutputs();
        if (mSpectrum) mSpectrum->DisconnectAllOutputs();
        if (mDecoder) mDecoder->DisconnectAllOutputs();
        if (mContext) mContext->Output()->DisconnectAllInputs();
    }
    if (mInput) vxaudio::GetAudioDeviceLayer().CloseInput(mInput);
    mInput.reset();
    mGain.reset();
    mBridge.reset();
    mSpectrum.reset();
    mDecoder.reset();  // frees the libltc decoder with its queue
    if (mContext) mContext->Disable();
    mContext.reset();  // stops the context's thread
    mStatus.reset();
    if (!hadInput) return false;
    mSourceName.clear();
    mDeviceName.clear();
    return true;
}

void AudioReceiverDeviceNode::Disable()
{
    Close();
    mOpen = false;
}

void AudioReceiverDeviceNode::OnDeviceDisconnected()
{
    mDisconnectTime.store(SteadyClock::Real().NowNs());
    mDisconnected.store(true);
}

void AudioReceiverDeviceNode::RefreshStatus()
{
    if (mDecoder) mDecoder->SetApplicationFrame(AppFrame());
    if (mDisconnected.load() && SteadyClock::Real().NowNs() - mDisconnectTime.load() >= kAudioDisconnectGraceNs)
    {
        LogAndForward("Audio receiver", LogLevel_Warning, "\"%s\" - Device Disconnected.", mDeviceName.c_str());
        if (AudioDeviceReleaseHook()) AudioDeviceReleaseHook()(DeviceType(), mInput ? mInput->Device().key : std::string());
        // Switched off as an edit, so the undo history and the cluster's copies of the
        // device show it off too rather than running on a device that has gone.
        EnabledState = false;
        Running.Set(false);
        mDisconnected.store(false);
    }
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, [this] {
        if (!mDecoder || !mNodeAudioBlock) return;
        // The newest frames of the decoder's window are the block device pins hand on.
        const vxaudio::Buffer window = mDecoder->Window();
        const std::size_t channels =
            std::min<std::size_t>(window.Channels(), static_cast<std::size_t>(mNodeAudioBlock->channels));
        const std::size_t frames = std::min<std::size_t>(window.Frames(), static_cast<std::size_t>(mNodeAudioBlock->frames));
        for (std::size_t k = 0; k < channels; ++k)
        {
            const float* src = window.Channel(k) + (window.Frames() - frames);
            for (std::size_t i = 0; i < frames; ++i)
                mNodeAudioBlock->samples[i * static_cast<std::size_t>(mNodeAudioBlock->channels) + k] = src[i];
        }
    });
}

void AudioReceiverDeviceNode::ClearTimecode()
{
    mTimecode = TimecodeReading{0, 0, 0, 0, 0, 0, false};
}

void AudioReceiverDeviceNode::Update(VLayerNode*)
{
    // With "Parse LTC" off (by the checkbox, undo or a peer) there is no timecode: a record
    // kept from before would go on answering with a frozen value.
    if (!ParseLTC.Value()) ClearTimecode();
    if (!mInput || !mDecoder || !ParseLTC.Value()) return;
    const LTCDecoderReading r = mDecoder->Read();
    mTimecode.hours = r.hours;
    mTimecode.minutes = r.minutes;
    mTimecode.seconds = r.seconds;
    mTimecode.frames = r.frames;
    uint32_t numerator = r.rate, denominator = r.rateDenominator;
    // No frame decoded for more than 10 application frames: no current timecode.
    if (FramesSince(static_cast<int64_t>(r.lastFrameNumber)) > 10) numerator = denominator = 0;
    mTimecode.rateNumerator = static_cast<int32_t>(numerator);
    mTimecode.rateDenominator = static_cast<int32_t>(denominator);
    if (denominator == 0)
    {
        mTimecode.negative = false;
        return;
    }
    timecodeHMSF t{r.hours, r.minutes, r.seconds, r.frames};
    bool negative = false;
    t.Add(negative, Offset.Value(), static_cast<int>(numerator / denominator), OffsetNegative.Value());
    mTimecode.hours = t.hours;
    mTimecode.minutes = t.minutes;
    mTimecode.seconds = t.seconds;
    mTimecode.frames = t.frames;
    mTimecode.negative = negative;
}

bool AudioReceiverDeviceNode::GetTimecode(TimecodeReading& out)
{
    if (!Running.Value() || !mInput) return false;
    out = mTimecode;
    return mTimecode.rateNumerator != 0 && mTimecode.rateDenominator != 0;
}

void AudioReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(kAudioReceiverSignalGraceId) && mDecoder) mDecoder->SetThreshold(SignalGrace.Value());
    if (propertyId == static_cast<int>(kAudioReceiverVolumeId) && mGain) mGain->SetValue(ClampedVolume(Volume.Value()));
}

void AudioReceiverDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
}

void AudioReceiverDeviceNode::DrawSettings()
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Each step of a drag runs the property's callback, so the input gain follows the field as
    // it is shown; the edit's end is one record.
    const float lo = 0.0f, hi = 1.0f;
    DragFloatProperty("Volume", Volume, 0.01f, &lo, &hi, "%.3f");
    DelayedTooltip("Volume", "Input volume multiplier", false);
    int grace = SignalGrace.Value();
    if (InputIntStepper("Min consecutive frames", &grace, nullptr, nullptr, "%d"))
    {
        SignalGrace.Set(grace);
        OnPropertyChanged(kAudioReceiverSignalGraceId);
    }
    if (!Running.Value())
    {
        DrawRunOnSelector(kAudioInputFamily);
        // The refresh of the discovered sources belongs to source discovery; the button asks
        // for it through the device-source refresh of the device framework when it is there.
        if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)) && AudioSourceRefreshHook()) AudioSourceRefreshHook()(kAudioInputFamily);
        return;
    }
    ImGui::Text("Device %s", mDeviceName.c_str());
    if (!mSpectrum || mDeviceName.empty()) return;
    DrawSpectrum(*mSpectrum);
    bool parse = ParseLTC.Value();
    if (ImGui::Checkbox("Parse LTC", &parse))
    {
        ParseLTC.Set(parse);
        ClearTimecode();
    }
    if (!ParseLTC.Value()) return;
    ImGui::TextUnformatted("Timecode offset:");
    DragTimecodeProperty("##Timecode offset", true, Offset, &OffsetNegative, 30.0f, nullptr);
    ImGui::Text("Timecode + Offset: [%s%02d:%02d:%02d:%02d]", mTimecode.negative ? "-" : "", mTimecode.hours,
                mTimecode.minutes, mTimecode.seconds, mTimecode.frames);
    if (mTimecode.rateDenominator != 0)
        ImGui::Text("Rate: %.2fFPS", static_cast<double>(mTimecode.rateNumerator) / mTimecode.rateDenominator);
}

void AudioReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Receiver");
    writer.String(mSourceName);
    writer.Key("ParseLTC");
    writer.Bool(ParseLTC.Value());
    writer.Key("OffsetV2");
    writer.StartArray();
    writer.Int(Offset.Value().hours);
    writer.Int(Offset.Value().minutes);
    writer.Int(Offset.Value().seconds);
    writer.Int(Offset.Value().frames);
    writer.Bool(OffsetNegative.Value());
    writer.EndArray();
    writer.Key("Volume");
    writer.Float(std::isfinite(Volume.Value()) ? Volume.Value() : 1.0f);
    writer.Key("signalGrace");
    writer.Int(SignalGrace.Value());
    writer.EndObject();
}

namespace
{
// Four integers (and, with withSign, a bool) of an offset array; false when the array is short
// or holds something else.
bool ReadOffsetArray(const JsonValue& a, bool withSign, timecodeHMSF& t, bool& negative)
{
    if (!a.IsArray() || a.Size() < (withSign ? 5u : 4u)) return false;
    for (rapidjson::SizeType i = 0; i < 4; ++i)
        if (!a[i].IsInt()) return false;
    t = timecodeHMSF{a[0].GetInt(), a[1].GetInt(), a[2].GetInt(), a[3].GetInt()};
    if (withSign) negative = a[4].IsTrue();
    return true;
}
}

void AudioReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadJsonString("Receiver", value, mSourceName);
    if (value.HasMember("ParseLTC")) ParseLTC.SetSilently(value["ParseLTC"].IsTrue());
    timecodeHMSF offset{};
    bool negative = false;
    if (!(value.HasMember("OffsetV2") && ReadOffsetArray(value["OffsetV2"], true, offset, negative)))
    {
        offset = timecodeHMSF{};
        negative = false;
        if (value.HasMember("Offset")) ReadOffsetArray(value["Offset"], false, offset, negative);
        ReadJsonBool("Offset.Negative", value, negative);
    }
    Offset.SetSilently(offset);
    OffsetNegative.SetSilently(negative);
    float volume = 1.0f;
    if (ReadJsonFloat("Volume", value, volume)) Volume.SetSilently(volume);
    int grace = 3;
    if (ReadJsonInt("signalGrace", value, grace)) SignalGrace.SetSilently(grace);
}
