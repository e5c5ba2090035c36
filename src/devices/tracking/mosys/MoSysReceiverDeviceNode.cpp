#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "timeline/TimecodeSource.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{
constexpr int kMoSysFailedReadLimit = 5;  // the sixth failed read ends the receive thread

bool SameMoSysCamera(const MoSysFrameRecord& a, const MoSysFrameRecord& b) { return a.cameraId == b.cameraId; }
}  // namespace

MoSysReceiverDeviceNode::MoSysReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VKeyedFrameTrackerDeviceNode(id, DeviceType_MoSysReceiver, position),
      worker(vxmosys::Worker::CreateWorker(vxmosys::CommunicationMode_Network, vxmosys::Protocol_F4,
                                           vxmosys::NetworkMode_Unicast))
{
    IsSender = false;
    Port.SetSilently(kMoSysDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
}

MoSysReceiverDeviceNode::~MoSysReceiverDeviceNode()
{
    EnabledState = false;
    if (worker) worker->Stop();
    if (receiveThread.joinable()) receiveThread.join();
    if (worker) worker->Close();
}

bool MoSysReceiverDeviceNode::Open()
{
    bool result = false;
    if (!BeginOpenHere(address, result)) return result;
    if (!worker)
    {
        dataLog.AppendLine("Failed to initialise the port.\nNo tracking worker\n");
        LogAndForward("MoSys", LogLevel_Error, "Failed to initialise the port: %s", "No tracking worker");
        return false;
    }
    if (!worker->Initialise(std::to_string(Port.Value()), address))
    {
        char message[256] = {};
        worker->GetLastErrorMessage(message, sizeof message);
        dataLog.AppendLine("Failed to initialise the port.\n%s\n", message);
        LogAndForward("MoSys", LogLevel_Error, "Failed to initialise the port: %s", message);
        return false;
    }
    opened = true;
    if (dataLog.Running) dataLog.Clear();
    NoteMissingBroadcasts(dataLog, "MoSys", address, worker->MissingBroadcasts());
    receiving = true;
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void MoSysReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (worker) worker->Stop();
    if (receiveThread.joinable()) receiveThread.join();
    // The worker stays for the next open; its socket goes now.
    if (worker) worker->Close();
    ForgetReceivedTimecode();
    opened = false;
}

MoSysFrameRecord MoSysReceiverDeviceNode::RecordOf(const vxmosys::TrackingFrame& f)
{
    MoSysFrameRecord r;
    r.cameraId = f.cameraId;
    r.frameCounter = f.frameCounter;
    r.timecodeText = f.timecode.AsString();
    r.compactTimecode = f.timecode.ToF4Compact();
    r.pan = f.pan;
    r.tilt = f.tilt;
    r.roll = f.roll;
    r.x = f.x;
    r.y = f.y;
    r.z = f.z;
    r.focus = f.focus;
    r.zoom = f.zoom;
    r.k1 = f.k1;
    r.k2 = 0.0f;
    return r;
}

void MoSysReceiverDeviceNode::ReceiveLoop()
{
    char message[256] = {};
    while (EnabledState && !worker->Connect())
        if (!worker->IsReady()) break;
    int failures = 0;
    while (EnabledState && worker->IsReady())
    {
        vxmosys::TrackingFrame frame;
        if (!worker->ReadFrame(frame))
        {
            // A read ended by the stop the device was asked for is no failure of the link.
            if (!EnabledState || !worker->IsReady()) break;
            worker->GetLastErrorMessage(message, sizeof message);
            // A datagram that is not a good F4 frame is a peer's fault, not the link's: it is
            // logged and costs neither the last good record nor the thread.
            if (worker->LastReadRefusedData())
            {
                dataLog.AppendLine("%s\n", message);
                continue;
            }
            // Counted over the thread's life, as the worker's failures are.
            dataLog.AppendLine("Read failed: %s\n", message);
            if (++failures > kMoSysFailedReadLimit) break;
            continue;
        }
        const vxmosys::FrameRate rate = frame.timecode.GetRate();
        TimecodeReading time;
        time.hours = frame.timecode.hours;
        time.minutes = frame.timecode.minutes;
        time.seconds = frame.timecode.seconds;
        time.frames = frame.timecode.frames;
        time.rateNumerator = rate.GetNumerator();
        time.rateDenominator = rate.GetDenominator();
        // A frame without a timecode axis (rate 0/0) says there is no current time.
        if (time.rateDenominator != 0)
            StoreReceivedTimecode(time);
        else
            ForgetReceivedTimecode();
        const MoSysFrameRecord record = RecordOf(frame);
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.HandOver(record, SameMoSysCamera, FrameNumber());
        ++receivedInStep;
    }
    worker->GetLastErrorMessage(message, sizeof message);
    receiving = false;
}

void MoSysReceiverDeviceNode::RefreshStatus()
{
    StepRunningState();
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        frames.Step(LatencySteps());
    }
    LogReceived();
}

