/*
 * Connects to a NatNet motion-capture server and turns its frames into records that are read by
 * rigid body id. Discovery fills the server list on its own thread; Open turns a selection or the
 * manual settings into connect parameters and starts a ConnectRun, and a later Open call ends in
 * FinishOpen. Frames travel from the client's receive thread through FrameSink to OnFrame, which
 * hands a record to the batch queue under deviceMutex. RefreshStatus advances that queue, and the
 * readers look at its oldest batch. When a pending connect is given up, the sink must be detached
 * before the client changes hands.
 */
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceTypes.h"
#include "devices/LingeringDeviceWork.h"
#include "timeline/TimecodeSource.h"
#include "ui/NumericFields.h"
#include "ui/Buttons.h"

#include <glm/gtc/quaternion.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
// Indexed by OptiTrackDataType, so the order must follow the enum. The same texts go to the JSON
// flag writer and reader and label the checkboxes, so rewording one touches saved projects as well
// as the UI.
const char* const kOptiTrackDataTypeNames[OptiTrackDataType_Count] = {"Position", "Orientation"};

// Declared apart from its definition because GCC takes the format attribute on a declaration; with
// it the compiler checks the arguments against the format.
std::string OptiTrackPiece(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string OptiTrackPiece(const char* format, ...)
{
    // Bounds one piece, not the whole text: vsnprintf cuts a longer piece at 511 characters and
    // still terminates it. DataText therefore calls this once per body or marker and joins the
    // results.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

glm::vec3 BodyEulerDegrees(const vxnatnet::RigidBody& b)
{
    // The glm constructor takes w first, unlike the x, y, z, w order of the stream's fields. A
    // quarter turn about x, with w and x both about 0.707, gives (90, 0, 0).
    return glm::degrees(glm::eulerAngles(glm::quat(b.qw, b.qx, b.qy, b.qz)));
}

std::string DiscoveredServerLabel(const vxnatnet::DiscoveredServer& s)
{
    return "Host name: " + s.serverDescription.hostApp + "; Version: " +
           std::to_string(s.serverDescription.hostAppVersion[0]) + "." +
           std::to_string(s.serverDescription.hostAppVersion[1]) + "; Host address: " + s.serverAddress + " ";
}
}  // namespace

// The device as its client's receive thread reaches it: until the device lets go of the client
// (a connect given up may still connect and hand over frames before it says goodbye).
struct OptiTrackReceiverDeviceNode::FrameSink
{
    explicit FrameSink(OptiTrackReceiverDeviceNode* n) : node(n) {}
    void Deliver(const vxnatnet::FrameOfMocapData& frame)
    {
        // Held for the whole of OnFrame, which is what makes Detach wait for a frame in progress.
        // OnFrame must therefore not lead back to Detach on the same thread, as this mutex is not
        // recursive.
        std::lock_guard<std::mutex> guard(lock);
        if (node) node->OnFrame(frame);
    }
    // Waits for a frame being handed over; none after it returns.
    void Detach()
    {
        std::lock_guard<std::mutex> guard(lock);
        node = nullptr;
    }
    std::mutex lock;
    // Guarded by lock; null once detached, after which late frames are dropped.
    OptiTrackReceiverDeviceNode* node;
};

// One connect and its questions on a thread of their own, with the client's raw pointer: the
// device owns the client while it waits for the outcome; given up, the run owns it, asks the
// server nothing more and says goodbye to a server that answered after all.
class OptiTrackReceiverDeviceNode::ConnectRun final : public LingeringDeviceWork
{
public:
    ConnectRun(vxnatnet::NatNetClient& c, const vxnatnet::ConnectParams& params)
    {
        // Started in the constructor's body, when the flags and the outcome declared after the
        // thread are already initialised. The parameters are copied into the thread, so later
        // edits of the device's settings cannot reach a connect under way.
        thread = std::thread([this, client = &c, params] { Run(*client, params); });
    }
    // At once when Finished: the thread has nothing left to do.
    ~ConnectRun() override
    {
        // The join comes before the adopted client is destroyed, because Run works on that client
        // through a raw pointer until its last step.
        if (thread.joinable()) thread.join();
        adopted.reset();
    }
    bool Finished() const override { return done.load(); }
    // Written by the thread before it finishes.
    const ConnectOutcome& Outcome() const { return outcome; }
    void GiveUp(std::unique_ptr<vxnatnet::NatNetClient> client)
    {
        // Ownership moves here while Run may still be using the client; the object itself stays at
        // the same address, so the thread's pointer remains good. The flag then makes Run skip its
        // remaining questions.
        adopted = std::move(client);
        givenUp = true;
    }

private:
    void Run(vxnatnet::NatNetClient& c, const vxnatnet::ConnectParams& params)
    {
        ConnectOutcome o;
        c.Disconnect();
        o.code = c.Connect(params);
        vxnatnet::ServerDescription description;
        // givenUp is read again before each question, since a single one can block for a while. A
        // failed description request leaves hostPresent false, so FinishOpen reports it the same
        // way as an absent host.
        if (o.code == vxnatnet::ErrorCode_OK && !givenUp &&
            c.GetServerDescription(&description) == vxnatnet::ErrorCode_OK && description.hostPresent)
        {
            o.hostPresent = true;
            std::vector<uint8_t> answer;
            if (!givenUp && c.SendMessageAndWait("FrameRate", answer) == vxnatnet::ErrorCode_OK &&
                answer.size() >= sizeof(float))
            {
                // The answer is raw bytes with no promise of alignment, so the value is copied out
                // rather than read through a cast pointer. The size check before it keeps the copy
                // inside the answer.
                std::memcpy(&o.rate, answer.data(), sizeof o.rate);
                o.haveRate = true;
            }
            if (!givenUp && c.SendMessageAndWait("AnalogSamplesPerMocapFrame", answer) == vxnatnet::ErrorCode_OK &&
                answer.size() >= sizeof(int32_t))
            {
                std::memcpy(&o.samples, answer.data(), sizeof o.samples);
                o.haveSamples = true;
            }
        }
        // Nobody wants the connection now: a server that answered is told so at once (and by
        // the client's end when the run is given up after this).
        if (givenUp) c.Disconnect();
        // The outcome must be complete before done is set: the device reads it without a lock once
        // Finished returns true, and the atomic store is what makes the write visible to it.
        outcome = o;
        done = true;
    }

    std::thread thread;
    std::atomic<bool> givenUp{false};
    std::atomic<bool> done{false};
    ConnectOutcome outcome;
    std::unique_ptr<vxnatnet::NatNetClient> adopted;  // the client once given up
};

OptiTrackReceiverDeviceNode::OptiTrackReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VReceiverTrackerDeviceNode(id, DeviceType_OptiTrackReceiver, position)
{
    // The atomics have no initialiser in the class, so they get their values here, before any
    // frame can read them.
    for (auto& on : DataTypes) on = true;
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    dataLog.AppendLine("Starting NatNet server search\n");
    StartDiscovery();
}

OptiTrackReceiverDeviceNode::~OptiTrackReceiverDeviceNode()
{
    // Discovery goes first because its callback holds this pointer and appends to the server list.
    // GiveUpConnect then moves a still connecting client away, so the two lines after it act on a
    // client whose connect has already been taken over by FinishOpen.
    StopDiscovery();
    GiveUpConnect();
    if (client) client->Disconnect();
    client.reset();
}

void OptiTrackReceiverDeviceNode::GiveUpConnect()
{
    if (!connectRun) return;
    // OnFrame reads the client member, so the sink is cut off before the move below empties it.
    // Reversing the two would let a frame see the pointer change.
    if (frameSink) frameSink->Detach();
    frameSink.reset();
    connectRun->GiveUp(std::move(client));
    // Leaves connectRun null, so Connecting turns false at once although the thread may still be
    // waiting for the server.
    KeepDeviceWorkUntilFinished(std::move(connectRun));
}

void OptiTrackReceiverDeviceNode::StartDiscovery()
{
    vxnatnet::NatNet_CreateAsyncServerDiscovery(&discovery,
                                                [this](const vxnatnet::DiscoveredServer& s) { OnServerFound(s); });
}

void OptiTrackReceiverDeviceNode::StopDiscovery()
{
    // The null check and the reset below make a second call harmless.
    if (discovery) vxnatnet::NatNet_FreeAsyncServerDiscovery(discovery);
    discovery = nullptr;
}

void OptiTrackReceiverDeviceNode::OnServerFound(const vxnatnet::DiscoveredServer& server)
{
    {
        std::lock_guard<std::mutex> guard(serversLock);
        // The list just grows between refreshes, so an index checked once stays valid until
        // RefreshServerList empties it.
        servers.push_back(server);
    }
    // The search runs for the node's whole life: each server is told once, where it answered.
    const vxnatnet::ServerDescription& d = server.serverDescription;
    LogMessage("OptiTrack", LogLevel_Info, "Found the NatNet server \"%s\" %d.%d at %s:%d (from %s)", d.hostApp.c_str(),
               int(d.hostAppVersion[0]), int(d.hostAppVersion[1]), server.serverAddress.c_str(),
               int(server.serverCommandPort), server.localAddress.c_str());
}

std::vector<vxnatnet::DiscoveredServer> OptiTrackReceiverDeviceNode::DiscoveredServers() const
{
    std::lock_guard<std::mutex> guard(serversLock);
    return servers;
}

void OptiTrackReceiverDeviceNode::RefreshServerList()
{
    // The search stops first, so no callback of the old one adds to the emptied list.
    StopDiscovery();
    {
        std::lock_guard<std::mutex> guard(serversLock);
        servers.clear();
    }
    // These two move together: serverListIndex is the combo row, one above selectedServer because
    // row 0 is "None".
    selectedServer = -1;
    serverListIndex = 0;
    dataLog.AppendLine("Starting NatNet server search\n");
    StartDiscovery();
}

void OptiTrackReceiverDeviceNode::SelectServer(int index)
{
    const int count = int(DiscoveredServers().size());
    // An index outside the list means none. With three servers, 2 gives selection 2 and row 3,
    // while 3 gives selection -1 and row 0.
    selectedServer = index >= 0 && index < count ? index : -1;
    serverListIndex = selectedServer + 1;
}

// Called again while a connect is pending: the first call starts it and returns true with opened
// still false, later calls return true until the thread is done, and the call after that takes the
// outcome through FinishOpen.
bool OptiTrackReceiverDeviceNode::Open()
{
    if (opened) return false;
    // A connect under way keeps the device switched on until its outcome is there.
    if (connectRun) return connectRun->Finished() ? FinishOpen() : true;
    // When local comes back false, no client is made here and the result of Enable alone decides
    // whether the device counts as open.
    bool local = true;
    EnabledState = Enable(local, LocalAddress, 1);
    if (!local)
    {
        opened = EnabledState;
        return opened;
    }
    if (!EnabledState) return false;

    if (dataLog.Running) dataLog.Clear();
    client = std::make_unique<vxnatnet::NatNetClient>();
    frameSink = std::make_shared<FrameSink>(this);
    // The callback holds its own reference to the sink, so the sink outlives the device's
    // reference when a client that was given up still delivers frames.
    client->SetFrameReceivedCallback([sink = frameSink](const vxnatnet::FrameOfMocapData& f) { sink->Deliver(f); });

    // A stored or stale selection is checked against the list as it is now.
    if (Autodetect && (selectedServer < 0 || selectedServer >= int(DiscoveredServers().size())))
    {
        // No thread has started yet, so the new client and sink can simply be dropped. An example
        // is a stored selection of 4 when two servers have been found.
        selectedServer = -1;
        serverListIndex = 0;
        dataLog.AppendLine("Error: None selected.\n");
        LogAndForward("OptiTrack", LogLevel_Error, "Failed to initialize device: %s", "None selected.");
        client.reset();
        frameSink.reset();
        return false;
    }
    // Must come before the run is made, which copies these parameters. They are also kept as a
    // member for FinishOpen's log line and ConnectParamsUsed.
    FillConnectParams();
    connectRun = std::make_unique<ConnectRun>(*client, connectParams);
    return true;
}

bool OptiTrackReceiverDeviceNode::FinishOpen()
{
    // Copied, not referenced: the outcome lives inside the run that the next line destroys. That
    // destruction joins a thread that has already set done, so it does not hold up the device
    // step.
    const ConnectOutcome o = connectRun->Outcome();
    connectRun.reset();
    // Shared end of both failures. Frames may have arrived during the connect, so the timecode
    // they stored is forgotten too; opened is still false at this point.
    const auto failOpen = [this] {
        dataLog.AppendLine("Error initializing client. See log for details. Exiting.\n");
        if (client) client->Disconnect();
        client.reset();
        frameSink.reset();
        ForgetReceivedTimecode();
        return false;
    };
    if (o.code != vxnatnet::ErrorCode_OK)
    {
        dataLog.AppendLine("Unable to connect to server.  Error code: %d. Exiting.\n", o.code);
        return failOpen();
    }
    if (!o.hostPresent)
    {
        dataLog.AppendLine("Unable to connect to server. Host not present. Exiting.\n");
        return failOpen();
    }
    // A missing frame rate or sample count is logged but does not fail the open.
    // AnalogSamplesPerFrame then keeps its former value.
    if (o.haveRate)
        dataLog.AppendLine("Mocap Framerate : %3.2f\n", double(o.rate));
    else
        dataLog.AppendLine("Error getting frame rate.\n");
    if (o.haveSamples)
    {
        AnalogSamplesPerFrame = o.samples;
        dataLog.AppendLine("Analog Samples Per Mocap Frame : %d\n", o.samples);
    }
    else
        dataLog.AppendLine("Error getting Analog frame rate.\n");
    dataLog.AppendLine("Client initialized and ready.\n");
    LogMessage("OptiTrack", LogLevel_Info, "\"%s\" connected to %s:%d (%s)", NameText().c_str(),
               connectParams.serverAddress.c_str(), int(connectParams.serverCommandPort),
               connectParams.connectionType == vxnatnet::ConnectionType_Unicast ? "unicast" : "multicast");
    // Per-open log state. Open makes a new client for every local connect, so the count of
    // refusals already logged starts again from zero with it.
    firstFrameLogged = false;
    refusalsLogged = 0;
    opened = true;
    return true;
}

void OptiTrackReceiverDeviceNode::FillConnectParams()
{
    vxnatnet::ConnectParams p;
    if (Autodetect)
    {
        const std::vector<vxnatnet::DiscoveredServer> list = DiscoveredServers();
        // Indexes a copy, so the discovery thread can append meanwhile. The at call throws if the
        // index is out of range, which makes Open's check a precondition of this method.
        const vxnatnet::DiscoveredServer& s = list.at(std::size_t(selectedServer));  // checked by Open
        const vxnatnet::ConnectionInfo& info = s.serverDescription.connection;
        p.serverCommandPort = s.serverCommandPort;
        p.serverAddress = s.serverAddress;
        p.localAddress = s.localAddress;
        if (info.valid)
        {
            p.connectionType = info.multicast ? vxnatnet::ConnectionType_Multicast : vxnatnet::ConnectionType_Unicast;
            p.serverDataPort = info.dataPort;
            p.multicastAddress = std::to_string(info.multicastAddress[0]) + "." +
                                 std::to_string(info.multicastAddress[1]) + "." +
                                 std::to_string(info.multicastAddress[2]) + "." + std::to_string(info.multicastAddress[3]);
            // The found settings are written back into the manual fields, so the running view and
            // a saved project show what is really in use, and switching auto-detect off starts
            // from them.
            Unicast = p.connectionType == vxnatnet::ConnectionType_Unicast;
            ConnectionTypeIndex = Unicast ? 1 : 0;
            MulticastAddress = p.multicastAddress;
            ServerCommandPort = p.serverCommandPort;
            ConnectionDataPort = p.serverDataPort;
            ServerAddress = p.serverAddress;
            LocalAddress = p.localAddress;
        }
        else
        {
            // Without valid connection details, multicast is assumed, the data port is 0 and the
            // multicast address keeps the default of ConnectParams. The device's own fields are
            // left as they were.
            p.connectionType = vxnatnet::ConnectionType_Multicast;
            p.serverDataPort = 0;
        }
    }
    else
    {
        p.connectionType = Unicast ? vxnatnet::ConnectionType_Unicast : vxnatnet::ConnectionType_Multicast;
        // The cast alone would wrap: 70000 would become 4464. Clamped first, it becomes 65535, and
        // a negative port becomes 0.
        p.serverCommandPort = uint16_t(std::clamp(ServerCommandPort, 0, 65535));
        p.serverDataPort = uint16_t(std::clamp(ConnectionDataPort, 0, 65535));
        p.serverAddress = ServerAddress;
        p.localAddress = LocalAddress;
        p.multicastAddress = MulticastAddress;
    }
    connectParams = p;
}

void OptiTrackReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    // A connect still waiting for its server is not waited for here.
    GiveUpConnect();
    // Null here if GiveUpConnect has just handed the client over; otherwise this is the connected
    // client, told to disconnect before the device lets go of its sink.
    if (client) client->Disconnect();
    client.reset();
    frameSink.reset();
    ForgetReceivedTimecode();
    opened = false;
}

