#include "devices/network/TUIOReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "devices/network/vxReceiverUDP.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cstdio>
#include <imgui.h>

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace
{
// A whole UDP datagram: trackers bundle every cursor of a frame into one.
constexpr size_t kTuioReceiveSize = 65536;
}  // namespace

// The socket side. Receive completions hold it by shared pointer, so a completion that comes
// after the device has closed (or gone) finds the closing flag set and touches nothing else.
// The socket on the adapter's address hears only what is sent to that address; a tracker that
// broadcasts its cursors onto the show network reaches the adapter's broadcast sockets, each a
// listener of its own feeding the one decoder.
struct TUIOReceiverDeviceNode::Receiver
{
    struct Listener
    {
        explicit Listener(asio::io_context& context) : socket(context), buffer(kTuioReceiveSize) {}
        udp::socket socket;
        udp::endpoint sender;
        std::vector<uint8_t> buffer;
    };

    explicit Receiver(asio::io_context& context) : context(context)
    {
        listeners.push_back(std::make_unique<Listener>(context));
    }

    udp::socket& Main() { return listeners.front()->socket; }
    const udp::socket& Main() const { return listeners.front()->socket; }

    // Adds the adapter's broadcast sockets at the port the main socket is bound to; what
    // could not be added is in broadcastProblem (the receiver works without it).
    void AddBroadcastListeners()
    {
        boost::system::error_code ec;
        const udp::endpoint bound = Main().local_endpoint(ec);
        if (ec) return;
        for (udp::socket& socket : OpenAdapterBroadcastListeners(context, bound, broadcastProblem))
        {
            auto listener = std::make_unique<Listener>(context);
            listener->socket = std::move(socket);
            listeners.push_back(std::move(listener));
        }
    }

    void CloseAll()
    {
        closing = true;
        boost::system::error_code ignored;
        for (const auto& listener : listeners) listener->socket.close(ignored);
    }

    asio::io_context& context;
    std::vector<std::unique_ptr<Listener>> listeners;  // the bound socket first
    std::string broadcastProblem;
    TuioCursorDecoder decoder;
    bool closing = false;
    TUIOReceiverDeviceNode* owner = nullptr;
    // Malformed elements since the last device frame, and the first one's reason.
    int rejected = 0;
    std::string firstProblem;
    // Receive errors since the last device frame; past the limit the sockets wait for the next
    // device frame before they listen again, so that errors coming back at once cannot hold the
    // network poll.
    int errorsThisFrame = 0;
    std::vector<Listener*> waitingForFrame;
    udp::endpoint lastSender;

    static void ListenAll(const std::shared_ptr<Receiver>& self)
    {
        for (const auto& listener : self->listeners) Listen(self, *listener);
    }

    static void Listen(const std::shared_ptr<Receiver>& self, Listener& listener)
    {
        if (self->closing || !listener.socket.is_open()) return;
        listener.socket.async_receive_from(
            asio::buffer(listener.buffer), listener.sender,
            [self, &listener](const boost::system::error_code& ec, std::size_t size) { OnReceive(self, listener, ec, size); });
    }

    static void OnReceive(const std::shared_ptr<Receiver>& self, Listener& listener, const boost::system::error_code& ec,
                          std::size_t size)
    {
        if (self->closing) return;
        if (ec)
        {
            // A transient error (a port-unreachable answer, an interrupted call, buffers short
            // for a moment) leaves the socket sound: reception goes on.
            if (self->errorsThisFrame++ == 0) LogMessage("TUIO", LogLevel_Error, "Error: %s", ec.message().c_str());
            if (!vxReceiverUDP::IsTransientReceiveError(ec))
                LogMessage("TUIO", LogLevel_Error, "Receiving stopped; stop and start the device to receive again");
            else if (self->errorsThisFrame >= vxReceiverUDP::kFrameErrorLimit)
                self->waitingForFrame.push_back(&listener);
            else
                Listen(self, listener);
            return;
        }
        self->lastSender = listener.sender;
        const auto result = self->decoder.DecodeDatagram(listener.buffer.data(), size);
        if (result.rejected > 0)
        {
            if (self->rejected == 0) self->firstProblem = result.firstProblem;
            self->rejected += result.rejected;
        }
        Listen(self, listener);
    }
};

TUIOReceiverDeviceNode::TUIOReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_TuioReceiver, position)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    Port.SetSilently(kTuioDefaultPort);
}

