#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "platform/NetworkInterfaces.h"
#include "remote_net/SocketRecords.h"
#include "timeline/TimecodeSource.h"
#include "ui/NumericFields.h"

#include <arpa/inet.h>
#include <imgui.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <chrono>

namespace
{
constexpr uint32_t kSPNetGroupPropertyId = 220;
// A whole UDP datagram fits; a longer one is reported by its length and dropped.
constexpr std::size_t kSPNetReceiveBytes = 64 * 1024;
constexpr float kSPNetDegrees = 57.29578f;

std::string SPNetPiece(std::size_t bound, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string SPNetPiece(std::size_t bound, const char* format, ...)
{
    std::vector<char> text(bound + 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text.data();
}

bool SPNetFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every value the frame keeps, after the turn into degrees (a huge angle in radians becomes an
// infinity there).
bool SPNetFiniteFrame(const SPNetFrame& frame)
{
    for (const SPNetObjectEntry& o : frame.objects)
        if (!SPNetFinite(o.position) || !SPNetFinite(o.rotation)) return false;
    for (const SPNetCameraEntry& c : frame.cameras)
    {
        if (!SPNetFinite(c.position) || !SPNetFinite(c.rotation)) return false;
        for (float v : c.lens)
            if (!std::isfinite(v)) return false;
    }
    return true;
}

glm::vec3 SPNetPosition(const float p[3]) { return {p[0], p[1], -p[2]}; }
glm::vec3 SPNetRotation(const float r[3]) { return {r[0] * kSPNetDegrees, r[1] * kSPNetDegrees, r[2] * -kSPNetDegrees}; }
}  // namespace

StagePrecisionReceiverDeviceNode::StagePrecisionReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_StagePrecisionReceiver, position),
      MulticastAddress(this, kSPNetGroupPropertyId, kSPNetDefaultGroup, RecordPropertyChange)
{
    AddProperty(&MulticastAddress);
    IsSender = false;
    Port.SetSilently(kSPNetDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    reader = MakeSharedReader();
}

StagePrecisionReceiverDeviceNode::~StagePrecisionReceiverDeviceNode() { Disable(); }

bool StagePrecisionReceiverDeviceNode::Open()
{
    bool result = false;
    if (!BeginOpenHere(Address, result)) return result;

    // Linux hands multicast only to sockets bound to every address (or the group): the socket
    // binds that, and the group is joined on the chosen interface.
    std::string error;
    bool bound = false;
    try
    {
        bound = reader->Open("0.0.0.0", Port.Value(), SocketKind_Datagram, &error);
    }
    catch (const SocketAddressError& e)
    {
        error = e.what();
    }
    if (!bound)
    {
        if (!reader->closed) reader->Close();
        LogAndForward("SPNet", LogLevel_Error, "Failed to create reference: %s.", error.c_str());
        dataLog.AppendLine("%s", error.c_str());
        return false;
    }
    const std::string group = MulticastAddress.Text();
    ip_mreq request{};
    bool joined = vxplatform::IsIpv4MulticastGroup(group) && inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) == 1;
    if (joined && inet_pton(AF_INET, Address.c_str(), &request.imr_interface) != 1)
        request.imr_interface.s_addr = htonl(INADDR_ANY);
    // Bound to every address, the socket would also get the datagrams of every group any other
    // socket of this machine joined (another source's group sending to this port): it takes only
    // the group it joins itself.
    std::string why;
    joined = joined && vxplatform::HearOnlyJoinedGroups(reader->Socket(), why) &&
             setsockopt(reader->Socket(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
    if (!joined)
    {
        reader->Close();
        LogAndForward("SPNet", LogLevel_Error, "Failed to join multicast address.");
        dataLog.AppendLine("Failed to join multicast address.\n");
        return false;
    }
    dropped = 0;
    opened = true;
    if (dataLog.Running) dataLog.Clear();
    if (!vxspnet::GetKit().Available())
        LogMessage("SPNet", LogLevel_Warning, "\"%s\": %s", NameText().c_str(), vxspnet::kKitAbsentStatus);
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void StagePrecisionReceiverDeviceNode::Disable()
{
    EnabledState = false;
    NoteDeviceDisabled(*this);
    nodeFlags &= ~uint32_t(DeviceFlag_RunsElsewhere);
    if (opened)
    {
        // The flag is cleared first, so the thread leaves its loop when its receive returns.
        if (reader) reader->Shutdown();
        if (receiveThread.joinable()) receiveThread.join();
        if (reader && !reader->closed) reader->Close();
    }
    if (receiveThread.joinable()) receiveThread.join();
    opened = false;
}

void StagePrecisionReceiverDeviceNode::ReceiveLoop()
{
    std::vector<uint8_t> buffer(kSPNetReceiveBytes);
    bool failing = false;
    while (EnabledState)
    {
        const std::ptrdiff_t n = reader->ReceiveDatagram(reinterpret_cast<char*>(buffer.data()), buffer.size());
        ++receivePasses;
        // A shut-down reader answers every receive at once: nothing more comes on it.
        if (!EnabledState || reader->ShutDown()) return;
        if (n < 0)
        {
            // A failed receive may be passing (an ICMP report on the port) or lasting (the
            // socket failed or was closed): said once per run of failures and tried again after
            // a pause, so that a lasting one does not take a whole core.
            if (!failing)
            {
                const int error = errno;
                dataLog.AppendLine("Receive failed: %s; listening again.\n", std::strerror(error));
                LogMessage("SPNet", LogLevel_Warning, "\"%s\" receive failed: %s; listening again",
                           NameText().c_str(), std::strerror(error));
            }
            failing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSPNetFailureWaitMs));
            continue;
        }
        failing = false;
        if (std::size_t(n) > buffer.size())
        {
            ++dropped;
            continue;
        }
        if (!ReceiveDatagram(buffer.data(), std::size_t(n))) ++dropped;
    }
}

SPNetFrame StagePrecisionReceiverDeviceNode::MakeFrame(const vxspnet::Head& head,
                                                       const std::vector<vxspnet::Object>& objects)
{
    SPNetFrame frame;
    frame.timestamp = head.timestamp;
    frame.senderId = head.senderId;
    frame.version = head.version;
    for (const vxspnet::Object& o : objects)
    {
        const int16_t id = int16_t(o.id);
        switch (o.type)
        {
        case vxspnet::ObjectRigidBody:
        case vxspnet::ObjectMovable:
        case vxspnet::ObjectTrackedPoint:
        {
            SPNetObjectEntry e;
            e.kind = o.type == vxspnet::ObjectRigidBody ? 0 : o.type == vxspnet::ObjectTrackedPoint ? 1 : 2;
            e.id = id;
            e.name = o.name;
            e.position = SPNetPosition(o.position);
            if (o.type != vxspnet::ObjectTrackedPoint) e.rotation = SPNetRotation(o.rotation);
            frame.objects.push_back(std::move(e));
            break;
        }
        case vxspnet::ObjectCamera:
        {
            SPNetCameraEntry c;
            c.id = id;
            c.position = SPNetPosition(o.position);
            c.rotation = SPNetRotation(o.rotation);
            const float* lens = &o.lens.fovX;
            std::copy(lens, lens + c.lens.size(), c.lens.begin());
            frame.cameras.push_back(c);
            break;
        }
        default:  // lights, sensors, generic objects and unknown kinds
            break;
        }
    }
    return frame;
}

bool StagePrecisionReceiverDeviceNode::ReceiveDatagram(const uint8_t* bytes, std::size_t length)
{
    vxspnet::Head head;
    std::vector<vxspnet::Object> objects;
    if (!vxspnet::GetKit().Parse(bytes, length, head, objects)) return false;
    SPNetFrame frame = MakeFrame(head, objects);
    // A NaN or an infinity from the network would put every follower of that id out of the
    // stage: the datagram is dropped whole, as one the kit does not take.
    if (!SPNetFiniteFrame(frame)) return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    latencyList.HandOver(frame);
    return true;
}

void StagePrecisionReceiverDeviceNode::RefreshStatus() { StepRunningState(); }

void StagePrecisionReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (opened) latencyList.Step(LatencySteps(), deviceMutex);
}

const SPNetFrame* StagePrecisionReceiverDeviceNode::FrontFrame() const
{
    return latencyList.OldestFirst();
}

void StagePrecisionReceiverDeviceNode::ForgetQueuedFrames()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    latencyList.Clear();
}

void StagePrecisionReceiverDeviceNode::ForgetLatencyQueue()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    latencyList.queued.clear();
}