// Runs on the receive thread. The record is built in a local variable and deviceMutex is taken
// just for the hand-over, so the main thread does not wait while bodies are copied.
void OptiTrackReceiverDeviceNode::OnFrame(const vxnatnet::FrameOfMocapData& frame)
{
    OptiTrackFrameRecord r;
    // Frames flow as soon as the client has connected, before the connect's thread goes on:
    // the server's clock is taken from the client, which knew it before its first frame.
    const double f = client ? double(client->ServerClockFrequency()) : 0.0;
    const uint64_t exposure = frame.cameraMidExposureTimestamp, received = frame.cameraDataReceivedTimestamp,
                   transmit = frame.transmitTimestamp;
    if (f > 0.0)
    {
        // Tick differences become milliseconds: at a clock of 10,000,000 ticks per second, a gap
        // of 25,000 ticks is 25,000,000 / 10,000,000 = 2.5 ms.
        r.softwareLatency = float(double((transmit - received) * 1000) / f);
        // An exposure stamp of 0 is taken as not supplied, and the latencies measured from it stay
        // 0.
        if (exposure != 0) r.systemLatency = float(double((transmit - exposure) * 1000) / f);
    }
    if (client)
    {
        // Unlike the two figures above, these compare a server stamp with the present moment,
        // through the client; without a client they stay 0.
        r.transitLatency = float(client->SecondsSinceHostTimestamp(transmit) * 1000.0);
        if (exposure != 0) r.clientLatency = float(client->SecondsSinceHostTimestamp(exposure) * 1000.0);
    }
    // NatNet's timecode carries no rate: a reader keeps its own rate fields.
    TimecodeReading time;
    vxnatnet::DecodeTimecode(frame.timecode, frame.timecodeSubframe, &time.hours, &time.minutes, &time.seconds,
                             &time.frames, nullptr);
    StoreReceivedTimecode(time, false);
    vxnatnet::TimecodeStringify(frame.timecode, frame.timecodeSubframe, r.timecodeText, int(sizeof r.timecodeText));
    r.frameNumber = frame.frameNumber;
    r.timestamp = frame.timestamp;
    r.timecode = frame.timecode;
    r.timecodeSubframe = frame.timecodeSubframe;
    r.cameraMidExposureTimestamp = exposure;
    r.cameraDataReceivedTimestamp = received;
    r.transmitTimestamp = transmit;
    // Read once per frame, so a checkbox changed meanwhile cannot leave one record with some
    // bodies filtered and others not.
    const bool position = DataTypes[OptiTrackDataType_Position], orientation = DataTypes[OptiTrackDataType_Orientation];
    const std::size_t bodies = std::min(frame.rigidBodies.size(), vxnatnet::kMaxFrameEntries);
    r.rigidBodies.reserve(bodies);
    for (std::size_t i = 0; i < bodies; ++i)
    {
        vxnatnet::RigidBody b = frame.rigidBodies[i];
        // The lowest bit marks a body tracked in this frame. Bodies with ids 1, 2 and 3, the
        // second one lost, are recorded as 1, -1, 3: the slot is kept, but a lookup of 2 finds
        // nothing.
        if (b.params & 0x01)
        {
            // A switched-off part is zeroed, not left out, so reading it still succeeds and yields
            // zeros.
            if (!position) b.x = b.y = b.z = 0.0f;
            if (!orientation) b.qx = b.qy = b.qz = b.qw = 0.0f;
        }
        else
        {
            b = vxnatnet::RigidBody{};
            b.id = -1;
        }
        r.rigidBodies.push_back(b);
    }
    const std::size_t markers = std::min(frame.labeledMarkers.size(), vxnatnet::kMaxFrameEntries);
    // Markers are copied whatever the data type checkboxes say; those apply to rigid bodies alone.
    r.labeledMarkers.assign(frame.labeledMarkers.begin(), frame.labeledMarkers.begin() + std::ptrdiff_t(markers));
    std::lock_guard<std::mutex> lock(deviceMutex);
    batches.HandOver(r);
}

