// The MIDI receiver device: the input port's open and close, the message callback, the frame
// snapshot, the timecode with its offset, the settings panel and the device's JSON.
#include "devices/midi/MIDIReceiverDeviceNode.h"

#include "core/util/AppHooks.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kMidiInputFamily = 3;

const char* RateCodeText(int32_t code)
{
    switch (code)
    {
    case 0: return "24";
    case 1: return "25";
    case 2: return "30D";
    case 3: return "30";
    default: return "Unknown";
    }
}

// "OffsetV2": [hours, minutes, seconds, frames, negative].
bool ReadOffsetV2(const JsonValue& value, timecodeHMSF& time, bool& negative)
{
    const JsonValue* offset = FindJsonMember("OffsetV2", value);
    if (!offset || !offset->IsArray() || offset->Size() < 5) return false;
    for (rapidjson::SizeType i = 0; i < 4; ++i)
        if (!(*offset)[i].IsInt()) return false;
    if (!(*offset)[4].IsBool()) return false;
    time = {(*offset)[0].GetInt(), (*offset)[1].GetInt(), (*offset)[2].GetInt(), (*offset)[3].GetInt()};
    negative = (*offset)[4].GetBool();
    return true;
}

// The older pair: "Offset" ([hours, minutes, seconds, frames]) and "Offset.Negative", each
// zero when absent.
void ReadOlderOffset(const JsonValue& value, timecodeHMSF& time, bool& negative)
{
    time = {};
    negative = false;
    if (const JsonValue* offset = FindJsonMember("Offset", value); offset && offset->IsArray() && offset->Size() >= 4)
    {
        int32_t fields[4] = {};
        for (rapidjson::SizeType i = 0; i < 4; ++i) fields[i] = (*offset)[i].IsInt() ? (*offset)[i].GetInt() : 0;
        time = {fields[0], fields[1], fields[2], fields[3]};
    }
    ReadJsonBool("Offset.Negative", value, negative);
}
}

MIDIReceiverDeviceNode::MIDIReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_MidiReceiver, position),
      OffsetV2(this, kMidiOffsetPropertyId, timecodeHMSF{}, RecordPropertyChange),
      OldThreshold(this, kMidiOldThresholdPropertyId, 10, RecordPropertyChange),
      // The sign is an edit of its own, as on the audio receiver: undone with the offset and
      // told to the peers that chase the same timecode.
      OffsetNegative(this, kMidiOffsetNegativePropertyId, false, RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    AddProperty(&OffsetV2);
    AddProperty(&OffsetNegative);
    AddProperty(&OldThreshold);
    std::fill(std::begin(mControlValues), std::end(mControlValues), -1);
    // A port plugged in since the last scan is offered to the new device's run-on selector.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(kMidiInputFamily);
}

MIDIReceiverDeviceNode::~MIDIReceiverDeviceNode()
{
    Disable();
    ReleaseInput();
}

void MIDIReceiverDeviceNode::CreateInput()
{
    ReleaseInput();
    mInput = vxplatform::GetMidiPortLayer().MakeInput("RtMidi Input Client");
}

void MIDIReceiverDeviceNode::ReleaseInput()
{
    if (mInput) mInput->ClosePort();
    mInput.reset();
}

void MIDIReceiverDeviceNode::OnMessage(const vxplatform::MidiMessage& message)
{
    mState.OnMessage(message, mCurrentFrame.load());
}

// The input thread stamps each message with the application frame it came in, read from this
// copy: every main-thread step of the device refreshes it.
void MIDIReceiverDeviceNode::OnFrameStart() { mCurrentFrame.store(ApplicationFrameNumber()); }

bool MIDIReceiverDeviceNode::Open()
{
    if (mOpen) return false;
    mPortName.clear();
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, kMidiInputFamily);
    EnabledState.store(enabled);
    if (!enabled || !isLocal)
    {
        // The port it reads on another machine: its panel and the saved "Selected port" show
        // it there as here.
        if (enabled) mPortName = source;
        mOpen = enabled;
        return enabled;
    }
    return OpenPortNamed(source);
}

bool MIDIReceiverDeviceNode::OpenPortNamed(const std::string& portName)
{
    if (mOpen) return false;
    mPortName = portName;
    auto fail = [this](const char* reason) {
        mLog.AppendLine("Error: %s.\n", reason);
        LogAndForward("Midi", LogLevel_Error, "Error: %s", reason);
        return false;
    };
    const auto& usedElsewhere = GetMidiDeviceHooks().isPortUsedElsewhere;
    if (usedElsewhere && usedElsewhere(*this, portName)) return fail("Port taken");
    // An input lists the ports there were when it was made, and a port is opened by its place
    // in that list: a fresh input lists the ports plugged in now, as the selector does.
    CreateInput();
    const std::vector<std::string> ports = mInput->PortNames();
    const auto it = portName.empty() ? ports.end() : std::find(ports.begin(), ports.end(), portName);
    if (it == ports.end()) return fail("None selected");
    std::string error;
    const size_t index = static_cast<size_t>(it - ports.begin());
    if (!mInput->OpenPort(index, "RtMidi Input", [this](const vxplatform::MidiMessage& m) { OnMessage(m); }, error))
    {
        ::LogMessage("Midi", LogLevel_Info, "%s", error.c_str());
        return fail("Failed to open MIDI port");
    }
    mOpen = true;
    if (mLog.Running.load()) mLog.Clear();
    return true;
}

