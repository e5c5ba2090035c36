#include "devices/audio/AudioSenderDeviceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/SteadyClock.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "platform_audio/SpectrumMonitorNode.h"
#include "timeline/VXTimeline.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
float Clamped01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }
float ClampedFrequency(float f) { return std::isfinite(f) ? std::clamp(f, 20.0f, 20000.0f) : 20.0f; }
}

AudioSenderDeviceNode::AudioSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_AudioSender, position),
      // Every edit of the volume reaches the gain at once, whoever makes it: the device's own
      // field, the top status bar's "Device volumes" list (a drag's steps too); undo and the
      // peers' edits come through OnPropertyChanged.
      Vol(this, kAudioSenderVolId, 1.0f,
          [this](VXCallbackPropertyBase& property, void* change, int flags) {
              RecordPropertyChange(property, change, flags);
              if (mGain) mGain->SetValue(Clamped01(Vol.Value()));
          }),
      LTC(this, kAudioSenderLtcId, false, RecordPropertyChange),
      Timeline(this, kAudioSenderTimelineId, nullptr, RecordPropertyChange),
      Sine(this, kAudioSenderSineId, false, RecordPropertyChange),
      Frequency(this, kAudioSenderFrequencyId, 220.0f, RecordPropertyChange)
{
    AddProperty(&Vol);
    AddProperty(&LTC);
    AddProperty(&Timeline);
    AddProperty(&Sine);
    AddProperty(&Frequency);
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    // A new device offers the audio devices present now.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(kAudioOutputFamily);
}

AudioSenderDeviceNode::~AudioSenderDeviceNode()
{
    mDisconnectConnection.disconnect();
    if (mOutput) Close();
}

bool AudioSenderDeviceNode::Open()
{
    mSourceName.clear();
    mDeviceName.clear();
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, kAudioOutputFamily);
    EnabledState = enabled;
    if (!enabled || !isLocal)
    {
        mOpen = enabled;
        return enabled;
    }
    return OpenSource(source);
}

bool AudioSenderDeviceNode::OpenSource(const std::string& sourceName)
{
    if (mOutput) return false;
    mSourceName = sourceName;
    mDeviceName = AudioDeviceNameOf(sourceName);
    vxaudio::AudioDeviceLayer& layer = vxaudio::GetAudioDeviceLayer();
    const std::vector<vxaudio::DeviceInfo> devices = layer.OutputDevices();
    const int index = FindAudioDeviceIndex(devices, sourceName);
    if (index < 0)
    {
        LogAndForward("Audio sender", LogLevel_Warning, "Source set to 'None'");
        mOpen = true;
        return true;
    }
    const vxaudio::DeviceInfo& device = devices[static_cast<std::size_t>(index)];
    mDeviceName = device.name;
    std::shared_ptr<vxaudio::DeviceStatus> status = layer.StatusOf(device);
    if (status->IsDisconnected())
    {
        LogAndForward("Audio sender", LogLevel_Error, "Failed to initialise device: %s", "Refresh device list.");
        return false;
    }
    try
    {
        mHandle = layer.OpenOutput(device);
    }
    catch (const std::exception& e)
    {
        LogAndForward("Audio sender", LogLevel_Error, "Failed to connected to: \"%s (%s)\"", device.name.c_str(), e.what());
        return false;
    }
    mOutput = mHandle.output;
    mDeviceKey = device.key;
    if (mHandle.context && mHandle.context->Kind() != vxaudio::OutputKind::Device) mHandle.context->Enable();
    mMonitor = std::make_shared<vxaudio::SpectrumMonitorNode>(8, 16);
    mGain = std::make_shared<vxaudio::GainNode>(Clamped01(Vol.Value()));
    mDisconnectConnection = status->DisconnectSignal().connect([this] { OnDeviceDisconnected(); });
    LogAndForward("Audio sender", LogLevel_Info, "Connected to: %s", device.name.c_str());
    mOpen = true;
    return true;
}