void OptiTrackReceiverDeviceNode::RefreshStatus()
{
    // Switched off while connecting: the connect's outcome is dropped once it is there.
    if (connectRun && !Running.Value() && connectRun->Finished()) GiveUpConnect();
    StepRunningState();
    // Takes deviceMutex itself, so this method must not hold it when calling.
    batches.Step(LatencySteps(), deviceMutex);
    // One line per open once frames flow, so a run's log shows that the server was heard.
    if (!firstFrameLogged && !batches.queued.empty() && !batches.queued.back().empty())
    {
        const OptiTrackFrameRecord& r = batches.queued.back().front();
        LogMessage("OptiTrack", LogLevel_Info, "\"%s\" received frame %d with %d rigid bodies", NameText().c_str(),
                   r.frameNumber, int(r.rigidBodies.size()));
        firstFrameLogged = true;
    }
    // Frames that were not whole are dropped by the client; the last good record stays.
    const int refused = client ? client->refusedFrames.load() : 0;
    // Acts when the total has grown. If it reads 0, 2, 2, 5 over four steps, the device log gets
    // lines for 2 and 5, while the program log gets one warning, at 2.
    if (refused > refusalsLogged)
    {
        if (refusalsLogged == 0)
            LogMessage("OptiTrack", LogLevel_Warning, "\"%s\" dropped a frame that was not whole: %s",
                       NameText().c_str(), client->LastRefusal().c_str());
        dataLog.AppendLine("Dropped %d frames that were not whole (%s)\n", refused, client->LastRefusal().c_str());
        refusalsLogged = refused;
    }
}

