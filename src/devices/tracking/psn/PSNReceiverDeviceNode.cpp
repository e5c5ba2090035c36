/*
 * Turns PosiStageNet datagrams into frame records that the rest of the program reads by tracker
 * id. ReceiveLoop runs on its own thread and hands each datagram to ReceiveDatagram, which decodes
 * it and appends a record to frames under deviceMutex. RefreshStatus steps that list, and the
 * tracker readers, the inspector text and the relay all work from its front record. Relayed JSON
 * enters the same list through HandleMessage, so readers need not know where a frame came from.
 * Open must finish its setup before the thread starts, and Close must join the thread before it
 * frees the socket and decoder.
 */
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/tracking/psn/PsnSocket.h"
#include "platform/OutsideJson.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <cinttypes>
#include <cstdio>

// Indexed by PSNDataType, so the order must match the enum. The names label the checkboxes and are
// also passed to both the writer and the reader of the device JSON, so changing one affects more
// than the display.
const char* const kPSNDataTypeNames[PSNDataType_Count] = {"Position", "Orientation", "Speed", "Acceleration",
                                                           "Target position"};

namespace
{
// Largest number of bytes one Receive call may write, and the size of the loop's buffer.
constexpr std::size_t kReceiveBytes = 1500;
// Also sets about how long Close can block in its join: the thread looks at its loop condition
// again only after the current wait ends.
constexpr int kReceiveWaitMs = 50;

// A piece of the inspector text, formatted into at most 511 characters.
std::string Piece(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Piece(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts off what does not fit and still writes the terminating zero, so returning
    // text as a string is valid for long names too.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// JSON has no notation for NaN or infinity, so such a value is written as 0 and the text stays
// parseable.
void WriteNumber(JsonWriter& w, float v) { w.Float(std::isfinite(v) ? v : 0.0f); }
}  // namespace

// The five switches take consecutive property ids, 221 to 225, in PSNDataType order.
// OnPropertyChanged recognises them by that range, and TakeDataTypes pairs them with DataTypes by
// index, so a new data type must be added at the same place in the enum, the names, the ids and
// DataTypeSwitches.
PSNReceiverDeviceNode::PSNReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VKeyedFrameTrackerDeviceNode(id, DeviceType_PsnReceiver, position),
      MulticastGroup(this, kPSNReceiverGroupPropertyId, vxpsn::kDefaultGroup, RecordPropertyChange),
      TakePosition(this, kPSNReceiverTakePositionPropertyId, true, RecordPropertyChange),
      TakeOrientation(this, kPSNReceiverTakePositionPropertyId + 1, true, RecordPropertyChange),
      TakeSpeed(this, kPSNReceiverTakePositionPropertyId + 2, true, RecordPropertyChange),
      TakeAcceleration(this, kPSNReceiverTakePositionPropertyId + 3, true, RecordPropertyChange),
      TakeTargetPosition(this, kPSNReceiverTakePositionPropertyId + 4, true, RecordPropertyChange)
{
    AddProperty(&MulticastGroup);
    DataTypeSwitches = {&TakePosition, &TakeOrientation, &TakeSpeed, &TakeAcceleration, &TakeTargetPosition};
    for (VXProperty<bool>* p : DataTypeSwitches) AddProperty(p);
    // Gives the atomic copies their first values before a receive thread or a directly fed
    // datagram can read them.
    TakeDataTypes();
    IsSender = false;
    Port.SetSilently(vxpsn::kDefaultPort);
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// even if nobody disabled the device.
PSNReceiverDeviceNode::~PSNReceiverDeviceNode() { Close(); }

// Builds the socket in a local pointer and moves it into the member only after both bind and join
// succeed. A failure therefore returns with the socket, decoder and thread members as they were,
// and the local socket is destroyed.
bool PSNReceiverDeviceNode::Open()
{
    bool result = false;
    // When opening does not go on here, the answer for the caller is the one left in result, which
    // can differ from this function's own failures.
    if (!BeginOpenHere(InterfaceAddress, result)) return result;

    auto s = std::make_unique<vxpsn::PsnSocket>();
    std::string bindError, joinError;
    // The && chain keeps the order: no bind on a socket that did not open, and no join without a
    // bind. The checks below then report the first step that failed.
    const bool bound = s->IsOpen() && s->BindAnyAddress(uint16_t(Port.Value()), bindError);
    const std::string group = MulticastGroup.Text();
    const bool joined = bound && s->JoinGroup(group, InterfaceAddress, joinError);
    if (!bound)
    {
        dataLog.AppendLine("Failed to bind socket!\n");
        LogAndForward("PSN", LogLevel_Error, "Failed to bind socket");
        return false;
    }
    if (!joined)
    {
        dataLog.AppendLine("Failed to join multicast address\n");
        LogAndForward("PSN", LogLevel_Error, "Failed to join multicast address");
        return false;
    }
    // A paused log keeps its text across a reopen.
    if (dataLog.Running) dataLog.Clear();
    socket = std::move(s);
    joinedGroup = group;
    // A fresh decoder for each open, so half-assembled frames from an earlier session cannot mix
    // with new packets.
    decoder = std::make_unique<vxpsn::PsnDecoder>();
    lastFrameId.reset();
    opened = true;
    // Started last because the loop uses socket, decoder and lastFrameId at once without a lock.
    // The assignment also needs receiveThread to be non-joinable, which the join in Close
    // provides.
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void PSNReceiverDeviceNode::Close()
{
    NoteDeviceDisabled(*this);
    // Makes repeated calls harmless, for example Disable followed by the destructor: the second
    // call finds no socket and returns.
    if (!opened || !socket)
    {
        opened = false;
        return;
    }
    // Leaving needs the socket still open, so it comes before the reset.
    socket->LeaveGroup(joinedGroup, InterfaceAddress);
    opened = false;
    // The thread uses socket and decoder without a lock, so both may be freed only after it has
    // ended. The caller must not hold deviceMutex here: the thread may be waiting for it in
    // ReceiveDatagram, and the join would never return.
    if (receiveThread.joinable()) receiveThread.join();
    socket.reset();
    decoder.reset();
}

void PSNReceiverDeviceNode::Disable()
{
    Close();
    opened = false;
}

void PSNReceiverDeviceNode::ReceiveLoop()
{
    std::vector<uint8_t> buffer(kReceiveBytes);
    while (EnabledState)
    {
        // Waits briefly instead of spinning on the non-blocking socket; Close clears the flag
        // first, so the loop ends within one wait.
        const int n = socket->Receive(buffer.data(), buffer.size(), kReceiveWaitMs);
        if (n > 0) ReceiveDatagram(buffer.data(), std::size_t(n));
    }
}

// Decodes without holding deviceMutex and takes it just for the append, so the main thread is not
// held up by parsing. Datagrams that are valid but do not complete a data frame return silently,
// since the decoder gathers them across calls.
void PSNReceiverDeviceNode::ReceiveDatagram(const uint8_t* bytes, std::size_t length)
{
    // Lets a datagram be fed in directly on a receiver that was never opened.
    if (!decoder) decoder = std::make_unique<vxpsn::PsnDecoder>();
    const vxpsn::PsnDecoder::Result result = decoder->Decode(bytes, length);
    if (result == vxpsn::PsnDecoder::Result_Rejected)
    {
        dataLog.AppendLine("Packet header is invalid!\n");
        return;
    }
    if (result != vxpsn::PsnDecoder::Result_DataComplete) return;
    const vxpsn::PsnDataFrame& frame = decoder->LatestFrame();
    // Compares with the last queued id only: frame ids 7, 7, 8 queue two records, while 7, 8, 7
    // queue three. That lets a one-byte id wrap round and be used again.
    if (lastFrameId && *lastFrameId == frame.frameId) return;
    lastFrameId = frame.frameId;

    PSNFrameRecord record;
    record.systemName = decoder->SystemName();
    record.frameId = frame.frameId;
    record.timestamp = frame.timestamp;
    record.trackerCount = int64_t(frame.trackers.size());
    record.trackers.reserve(frame.trackers.size());
    const auto take = [this](PSNDataType type) { return DataTypes[type].load(); };
    for (const auto& [id, tracker] : frame.trackers)
    {
        // A plain reference for the lambda below: clang 14, which builds the fuzz targets,
        // cannot capture a structured binding.
        const auto& t = tracker;
        PSNTrackerRecord r;
        r.id = id;
        r.name = t.name;
        using namespace vxpsn;
        // Presence is copied from the packet whether or not the type is switched on. With Speed
        // switched off, a packet that carries speed gives a record marked present whose speed is
        // still that of a fresh PSNTrackerRecord.
        const auto field = [&](PsnField f, PSNDataType type, const glm::vec3& value, glm::vec3& into) {
            r.present[f] = t.present[f];
            if (t.present[f] && take(type)) into = value;
        };
        field(PsnField_Position, PSNDataType_Position, t.position, r.position);
        field(PsnField_Speed, PSNDataType_Speed, t.speed, r.speed);
        field(PsnField_Orientation, PSNDataType_Orientation, t.orientation, r.orientation);
        field(PsnField_Acceleration, PSNDataType_Acceleration, t.acceleration, r.acceleration);
        field(PsnField_TargetPosition, PSNDataType_TargetPosition, t.targetPosition, r.targetPosition);
        // Status and timestamp have no switch, so they are taken whenever the packet has them.
        r.present[PsnField_Status] = t.present[PsnField_Status];
        if (t.present[PsnField_Status]) r.status = t.status;
        r.present[PsnField_Timestamp] = t.present[PsnField_Timestamp];
        if (t.present[PsnField_Timestamp]) r.timestamp = t.timestamp;
        record.trackers.push_back(std::move(r));
    }
    std::lock_guard<std::mutex> lock(deviceMutex);
    // Stamped with its arrival, so that a latency's queue stays full while frames come.
    frames.Append(record, FrameNumber());
}

// The receive thread reads only these atomics, never the properties, which the user interface may
// be changing. Each flag is stored by itself, so a frame decoded meanwhile can see some new and
// some old values.
void PSNReceiverDeviceNode::TakeDataTypes()
{
    for (int i = 0; i < PSNDataType_Count; ++i) DataTypes[i] = DataTypeSwitches[i]->Value();
}

void PSNReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    VReceiverTrackerDeviceNode::OnPropertyChanged(propertyId);
    // Matches ids 221 to 225; the multicast group's 220 falls outside and needs no new copy.
    if (propertyId >= int(kPSNReceiverTakePositionPropertyId) &&
        propertyId < int(kPSNReceiverTakePositionPropertyId) + PSNDataType_Count)
        TakeDataTypes();
}

void PSNReceiverDeviceNode::RefreshStatus()
{
    // Runs before the lock is taken: if this step closes the receiver, Close joins a thread that
    // may itself be waiting for deviceMutex.
    StepRunningState();
    TakeDataTypes();
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.Step(LatencySteps());
}

void PSNReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Relaying only looks at the front record and does not mark it read, so the local readers
    // still decide when it is dropped.
    const PSNFrameRecord* front = FrontRecord();
    if (opened && RelayActive && front) RelayData(WriteRelayJson(*front));  // DDD to the other machines
}

bool PSNReceiverDeviceNode::HandleMessage(const std::string& text)
{
    PSNFrameRecord record;
    // Parsed before locking, so a text that is refused leaves the frame list untouched and costs
    // the receive thread no waiting.
    if (!ParseRelayJson(text, record)) return false;
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.TakeRelayed(record, FrameNumber());
    return true;
}

void PSNReceiverDeviceNode::OnFrameStart()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    frames.FrameStart(FrameNumber());
}

const PSNFrameRecord* PSNReceiverDeviceNode::FrontRecord() const
{
    const TrackerFrame<PSNFrameRecord>* front = frames.Oldest();
    // The pointer leads into the list, so do not keep it across a call that changes frames. An
    // entry without records counts as no front.
    return front && !front->records.empty() ? &front->records.front() : nullptr;
}

void PSNReceiverDeviceNode::MarkFrontRead() { frames.MarkOldestRead(FrameNumber()); }

// The list is read whether or not this machine receives itself: on the other machines of a
// cluster relayed frames fill it, and their readers see them as received.
bool PSNReceiverDeviceNode::ReadFrontTracker(int id, int field, glm::vec3 PSNTrackerRecord::*value, glm::vec3& out)
{
    if (id < 0 || !FrontRecord()) return false;
    // Marked before the search, so a lookup for an id that is not in the frame also uses up the
    // entry.
    MarkFrontRead();
    for (const PSNTrackerRecord& t : FrontRecord()->trackers)
        if (t.id == id)
        {
            // Returning true means the tracker exists, not that out was written: for a tracker
            // without this field, out keeps the caller's value.
            if (t.present[field]) out = t.*value;
            return true;
        }
    return false;
}

bool PSNReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    return ReadFrontTracker(id, vxpsn::PsnField_Position, &PSNTrackerRecord::position, out);
}