bool StagePrecisionReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    const SPNetFrame* f = reader && id >= 0 ? FrontFrame() : nullptr;
    if (!f) return false;
    for (const SPNetCameraEntry& c : f->cameras)
        if (c.id == id)
        {
            out = c.position;
            return true;
        }
    for (const SPNetObjectEntry& o : f->objects)
        if (o.id == id)
        {
            out = o.position;
            return true;
        }
    return false;
}

bool StagePrecisionReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    const SPNetFrame* f = reader && id >= 0 ? FrontFrame() : nullptr;
    if (!f) return false;
    for (const SPNetCameraEntry& c : f->cameras)
        if (c.id == id)
        {
            out = c.rotation;
            return true;
        }
    for (const SPNetObjectEntry& o : f->objects)
        if (o.id == id)
        {
            out = o.rotation;
            return true;
        }
    return false;
}

std::string StagePrecisionReceiverDeviceNode::GetInfoText()
{
    return vxspnet::GetKit().Available() ? std::string() : std::string(vxspnet::kKitAbsentStatus);
}

void StagePrecisionReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Address");
    w.String(Address);
    w.Key("Multicast address");
    w.String(MulticastAddress.Text());
    w.Key("Local Port");
    w.Int(Port.Value());
    w.Key("Latency");
    w.Int(LatencySteps());
    w.EndObject();
}

void StagePrecisionReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    ReadJsonString("Address", value, Address);
    std::string text;
    if (ReadJsonString("Multicast address", value, text)) MulticastAddress.SetText(text.substr(0, 15));
    int number = 0;
    if (ReadJsonInt("Local Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
}

std::string StagePrecisionReceiverDeviceNode::DataText() const
{
    const SPNetFrame* f = FrontFrame();
    if (!f) return std::string();
    std::string text = SPNetPiece(255, "Sender ID: %d\nTimestamp: %d\nVersion: %d\n", int(f->senderId),
                                  int32_t(uint32_t(f->timestamp)), int(f->version));
    for (const SPNetCameraEntry& c : f->cameras)
    {
        const auto& l = c.lens;
        text += SPNetPiece(511,
                           "\tCamera ID: %d\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n\t\tOrientation (x,y,z): %.2f, "
                           "%.2f, %.2f\n\t\tZoom: %.2f\n\t\tFocus: %.2f\n\t\tK1: %.2f\n\t\tK2: %.2f\n\t\tP1: %.2f\n\t\t"
                           "P2: %.2f\n\t\tFovX: %.2f\n\t\tCenterX: %.2f\n\t\tCenterY: %.2f\n\t\tProjectionAreaX: %.2f\n"
                           "\t\tAspect ratio: %.2f\n\t\tOverscan: %.2f\n\t\tFocus distance: %.2f\n\t\tAperture: %.2f\n"
                           "\t\tDiaphragm opening: %.2f\n",
                           int(c.id), double(c.position.x), double(c.position.y), double(c.position.z),
                           double(c.rotation.x), double(c.rotation.y), double(c.rotation.z), double(l[3]),
                           double(l[2]), double(l[4]), double(l[5]), double(l[6]), double(l[7]), double(l[0]),
                           double(l[8]), double(l[9]), double(l[10]), double(l[1]), double(l[11]), double(l[12]),
                           double(l[13]), double(l[14]));
    }
    for (const SPNetObjectEntry& o : f->objects)
        text += SPNetPiece(511, "\tObject ID: %d\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n\t\tOrientation (x,y,z): %.2f, %.2f, %.2f\n",
                           int(o.id), double(o.position.x), double(o.position.y), double(o.position.z),
                           double(o.rotation.x), double(o.rotation.y), double(o.rotation.z));
    return text;
}

void StagePrecisionReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (!vxspnet::GetKit().Available()) ImGui::TextUnformatted(vxspnet::kKitAbsentStatus);
        if (Running.Value())
        {
            ImGui::LabelText("Address", "%s", Address.c_str());
            ImGui::LabelText("Port", "%d", Port.Value());
            ImGui::Separator();
            ImGui::LabelText("Multicast address", "%s", MulticastAddress.Text());
            DrawLatencyField();
        }
        else
        {
            DrawRunOnSelector(1);
            DrawPortField();
            ImGui::Separator();
            ImGui::InputText("Multicast address", MulticastAddress.Buffer(), 16);
            if (ImGui::IsItemDeactivatedAfterEdit()) MulticastAddress.Commit();
        }
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (latencyList.QueuedCount() == 0)
            dataLog.Draw(true);
        else if (FrontFrame())
        {
            if (dataLog.Running)
            {
                dataLog.Clear();
                dataLog.AppendLine("%s", DataText().c_str());
            }
            dataLog.Draw(true);
        }
    }
}
