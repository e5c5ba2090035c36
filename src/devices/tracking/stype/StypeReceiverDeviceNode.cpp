#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "remote_net/SocketRecords.h"
#include "timeline/TimecodeSource.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
constexpr int64_t kRateWindowNs = 1000000000;

int64_t StypeSteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

StypeReceiverDeviceNode::StypeReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VKeyedFrameTrackerDeviceNode(id, DeviceType_StypeReceiver, position)
{
    IsSender = false;
    Port.SetSilently(kStypeDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
}

StypeReceiverDeviceNode::~StypeReceiverDeviceNode() { receiver.Stop(); }

bool StypeReceiverDeviceNode::Open()
{
    bool result = false;
    if (!BeginOpenHere(address, result)) return result;
    rateWindowStart = 0;
    rateWindowCount = 0;
    lastArrivalNs = 0;
    packetsPerSecond = 0;
    std::string error;
    const bool started = receiver.Start(address, Port.Value(), error,
                                        [this](const uint8_t* bytes, std::size_t kept, std::size_t length,
                                               const SocketPeer& from) {
                                            ReceiveDatagram(bytes, kept, length, PeerAddressText(from.address, from.port),
                                                            StypeSteadyNs());
                                        });
    if (!started)
    {
        dataLog.AppendLine("%s", error.c_str());
        LogAndForward("Stype", LogLevel_Error, "Failed to create reference: %s", error.c_str());
        return false;
    }
    opened = true;
    if (dataLog.Running) dataLog.Clear();
    NoteMissingBroadcasts(dataLog, "Stype", address, receiver.MissingBroadcasts());
    return true;
}

void StypeReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    receiver.Stop();
    ForgetReceivedTimecode();
    opened = false;
}

void StypeReceiverDeviceNode::ReceiveDatagram(const uint8_t* bytes, std::size_t kept, std::size_t length,
                                              const std::string& from, int64_t nowNs)
{
    if (length == 0)
    {
        dataLog.AppendLine("Client has been disconnected.\n");
        return;
    }
    StypeFrame frame;
    vxstype::StypeTimecode timecode;
    if (!vxstype::DecodePacket(bytes, kept, frame, timecode))
    {
        dataLog.AppendLine("Dropped a datagram of %zu bytes that could not be read.\n", length);
        return;
    }
    // The rate: datagrams counted over whole seconds of the wall clock, so a burst of queued
    // datagrams read at once neither divides by zero nor reports a rate nobody sent. A window
    // holds the datagrams from its start up to the one that closes it, which opens the next
    // window: counted in both, the first second of a steady stream read one datagram more.
    // A datagram after more than a second of silence opens a window without closing one: the
    // silence is no second of a slow stream, and its rate (a 25 fps tracker back after ten
    // seconds read 1) would make a chasing timeline take frames for seconds. The rate before
    // the pause stays until the first whole second after it.
    const bool afterSilence = rateWindowStart == 0 || nowNs - lastArrivalNs > kRateWindowNs;
    if (afterSilence)
    {
        rateWindowStart = nowNs;
        rateWindowCount = 0;
    }
    else if (nowNs - rateWindowStart >= kRateWindowNs)
    {
        const double seconds = double(nowNs - rateWindowStart) / double(kRateWindowNs);
        packetsPerSecond = int32_t(double(rateWindowCount) / seconds);
        rateWindowStart = nowNs;
        rateWindowCount = 0;
    }
    ++rateWindowCount;
    lastArrivalNs = nowNs;
    // The packet carries no frame rate: the rate fields tell the measured packets per second
    // over one second, the tracking system's own rate, never a zero denominator.
    TimecodeReading time;
    time.hours = timecode.hours;
    time.minutes = timecode.minutes;
    time.seconds = timecode.seconds;
    time.frames = timecode.frames;
    time.rateNumerator = packetsPerSecond.load();
    time.rateDenominator = 1;
    StoreReceivedTimecode(time);
    std::lock_guard<std::mutex> lock(deviceMutex);
    // Stamped with its arrival, so that a latency's queue stays full while packets come.
    frames.Append(frame, FrameNumber());
    ++receivedInStep;
    lastSender = from;
    ++datagramsTaken;
}