void MIDIReceiverDeviceNode::RefreshStatus()
{
    mCurrentFrame.store(ApplicationFrameNumber());
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

void MIDIReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (mOpen)
    {
        if (mInput) mInput->ClosePort();
        mState.Reset();
        mOpen = false;
    }
}

void MIDIReceiverDeviceNode::Update(VLayerNode*)
{
    mCurrentFrame.store(ApplicationFrameNumber());
    mState.Update(OffsetV2.Value(), OffsetNegative.Value());
    const MidiMessageFields& s = mState.Snapshot();
    mChangedControl = -1;
    if (s.messageCount < 0)
    {
        mLastControlCount = s.messageCount;
        return;
    }
    // From the last control change, not the last message: a timecode quarter frame after it in
    // the same frame would hide it.
    if (s.controlCount >= 0 && s.controlCount != mLastControlCount)
    {
        mLastControlCount = s.controlCount;
        if (s.controlNumber >= 0 && s.controlNumber < 128)
        {
            mControlValues[s.controlNumber] = s.controlValue;
            mChangedControl = s.controlNumber;
        }
    }
}

int32_t MIDIReceiverDeviceNode::ControlValue(int32_t control) const
{
    return control >= 0 && control < 128 ? mControlValues[control] : -1;
}

bool MIDIReceiverDeviceNode::ControlChangedThisFrame(int32_t control) const
{
    return control >= 0 && control < 128 && mChangedControl == control;
}

bool MIDIReceiverDeviceNode::GetTimecode(TimecodeReading& out)
{
    // The reading is the receive state's whether or not this machine has opened the input.
    if (!Running.Value()) return false;
    const MidiOutputTimecode& tc = mState.Output();
    out.hours = tc.time.hours;
    out.minutes = tc.time.minutes;
    out.seconds = tc.time.seconds;
    out.frames = tc.time.frames;
    out.rateNumerator = tc.rateNumerator;
    out.rateDenominator = tc.rateDenominator;
    out.negative = tc.negative;
    const MidiMessageFields& s = mState.Snapshot();
    if (s.rateNumerator < 1 || s.rateDenominator < 1) return false;
    const uint64_t age = FramesSince(mState.LastMessageFrame());
    if (age > static_cast<uint64_t>(std::max<int32_t>(OldThreshold.Value(), 0)))
    {
        mState.ClearLiveRate();
        return false;
    }
    return true;
}

void MIDIReceiverDeviceNode::DrawNodeControls()
{
    bool running = Running.Value();
    if (ImGui::Checkbox("Receive", &running)) Running.Set(running);
    if (Running.Value())
        TextPaletteColor(3, "Receiving");
    else
        TextPaletteColor(6, "Inactive");
}

void MIDIReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::Text("MIDI port");
            ImGui::SameLine();
            ImGui::TextUnformatted(mPortName.c_str());
        }
        else
        {
            DrawRunOnSelector(kMidiInputFamily);
            // The selector lists the source scan's ports, on every machine of the cluster; the
            // input lists them afresh when the device opens.
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(kMidiInputFamily);
        }
        int threshold = OldThreshold.Value();
        if (InputIntStepperRange("Old information threshold", &threshold, 0, 512)) OldThreshold.Set(threshold);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Number of application loops that marks incoming timecode as invalid.\n"
                              "Triggers when no new information is received.");
        ImGui::TextUnformatted("Timecode offset:");
        DragTimecodeProperty("##Timecode offset", true, OffsetV2, &OffsetNegative, 30.0f, IconAtlasTexture);
        const MidiOutputTimecode& tc = mState.Output();
        ImGui::Text("Timecode + Offset: [%s%02d:%02d:%02d:%02d]", tc.negative ? "-" : "", tc.time.hours,
                    tc.time.minutes, tc.time.seconds, tc.time.frames);
        if (tc.rateDenominator != 0)
            ImGui::Text("Rate: %.2fFPS", static_cast<double>(tc.rateNumerator) / tc.rateDenominator);
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (mLog.Running.load())
        {
            const MidiMessageFields& s = mState.Snapshot();
            mLog.Clear();
            mLog.AppendLine("Channel: %d\nControl: %d\nValue: %d\nPitch: %d\nVelocity: %d\nH:%02d, M:%02d, S:%02d, F:%02d, R:%s\n",
                            s.channel, s.control, s.value, s.pitch, s.velocity, s.hours, s.minutes, s.seconds,
                            s.frames, RateCodeText(s.rateCode));
        }
        mLog.Draw(true);
    }
}

void MIDIReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Selected port");
    writer.String(mPortName);
    writer.Key("OffsetV2");
    writer.StartArray();
    const timecodeHMSF& o = OffsetV2.Value();
    writer.Int(o.hours);
    writer.Int(o.minutes);
    writer.Int(o.seconds);
    writer.Int(o.frames);
    writer.Bool(OffsetNegative.Value());
    writer.EndArray();
    writer.Key("OldThreshold");
    writer.Int(OldThreshold.Value());
    writer.EndObject();
}

void MIDIReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadJsonString("Selected port", value, mPortName);
    timecodeHMSF offset;
    bool negative = false;
    if (!ReadOffsetV2(value, offset, negative)) ReadOlderOffset(value, offset, negative);
    OffsetV2.SetSilently(offset);
    OffsetNegative.SetSilently(negative);
    int threshold = 0;
    if (ReadJsonInt("OldThreshold", value, threshold)) OldThreshold.SetSilently(threshold);
}
