#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/natnet/NatNetMessages.h"
#include "timeline/TimecodeSource.h"
#include "ui/NumericFields.h"

#include <boost/asio/ip/address.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kNcamProtocolPropertyId = 220;

// The server's doubles are outside input: a value no float holds (NaN, an infinity, 1e300)
// counts as 0, for the pose and the lens values alike.
float NcamFloat(double v)
{
    const float f = float(v);
    return std::isfinite(f) ? f : 0.0f;
}

int64_t NcamSteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

uint32_t NcamFrameRecord::Timecode() const
{
    uint32_t bits = 0;
    std::memcpy(&bits, &values[0], 4);
    return bits;
}

NcamReceiverDeviceNode::NcamReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_NcamReceiver, position),
      Protocol(this, kNcamProtocolPropertyId, 0, RecordPropertyChange)
{
    AddProperty(&Protocol);
    IsSender = false;
    Port.SetSilently(kNcamTcpPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

NcamReceiverDeviceNode::~NcamReceiverDeviceNode()
{
    StopReceiving();
    reader.reset();
}

void NcamReceiverDeviceNode::StopReceiving()
{
    {
        std::lock_guard<std::mutex> guard(pauseLock);
        EnabledState = false;
    }
    pauseWake.notify_all();
    if (receiveThread.joinable()) receiveThread.join();
}

bool NcamReceiverDeviceNode::Open()
{
    if (opened) return false;
    bool local = true;
    EnabledState = Enable(local, Address, 1);
    if (!local)
    {
        opened = EnabledState;
        return opened;
    }
    if (!EnabledState) return false;

    boost::system::error_code ec;
    boost::asio::ip::make_address(Address, ec);
    if (ec)
    {
        dataLog.AppendLine("Invalid address.\n");
        LogAndForward("NCAM", LogLevel_Error, "Failed to initialize device: %s", "Invalid address");
        return false;
    }
    vxncam::NcamLibrary& library = vxncam::GetNcamLibrary();
    if (Protocol.Value() == 0)
    {
        reader = std::make_shared<NcamReaderTCP>(library.CreateClient());
        reader->transport = 1;
    }
    else
    {
        auto udp = std::make_shared<NcamReaderUDP>(library.CreateClientUDP());
        udp->secondPort = kNcamUdpLocalPort;
        udp->transport = 0;
        reader = udp;
    }
    reader->SetConnectionParameters(Address, Port.Value());
    if (!reader->AskForPackets(kNcamPacketMask))
    {
        dataLog.AppendLine("Packet type is not available.\n");
        LogAndForward("NCAM", LogLevel_Error, "Failed to initialize device: %s", "Packet type is not available");
        reader.reset();
        return false;
    }
    if (!reader->StartStreaming())
    {
        // Without the kit no connection ever comes: the operator is told why.
        if (!library.Available()) LogMessage("NCAM", LogLevel_Warning, "\"%s\": %s", NameText().c_str(), vxncam::kNcamKitAbsentStatus);
        dataLog.AppendLine("Failed to connect.\n");
        LogAndForward("NCAM", LogLevel_Error, "Failed to connect");
        reader.reset();
        return false;
    }
    opened = true;
    LogMessage("NCAM", LogLevel_Info, "\"%s\" streaming from %s:%d", NameText().c_str(), Address.c_str(), Port.Value());
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void NcamReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    // The streaming step waits a bounded time, so the thread sees the cleared flag and ends.
    StopReceiving();
    reader.reset();
    ForgetReceivedTimecode();
    opened = false;
}

void NcamReceiverDeviceNode::PoseFromTracking(const double md[9], const double td[3], glm::vec3& position,
                                              glm::vec3& rotation)
{
    // A pose that has no direction (a zero matrix before the camera is tracked, up along the
    // view) has no turn, so a stage object that follows the camera never becomes NaN.
    float m[9], t[3];
    for (int i = 0; i < 9; ++i) m[i] = NcamFloat(md[i]);
    for (int i = 0; i < 3; ++i) t[i] = NcamFloat(td[i]);
    position = {-(m[0] * t[0] + m[1] * t[1] + m[2] * t[2]), -(m[3] * t[0] + m[4] * t[1] + m[5] * t[2]),
                -(m[6] * t[0] + m[7] * t[1] + m[8] * t[2])};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(position[i])) position[i] = 0.0f;
    const glm::vec3 d(-m[2], -m[5], -m[8]), u(-m[1], -m[4], -m[7]);
    const glm::vec3 side = glm::cross(u, d);
    const float length = glm::length(side);
    if (!(length > 0.0f) || !std::isfinite(length) || !(glm::length(d) > 0.0f))
    {
        rotation = glm::vec3(0.0f);
        return;
    }
    const glm::vec3 r = side / length;
    const glm::mat3 basis(r, glm::cross(d, r), d);
    const glm::vec3 euler = glm::eulerAngles(glm::quat_cast(basis));
    rotation = euler * (180.0f / 3.1415927f);
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(rotation[i])) rotation[i] = 0.0f;
}

