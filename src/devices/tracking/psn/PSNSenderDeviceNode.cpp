#include "devices/tracking/psn/PSNSenderDeviceNode.h"


#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/psn/PsnSocket.h"
#include "platform/NetworkInterfaces.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <sstream>

namespace
{
const char* const kFrequencyNames[] = {"Every frame",     "Every 2nd frame", "Every 3rd frame",
                                       "Every 4th frame", "Every 5th frame", "Every 6th frame"};

void Vec3Line(std::ostringstream& out, const char* label, const glm::vec3& v)
{
    out << label << v.x << ", " << v.y << ", " << v.z << "\n";
}
}  // namespace

PSNSenderDeviceNode::PSNSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_PsnSender, position),
      MulticastAddress(this, kPSNSenderGroupPropertyId, vxpsn::kDefaultGroup, RecordPropertyChange)
{
    AddProperty(&MulticastAddress);
    // Updated in the early device pass: a send carries what the nodes handed over last frame.
    IsSender = false;
    Port.SetSilently(vxpsn::kDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

PSNSenderDeviceNode::~PSNSenderDeviceNode() { Disable(); }

void PSNSenderDeviceNode::RefreshStatus()
{
    const MachineEntry* local = GetLocalMachine();
    if (local && local->NodeRole() == MachineRole_Backup) nodeFlags |= DeviceFlag_OnBackup;
    else nodeFlags &= ~DeviceFlag_OnBackup;
    RunDeviceEnableStep(*this, opened, [this] { return Open(); }, nullptr);
}

bool PSNSenderDeviceNode::Open()
{
    if (opened) return false;
    sourceText.clear();
    bool local = true;
    EnabledState = Enable(local, sourceText, 1);
    if (!local)
    {
        opened = EnabledState;
        return opened;
    }
    if (!EnabledState) return false;
    // Only IPv4 multicast groups: the socket is IPv4, and nothing may go to a unicast host.
    if (!vxplatform::IsIpv4MulticastGroup(MulticastAddress.Text()))
    {
        LogAndForward("PSN", LogLevel_Error, "Failed to initialize device: %s", "Invalid IP address");
        opened = false;
        return false;
    }
    auto s = std::make_unique<vxpsn::PsnSocket>();
    std::string error;
    if (!s->IsOpen() || !s->SetOutgoingInterface(sourceText, error))
    {
        LogAndForward("PSN", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        return false;
    }
    socket = std::move(s);
    encoder = std::make_unique<vxpsn::PsnEncoder>(kPSNSenderSystemName);
    openedAt = std::chrono::steady_clock::now();
    if (dataLog.Running) dataLog.Clear();
    sendFailureLogged = false;
    oversizeLogged = false;
    opened = true;
    return true;
}

void PSNSenderDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (!opened) return;
    opened = false;
    socket.reset();
    encoder.reset();
}

void PSNSenderDeviceNode::AppendTracker(const PSNSenderTrackerRecord& record)
{
    if (!opened || OnBackupMachine()) return;
    pending.push_back(record);
    pendingFlag = true;
}

void PSNSenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    dataText.clear();
    if (socket && pendingFlag)
    {
        if (pending.size() != table.size()) table.clear();
        if (frequencyCounter < Frequency)
            ++frequencyCounter;
        else
        {
            frequencyCounter = 0;
            SendCycle();
        }
    }
    pending.clear();
    pendingFlag = false;
}

// Each pending tracker in turn takes its entry of the table (in the first cycle after the table
// was emptied it grows by one entry each time, which the status values show); the whole table
// then goes out once, as one data frame and one info frame. Sent once per tracker, the table
// made a cycle of N trackers cost N encodes of it and N frames on the network: a few hundred
// trackers took tens of milliseconds a frame and flooded the receivers.
void PSNSenderDeviceNode::SendCycle()
{
    std::ostringstream out;
    const MachineEntry* local = GetLocalMachine();
    out << "System name: " << (local ? local->Name() : std::string()) << "\n"
        << "Frame: " << int(frameCounter) << "\n"
        << "Timestamp: " << timestampCounter << "\n";
    ++frameCounter;
    ++timestampCounter;
    // Peers read the header's timestamp as a time in microseconds (the sender's clock since it
    // started), not as a count: a cycle number there would tell them the packets came one
    // microsecond apart.
    const uint64_t sentAt = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - openedAt).count());

    const auto send = [this](const std::vector<std::string>& packets) {
        for (const std::string& p : packets)
        {
            std::string error;
            if (!socket->SendTo(p, MulticastAddress.Text(), uint16_t(Port.Value()), error) && !sendFailureLogged)
            {
                // Once per open: a network that refuses one datagram refuses them all.
                sendFailureLogged = true;
                LogMessage("PSN", LogLevel_Error, "\"%s\" could not send to %s:%d: %s", Name.Value().c_str(),
                           MulticastAddress.Text(), Port.Value(), error.c_str());
            }
        }
    };
    const size_t count = pending.size();
    for (size_t n = 0; n < count; ++n)
    {
        const PSNSenderTrackerRecord& r = pending[n];
        vxpsn::PsnTracker& t = table[uint16_t(n)];
        t = r;
        t.id = uint16_t(n);
        t.status = float(n) / float(table.size());
        for (bool& p : t.present) p = true;

        out << "\tTracker id: " << r.id << "\n"
            << "\tTracker name: " << r.name << "\n";
        Vec3Line(out, "\t\tPosition (x,y,z): ", r.position);
        Vec3Line(out, "\t\tOrientation (x,y,z): ", r.orientation);
        Vec3Line(out, "\t\tSpeed (x,y,z): ", r.speed);
        Vec3Line(out, "\t\tAcceleration (x,y,z): ", r.acceleration);
        Vec3Line(out, "\t\tTarget position (x,y,z): ", r.targetPosition);
        out << "\t\tStatus: " << r.status << "\n"
            << "\t\tTimestamp: " << r.timestamp << "\n";
    }
    if (count > 0)
    {
        send(encoder->EncodeData(table, sentAt));
        const std::size_t dataLeftOut = encoder->LeftOut();
        send(encoder->EncodeInfo(table, sentAt));
        const std::size_t leftOut = std::max(dataLeftOut, encoder->LeftOut());
        // A frame counts its packets in one byte. Said once per open, as a refused send is: the
        // same table comes again every frame.
        if (leftOut > 0 && !oversizeLogged)
        {
            oversizeLogged = true;
            LogMessage("PSN", LogLevel_Warning,
                       "\"%s\": %zu of %zu trackers do not fit into one PosiStageNet frame (255 packets) and are not sent",
                       Name.Value().c_str(), leftOut, table.size());
        }
    }
    if (frameCounter == 255) frameCounter = 0;
    dataText = out.str();
}

void PSNSenderDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Target Port");
    w.Int(Port.Value());
    w.Key("Multicast address");
    w.String(MulticastAddress.Text());
    w.Key("Frequency");
    w.Int(Frequency);
    w.EndObject();
}

void PSNSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    int number = 0;
    if (ReadJsonInt("Target Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    std::string text;
    if (ReadJsonString("Multicast address", value, text)) MulticastAddress.SetText(text);
    // Kept in the combo's range: a stored index past it would name no entry.
    if (ReadJsonInt("Frequency", value, number)) Frequency = std::clamp(number, 0, 5);
}

void PSNSenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::LabelText("Multicast Address", "%s", MulticastAddress.Text());
            ImGui::LabelText("Port", "%d", Port.Value());
        }
        else
        {
            DrawRunOnSelector(1);
            ImGui::InputText("IP", MulticastAddress.Buffer(), 31);
            if (ImGui::IsItemDeactivatedAfterEdit()) MulticastAddress.Commit();
            int port = Port.Value();
            const int lo = 0, hi = 65535;
            const bool changed = InputIntStepper("Port", &port, &lo, &hi, "%d");
            ApplyIntStepperEdit(Port, "Port", changed, port);
        }
        ImGui::Combo("Transmit frequency##psn", &Frequency, kFrequencyNames, 6);
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The dump of this frame's send replaces the shown one, unless the log is paused.
        if (!dataText.empty() && dataLog.Running)
        {
            dataLog.Clear();
            dataLog.AppendLine("%s", dataText.c_str());
        }
        dataLog.Draw(true);
    }
}