void StypeReceiverDeviceNode::RefreshStatus()
{
    StepRunningState();
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        if (!frames.current.records.empty()) frames.Step(LatencySteps());
    }
    LogReceived();
}

void StypeReceiverDeviceNode::LogReceived()
{
    size_t count = 0;
    std::string from;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        std::swap(count, receivedInStep);
        from = lastSender;
    }
    if (count == 0 || !LogMessages.Value() || frames.queued.empty() || frames.queued.back().records.empty()) return;
    const StypeFrame& f = frames.queued.back().records.front();
    char text[256];
    std::snprintf(text, sizeof text, "%zu packet(s), packet %d: position (%.3f, %.3f, %.3f), rotation (%.3f, %.3f, %.3f)",
                  count, int(f.packetNumber), f.values[0], f.values[1], f.values[2], f.values[3], f.values[4],
                  f.values[5]);
    LogMessage("StypeReceiver", LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(), text,
               from.c_str());
}

void StypeReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    const StypeFrame* front = FrontFrame();
    if (opened && RelayActive && front) RelayData(BuildRelayJson(*front));  // DDD to the other machines
}

bool StypeReceiverDeviceNode::HandleMessage(const std::string& text)
{
    StypeFrame frame;
    if (!ParseRelayJson(text, frame)) return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.TakeRelayed(frame, 0);
    return true;
}

void StypeReceiverDeviceNode::OnFrameStart()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.FrameStart(FrameNumber());
}

const StypeFrame* StypeReceiverDeviceNode::FrontFrame() const
{
    const TrackerFrame<StypeFrame>* front = frames.Oldest();
    return front && !front->records.empty() ? &front->records.front() : nullptr;
}

bool StypeReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    const StypeFrame* f = FrontFrame();
    if (id < 0 || !f) return false;
    MarkFrontRead();
    out = {f->values[0], f->values[1], f->values[2]};
    return true;
}

bool StypeReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    const StypeFrame* f = FrontFrame();
    if (id < 0 || !f) return false;
    MarkFrontRead();
    out = {f->values[3], f->values[4], f->values[5]};
    return true;
}

std::string StypeReceiverDeviceNode::BuildRelayJson(const StypeFrame& f)
{
    return WriteRelayJson({f.packetNumber, f.checksum}, std::vector<double>(f.values.begin(), f.values.end()));
}

bool StypeReceiverDeviceNode::ParseRelayJson(const std::string& text, StypeFrame& out)
{
    std::vector<int64_t> h;
    std::vector<double> d;
    if (!ReadRelayJson(text, 2, vxstype::kValueCount, h, d)) return false;
    StypeFrame f;
    f.packetNumber = uint8_t(h[0] & 0xFF);
    f.checksum = uint8_t(h[1] & 0xFF);
    for (int i = 0; i < vxstype::kValueCount; ++i) f.values[std::size_t(i)] = float(d[std::size_t(i)]);
    out = f;
    return true;
}

void StypeReceiverDeviceNode::WriteDeviceJson(JsonWriter& w) { WriteStreamJson(w, address); }

void StypeReceiverDeviceNode::ReadDeviceJson(const JsonValue& value) { ReadStreamJson(value, address); }

std::string StypeReceiverDeviceNode::DataText() const
{
    const StypeFrame* f = FrontFrame();
    if (!f) return std::string();
    const auto& v = f->values;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Packet number: %d\nPosition (X,Y,Z): %.2f,%.2f,%.2f\nRotation (P,T,R): %.2f,%.2f,%.2f\nFocus: %.2f\n"
                  "Zoom: %.2f\nAspect ratio %.2f\nHorizontal FoV: %.2f\nK1: %.2f\nK2: %.2f\nCenter X: %.2f\n"
                  "Center Y: %.2f\nProjection area width: %.2f\nChecksum: %d\n",
                  int(f->packetNumber), v[0], v[1], v[2], v[3], v[4], v[5], v[8], v[9], v[7], v[6], v[10], v[11], v[12],
                  v[13], v[14], int(f->checksum));
    return text;
}

void StypeReceiverDeviceNode::DrawSettings()
{
    DrawStreamSection(address);
    DrawDataSection(dataLog, [this] { return DataText(); });
}