void NcamReceiverDeviceNode::ReadPacketSet(const vxncam::Packets_t& set, double waitedMicroseconds, int64_t readings,
                                           NcamFrameRecord& w)
{
    using namespace vxncam;
    for (int i = 2; i < 8; ++i) w.values[std::size_t(i)] = 0.0f;
    const auto track = set.find(PacketType_CameraTracking);
    const uint8_t* t = track != set.end() ? NcDataStreamCamTrack::GetData(track->second) : nullptr;
    if (t)
    {
        const uint32_t timecode = ReadRecordU32(t, kCamTrackTimecode);
        std::memcpy(&w.values[0], &timecode, 4);
        // No time waited yet (a first reading that came at once) gives no rate, never a division by 0.
        w.values[1] = waitedMicroseconds > 0.0 ? float(double(readings) / (waitedMicroseconds * 1e-6)) : 0.0f;
        double m[9], tr[3];
        for (int i = 0; i < 9; ++i) m[i] = ReadRecordDouble(t, kCamTrackRotation + 8 * std::size_t(i));
        for (int i = 0; i < 3; ++i) tr[i] = ReadRecordDouble(t, kCamTrackTranslation + 8 * std::size_t(i));
        glm::vec3 position, rotation;
        PoseFromTracking(m, tr, position, rotation);
        for (int i = 0; i < 3; ++i)
        {
            w.values[std::size_t(2 + i)] = position[i];
            w.values[std::size_t(5 + i)] = rotation[i];
        }
        w.values[8] = NcamFloat(ReadRecordDouble(t, kCamTrackZoom));
        w.values[9] = NcamFloat(ReadRecordDouble(t, kCamTrackFocus));
        w.values[10] = NcamFloat(ReadRecordDouble(t, kCamTrackAperture));
    }
    const auto optical = set.find(PacketType_OpticalParameters);
    const uint8_t* o = optical != set.end() ? NcDataStreamOpticalParameters::GetData(optical->second) : nullptr;
    if (o)
    {
        w.values[11] = NcamFloat(ReadRecordDouble(o, kOpticalFovH));
        w.values[12] = NcamFloat(ReadRecordDouble(o, kOpticalFovV));
        w.values[13] = NcamFloat(ReadRecordDouble(o, kOpticalAspect));
        w.values[14] = NcamFloat(ReadRecordDouble(o, kOpticalK1));
        w.values[15] = NcamFloat(ReadRecordDouble(o, kOpticalK2));
    }
}

void NcamReceiverDeviceNode::ReceiveLoop()
{
    // A streaming step that gives nothing back sooner than this (no server, a dropped
    // connection) is followed by a pause for the rest of it, so the thread never spins a core.
    constexpr int64_t kShortestStepNs = 5'000'000;
    int64_t readings = 0;
    double waited = 0.0;
    NcamFrameRecord working;
    while (EnabledState)
    {
        const int64_t before = NcamSteadyNs();
        const bool ready = reader->DoStreaming();
        const int64_t after = NcamSteadyNs();
        if (ready)
        {
            waited += double((after - before) / 1000);
            ++readings;
            bool valid = false;
            const vxncam::Packets_t& set = reader->MapData(valid);
            if (valid)
            {
                ReadPacketSet(set, waited, readings, working);
                if (set.count(vxncam::PacketType_CameraTracking))
                {
                    TimecodeReading time;
                    vxnatnet::DecodeTimecode(working.Timecode(), 0, &time.hours, &time.minutes, &time.seconds,
                                             &time.frames, nullptr);
                    const double rate = double(working.values[1]) * 1000.0;
                    time.rateNumerator = std::isfinite(rate) && rate < 2e9 ? int32_t(rate) : 0;
                    time.rateDenominator = 1000;
                    StoreReceivedTimecode(time);
                }
                std::lock_guard<std::mutex> lock(deviceMutex);
                batches.HandOver(working);
            }
        }
        // Every step is given back, one that handed nothing too: the client frees the step's
        // buffers there.
        reader->UnMapData();
        if (!ready && after - before < kShortestStepNs)
        {
            std::unique_lock<std::mutex> guard(pauseLock);
            pauseWake.wait_for(guard, std::chrono::nanoseconds(kShortestStepNs - (after - before)),
                               [this] { return !EnabledState; });
        }
    }
    reader->StopStreaming();
}