TUIOReceiverDeviceNode::~TUIOReceiverDeviceNode()
{
    Close();
    mReceiver.reset();
}

bool TUIOReceiverDeviceNode::Open()
{
    Address.clear();
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, 1);
    // The interface chosen, here or on the machine that runs the device: the "Stream" rows and
    // the saved "Address" show it either way.
    if (enabled) Address = source;
    if (!enabled || !isLocal)
    {
        mOpen = enabled;
        return enabled;
    }
    if (mOpen) return false;

    auto receiver = std::make_shared<Receiver>(AppNetworkContext());
    receiver->owner = this;
    receiver->decoder.onChanged = [this](const TuioCursorRecord& c, bool) { OnCursorChanged(c); };
    receiver->decoder.onRemoved = [this](const TuioCursorRecord& c) { OnCursorRemoved(c); };
    boost::system::error_code ec;
    udp::endpoint local;
    if (Address.empty())
        local = udp::endpoint(udp::v4(), static_cast<unsigned short>(Port.Value()));
    else
    {
        const asio::ip::address address = asio::ip::make_address(Address, ec);
        if (!ec) local = udp::endpoint(address, static_cast<unsigned short>(Port.Value()));
    }
    if (!ec && (Port.Value() < 0 || Port.Value() > 65535)) ec = asio::error::invalid_argument;
    if (!ec) receiver->Main().open(local.protocol(), ec);
    if (!ec) receiver->Main().bind(local, ec);
    if (ec)
    {
        mLog.AppendLine("Failed to bind.\n");
        LogAndForward("TUIO", LogLevel_Error, "Failed to initialise device: %s", ec.message().c_str());
        receiver->CloseAll();
        return false;
    }
    receiver->AddBroadcastListeners();
    // A receiver of an earlier open is replaced.
    if (mReceiver) mReceiver->CloseAll();
    mReceiver = receiver;
    Receiver::ListenAll(mReceiver);
    mOpen = true;
    if (mLog.Running) mLog.Clear();
    if (!mReceiver->broadcastProblem.empty())
    {
        mLog.AppendLine("%s\n", mReceiver->broadcastProblem.c_str());
        LogMessage("TUIO", LogLevel_Warning, "Device listens on %s but %s", Address.c_str(),
                   mReceiver->broadcastProblem.c_str());
    }
    return true;
}

void TUIOReceiverDeviceNode::Close()
{
    NoteDeviceDisabled(*this);
    if (!mOpen) return;
    if (mReceiver)
    {
        // Closing stops the callbacks at once; the cursors stay for the readers.
        mReceiver->CloseAll();
        mReceiver.reset();
    }
    mOpen = false;
}

int32_t TUIOReceiverDeviceNode::BoundPort() const
{
    if (!mReceiver || !mReceiver->Main().is_open()) return 0;
    boost::system::error_code ec;
    const auto local = mReceiver->Main().local_endpoint(ec);
    return ec ? 0 : local.port();
}

void TUIOReceiverDeviceNode::RefreshStatus()
{
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, [this] {
        if (mReceiver)
        {
            mReceiver->errorsThisFrame = 0;
            const std::vector<Receiver::Listener*> waiting = std::move(mReceiver->waitingForFrame);
            mReceiver->waitingForFrame.clear();
            for (Receiver::Listener* listener : waiting) Receiver::Listen(mReceiver, *listener);
        }
        // Malformed tracker input is reported once a device frame, not once a datagram.
        if (mReceiver && mReceiver->rejected > 0)
        {
            LogMessage("TUIO", LogLevel_Warning, "\"%s\" ignored %d malformed TUIO element(s): %s", NameText().c_str(),
                       mReceiver->rejected, mReceiver->firstProblem.c_str());
            mReceiver->rejected = 0;
            mReceiver->firstProblem.clear();
        }
        // With "Log every message", a device frame whose cursors changed gives one line.
        if (mCursorsChanged && LogMessages.Value())
        {
            std::string from = "Someone";
            if (mReceiver)
                from = PeerAddressText(mReceiver->lastSender.address().to_string(), mReceiver->lastSender.port());
            LogMessage("TUIOReceiver", LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(),
                       CursorSummary().c_str(), from.c_str());
        }
        mCursorsChanged = false;
    });
}

void TUIOReceiverDeviceNode::OnCursorChanged(const TuioCursorRecord& cursor)
{
    AddOrUpdateCursor(cursor);
    if (RelayActive) RelayData(WriteTuioCursorRelay(cursor, NameText()));
}