// The pointer leads into the queue itself, so it must not be kept across a RefreshStatus step or
// ForgetLatencyQueue.
const OptiTrackFrameRecord* OptiTrackReceiverDeviceNode::FrontRecord() const
{
    const std::vector<OptiTrackFrameRecord>* oldest = batches.Oldest();
    return oldest && !oldest->empty() ? &oldest->front() : nullptr;
}

void OptiTrackReceiverDeviceNode::ForgetLatencyQueue()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    batches.queued.clear();
}

const vxnatnet::RigidBody* OptiTrackReceiverDeviceNode::FrontBody(int id) const
{
    const OptiTrackFrameRecord* r = FrontRecord();
    // A record can still be queued after the client is gone, so a switched-off device reports no
    // body. Refusing negative ids keeps the -1 of untracked bodies from matching.
    if (!client || id < 0 || !r) return nullptr;
    for (const vxnatnet::RigidBody& b : r->rigidBodies)
        if (b.id == id) return &b;
    return nullptr;
}

// On false, out is left as it was, so the caller can keep its last value. An unknown id, an
// untracked body and an empty queue all end this way.
bool OptiTrackReceiverDeviceNode::ReadTrackerPosition(int id, glm::vec3& out)
{
    const vxnatnet::RigidBody* b = FrontBody(id);
    if (!b) return false;
    out = {b->x, b->y, b->z};
    return true;
}

