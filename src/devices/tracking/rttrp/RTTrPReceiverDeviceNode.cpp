#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceTypes.h"
#include "platform/OutsideJson.h"
#include "remote_net/SocketRecords.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include <glm/gtc/quaternion.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <sys/socket.h>

const char* const kRTTrPDataTypeNames[RTTrPDataType_Count] = {"Position", "Orientation", "Acceleration", "Velocity",
                                                               "LEDs"};

namespace
{
constexpr uint32_t kRtTakePositionId = 220;
constexpr uint32_t kRtInterpolateId = 225;
constexpr uint32_t kRtDelayId = 226;
constexpr uint32_t kRtMulticastId = 227;
constexpr uint32_t kRtMulticastGroupId = 228;
constexpr uint32_t kRtMulticastPortId = 229;
constexpr std::size_t kRtReceiveBytes = 65535;
constexpr std::size_t kRtSocketBufferBytes = 1 << 20;
constexpr std::size_t kRtMinimumDatagram = 18;
constexpr int64_t kRtNsPerMs = 1'000'000;
constexpr int kRtMaxDelay = 536870911;

int64_t RtSteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A piece of the inspector text, formatted into at most `limit` - 1 characters.
std::string RtPiece(std::size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string RtPiece(std::size_t limit, const char* format, ...)
{
    std::vector<char> text(limit);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text.data();
}

void RtWriteNumber(JsonWriter& w, float v) { w.Float(std::isfinite(v) ? v : 0.0f); }
void RtWriteVec(JsonWriter& w, const glm::vec3& v)
{
    for (int i = 0; i < 3; ++i) RtWriteNumber(w, v[i]);
}

glm::vec3 RtVec(double x, double y, double z) { return {float(x), float(y), float(z)}; }

// A trackable's partner in another packet: the same index or the same name.
// The same index or the same name; an empty name is no name that two trackables share, so
// the trackables a sender leaves unnamed are told apart by their index alone.
bool RtSameTrackable(const RTTrPTrackableRecord& a, const RTTrPTrackableRecord& b)
{
    return a.index == b.index || (!a.name.empty() && a.name == b.name);
}
}  // namespace

RTTrPReceiverDeviceNode::RTTrPReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_RttrpReceiver, position),
      TakePosition(this, kRtTakePositionId, true, RecordPropertyChange),
      TakeOrientation(this, kRtTakePositionId + 1, true, RecordPropertyChange),
      TakeAcceleration(this, kRtTakePositionId + 2, true, RecordPropertyChange),
      TakeVelocity(this, kRtTakePositionId + 3, true, RecordPropertyChange),
      TakeLeds(this, kRtTakePositionId + 4, false, RecordPropertyChange),
      Interpolate(this, kRtInterpolateId, false, RecordPropertyChange),
      Delay(this, kRtDelayId, 5000, RecordPropertyChange),
      Multicast(this, kRtMulticastId, false, RecordPropertyChange),
      MulticastGroup(this, kRtMulticastGroupId, std::string(kRTTrPDefaultGroup), RecordPropertyChange),
      MulticastPort(this, kRtMulticastPortId, kRTTrPDefaultGroupPort, RecordPropertyChange),
      reader(MakeSharedReader())
{
    DataTypes = {&TakePosition, &TakeOrientation, &TakeAcceleration, &TakeVelocity, &TakeLeds};
    for (VXProperty<bool>* p : DataTypes) AddProperty(p);
    AddProperty(&Interpolate);
    AddProperty(&Delay);
    AddProperty(&Multicast);
    AddProperty(&MulticastGroup);
    AddProperty(&MulticastPort);
    for (int i = 0; i < RTTrPDataType_Count; ++i) taking[i] = DataTypes[i]->Value();
    IsSender = false;
    Port.SetSilently(kRTTrPDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    clock = RtSteadyNow;
}

RTTrPReceiverDeviceNode::~RTTrPReceiverDeviceNode() { Close(); }

// ---- opening and receiving ---------------------------------------------------------------

bool RTTrPReceiverDeviceNode::Open()
{
    if (opened) return false;
    packetCounter = 0;
    std::string error;
    std::string missingBroadcasts;
    if (!Multicast.Value())
    {
        bool result = false;
        if (!BeginOpenHere(InterfaceAddress, result)) return result;
        bool bound = false;
        try
        {
            bound = reader->Open(InterfaceAddress, Port.Value(), SocketKind_Datagram, &error);
        }
        catch (const SocketAddressError& e)
        {
            error = e.what();
        }
        if (!bound)
        {
            reader->Close();
            dataLog.AppendLine("%s", error.c_str());
            LogAndForward("BlackTrax", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
            return false;
        }
        // A BlackTrax server on the venue network may broadcast: the adapter's broadcasts come
        // on sockets of their own beside the one on its address.
        missingBroadcasts = reader->AddAdapterBroadcasts();
    }
    else
    {
        // Every machine the device runs on joins on the address of its own cluster entry.
        const MachineEntry* local = GetLocalMachine();
        MulticastInterface = local ? local->DataAddr() : std::string();
        if (!reader->OpenMulticast(MulticastGroup.Value(), MulticastPort.Value(), MulticastInterface, &error))
        {
            LogMessage("RTTrPReceiver", LogLevel_Warning, "%s", error.c_str());
            dataLog.AppendLine("%s\n", error.c_str());
            EnabledState = false;
            return false;
        }
        EnabledState = true;
        LogMessage("RTTrPReceiver", LogLevel_Info, "Multicast RX started");
    }
    // A packet of many trackables runs to kilobytes: room for a burst of them, so that a
    // receive thread that was not scheduled for a moment loses none.
    if (const int fd = reader->Socket(); fd >= 0)
    {
        const int size = int(kRtSocketBufferBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    if (dataLog.Running) dataLog.Clear();
    NoteMissingBroadcasts(dataLog, "BlackTrax", InterfaceAddress, missingBroadcasts);
    opened = true;
    receiving = true;
    rateClock = clock();
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void RTTrPReceiverDeviceNode::ForgetQueuedFrames()
{
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        receiveSide->clear();
        takenSide->clear();
    }
    history.clear();
    current.clear();
    InterpolationOpen = -1;
    InterpolationClose = -1;
}

void RTTrPReceiverDeviceNode::Close()
{
    receiving = false;
    if (reader) reader->Shutdown();
    if (receiveThread.joinable()) receiveThread.join();
    if (reader && !reader->closed)
    {
        reader->Close();
        if (Multicast.Value()) LogMessage("RTTrPReceiver", LogLevel_Info, "Multicast RX stopped");
    }
    opened = false;
}

void RTTrPReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    Close();
}

void RTTrPReceiverDeviceNode::ReceiveLoop()
{
    std::vector<char> buffer(kRtReceiveBytes);
    bool failing = false;
    while (receiving)
    {
        SocketPeer from;
        const std::ptrdiff_t n = reader->ReceiveDatagram(buffer.data(), buffer.size(), &from);
        if (!receiving) break;
        if (n < 0)
        {
            // A failed receive does not end the reception: it is said once per run of
            // failures and the socket is read again.
            if (!failing)
            {
                dataLog.AppendLine("Receive failed: %s; listening again.\n", std::strerror(errno));
                LogMessage("BlackTrax", LogLevel_Warning, "\"%s\" receive failed: %s; listening again", NameText().c_str(),
                           std::strerror(errno));
            }
            failing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failing = false;
        if (n == 0)
        {
            dataLog.AppendLine("Client has been disconnected.\n");
            continue;
        }
        // The datagram's whole length: one that did not fit is dropped, a short one ignored.
        if (std::size_t(n) > buffer.size() || std::size_t(n) < kRtMinimumDatagram) continue;
        if (ParseDatagram(reinterpret_cast<const uint8_t*>(buffer.data()), std::size_t(n), clock()))
        {
            std::lock_guard<std::mutex> lock(deviceMutex);
            lastSender = from.address;
        }
    }
}

bool RTTrPReceiverDeviceNode::ParseDatagram(const uint8_t* bytes, std::size_t length, int64_t receiveTime)
{
    vxrttrp::RttrpPacket& packet = decoded;
    const vxrttrp::DecodeResult result = vxrttrp::DecodeRttrpPacket(bytes, length, packet);
    if (result == vxrttrp::DecodeResult::NotMotion || result == vxrttrp::DecodeResult::TooShort) return false;
    if (result != vxrttrp::DecodeResult::Ok)
    {
        dataLog.AppendLine("Packet %u dropped: %s.\n", unsigned(packet.header.packetId),
                           vxrttrp::DecodeResultText(result));
        // The program's log says it too, at most once a second: a broken source sends on.
        const int64_t last = lastDropLine.load();
        if (last == 0 || receiveTime - last >= 1000 * kRtNsPerMs)
        {
            lastDropLine = receiveTime;
            LogMessage("BlackTrax", LogLevel_Warning, "\"%s\" dropped packet %u: %s", NameText().c_str(),
                       unsigned(packet.header.packetId), vxrttrp::DecodeResultText(result));
        }
        return false;
    }
    bool take[RTTrPDataType_Count];
    for (int i = 0; i < RTTrPDataType_Count; ++i) take[i] = taking[i].load();

    // Filled in place: a record of an earlier packet keeps its lists' storage.
    RTTrPPacketRecord& record = filling;
    record.packetId = packet.header.packetId;
    record.packetSize = packet.header.packetSize;
    record.trackableCount = packet.header.trackableCount;
    record.receiveTime = receiveTime;
    record.trackables.resize(packet.trackables.size());
    uint32_t index = 0;
    for (const vxrttrp::RttrpTrackableRecords& t : packet.trackables)
    {
        RTTrPTrackableRecord& r = record.trackables[index];
        r.index = index++;
        r.name.assign(t.trackable.name);
        r.timestamp = t.trackable.timestamp;
        r.position = r.rotation = r.velocity = r.acceleration = glm::vec3(0.0f);
        r.leds.clear();
        r.flags.fill(false);
        for (const vxrttrp::RttrpModule& module : t.modules)
        {
            if (const auto* m = std::get_if<vxrttrp::RttrpCentroidPosition>(&module))
            {
                r.position = take[RTTrPDataType_Position] ? RtVec(m->x, m->y, m->z) : glm::vec3(0.0f);
                r.flags[RTTrPFlag_Position] = true;
            }
            else if (const auto* q = std::get_if<vxrttrp::RttrpQuaternion>(&module))
            {
                if (take[RTTrPDataType_Orientation])
                {
                    const glm::dquat quat(-q->qw, q->qx, q->qy, q->qz);
                    r.rotation = -glm::vec3(glm::degrees(glm::eulerAngles(quat)));
                }
                else
                    r.rotation = glm::vec3(0.0f);
                r.flags[RTTrPFlag_RotationQuaternion] = true;
            }
            else if (const auto* e = std::get_if<vxrttrp::RttrpEuler>(&module))
            {
                r.rotation = take[RTTrPDataType_Orientation] ? RtVec(e->r1, e->r2, e->r3) : glm::vec3(0.0f);
                r.flags[RTTrPFlag_RotationEuler] = true;
            }
            else if (const auto* led = std::get_if<vxrttrp::RttrpLedPosition>(&module))
            {
                if (!take[RTTrPDataType_Leds]) continue;
                RTTrPLedRecord l;
                l.index = led->index;
                l.position = RtVec(led->x, led->y, led->z);
                r.leds.push_back(l);
                r.flags[RTTrPFlag_LedPosition] = true;
            }
            else if (const auto* la = std::get_if<vxrttrp::RttrpLedAccelVelocity>(&module))
            {
                if (!take[RTTrPDataType_Leds]) continue;
                RTTrPLedRecord l;
                l.index = la->index;
                l.position = RtVec(la->x, la->y, la->z);
                l.acceleration = {la->acceleration[0], la->acceleration[1], la->acceleration[2]};
                l.velocity = {la->velocity[0], la->velocity[1], la->velocity[2]};
                r.leds.push_back(l);
                r.flags[RTTrPFlag_LedPosition] = r.flags[RTTrPFlag_LedAcceleration] = r.flags[RTTrPFlag_LedVelocity] = true;
            }
            else if (const auto* ca = std::get_if<vxrttrp::RttrpCentroidAccelVelocity>(&module))
            {
                r.position = take[RTTrPDataType_Position] ? RtVec(ca->x, ca->y, ca->z) : glm::vec3(0.0f);
                r.acceleration = take[RTTrPDataType_Acceleration]
                                     ? glm::vec3(ca->acceleration[0], ca->acceleration[1], ca->acceleration[2])
                                     : glm::vec3(0.0f);
                r.velocity = take[RTTrPDataType_Velocity]
                                 ? glm::vec3(ca->velocity[0], ca->velocity[1], ca->velocity[2])
                                 : glm::vec3(0.0f);
                r.flags[RTTrPFlag_Position] = r.flags[RTTrPFlag_Acceleration] = r.flags[RTTrPFlag_Velocity] = true;
            }
        }
    }

    std::lock_guard<std::mutex> lock(deviceMutex);
    receiveSide->push_back(std::move(record));
    // The next datagram fills a record the main thread is done with, when there is one.
    if (!spare.empty())
    {
        record = std::move(spare.back());
        spare.pop_back();
    }
    else
        record = RTTrPPacketRecord{};
    ++datagramsTaken;
    ++packetCounter;
    if (receiveTime - rateClock > 1000 * kRtNsPerMs)
    {
        Rate = packetCounter;
        packetCounter = 0;
        rateClock = receiveTime;
    }
    return true;
}

// ---- the device step: history, merge, interpolation --------------------------------------

void RTTrPReceiverDeviceNode::RefreshStatus()
{
    StepRunningState();
    for (int i = 0; i < RTTrPDataType_Count; ++i) taking[i] = DataTypes[i]->Value();
    CollectPackets();
    SelectCurrentPacket(clock());
}

void RTTrPReceiverDeviceNode::AppendToHistory(RTTrPPacketRecord&& packet)
{
    if (history.size() >= kRTTrPHistorySize)
    {
        spent.push_back(std::move(history.front()));
        history.erase(history.begin());
    }
    history.push_back(std::move(packet));
}

void RTTrPReceiverDeviceNode::Recycle(std::vector<RTTrPPacketRecord>& records)
{
    // Enough for a few steps of a fast source; more would only hold memory.
    constexpr std::size_t kSpareRecords = 64;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        for (RTTrPPacketRecord& r : records)
            if (spare.size() < kSpareRecords && r.trackables.capacity() > 0) spare.push_back(std::move(r));
    }
    records.clear();
}

void RTTrPReceiverDeviceNode::CollectPackets()
{
    std::string sender;
    const bool merging = !Interpolate.Value();
    // A step of several packets merges them into a spare record, whose storage the merge
    // writes over.
    RTTrPPacketRecord merged;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        std::swap(receiveSide, takenSide);
        sender = lastSender;
        if (merging && takenSide->size() > 1 && !spare.empty())
        {
            merged = std::move(spare.back());
            spare.pop_back();
        }
    }
    std::vector<RTTrPPacketRecord>& taken = *takenSide;
    Averaged = int32_t(taken.size());
    if (taken.size() == 1 || (taken.size() > 1 && !merging))
        for (RTTrPPacketRecord& p : taken) AppendToHistory(std::move(p));
    else if (taken.size() > 1)
    {
        MergePacketsInto(taken, merged, mergeScratch);
        for (RTTrPPacketRecord& p : taken) spent.push_back(std::move(p));
        AppendToHistory(std::move(merged));
    }
    // A tracker streams without pause: the batch line is written at most once a second.
    const int64_t now = clock();
    if (!taken.empty() && LogMessages.Value() && (lastLogLine == 0 || now - lastLogLine >= 1000 * kRtNsPerMs))
    {
        lastLogLine = now;
        const RTTrPPacketRecord& newest = history.back();
        std::string names;
        for (const RTTrPTrackableRecord& t : newest.trackables) names += (names.empty() ? "" : ", ") + t.name;
        const std::string shown = std::to_string(taken.size()) + " packets, trackables " + names;
        LogMessage("RTTrPReceiver", LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(), shown.c_str(),
                   sender.c_str());
    }
    taken.clear();
    if (!spent.empty()) Recycle(spent);
}

RTTrPPacketRecord RTTrPReceiverDeviceNode::MergePackets(const std::vector<RTTrPPacketRecord>& packets)
{
    RTTrPPacketRecord merged;
    MergeScratch scratch;
    MergePacketsInto(packets, merged, scratch);
    return merged;
}

void RTTrPReceiverDeviceNode::MergePacketsInto(const std::vector<RTTrPPacketRecord>& packets, RTTrPPacketRecord& merged,
                                               MergeScratch& scratch)
{
    merged.packetId = 0;
    merged.packetSize = 0;
    merged.trackableCount = 0;
    merged.receiveTime = 0;
    if (packets.empty())
    {
        merged.trackables.clear();
        return;
    }
    const int64_t n = int64_t(packets.size());
    for (const RTTrPPacketRecord& p : packets)
    {
        merged.packetId = std::max(merged.packetId, p.packetId);
        merged.packetSize = std::max(merged.packetSize, p.packetSize);
    }
    merged.receiveTime = packets.front().receiveTime + (packets.back().receiveTime - packets.front().receiveTime) / n;

    // Groups keyed by the first member's index and name, in the order they were opened.
    // A trackable joins the first group whose first member has its index or its name; the
    // first group of each index and of each name is looked up, not searched for, so that a
    // step of many packets of many trackables stays linear.
    scratch.groupOf.clear();
    scratch.firsts.clear();
    scratch.firstOfIndex.clear();
    scratch.firstOfName.clear();
    for (const RTTrPPacketRecord& p : packets)
        for (const RTTrPTrackableRecord& t : p.trackables)
        {
            size_t at = scratch.firsts.size();
            if (auto i = scratch.firstOfIndex.find(t.index); i != scratch.firstOfIndex.end()) at = std::min(at, i->second);
            if (auto k = t.name.empty() ? scratch.firstOfName.end() : scratch.firstOfName.find(t.name);
                k != scratch.firstOfName.end())
                at = std::min(at, k->second);
            if (at == scratch.firsts.size())
            {
                scratch.firsts.push_back(&t);
                scratch.firstOfIndex.emplace(t.index, at);
                if (!t.name.empty()) scratch.firstOfName.emplace(std::string_view(t.name), at);
            }
            scratch.groupOf.push_back(uint32_t(at));
        }
    const size_t groups = scratch.firsts.size();
    merged.trackables.resize(groups);
    if (scratch.ledMembers.size() < groups) scratch.ledMembers.resize(groups);
    if (scratch.sums.size() < groups) scratch.sums.resize(groups);
    for (size_t g = 0; g < groups; ++g)
    {
        RTTrPTrackableRecord& m = merged.trackables[g];
        const RTTrPTrackableRecord& first = *scratch.firsts[g];
        m.index = first.index;
        m.name.assign(first.name);
        m.timestamp = 0;
        m.flags.fill(false);
        m.position = m.rotation = m.velocity = m.acceleration = glm::vec3(0.0f);
        m.leds.clear();
        scratch.ledMembers[g].clear();
        scratch.sums[g] = MergeScratch::Sums{};
    }
    // The members in the order they came, each adding what it had; LEDs grouped by LED index
    // in order of first appearance. The sums are then divided by the counts that made them.
    size_t member = 0;
    for (const RTTrPPacketRecord& p : packets)
        for (const RTTrPTrackableRecord& t : p.trackables)
        {
            const uint32_t g = scratch.groupOf[member++];
            RTTrPTrackableRecord& m = merged.trackables[g];
            std::vector<int>& ledMembers = scratch.ledMembers[g];
            // What any member brought is the group's, whatever its first member showed: a
            // beacon's modules (its visible LEDs above all) come and go from one packet to the
            // next, and readers, the relay and the inspector take a value only where its flag
            // says it is there. A mean is over the members that had the value: one that lacked
            // it holds zeros, no measurement.
            for (int f = 0; f < RTTrPFlag_Count; ++f) m.flags[size_t(f)] = m.flags[size_t(f)] || t.flags[size_t(f)];
            // Summed in double: two values near the float's limit add up past it.
            MergeScratch::Sums& sums = scratch.sums[g];
            const bool had[4] = {t.flags[RTTrPFlag_Position], t.HasRotation(), t.flags[RTTrPFlag_Velocity],
                                 t.flags[RTTrPFlag_Acceleration]};
            const glm::vec3* values[4] = {&t.position, &t.rotation, &t.velocity, &t.acceleration};
            for (size_t k = 0; k < 4; ++k)
                if (had[k])
                {
                    sums.total[k] += glm::dvec3(*values[k]);
                    ++sums.count[k];
                }
            for (const RTTrPLedRecord& l : t.leds)
            {
                auto led = std::find_if(m.leds.begin(), m.leds.end(), [&](const RTTrPLedRecord& e) { return e.index == l.index; });
                if (led == m.leds.end())
                {
                    m.leds.push_back(l);
                    ledMembers.push_back(1);
                }
                else
                {
                    led->position += l.position;
                    led->acceleration += l.acceleration;
                    led->velocity += l.velocity;
                    ++ledMembers[size_t(led - m.leds.begin())];
                }
            }
        }
    for (size_t g = 0; g < groups; ++g)
    {
        RTTrPTrackableRecord& m = merged.trackables[g];
        const MergeScratch::Sums& sums = scratch.sums[g];
        glm::vec3* means[4] = {&m.position, &m.rotation, &m.velocity, &m.acceleration};
        for (size_t k = 0; k < 4; ++k)
            if (sums.count[k] > 0) *means[k] = glm::vec3(sums.total[k] / double(sums.count[k]));
        for (size_t i = 0; i < m.leds.size(); ++i)
        {
            const float k = float(scratch.ledMembers[g][i]);
            m.leds[i].position /= k;
            m.leds[i].acceleration /= k;
            m.leds[i].velocity /= k;
        }
    }
    merged.trackableCount = uint8_t(std::min<std::size_t>(merged.trackables.size(), 255));
}

void RTTrPReceiverDeviceNode::SetCurrent(const RTTrPPacketRecord& packet)
{
    // Copied over the current record, whose lists keep their storage.
    if (current.empty())
        current.push_back(packet);
    else
        current.front() = packet;
}

void RTTrPReceiverDeviceNode::SelectCurrentPacket(int64_t now)
{
    if (!Interpolate.Value())
    {
        if (!history.empty())
            SetCurrent(history.back());
        else
            current.clear();
        return;
    }
    const int64_t target = now - int64_t(Delay.Value()) * 1000;
    int32_t open = -1, close = -1;
    for (std::size_t i = 0; i < history.size(); ++i)
        if (history[i].receiveTime > target)
        {
            close = int32_t(i);
            break;
        }
    for (std::size_t i = history.size(); i-- > 0;)
        if (history[i].receiveTime < target)
        {
            open = int32_t(i);
            break;
        }
    InterpolationOpen = open;
    InterpolationClose = close;
    if (open >= 0 && close >= 0)
    {
        const int64_t span = (history[close].receiveTime - history[open].receiveTime) / 1000;
        const int64_t into = (target - history[open].receiveTime) / 1000;
        // Packets less than a microsecond apart have no span to blend over: the later one is
        // taken whole.
        const float t = span > 0 ? std::clamp(float(into) / float(span), 0.0f, 1.0f) : 1.0f;
        InterpolationFactor = t;
        current.clear();
        current.push_back(InterpolatePackets(history[open], history[close], t));
    }
    else if (open >= 0 || close >= 0)
    {
        SetCurrent(history[std::max(open, close)]);
        InterpolationFactor = 1.0f;
    }
    else if (!history.empty())
    {
        SetCurrent(history.back());
        InterpolationFactor = 1.0f;
    }
    else
    {
        current.clear();
        InterpolationFactor = 0.0f;
    }
}

RTTrPPacketRecord RTTrPReceiverDeviceNode::InterpolatePackets(const RTTrPPacketRecord& earlier,
                                                              const RTTrPPacketRecord& later, float t)
{
    RTTrPPacketRecord result = earlier;
    const auto mix = [t](const glm::vec3& a, const glm::vec3& b) { return (1.0f - t) * a + t * b; };
    for (RTTrPTrackableRecord& r : result.trackables)
    {
        const auto partner = std::find_if(later.trackables.begin(), later.trackables.end(),
                                          [&](const RTTrPTrackableRecord& p) { return RtSameTrackable(r, p); });
        if (partner == later.trackables.end()) continue;
        // A value both packets carry is blended; one only a packet carries is that packet's
        // (the other holds zeros in its place, no measurement), as the merge of a step does.
        const bool had[4] = {r.flags[RTTrPFlag_Position], r.HasRotation(), r.flags[RTTrPFlag_Velocity],
                             r.flags[RTTrPFlag_Acceleration]};
        const bool partnerHad[4] = {partner->flags[RTTrPFlag_Position], partner->HasRotation(),
                                    partner->flags[RTTrPFlag_Velocity], partner->flags[RTTrPFlag_Acceleration]};
        glm::vec3* own[4] = {&r.position, &r.rotation, &r.velocity, &r.acceleration};
        const glm::vec3* theirs[4] = {&partner->position, &partner->rotation, &partner->velocity,
                                      &partner->acceleration};
        for (int k = 0; k < 4; ++k)
        {
            if (had[k] && partnerHad[k]) *own[k] = mix(*own[k], *theirs[k]);
            else if (partnerHad[k]) *own[k] = *theirs[k];
        }
        for (int f = 0; f < RTTrPFlag_Count; ++f)
            r.flags[size_t(f)] = r.flags[size_t(f)] || partner->flags[size_t(f)];
        const std::size_t ownLeds = r.leds.size();
        for (std::size_t i = 0; i < ownLeds; ++i)
        {
            RTTrPLedRecord& led = r.leds[i];
            const auto other = std::find_if(partner->leds.begin(), partner->leds.end(),
                                            [&](const RTTrPLedRecord& l) { return l.index == led.index; });
            if (other == partner->leds.end()) continue;
            led.position = mix(led.position, other->position);
            led.acceleration = mix(led.acceleration, other->acceleration);
            led.velocity = mix(led.velocity, other->velocity);
        }
        // An LED only the later packet shows is there as it shows it.
        for (const RTTrPLedRecord& l : partner->leds)
            if (std::none_of(r.leds.begin(), r.leds.begin() + std::ptrdiff_t(ownLeds),
                             [&](const RTTrPLedRecord& e) { return e.index == l.index; }))
                r.leds.push_back(l);
    }
    return result;
}

// ---- relay ---------------------------------------------------------------------------------

void RTTrPReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Running elsewhere, the history holds what an earlier run here left or what was relayed
    // to it: nothing to hand on.
    if (!opened || RunsElsewhere() || !RelayActive || current.empty()) return;
    std::string text;
    if (WriteRelayJson(current.front(), TakeLeds.Value(), text)) RelayData(text);  // DDD to the other machines
}

bool RTTrPReceiverDeviceNode::HandleMessage(const std::string& text)
{
    RTTrPPacketRecord packet;
    if (!ParseRelayJson(text, packet)) return false;
    if (!current.empty())
        current.front() = packet;
    else
        current.push_back(packet);
    // Also through the history, so the next device step keeps it current.
    std::lock_guard<std::mutex> lock(deviceMutex);
    receiveSide->push_back(std::move(packet));
    return true;
}

bool RTTrPReceiverDeviceNode::WriteRelayJson(const RTTrPPacketRecord& p, bool withLeds, std::string& text)
{
    if (p.trackableCount == 0) return false;
    text.clear();
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.SetMaxDecimalPlaces(5);
    w.StartObject();
    w.Key("Header");
    w.StartArray();
    w.Uint(p.packetId);
    w.Uint(p.packetSize);
    w.Uint(p.trackableCount);
    w.EndArray();
    w.Key("Data");
    w.StartArray();
    bool anyLeds = false;
    for (const RTTrPTrackableRecord& t : p.trackables)
    {
        anyLeds = anyLeds || !t.leds.empty();
        w.StartArray();
        w.Uint(t.index);
        w.String(t.name);
        w.Uint(t.timestamp);
        RtWriteVec(w, t.position);
        RtWriteVec(w, t.rotation);
        RtWriteVec(w, t.acceleration);
        RtWriteVec(w, t.velocity);
        w.EndArray();
    }
    w.EndArray();
    if (withLeds && anyLeds)
    {
        w.Key("Leds");
        w.StartArray();
        for (const RTTrPTrackableRecord& t : p.trackables)
        {
            if (t.leds.empty()) continue;
            w.StartObject();
            w.Key("ID");
            w.Uint(t.index);
            w.Key("Data");
            w.StartArray();
            for (const RTTrPLedRecord& l : t.leds)
            {
                w.StartArray();
                w.Bool(t.flags[RTTrPFlag_LedPosition]);
                w.Bool(t.flags[RTTrPFlag_LedAcceleration]);
                w.Bool(t.flags[RTTrPFlag_LedVelocity]);
                w.Uint(l.index);
                if (t.flags[RTTrPFlag_LedPosition]) RtWriteVec(w, l.position);
                if (t.flags[RTTrPFlag_LedAcceleration]) RtWriteVec(w, l.acceleration);
                if (t.flags[RTTrPFlag_LedVelocity]) RtWriteVec(w, l.velocity);
                w.EndArray();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return true;
}

namespace
{
bool RtReadVec(const rapidjson::Value& a, rapidjson::SizeType& at, glm::vec3& out)
{
    if (at + 3 > a.Size()) return false;
    for (int i = 0; i < 3; ++i, ++at)
    {
        // A number no float holds would reach the stage as an infinity: the text is refused.
        if (!JsonNumberAsFloat(a[at], out[i])) return false;
    }
    return true;
}
}  // namespace

bool RTTrPReceiverDeviceNode::ParseRelayJson(const std::string& text, RTTrPPacketRecord& out)
{
    rapidjson::Document d;
    if (!vxplatform::ParseOutsideJson(d, text, nullptr) || !d.IsObject()) return false;
    const auto header = d.FindMember("Header");
    const auto data = d.FindMember("Data");
    if (header == d.MemberEnd() || data == d.MemberEnd()) return false;
    const rapidjson::Value& h = header->value;
    if (!h.IsArray() || h.Size() < 3) return false;
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        if (!h[i].IsUint64()) return false;
    if (!data->value.IsArray()) return false;
    RTTrPPacketRecord p;
    p.packetId = uint32_t(h[0].GetUint64());
    p.packetSize = uint16_t(h[1].GetUint64() & 0xFFFF);
    p.trackableCount = uint8_t(h[2].GetUint64() & 0xFF);
    p.receiveTime = 0;
    for (const rapidjson::Value& e : data->value.GetArray())
    {
        if (!e.IsArray() || e.Size() < 15 || !e[0].IsUint() || !e[1].IsString() || !e[2].IsUint()) return false;
        RTTrPTrackableRecord t;
        t.index = e[0].GetUint();
        t.name.assign(e[1].GetString(), e[1].GetStringLength());
        t.timestamp = e[2].GetUint();
        rapidjson::SizeType at = 3;
        if (!RtReadVec(e, at, t.position) || !RtReadVec(e, at, t.rotation) || !RtReadVec(e, at, t.acceleration) ||
            !RtReadVec(e, at, t.velocity))
            return false;
        t.flags[RTTrPFlag_Position] = t.flags[RTTrPFlag_RotationEuler] = t.flags[RTTrPFlag_Acceleration] =
            t.flags[RTTrPFlag_Velocity] = true;
        p.trackables.push_back(std::move(t));
    }
    const auto leds = d.FindMember("Leds");
    if (leds != d.MemberEnd())
    {
        if (!leds->value.IsArray()) return false;
        for (const rapidjson::Value& o : leds->value.GetArray())
        {
            if (!o.IsObject()) return false;
            const auto id = o.FindMember("ID");
            const auto list = o.FindMember("Data");
            if (id == o.MemberEnd() || !id->value.IsUint() || list == o.MemberEnd() || !list->value.IsArray()) return false;
            auto owner = std::find_if(p.trackables.begin(), p.trackables.end(),
                                      [&](const RTTrPTrackableRecord& t) { return t.index == id->value.GetUint(); });
            std::vector<RTTrPLedRecord> records;
            std::array<bool, 3> seen{};
            for (const rapidjson::Value& l : list->value.GetArray())
            {
                if (!l.IsArray() || l.Size() < 4 || !l[0].IsBool() || !l[1].IsBool() || !l[2].IsBool() || !l[3].IsUint())
                    return false;
                RTTrPLedRecord r;
                r.index = uint8_t(l[3].GetUint() & 0xFF);
                rapidjson::SizeType at = 4;
                glm::vec3* parts[3] = {&r.position, &r.acceleration, &r.velocity};
                for (int k = 0; k < 3; ++k)
                    if (l[rapidjson::SizeType(k)].GetBool())
                    {
                        if (!RtReadVec(l, at, *parts[k])) return false;
                        seen[k] = true;
                    }
                records.push_back(r);
            }
            if (owner == p.trackables.end()) continue;  // an "ID" that names no trackable
            owner->leds.insert(owner->leds.end(), records.begin(), records.end());
            owner->flags[RTTrPFlag_LedPosition] = owner->flags[RTTrPFlag_LedPosition] || seen[0];
            owner->flags[RTTrPFlag_LedAcceleration] = owner->flags[RTTrPFlag_LedAcceleration] || seen[1];
            owner->flags[RTTrPFlag_LedVelocity] = owner->flags[RTTrPFlag_LedVelocity] || seen[2];
        }
    }
    out = std::move(p);
    return true;
}

// ---- getters ---------------------------------------------------------------------------------

const RTTrPTrackableRecord* RTTrPReceiverDeviceNode::FindTrackable(int id) const
{
    if (id < 0 || current.empty()) return nullptr;
    for (const RTTrPTrackableRecord& t : current.front().trackables)
        if (t.index == uint32_t(id)) return &t;
    return nullptr;
}

const RTTrPTrackableRecord* RTTrPReceiverDeviceNode::FindTrackable(const std::string& name) const
{
    if (name.empty() || current.empty()) return nullptr;
    for (const RTTrPTrackableRecord& t : current.front().trackables)
        if (t.name == name) return &t;
    return nullptr;
}

bool RTTrPReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    const RTTrPTrackableRecord* t = FindTrackable(id);
    if (!t) return false;
    if (t->flags[RTTrPFlag_Position]) out = t->position;
    return true;
}

bool RTTrPReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    const RTTrPTrackableRecord* t = FindTrackable(id);
    if (!t) return false;
    if (t->HasRotation()) out = t->rotation;
    return true;
}

bool RTTrPReceiverDeviceNode::ReadTrackerPositionByName(const std::string& name, glm::vec3& out)
{
    const RTTrPTrackableRecord* t = FindTrackable(name);
    if (!t) return false;
    if (t->flags[RTTrPFlag_Position]) out = t->position;
    return true;
}

bool RTTrPReceiverDeviceNode::ReadTrackerOrientationByName(const std::string& name, glm::vec3& out)
{
    const RTTrPTrackableRecord* t = FindTrackable(name);
    if (!t) return false;
    if (t->HasRotation()) out = t->rotation;
    return true;
}

bool RTTrPReceiverDeviceNode::GetTrackableByName(const std::string& name, glm::vec3& position, glm::vec3& rotation,
                                                 glm::vec3& acceleration, glm::vec3& velocity,
                                                 std::vector<RTTrPLedRecord>& leds) const
{
    const RTTrPTrackableRecord* t = FindTrackable(name);
    if (!t) return false;
    if (t->flags[RTTrPFlag_Position]) position = t->position;
    if (t->HasRotation()) rotation = t->rotation;
    if (t->flags[RTTrPFlag_Acceleration]) acceleration = t->acceleration;
    if (t->flags[RTTrPFlag_Velocity]) velocity = t->velocity;
    if (t->HasLeds()) leds = t->leds;
    return true;
}

int32_t RTTrPReceiverDeviceNode::BoundPort() const { return reader ? reader->BoundPort() : 0; }

// ---- project file ------------------------------------------------------------------------------

void RTTrPReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Address");
    w.String(InterfaceAddress);
    w.Key("Local Port");
    w.Int(Port.Value());
    w.Key("Data types");
    w.StartArray();
    for (int i = 0; i < RTTrPDataType_Count; ++i)
    {
        w.StartObject();
        w.Key(kRTTrPDataTypeNames[i]);
        w.Bool(DataTypes[i]->Value());
        w.EndObject();
    }
    w.EndArray();
    w.Key("Interpolate");
    w.Bool(Interpolate.Value());
    w.Key("Delay");
    w.Int(Delay.Value());
    w.Key("Multicast");
    w.Bool(Multicast.Value());
    w.Key("Multicast.Addr");
    w.String(MulticastGroup.Value());
    w.Key("Multicast.Port");
    w.Int(MulticastPort.Value());
    w.EndObject();
}

void RTTrPReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string text;
    int number = 0;
    if (ReadJsonString("Address", value, text)) InterfaceAddress = text;
    if (ReadJsonInt("Local Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    const auto types = value.FindMember("Data types");
    if (types != value.MemberEnd() && types->value.IsArray())
    {
        bool on[RTTrPDataType_Count] = {true, true, true, true, false};
        const auto& list = types->value;
        for (rapidjson::SizeType i = 0; i < list.Size() && i < RTTrPDataType_Count; ++i)
        {
            if (!list[i].IsObject()) continue;
            const auto member = list[i].FindMember(kRTTrPDataTypeNames[i]);
            if (member != list[i].MemberEnd()) on[i] = member->value.IsTrue();
        }
        for (int i = 0; i < RTTrPDataType_Count; ++i) DataTypes[i]->SetSilently(on[i]);
    }
    const auto flag = [&](const char* key, VXProperty<bool>& into) {
        const auto m = value.FindMember(key);
        if (m != value.MemberEnd()) into.SetSilently(m->value.IsTrue());
    };
    flag("Interpolate", Interpolate);
    flag("Multicast", Multicast);
    if (ReadJsonInt("Delay", value, number)) Delay.SetSilently(std::clamp(number, 0, kRtMaxDelay));
    if (ReadJsonInt("Multicast.Port", value, number)) MulticastPort.SetSilently(std::clamp(number, 1, 65535));
    if (ReadJsonString("Multicast.Addr", value, text)) MulticastGroup.SetSilently(text);
    for (int i = 0; i < RTTrPDataType_Count; ++i) taking[i] = DataTypes[i]->Value();
}

// ---- inspector ---------------------------------------------------------------------------------

std::string RTTrPReceiverDeviceNode::DataText() const
{
    const RTTrPPacketRecord* p = CurrentPacket();
    if (!p) return std::string();
    std::string text = RtPiece(256, "Packet ID: %d\nPacket Size: %d\nNumber of trackables: %d\n", int(p->packetId),
                             int(p->packetSize), int(p->trackableCount));
    for (const RTTrPTrackableRecord& t : p->trackables)
    {
        text += RtPiece(512,
                      "\tBeacon index: %d\n\tBeacon name: \"%s\"\n\tTimestamp: %d\n"
                      "\t\tCentroid position (x,y,z): %.2f, %.2f, %.2f\n\t\tCentroid rotation (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tCentroid velocity (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tCentroid acceleration (x,y,z): %.2f, %.2f, %.2f\n",
                      int(t.index), t.name.c_str(), int(t.timestamp), t.position.x, t.position.y, t.position.z,
                      t.rotation.x, t.rotation.y, t.rotation.z, t.velocity.x, t.velocity.y, t.velocity.z,
                      t.acceleration.x, t.acceleration.y, t.acceleration.z);
        for (const RTTrPLedRecord& l : t.leds)
        {
            std::string line = RtPiece(128, "\t\t\tLED %d [\"%d\"]", int(l.index) + 1, int(l.index));
            if (t.flags[RTTrPFlag_LedPosition])
                line += RtPiece(128, "\n\t\t\t\tPos (x,y,z): %.2f, %.2f, %.2f", l.position.x, l.position.y, l.position.z);
            if (t.flags[RTTrPFlag_LedAcceleration])
                line += RtPiece(128, "\n\t\t\t\tAcc (x,y,z): %.2f, %.2f, %.2f", l.acceleration.x, l.acceleration.y,
                              l.acceleration.z);
            if (t.flags[RTTrPFlag_LedVelocity])
                line += RtPiece(128, "\n\t\t\t\tVel (x,y,z): %.2f, %.2f, %.2f", l.velocity.x, l.velocity.y, l.velocity.z);
            text += line + "\n";
        }
    }
    return text;
}

namespace
{
template <typename Property>
void RtCommitWhenDone(Property& property)
{
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit(0);
}


void RtCheckbox(const char* label, VXProperty<bool>& property)
{
    bool on = property.Value();
    if (ImGui::Checkbox(label, &on)) property.Set(on, 0);
}
}  // namespace

void RTTrPReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            const bool multicast = Multicast.Value();
            if (multicast) ImGui::TextUnformatted("Using multicast");
            const std::string address = multicast ? MulticastGroup.Value() : InterfaceAddress;
            const int port = multicast ? MulticastPort.Value() : Port.Value();
            ImGui::LabelText("Address", "%s", address.c_str());
            ImGui::LabelText("Port", "%d", port);
            ImGui::Text("Rate: %dHz", Rate.load());
            if (Interpolate.Value())
            {
                ImGui::Text("Interpolate.open: %d", InterpolationOpen.load());
                ImGui::Text("Interpolate.close: %d", InterpolationClose.load());
                ImGui::Text("Interpolate: %.3f", InterpolationFactor.load());
            }
            else
                ImGui::Text("Averaged: %d", Averaged.load());
        }
        else
        {
            DrawRunOnSelector(1);
            InputIntStepperProperty("Port", Port, 0, 65535);
            ImGui::Separator();
            RtCheckbox("Use multicast", Multicast);
            if (Multicast.Value())
            {
                char group[64];
                CopyTextToBuffer(group, sizeof group, MulticastGroup.Value());
                if (ImGui::InputText("Address##btmulticastAddr", group, sizeof group))
                {
                    MulticastGroup.Store(group);
                    MulticastGroup.InvokeCallback(true);
                    MulticastGroup.NotifySecond();
                }
                RtCommitWhenDone(MulticastGroup);
                InputIntStepperProperty("Port##btmulticastPort", MulticastPort, 1, 65535);
            }
        }
        DrawTransmitOption();
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        RtCheckbox("Interpolate", Interpolate);
        if (Interpolate.Value()) InputIntStepperProperty("Interpolate offset [microseconds]", Delay, 0, kRtMaxDelay);
        ImGui::TextUnformatted("Filter");
        for (int i = 0; i < RTTrPDataType_Count; ++i) RtCheckbox(kRTTrPDataTypeNames[i], *DataTypes[i]);
        const std::string text = DataText();
        if (!text.empty() && dataLog.Running)
        {
            dataLog.Clear();
            dataLog.AppendLine("%s", text.c_str());
        }
        dataLog.Draw(true);
    }
}