bool AudioSenderDeviceNode::Close()
{
    NoteDeviceDisabled(*this);
    StopTestTone();
    mDisconnectConnection.disconnect();
    // A grace still running belongs to this opening: the unplugged device is released now
    // rather than the grace ending later and switching off whatever the device opens next.
    if (mDisconnected.exchange(false))
    {
        LogAndForward("Audio sender", LogLevel_Warning, "\"%s\" - Device Disconnected.", mDeviceName.c_str());
        if (AudioDeviceReleaseHook()) AudioDeviceReleaseHook()(DeviceType(), mDeviceKey);
    }
    if (!mOutput) return false;
    {
        std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
        // The output may be the process context's own (the null output): only this device's
        // nodes leave it, it is not stopped.
        if (mMonitor) mMonitor->Disconnect(mOutput);
        if (mGain)
        {
            mGain->DisconnectAllOutputs();
            mGain->DisconnectAllInputs();
        }
    }
    mMonitor.reset();
    mGain.reset();
    mOutput.reset();
    mHandle = {};
    mSourceName.clear();
    mDeviceName.clear();
    return true;
}

void AudioSenderDeviceNode::Disable()
{
    Close();
    mOpen = false;
}

void AudioSenderDeviceNode::OnDeviceDisconnected()
{
    mDisconnectTime.store(SteadyClock::Real().NowNs());
    mDisconnected.store(true);
}

void AudioSenderDeviceNode::ResolvePendingTimeline(bool endOfLoad)
{
    if (!mPendingTimeline.valid) return;
    // A key is not looked up (and points into a document that does not outlive the read).
    if (!mPendingTimeline.byId)
    {
        Timeline.SetSilently(nullptr);
        mPendingTimeline = ObjectRef{};
        return;
    }
    if (VXTimeline* timeline = dynamic_cast<VXTimeline*>(FindObjectById(static_cast<uint32_t>(mPendingTimeline.id))))
    {
        Timeline.SetSilently(timeline);
        mPendingTimeline = ObjectRef{};
        return;
    }
    if (!endOfLoad) return;
    LogMessage("Audio sender", LogLevel_Warning, "\"%s\": the timeline the project names (%lld) is no timeline of the project",
               NameText().c_str(), static_cast<long long>(mPendingTimeline.id));
    Timeline.SetSilently(nullptr);
    mPendingTimeline = ObjectRef{};
}

void AudioSenderDeviceNode::RefreshStatus()
{
    ResolvePendingTimeline(false);
    if (mDisconnected.load() && SteadyClock::Real().NowNs() - mDisconnectTime.load() >= kAudioDisconnectGraceNs)
    {
        LogAndForward("Audio sender", LogLevel_Warning, "\"%s\" - Device Disconnected.", mDeviceName.c_str());
        if (AudioDeviceReleaseHook()) AudioDeviceReleaseHook()(DeviceType(), mDeviceKey);
        // Switched off as an edit, so the undo history and the cluster's copies of the
        // device show it off too rather than running on a device that has gone.
        EnabledState = false;
        Running.Set(false);
        mDisconnected.store(false);
    }
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
    if (Sine.Value() && !mTonePlaying)
        StartTestTone();
    else if (!Sine.Value() && mTonePlaying)
        StopTestTone();
}

void AudioSenderDeviceNode::StartTestTone()
{
    // The flag says whether the tone chain exists. Without an output there is none, and the
    // device frames go on asking while Sine is set, so a tone ticked while the device was closed
    // starts when it opens, as the ticked box says.
    if (!mOutput || !mGain || !mMonitor) return;
    mTonePlaying = true;
    std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
    mSine = std::make_shared<vxaudio::SineNode>(ClampedFrequency(Frequency.Value()));
    mSine->Enable();
    mSine->Connect(mGain)->Connect(mMonitor);
    mMonitor->Connect(mOutput);
    ApplyFrequency();
}

void AudioSenderDeviceNode::StopTestTone()
{
    std::lock_guard<std::recursive_mutex> lock(vxaudio::GraphMutex());
    if (mOutput && mMonitor)
    {
        if (mMonitor->IsConnectedTo(mOutput)) mMonitor->Disconnect(mOutput);
        if (mGain) mGain->Disconnect(mMonitor);
        if (mSine && mGain) mSine->Disconnect(mGain);
    }
    mSine.reset();
    mTonePlaying = false;
}

void AudioSenderDeviceNode::ApplyFrequency()
{
    if (mSine) mSine->SetFrequency(ClampedFrequency(Frequency.Value()));
}

void AudioSenderDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(kAudioSenderFrequencyId)) ApplyFrequency();
    if (propertyId == static_cast<int>(kAudioSenderVolId) && mGain) mGain->SetValue(Clamped01(Vol.Value()));
}