void NcamReceiverDeviceNode::RefreshStatus()
{
    StepRunningState();
    batches.Step(LatencySteps(), deviceMutex);
}

const NcamFrameRecord* NcamReceiverDeviceNode::FrontRecord() const
{
    return batches.OldestFirst();
}

void NcamReceiverDeviceNode::ForgetLatencyQueue()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    batches.queued.clear();
}

bool NcamReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    (void)id;  // one camera: the id is not used
    const NcamFrameRecord* r = reader ? FrontRecord() : nullptr;
    if (!r) return false;
    out = {r->values[2], r->values[3], r->values[4]};
    return true;
}

bool NcamReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    (void)id;
    const NcamFrameRecord* r = reader ? FrontRecord() : nullptr;
    if (!r) return false;
    out = {r->values[5], r->values[6], r->values[7]};
    return true;
}

void NcamReceiverDeviceNode::ChooseProtocol(int protocol)
{
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    Protocol.Set(protocol == 0 ? 0 : 1);
    Port.Set(protocol == 0 ? kNcamTcpPort : kNcamUdpPort);
    if (own) undo->EndTransaction(true);
}

void NcamReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Server address");
    w.String(Address);
    w.Key("Server Port");
    w.Int(Port.Value());
    w.Key("Latency");
    w.Int(LatencySteps());
    w.Key("Protocol");
    w.Int(Protocol.Value());
    w.EndObject();
}

void NcamReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    ReadJsonString("Server address", value, Address);
    int number = 0;
    if (ReadJsonInt("Server Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
    if (ReadJsonInt("Protocol", value, number)) Protocol.SetSilently(number);
}

std::string NcamReceiverDeviceNode::DataText() const
{
    const NcamFrameRecord* r = FrontRecord();
    if (!r) return std::string();
    const auto& v = r->values;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Timecode: %u\nFps: %.2f\nZoom: %.2f\nFocus: %.2f\nIris: %.2f\n"
                  "Position (x, y, z): %.2f, %.2f, %.2f\nRotation (x, y, z): %.2f, %.2f, %.2f\n"
                  "Field of view (horizontal): %.2f\nField of view (vertical): %.2f\nImage aspect ratio: %.2f\n"
                  "K1: %.2f\nK2: %.2f\n",
                  r->Timecode(), double(v[1]), double(v[8]), double(v[9]), double(v[10]), double(v[2]), double(v[3]),
                  double(v[4]), double(v[5]), double(v[6]), double(v[7]), double(v[11]), double(v[12]), double(v[13]),
                  double(v[14]), double(v[15]));
    return text;
}

std::string NcamReceiverDeviceNode::GetInfoText()
{
    return vxncam::GetNcamLibrary().Available() ? std::string() : std::string(vxncam::kNcamKitAbsentStatus);
}

void NcamReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (const std::string info = GetInfoText(); !info.empty()) ImGui::TextUnformatted(info.c_str());
        if (Running.Value())
        {
            ImGui::LabelText("IP", "%s", Address.c_str());
            ImGui::LabelText("Port", "%d", Port.Value());
            DrawLatencyField();
        }
        else
        {
            DrawRunOnSelector(1);
            int port = Port.Value();
            const int lo = 0, hi = 65535;
            if (InputIntStepper("Port", &port, &lo, &hi, "%d")) Port.Set(port);
            if (ImGui::RadioButton("TCP", Protocol.Value() == 0)) ChooseProtocol(0);
            ImGui::SameLine();
            if (ImGui::RadioButton("UDP", Protocol.Value() != 0)) ChooseProtocol(1);
        }
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const std::string text = DataText();
        if (!text.empty())
        {
            if (dataLog.Running) dataLog.Clear();
            dataLog.AppendLine("%s", text.c_str());
        }
        dataLog.Draw(true);
    }
}