void TUIOReceiverDeviceNode::OnCursorRemoved(const TuioCursorRecord& cursor)
{
    // Every cursor of the source leaves, not only the removed one; the living ones come back,
    // appended, with their next update.
    RemoveCursorsOfSource(cursor.source);
    if (RelayActive) RelayData(WriteTuioRemovalRelay(NameText()));
}

bool TUIOReceiverDeviceNode::HandleMessage(const std::string& text)
{
    const TuioRelayReading reading = ReadTuioRelay(text);
    switch (reading.kind)
    {
    case TuioRelayReading::Removal: RemoveCursorsOfSource(reading.removedSource); return true;
    case TuioRelayReading::Cursor: AddOrUpdateCursor(reading.cursor); return true;
    case TuioRelayReading::Incomplete:
        LogMessage("TUIO", LogLevel_Warning, "\"%s\" ignored a relayed cursor: %s", NameText().c_str(), reading.problem.c_str());
        return false;
    default: return false;
    }
}

void TUIOReceiverDeviceNode::AddOrUpdateCursor(const TuioCursorRecord& cursor)
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    mCursorsChanged = true;
    for (TuioCursorRecord& known : mCursors)
        if (known.sessionId == cursor.sessionId)
        {
            known = cursor;
            return;
        }
    // The list is bounded as each tracker's state is.
    if (mCursors.size() < TuioCursorDecoder::kMaxCursorsPerSource * 4) mCursors.push_back(cursor);
}

void TUIOReceiverDeviceNode::RemoveCursorsOfSource(const std::string& source)
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    mCursorsChanged = true;
    mCursors.erase(std::remove_if(mCursors.begin(), mCursors.end(), [&](const TuioCursorRecord& c) { return c.source == source; }),
                   mCursors.end());
}

std::vector<TuioCursorRecord> TUIOReceiverDeviceNode::Cursors() const
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    return mCursors;
}

bool TUIOReceiverDeviceNode::CursorAt(int index, TuioCursorRecord& out) const
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    if (index < 0 || static_cast<size_t>(index) >= mCursors.size()) return false;
    out = mCursors[static_cast<size_t>(index)];
    return true;
}

std::string TUIOReceiverDeviceNode::CursorText() const
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    std::string text;
    char block[512];
    for (size_t i = 0; i < mCursors.size(); ++i)
    {
        const TuioCursorRecord& c = mCursors[i];
        std::snprintf(block, sizeof block,
                      "Index: %d\nSource name: %s\n\tPosition: x = %.2f, y = %.2f\n\tVelocity: x = %.2f, y = %.2f\n\tAcceleration: %.2f\n",
                      static_cast<int>(i), c.source.c_str(), c.x, c.y, c.velocityX, c.velocityY, c.acceleration);
        text += block;
    }
    return text;
}

std::string TUIOReceiverDeviceNode::CursorSummary() const
{
    std::lock_guard<std::mutex> lock(mCursorLock);
    char part[96];
    std::snprintf(part, sizeof part, "%zu cursor(s)", mCursors.size());
    std::string text = part;
    const size_t shown = std::min<size_t>(mCursors.size(), 8);
    for (size_t i = 0; i < shown; ++i)
    {
        const TuioCursorRecord& c = mCursors[i];
        std::snprintf(part, sizeof part, "%s %d (%.2f, %.2f)", i == 0 ? ":" : ";", c.sessionId, c.x, c.y);
        text += part;
    }
    if (shown < mCursors.size()) text += "; ...";
    return text;
}

void TUIOReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            DrawRunningStreamRows("Address", Address, Port.Value());
        else
        {
            DrawRunOnSelector(DeviceFamily_Network);
            DrawDevicePortField(*this);
        }
        // The switch of the cursor line each device frame writes while cursors move, which
        // would otherwise fill the log for as long as the show runs.
        DrawLogEveryMessageOption(*this);
        DrawTransmitOption();
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const std::string text = CursorText();
        if (!text.empty())
        {
            if (mLog.Running) mLog.Clear();
            mLog.AppendLine("%s", text.c_str());
        }
        mLog.Draw(true);
    }
}

void TUIOReceiverDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
}

void TUIOReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Member("Address", Address);
    writer.Key("Local Port");
    writer.Int(Port.Value());
    writer.EndObject();
}

void TUIOReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    ReadJsonString("Address", value, Address);
    int port = Port.Value();
    if (ReadJsonInt("Local Port", value, port)) Port.SetSilently(port);
}