bool AudioSenderDeviceNode::OnObjectRemoved(const std::any& removed)
{
    VXTimeline* timeline = nullptr;
    if (const auto* t = std::any_cast<VXTimeline*>(&removed))
        timeline = *t;
    else if (const auto* o = std::any_cast<VXObject*>(&removed))
        timeline = dynamic_cast<VXTimeline*>(*o);
    if (!timeline || timeline != Timeline.Value()) return false;
    Timeline.Set(nullptr);
    return true;
}

bool AudioSenderDeviceNode::NodePlaying() const
{
    return mMonitor && mOutput && mMonitor->IsConnectedTo(mOutput) && !Sine.Value();
}

bool AudioSenderDeviceNode::AcceptsNodes() const
{
    return mOutput && Running.Value() && !RunsElsewhere() && !LTC.Value() && !Sine.Value();
}

float AudioSenderDeviceNode::AppliedVolume() const { return Clamped01(Vol.Value()); }

void AudioSenderDeviceNode::DrawSettings()
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Each step of a drag runs the property's callback, so the tone follows the field as the
    // nodes playing through the device do; the edit's end is one record.
    const float lo = 0.0f, hi = 1.0f;
    DragFloatProperty("Volume", Vol, 0.01f, &lo, &hi, "%.3f");
    DelayedTooltip("Volume", "Input volume multiplier", false);
    if (!Running.Value())
    {
        DrawRunOnSelector(kAudioOutputFamily);
        if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)) && AudioSourceRefreshHook()) AudioSourceRefreshHook()(kAudioOutputFamily);
        return;
    }
    ImGui::Text("Device %s", mDeviceName.c_str());
    if (mTonePlaying)
    {
        float f = Frequency.Value();
        const float fLo = 20.0f, fHi = 20000.0f;
        if (DragScalarClamped("Sine Frequency", ImGuiDataType_Float, &f, 10.0f, &fLo, &fHi, "%.3f")) Frequency.Store(f);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            Frequency.Commit();
            ApplyFrequency();
        }
    }
    if (mMonitor && !mDeviceName.empty() && mOutput && mMonitor->IsConnectedTo(mOutput))
    {
        std::vector<float> bins = mMonitor->MagnitudeSpectrum();
        for (float& b : bins) b = vxaudio::MagnitudeToDecibels(b) / 100.0f;
        ImGui::PlotHistogram("##spectrum", bins.data(), static_cast<int>(bins.size()), 0, nullptr, 0.0f, 1.0f,
                             ImVec2(-1.0f, 100.0f));
    }
}

void AudioSenderDeviceNode::DrawNodeControls()
{
    bool play = Running.Value();
    if (ImGui::Checkbox("Play", &play)) Running.Set(play);
    if (Running.Value())
    {
        // A node playing through the device keeps the test tone off.
        const bool locked = mMonitor && mOutput && mMonitor->IsConnectedTo(mOutput) && !Sine.Value();
        if (locked) ImGui::BeginDisabled();
        bool sine = Sine.Value();
        if (ImGui::Checkbox("Play audio test", &sine)) Sine.Set(sine);
        if (locked) ImGui::EndDisabled();
    }
    NodeBodySeparator();
    if (Running.Value())
        TextPaletteColor(3, "Playing");
    else
        TextPaletteColor(6, "Inactive");
}

void AudioSenderDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Sender");
    writer.String(mSourceName);
    writer.Key("Vol");
    writer.Float(std::isfinite(Vol.Value()) ? Vol.Value() : 1.0f);
    writer.Key("LTC");
    writer.Bool(LTC.Value());
    if (VXTimeline* timeline = Timeline.Value())
    {
        writer.Key("Timeline");
        writer.Int(static_cast<int>(timeline->VXId()));
    }
    writer.Key("Sine");
    writer.Bool(Sine.Value());
    writer.Key("Frequency");
    writer.Float(std::isfinite(Frequency.Value()) ? Frequency.Value() : 1.0f);
    writer.EndObject();
}

void AudioSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadJsonString("Sender", value, mSourceName);
    float number = 0.0f;
    if (ReadJsonFloat("Vol", value, number)) Vol.SetSilently(number);
    if (ReadJsonFloat("Frequency", value, number)) Frequency.SetSilently(number);
    if (value.HasMember("LTC")) LTC.SetSilently(value["LTC"].IsTrue());
    if (value.HasMember("Sine")) Sine.SetSilently(value["Sine"].IsTrue());
    // A number is a VXId; a 16-character key is read but not looked up.
    if (value.HasMember("Timeline")) mPendingTimeline = ReadObjectRefValue(value["Timeline"]);
}