bool PSNReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    return ReadFrontTracker(id, vxpsn::PsnField_Orientation, &PSNTrackerRecord::orientation, out);
}

// Each tracker becomes a flat array of 18 elements: id, name, position, speed, orientation,
// status, acceleration, target position, which is 2 + 9 + 1 + 6. ParseRelayJson reads by position,
// so both must change together. Timestamps and presence flags are not carried.
std::string PSNReceiverDeviceNode::WriteRelayJson(const PSNFrameRecord& record)
{
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    w.Key("Header");
    w.StartArray();
    w.String(record.systemName);
    w.Int(record.frameId);
    // Keeps the low 32 bits of the 64-bit count, because the writer is given a 32-bit integer.
    w.Int(int32_t(uint32_t(record.trackerCount & 0xFFFFFFFF)));
    w.EndArray();
    w.Key("Data");
    w.StartArray();
    for (const PSNTrackerRecord& t : record.trackers)
    {
        w.StartArray();
        w.Int(t.id);
        w.String(t.name);
        for (const glm::vec3* v : {&t.position, &t.speed, &t.orientation})
            for (int i = 0; i < 3; ++i) WriteNumber(w, (*v)[i]);
        WriteNumber(w, t.status);
        for (const glm::vec3* v : {&t.acceleration, &t.targetPosition})
            for (int i = 0; i < 3; ++i) WriteNumber(w, (*v)[i]);
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
    return text;
}

// Fills a local record and moves it into out at the very end, so one bad tracker entry rejects the
// whole text without leaving a half-filled result. The frame timestamp is not in the text and
// stays 0.
bool PSNReceiverDeviceNode::ParseRelayJson(const std::string& text, PSNFrameRecord& out)
{
    rapidjson::Document d;
    if (!vxplatform::ParseOutsideJson(d, text, nullptr) || !d.IsObject()) return false;
    const auto header = d.FindMember("Header");
    const auto data = d.FindMember("Data");
    if (header == d.MemberEnd() || data == d.MemberEnd()) return false;
    const rapidjson::Value& h = header->value;
    if (!h.IsArray() || h.Size() < 3 || !h[0].IsString() || !h[1].IsInt64() || !h[2].IsInt64()) return false;
    if (!data->value.IsArray()) return false;
    PSNFrameRecord record;
    record.systemName.assign(h[0].GetString(), h[0].GetStringLength());
    // Masks to the width of the field, so 255 stays 255 and 256 becomes 0; the tracker id is cut
    // to 16 bits in the same way.
    record.frameId = uint8_t(h[1].GetInt64() & 0xFF);
    record.trackerCount = h[2].GetInt64();
    for (const rapidjson::Value& e : data->value.GetArray())
    {
        if (!e.IsArray() || e.Size() < 18 || !e[0].IsInt64() || !e[1].IsString()) return false;
        // A number no float holds would reach the readers as an infinity: the text is refused.
        float v[16];
        // Elements 2 to 17 land in v[0] to v[15]: position x is e[2], and status, v[9], is e[11].
        for (rapidjson::SizeType i = 2; i < 18; ++i)
            if (!JsonNumberAsFloat(e[i], v[i - 2])) return false;
        PSNTrackerRecord t;
        t.id = uint16_t(e[0].GetInt64() & 0xFFFF);
        t.name.assign(e[1].GetString(), e[1].GetStringLength());
        t.position = {v[0], v[1], v[2]};
        t.speed = {v[3], v[4], v[5]};
        t.orientation = {v[6], v[7], v[8]};
        t.status = v[9];
        t.acceleration = {v[10], v[11], v[12]};
        t.targetPosition = {v[13], v[14], v[15]};
        // The relayed values are there: the readers on the other machines take them.
        for (int f = 0; f < 6; ++f) t.present[f] = true;
        record.trackers.push_back(std::move(t));
    }
    out = std::move(record);
    return true;
}

void PSNReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Local Port");
    w.Int(Port.Value());
    w.Key("Multicast address");
    w.String(MulticastGroup.Text());
    w.Key("Latency");
    w.Int(LatencySteps());
    std::vector<bool> on;
    for (const VXProperty<bool>* p : DataTypeSwitches) on.push_back(p->Value());
    WriteDataTypeFlags(w, kPSNDataTypeNames, on);
    w.EndObject();
}

void PSNReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    int number = 0;
    // A missing key leaves the current value alone. Out-of-range numbers are clamped, so 70000 is
    // stored as 65535, and the cast to uint16_t in Open loses nothing.
    if (ReadJsonInt("Local Port", value, number)) Port.SetSilently(std::clamp(number, 0, 65535));
    std::string text;
    if (ReadJsonString("Multicast address", value, text)) MulticastGroup.SetText(text);
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
    ReadDataTypeFlags(value, kPSNDataTypeNames, PSNDataType_Count,
                      [this](size_t i, bool on) { DataTypeSwitches[i]->SetSilently(on); });
    // The switches were set silently, so the receive thread's copy is renewed here explicitly.
    TakeDataTypes();
}

std::string PSNReceiverDeviceNode::DataLogText() const { return dataLog.Text(); }

std::string PSNReceiverDeviceNode::DataText() const
{
    // Reads the front record without marking it, so an open inspector does not use up frames. Each
    // tracker gets its own Piece, so the length limit applies per tracker and not to the whole
    // text.
    const PSNFrameRecord* r = FrontRecord();
    if (!r) return std::string();
    std::string text = Piece("System name: %s\nFrame: %d\nTimestamp: %d\n", r->systemName.c_str(), int(r->frameId),
                             int32_t(uint32_t(r->timestamp)));
    for (const PSNTrackerRecord& t : r->trackers)
        text += Piece("\tTracker id: %d\n\tTracker name: %s\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tOrientation (x,y,z): %.2f, %.2f, %.2f\n\t\tSpeed (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tAcceleration (x,y,z): %.2f, %.2f, %.2f\n\t\tTarget position (x,y,z): %.2f, %.2f, %.2f\n"
                      "\t\tStatus: %.2f\n\t\tTimestamp: %d\n",
                      int(t.id), t.name.c_str(), t.position.x, t.position.y, t.position.z, t.orientation.x,
                      t.orientation.y, t.orientation.z, t.speed.x, t.speed.y, t.speed.z, t.acceleration.x,
                      t.acceleration.y, t.acceleration.z, t.targetPosition.x, t.targetPosition.y,
                      t.targetPosition.z, t.status, int32_t(uint32_t(t.timestamp)));
    return text;
}

void PSNReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The port and group are used when the socket opens, so they can be edited only while
        // stopped. Latency is the reverse: it is editable while running and plain text otherwise.
        if (Running.Value())
        {
            ImGui::LabelText("IP", "%s", InterfaceAddress.c_str());
            ImGui::LabelText("Port", "%d", Port.Value());
            ImGui::Separator();
            ImGui::LabelText("Multicast Address", "%s", MulticastGroup.Text());
            ImGui::Separator();
            DrawLatencyField();
        }
        else
        {
            DrawRunOnSelector(1);
            DrawPortField();
            ImGui::Separator();
            // Each change shows at once; leaving the field after an edit is one undo step.
            InputSizedString32("Multicast Address", MulticastGroup);
            ImGui::Separator();
            ImGui::Text("Latency: %d frames", LatencySteps());
        }
        DrawTransmitOption();
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The log shows the newest frame only, unless it is paused.
        const std::string text = DataText();
        // With no front record the text is empty and the log is left alone, so open and packet
        // errors stay visible until a frame arrives.
        if (!text.empty() && dataLog.Running)
        {
            dataLog.Clear();
            dataLog.AppendLine("%s", text.c_str());
        }
        for (int i = 0; i < PSNDataType_Count; ++i)
            if (CheckboxProperty(kPSNDataTypeNames[i], *DataTypeSwitches[i])) TakeDataTypes();
        dataLog.Draw(true);
    }
}