bool OptiTrackReceiverDeviceNode::ReadTrackerOrientation(int id, glm::vec3& out)
{
    const vxnatnet::RigidBody* b = FrontBody(id);
    if (!b) return false;
    // The record keeps the quaternion, and the conversion to degrees happens at every read. With
    // orientation switched off, the zeroed quaternion comes out as zero angles.
    out = BodyEulerDegrees(*b);
    return true;
}

// The keys must match those in ReadDeviceJson. Unicast is not written because reading derives it
// from the connection type.
void OptiTrackReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Autodetect");
    w.Bool(Autodetect);
    w.Key("Selected server");
    w.Int(selectedServer);
    w.Key("Local address");
    w.String(LocalAddress);
    w.Key("Multicast address");
    w.String(MulticastAddress);
    w.Key("Server address");
    w.String(ServerAddress);
    w.Key("Server command port");
    w.Int(ServerCommandPort);
    w.Key("Connection data port");
    w.Int(ConnectionDataPort);
    w.Key("Connection type");
    w.Int(ConnectionTypeIndex);
    w.Key("Latency");
    w.Int(LatencySteps());
    WriteDataTypeFlags(w, kOptiTrackDataTypeNames, std::vector<bool>(std::begin(DataTypes), std::end(DataTypes)));
    w.EndObject();
}

void OptiTrackReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const auto autodetect = value.FindMember("Autodetect");
    // A missing key keeps the present setting, whereas a present value other than true switches
    // auto-detect off.
    if (autodetect != value.MemberEnd()) Autodetect = autodetect->value.IsTrue();
    int number = 0;
    if (ReadJsonInt("Selected server", value, number))
    {
        // A project saved with a server chosen loads with none while none has been found.
        selectedServer = DiscoveredServers().empty() ? -1 : number;
        // The stored number is not checked against the list's length here; Open does that before
        // using it.
        serverListIndex = selectedServer + 1;
    }
    ReadJsonString("Local address", value, LocalAddress);
    ReadJsonString("Multicast address", value, MulticastAddress);
    ReadJsonString("Server address", value, ServerAddress);
    if (ReadJsonInt("Server command port", value, number)) ServerCommandPort = std::clamp(number, 0, 65535);
    if (ReadJsonInt("Connection data port", value, number)) ConnectionDataPort = std::clamp(number, 0, 65535);
    if (ReadJsonInt("Connection type", value, number))
    {
        // Anything but 1 falls back to multicast, so a stored 7 becomes 0. Unicast is set along
        // with it to keep the two fields in agreement.
        ConnectionTypeIndex = number == 1 ? 1 : 0;
        Unicast = ConnectionTypeIndex == 1;
    }
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
    ReadDataTypeFlags(value, kOptiTrackDataTypeNames, OptiTrackDataType_Count, [this](size_t i, bool on) { DataTypes[i] = on; });
}

