// The MIDI sender device: output port, sender thread, settings panel and JSON.
#include "devices/midi/MIDISenderDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/LocalMachineRole.h"
#include "devices/SendNodeControls.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "devices/midi/MtcCodec.h"
#include "platform_app/Clock.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

const char* const kMtcRateLabels[4] = {"24 fps", "25 fps", "30D fps", "30 fps"};

namespace
{
constexpr int kMidiOutputFamily = 4;

vxapp::Clock& DefaultSendClock()
{
    static vxapp::SteadyClock clock;
    return clock;
}
}

MIDISenderDeviceNode::MIDISenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_MidiSender, position),
      Rate(this, kMidiRatePropertyId, 3, RecordPropertyChange)
{
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    AddProperty(&Rate);
    mClientName = NameText();
    // A port plugged in since the last scan is offered to the new device's run-on selector.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(kMidiOutputFamily);
    mClock = &DefaultSendClock();
}

MIDISenderDeviceNode::~MIDISenderDeviceNode()
{
    Disable();
    mOutput.reset();
}

void MIDISenderDeviceNode::SetSendClock(vxapp::Clock* clock) { mClock = clock ? clock : &DefaultSendClock(); }

int32_t MIDISenderDeviceNode::RateIndex() const { return ClampMtcRateIndex(Rate.Value()); }

int32_t MIDISenderDeviceNode::SendingRateIndex() const
{
    return mOpenedIndex != -1 && mThread ? mThreadRate : Rate.Value();
}

bool MIDISenderDeviceNode::Open()
{
    if (mOpen) return false;
    mSelectedPort.clear();
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, kMidiOutputFamily);
    EnabledState.store(enabled);
    if (!enabled || !isLocal)
    {
        // The port it sends on another machine: the "Stream" rows and the saved "Port" show it
        // there as here.
        if (enabled) mSelectedPort = source;
        mOpen = enabled;
        return enabled;
    }
    return OpenPortNamed(source);
}

bool MIDISenderDeviceNode::OpenPortNamed(const std::string& portName)
{
    if (mOpen) return false;
    mSelectedPort = portName;
    auto fail = [this](const char* logText, const char* reason) {
        LogAndForward("MIDI", LogLevel_Error, "Failed to initialise device: %s", reason);
        mLog.AppendLine("Error: %s.\n", logText);
        return false;
    };
    const auto& usedElsewhere = GetMidiDeviceHooks().isPortUsedElsewhere;
    if (usedElsewhere && usedElsewhere(*this, portName)) return fail("Port taken", "Port taken");
    // An output lists the ports there were when it was made, and a port is opened by its place
    // in that list: ports plugged in or out since the device was made would be missing or
    // shifted, and the selector offers what the latest scan found. A fresh output lists them now.
    mOutput = vxplatform::GetMidiPortLayer().MakeOutput(mClientName);
    const std::vector<std::string> ports = mOutput->PortNames();
    const auto it = portName.empty() ? ports.end() : std::find(ports.begin(), ports.end(), portName);
    if (it == ports.end()) return fail("None selected", "None selected");
    if (!OpenPort(static_cast<int>(it - ports.begin()))) return fail("Failed to open MIDI port", "Failed to open port");
    mOpen = true;
    if (mLog.Running.load()) mLog.Clear();
    EnabledState.store(true);
    mHeldOnBackup.store(LocalMachineIsBackup());
    mThreadRate = Rate.Value();
    mThread = std::make_unique<std::thread>([this, rate = mThreadRate] { SendMtcLoop(rate); });
    return true;
}

bool MIDISenderDeviceNode::OpenPort(int n)
{
    mOutput->ClosePort();
    mOpenedIndex = -1;
    mOpenedName.clear();
    std::string error;
    if (n < 0 || !mOutput->OpenPort(static_cast<size_t>(n), mClientName + "Output " + std::to_string(n), error))
    {
        ::LogMessage("Devices", LogLevel_Info, "Couln't open port %d: %s", n, error.c_str());
        return false;
    }
    mOpenedIndex = n;
    mOpenedName = mOutput->PortName(static_cast<size_t>(n));
    return true;
}

void MIDISenderDeviceNode::SendMtcLoop(int32_t rate)
{
    // One quarter frame every quarter of a frame, four a frame, as receivers expect them: a
    // cycle of eight spans two frames and carries the send time of the frame its piece 0 leaves
    // in, taken whole at that piece, so a cycle never mixes two times.
    const double quarter = MtcQuarterFrameSeconds(rate);
    vxapp::Clock& clock = *mClock;
    std::string error;
    std::array<uint8_t, 8> pieces{};
    bool sendingCycle = false;
    double next = clock.Now();
    for (int piece = 0; EnabledState.load(); piece = (piece + 1) % 8)
    {
        if (piece == 0)
        {
            // A Backup keeps its pace but sends nothing; its cycles resume when its role changes.
            sendingCycle = !mHeldOnBackup.load();
            const MtcSendTime::Fields time = sendTime.Load();
            pieces = MtcQuarterFrameBytes(time.hours, time.minutes, time.seconds, time.frames, rate);
        }
        if (sendingCycle)
        {
            mMessage[1] = pieces[piece];
            mOutput->Send(mMessage.data(), mMessage.size(), error);
        }
        // A wake-up a whole quarter late does not send the missed quarter frames in a rush:
        // the spacing starts again from now.
        next += quarter;
        const double now = clock.Now();
        if (next < now) next = now + quarter;
        clock.SleepUntil(next);
    }
}

bool MIDISenderDeviceNode::SetSendTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames)
{
    if (LocalMachineIsBackup()) return false;
    sendTime.Store(hours, minutes, seconds, frames);
    return true;
}

void MIDISenderDeviceNode::RefreshStatus()
{
    mHeldOnBackup.store(LocalMachineIsBackup());
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

void MIDISenderDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (mOpen)
    {
        mOpen = false;
        if (mThread && mThread->joinable()) mThread->join();
        mThread.reset();
        if (mOutput) mOutput->ClosePort();
        mOpenedIndex = -1;
        mOpenedName.clear();
    }
}

void MIDISenderDeviceNode::DrawNodeControls() { SendNodeControls(*this); }

void MIDISenderDeviceNode::DrawSettings()
{
    ImGui::PushID(static_cast<int>(VXId()));
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const int32_t rate = RateIndex();
        if (Running.Value())
        {
            ImGui::Text("MIDI port");
            ImGui::SameLine();
            ImGui::TextUnformatted(mSelectedPort.c_str());
            ImGui::Text("Timecode rate");
            ImGui::SameLine();
            ImGui::TextUnformatted(kMtcRateLabels[rate]);
        }
        else
        {
            int chosen = rate;
            if (ImGui::Combo("Timecode rate##timecode", &chosen, kMtcRateLabels, 4) && chosen != Rate.Value())
                Rate.Set(chosen);
            DrawRunOnSelector(kMidiOutputFamily);
            // The selector lists the source scan's ports, on every machine of the cluster; the
            // output lists them afresh when the device opens.
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(kMidiOutputFamily);
        }
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) mLog.Draw(true);
    ImGui::PopID();
}

void MIDISenderDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Port");
    writer.String(mSelectedPort);
    writer.Key("Rate");
    writer.Int(Rate.Value());
    writer.EndObject();
}

void MIDISenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadJsonString("Port", value, mSelectedPort);
    // A stored rate outside 0..3 would index past the labels and spill into the piece number
    // of the quarter frames: it is kept in range.
    int rate = 0;
    if (ReadJsonInt("Rate", value, rate)) Rate.SetSilently(ClampMtcRateIndex(rate));
}