void MoSysReceiverDeviceNode::LogReceived()
{
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        std::swap(count, receivedInStep);
    }
    if (count == 0 || !LogMessages.Value() || frames.queued.empty()) return;
    std::string text;
    for (const MoSysFrameRecord& r : frames.queued.back().records)
    {
        char line[224];
        std::snprintf(line, sizeof line, "%scamera %d at %s: position (%.3f, %.3f, %.3f), rotation (%.3f, %.3f, %.3f)",
                      text.empty() ? "" : "; ", int(r.cameraId), r.timecodeText.c_str(), r.x, r.y, r.z, r.pan, r.tilt,
                      r.roll);
        text += line;
    }
    LogMessage("MoSysReceiver", LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(), text.c_str(),
               PeerAddressText(address, Port.Value()).c_str());
}

void MoSysReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    const TrackerFrame<MoSysFrameRecord>* oldest = frames.Oldest();
    if (opened && RelayActive && oldest && !oldest->records.empty())
        RelayData(BuildRelayJson(oldest->records.front()));  // DDD to the other machines
}

bool MoSysReceiverDeviceNode::HandleMessage(const std::string& text)
{
    MoSysFrameRecord record;
    if (!ParseRelayJson(text, record)) return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.TakeRelayed(record, FrameNumber());
    return true;
}

void MoSysReceiverDeviceNode::OnFrameStart()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.FrameStart(FrameNumber());
}

const MoSysFrameRecord* MoSysReceiverDeviceNode::FindCamera(int id) const
{
    return frames.FindInOldest(id, [](const MoSysFrameRecord& r) { return int(r.cameraId); });
}

bool MoSysReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    if (!worker || id < 0 || !frames.Oldest()) return false;
    MarkOldestRead();
    const MoSysFrameRecord* r = FindCamera(id);
    if (!r) return false;
    out = {r->x, r->y, r->z};
    return true;
}

bool MoSysReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    if (!worker || id < 0 || !frames.Oldest()) return false;
    MarkOldestRead();
    const MoSysFrameRecord* r = FindCamera(id);
    if (!r) return false;
    out = {r->pan, r->tilt, r->roll};
    return true;
}

std::string MoSysReceiverDeviceNode::BuildRelayJson(const MoSysFrameRecord& r)
{
    return WriteRelayJson({r.cameraId, r.frameCounter},
                          {r.pan, r.tilt, r.roll, r.x, r.y, r.z, double(r.focus), double(r.zoom), r.k1, r.k2},
                          {false, false, false, false, false, false, true, true});
}

bool MoSysReceiverDeviceNode::ParseRelayJson(const std::string& text, MoSysFrameRecord& out)
{
    std::vector<int64_t> h;
    std::vector<double> d;
    if (!ReadRelayJson(text, 2, 10, h, d)) return false;
    // A camera id or frame counter its field cannot hold is no value of it: its low bits would
    // be another camera's, so the text is refused like any other broken one.
    if (h[0] < INT32_MIN || h[0] > INT32_MAX || h[1] < 0 || h[1] > UINT16_MAX) return false;
    MoSysFrameRecord r;
    r.cameraId = int32_t(h[0]);
    r.frameCounter = uint16_t(h[1]);
    r.pan = float(d[0]);
    r.tilt = float(d[1]);
    r.roll = float(d[2]);
    r.x = float(d[3]);
    r.y = float(d[4]);
    r.z = float(d[5]);
    r.focus = uint16_t(int64_t(std::clamp(d[6], 0.0, 65535.0)));
    r.zoom = uint16_t(int64_t(std::clamp(d[7], 0.0, 65535.0)));
    r.k1 = float(d[8]);
    r.k2 = float(d[9]);
    out = r;
    return true;
}

void MoSysReceiverDeviceNode::WriteDeviceJson(JsonWriter& w) { WriteStreamJson(w, address); }

void MoSysReceiverDeviceNode::ReadDeviceJson(const JsonValue& value) { ReadStreamJson(value, address); }

std::string MoSysReceiverDeviceNode::DataText() const
{
    const TrackerFrame<MoSysFrameRecord>* oldest = frames.Oldest();
    if (!oldest) return std::string();
    std::string text;
    for (const MoSysFrameRecord& r : oldest->records)
    {
        char block[512];
        std::snprintf(block, sizeof block,
                      "Camera ID: %d\n\tTimecode: %d\n\tFrame counter: %d\n\tPosition (X,Y,Z): %.2f,%.2f,%.2f\n"
                      "\tRotation (P,T,R): %.2f,%.2f,%.2f\n\tFocus: %d\n\tZoom: %d\n\tK1: %.2f\n\tK2: %.2f\n",
                      int(r.cameraId), int(r.compactTimecode), int(r.frameCounter), r.x, r.y, r.z, r.pan, r.tilt,
                      r.roll, int(r.focus), int(r.zoom), r.k1, r.k2);
        text += block;
    }
    return text;
}

void MoSysReceiverDeviceNode::DrawSettings()
{
    DrawStreamSection(address);
    DrawDataSection(dataLog, [this] { return DataText(); });
}