std::string OptiTrackReceiverDeviceNode::DataText() const
{
    // Uses the same record as the position and orientation readers, so with a latency set the text
    // shows the delayed data, not the newest frame.
    const OptiTrackFrameRecord* r = FrontRecord();
    if (!r) return std::string();
    std::string text = OptiTrackPiece("Frame ID: %d\nTimestamp: %.2f\nSoftware Latency: %.2f\nSystem Latency: %.2f\n"
                             "Client Latency: %.2f\nTransit Latency: %.2f\n",
                             r->frameNumber, r->timestamp, double(r->softwareLatency), double(r->systemLatency),
                             double(r->clientLatency), double(r->transitLatency));
    for (const vxnatnet::RigidBody& b : r->rigidBodies)
    {
        const glm::vec3 e = BodyEulerDegrees(b);
        text += OptiTrackPiece("\tRigid body ID: %d\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n\t\tOrientation (x,y,z): %.2f, "
                      "%.2f, %.2f\n",
                      b.id, double(b.x), double(b.y), double(b.z), double(e.x), double(e.y), double(e.z));
    }
    for (const vxnatnet::LabeledMarker& m : r->labeledMarkers)
        text += OptiTrackPiece("\tLabeled marker ID: %d\n\t\tPosition (x,y,z): %.2f, %.2f, %.2f\n", m.id, double(m.x),
                      double(m.y), double(m.z));
    return text;
}

void OptiTrackReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::LabelText("Local address", "%s", LocalAddress.c_str());
            if (!Unicast) ImGui::LabelText("Multicast address", "%s", MulticastAddress.c_str());
            ImGui::LabelText("Connection data port", "%d", ConnectionDataPort);
            ImGui::LabelText("Server command port", "%d", ServerCommandPort);
            ImGui::LabelText("Server address", "%s", ServerAddress.c_str());
            DrawLatencyField();
        }
        else
        {
            ImGui::Checkbox("Auto-detect", &Autodetect);
            // Where the device runs is chosen in both modes: the open needs a network adapter
            // ticked here, and a search finds servers, not the machine that is to connect.
            DrawRunOnSelector(1);
            if (!Autodetect)
            {
                const char* types[] = {"Multicast", "Unicast"};
                // The combo changes ConnectionTypeIndex in place; Unicast, which FillConnectParams
                // reads, has to follow it by hand.
                if (ImGui::Combo("Connection type", &ConnectionTypeIndex, types, 2))
                    Unicast = ConnectionTypeIndex == 1;
                if (!Unicast)
                {
                    char group[64];
                    // ImGui edits a fixed buffer, so the string is copied in on each draw and
                    // taken back when the user has changed it. This buffer has room for 63
                    // characters and the terminator.
                    CopyTextToBuffer(group, sizeof group, MulticastAddress);
                    if (ImGui::InputText("Multicast address", group, sizeof group)) MulticastAddress = group;
                }
                const int lo = 0, hi = 65535;
                InputIntStepper("Connection data port", &ConnectionDataPort, &lo, &hi, "%d");
                InputIntStepper("Server command port", &ServerCommandPort, &lo, &hi, "%d");
                char server[256];
                CopyTextToBuffer(server, sizeof server, ServerAddress);
                if (ImGui::InputText("Server address", server, sizeof server)) ServerAddress = server;
            }
            else
            {
                // Drawing works on a copy, so serversLock is not held during the UI calls and
                // SelectServer can take it again below.
                const std::vector<vxnatnet::DiscoveredServer> list = DiscoveredServers();
                std::vector<std::string> labels{"None"};
                for (const vxnatnet::DiscoveredServer& s : list) labels.push_back(DiscoveredServerLabel(s));
                // A loaded selection can point past the present list, and labels is indexed with
                // this row just below.
                if (serverListIndex < 0 || serverListIndex >= int(labels.size())) serverListIndex = 0;
                // The labels carry host names from the network: drawn whole, each row under its
                // own id, never read as label markup.
                if (BeginNameCombo("Discovered servers", labels[std::size_t(serverListIndex)]))
                {
                    for (int i = 0; i < int(labels.size()); ++i)
                        if (NameSelectable(labels[std::size_t(i)], i, i == serverListIndex)) SelectServer(i - 1);
                    ImGui::EndCombo();
                }
                if (ImGui::Button("Refresh list")) RefreshServerList();
            }
        }
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        for (int i = 0; i < OptiTrackDataType_Count; ++i)
        {
            // ImGui needs a plain bool to write to; the atomic shared with the receive thread is
            // set when the box changes.
            bool on = DataTypes[i];
            if (ImGui::Checkbox(kOptiTrackDataTypeNames[i], &on)) DataTypes[i] = on;
        }
        const std::string text = DataText();
        // With no record queued the log is left alone, so messages about the search or a failed
        // connect stay readable.
        if (!text.empty())
        {
            // Clearing before the append shows the current record instead of piling up one copy
            // per draw.
            if (dataLog.Running) dataLog.Clear();
            dataLog.AppendLine("%s", text.c_str());
        }
        dataLog.Draw(true);
    }
}
