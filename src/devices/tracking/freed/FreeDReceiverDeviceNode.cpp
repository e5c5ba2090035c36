#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "remote_net/SocketRecords.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace
{
bool SameFreeDCamera(const FreeDPacket& a, const FreeDPacket& b) { return a.cameraId == b.cameraId; }

std::string FreeDBlock(const FreeDPacket& p)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Camera ID: %d\n\tPosition (X,Y,Z): %.2f,%.2f,%.2f\n\tRotation (P,T,R): %.2f,%.2f,%.2f\n"
                  "\tFocus: %.2f\n\tZoom: %.2f\n\tChecksum: %d\n",
                  int(p.cameraId), p.x, p.y, p.z, p.pan, p.tilt, p.roll, p.focus, p.zoom, int(p.checksum));
    return text;
}
}  // namespace

FreeDReceiverDeviceNode::FreeDReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VKeyedFrameTrackerDeviceNode(id, DeviceType_FreeDReceiver, position)
{
    IsSender = false;
    Port.SetSilently(kFreeDDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
}

FreeDReceiverDeviceNode::~FreeDReceiverDeviceNode() { receiver.Stop(); }

bool FreeDReceiverDeviceNode::Open()
{
    bool result = false;
    if (!BeginOpenHere(address, result)) return result;
    std::string error;
    const bool started = receiver.Start(address, Port.Value(), error,
                                        [this](const uint8_t* bytes, std::size_t kept, std::size_t length,
                                               const SocketPeer& from) {
                                            ReceiveDatagram(bytes, kept, length, PeerAddressText(from.address, from.port));
                                        });
    if (!started)
    {
        LogAndForward("FreeD", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        dataLog.AppendLine("%s", error.c_str());
        return false;
    }
    opened = true;
    if (dataLog.Running) dataLog.Clear();
    NoteMissingBroadcasts(dataLog, "FreeD", address, receiver.MissingBroadcasts());
    return true;
}

void FreeDReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    receiver.Stop();
    opened = false;
}

namespace
{
// The cameras of a frame as the log shows them.
std::string ReceivedText(const std::vector<FreeDPacket>& records)
{
    std::string text;
    for (const FreeDPacket& p : records)
    {
        char line[192];
        std::snprintf(line, sizeof line, "%scamera %d: position (%.3f, %.3f, %.3f), rotation (%.3f, %.3f, %.3f)",
                      text.empty() ? "" : "; ", int(p.cameraId), p.x, p.y, p.z, p.pan, p.tilt, p.roll);
        text += line;
    }
    return text;
}
}  // namespace

void FreeDReceiverDeviceNode::ReceiveDatagram(const uint8_t* bytes, std::size_t kept, std::size_t length,
                                              const std::string& from)
{
    if (length == 0)
    {
        dataLog.AppendLine("Client has been disconnected.\n");
        return;
    }
    FreeDPacket packet;
    if (!vxfreed::DecodeD1(bytes, kept, packet))
    {
        dataLog.AppendLine("Dropped a datagram of %zu bytes that could not be read.\n", length);
        return;
    }
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.HandOver(packet, SameFreeDCamera, FrameNumber());
    ++receivedInStep;
    lastSender = from;
    ++datagramsTaken;
}

void FreeDReceiverDeviceNode::RefreshStatus()
{
    StepRunningState();
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.Step(LatencySteps());
    }
    LogReceived();
}

void FreeDReceiverDeviceNode::LogReceived()
{
    size_t count = 0;
    std::string from;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        std::swap(count, receivedInStep);
        from = lastSender;
    }
    if (count == 0 || !LogMessages.Value() || frames.queued.empty()) return;
    const TrackerFrame<FreeDPacket>& newest = frames.queued.back();
    LogMessage("FreeDReceiver", LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(),
               ReceivedText(newest.records).c_str(), from.c_str());
}

void FreeDReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    const TrackerFrame<FreeDPacket>* oldest = frames.Oldest();
    if (opened && RelayActive && oldest && !oldest->records.empty())
        RelayData(BuildRelayJson(oldest->records.front()));  // DDD to the other machines
}

bool FreeDReceiverDeviceNode::HandleMessage(const std::string& text)
{
    FreeDPacket packet;
    if (!ParseRelayJson(text, packet)) return false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.TakeRelayed(packet, FrameNumber());
    }
    // Logged like a datagram, with the cluster as its sender.
    if (LogMessages.Value())
        LogMessage("FreeDReceiver", LogLevel_Info, "%s\" received \"%s\" from \"cluster\"", NameText().c_str(),
                   ReceivedText({packet}).c_str());
    return true;
}

void FreeDReceiverDeviceNode::OnFrameStart()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.FrameStart(FrameNumber());
}

const FreeDPacket* FreeDReceiverDeviceNode::FindCamera(int id) const
{
    return frames.FindInOldest(id, [](const FreeDPacket& p) { return int(p.cameraId); });
}

// Only the machine that receives the cameras answers: elsewhere the relayed records fill the
// queue and the "Data" view, but stage objects and nodes there read nothing.
bool FreeDReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    if (!ReceivesHere() || id < 0 || !frames.Oldest()) return false;
    frames.MarkOldestRead(FrameNumber());
    const FreeDPacket* p = FindCamera(id);
    if (!p) return false;
    out = {p->x, p->y, p->z};
    return true;
}

bool FreeDReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    if (!ReceivesHere() || id < 0 || !frames.Oldest()) return false;
    frames.MarkOldestRead(FrameNumber());
    const FreeDPacket* p = FindCamera(id);
    if (!p) return false;
    out = {p->pan, p->tilt, p->roll};
    return true;
}

std::string FreeDReceiverDeviceNode::BuildRelayJson(const FreeDPacket& p)
{
    return WriteRelayJson({p.type, p.cameraId, p.checksum},
                          {p.pan, p.tilt, p.roll, p.x, p.y, p.z, p.zoom, p.focus, p.user});
}

bool FreeDReceiverDeviceNode::ParseRelayJson(const std::string& text, FreeDPacket& out)
{
    std::vector<int64_t> h;
    std::vector<double> d;
    if (!ReadRelayJson(text, 3, 9, h, d)) return false;
    FreeDPacket p;
    p.type = uint8_t(h[0] & 0xFF);
    p.cameraId = uint8_t(h[1] & 0xFF);
    p.checksum = uint8_t(h[2] & 0xFF);
    p.pan = float(d[0]);
    p.tilt = float(d[1]);
    p.roll = float(d[2]);
    p.x = float(d[3]);
    p.y = float(d[4]);
    p.z = float(d[5]);
    p.zoom = float(d[6]);
    p.focus = float(d[7]);
    p.user = float(d[8]);
    out = p;
    return true;
}

void FreeDReceiverDeviceNode::WriteDeviceJson(JsonWriter& w) { WriteStreamJson(w, address); }

void FreeDReceiverDeviceNode::ReadDeviceJson(const JsonValue& value) { ReadStreamJson(value, address); }

std::string FreeDReceiverDeviceNode::DataText() const
{
    const TrackerFrame<FreeDPacket>* oldest = frames.Oldest();
    if (!oldest) return std::string();
    std::string text;
    for (const FreeDPacket& p : oldest->records) text += FreeDBlock(p);
    return text;
}

void FreeDReceiverDeviceNode::DrawSettings()
{
    DrawStreamSection(address);
    DrawDataSection(dataLog, [this] { return DataText(); });
}
