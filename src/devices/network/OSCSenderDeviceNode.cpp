/*
 * Turns the values queued during a frame into OSC datagrams sent from one UDP socket.
 * RefreshStatus drives Open, which takes a local port from a counter shared by the senders, builds
 * the destination endpoint and binds. Queue then collects messages in mQueue, and Update encodes,
 * sends and drops them. mOpen and mSocket are separate states: a device running on another machine
 * is open without a socket, so Queue and Update test the socket. Disable undoes an opening, and
 * the device can be opened again.
 */
#include "devices/network/OSCSenderDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceSourceList.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "devices/DeviceTypes.h"
#include "devices/LocalMachineRole.h"
#include "devices/network/OscCodec.h"
#include "devices/network/OscNetwork.h"
#include "platform_app/AppNetworkContext.h"
#include "remote_net/SendingDatagramSocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace asio = boost::asio;
using asio::ip::udp;

namespace
{
constexpr const char* kOSCSenderDeviceNodeTypeName = "OSCSender";
constexpr int32_t kFirstLocalPort = 30000;
constexpr int32_t kWrappedLocalPort = 30265;

void AdvanceLocalPort()
{
    int32_t& next = NextOscLocalPort();
    // 65534 is the last port handed out: the step from it gives 65535, which becomes 30265.
    if (++next >= 65535) next = kWrappedLocalPort;
}

// Whether a TCP socket can bind 127.0.0.1 on the port: the probe that steps past ports in use.
bool PortInUse(int32_t port)
{
    asio::ip::tcp::acceptor probe(AppNetworkContext());
    boost::system::error_code ec;
    probe.open(asio::ip::tcp::v4(), ec);
    if (!ec) probe.bind({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    // Only an address in use counts; another error reads as not in use, which ends the search in
    // Open. The probe gives its port back when it is destroyed on return.
    return ec == asio::error::address_in_use;
}
}

int32_t& NextOscLocalPort()
{
    static int32_t next = kFirstLocalPort;
    return next;
}

OSCSenderDeviceNode::OSCSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_OscSender, position),
      DestinationAddress(this, kOscDestinationAddressPropertyId, std::string("127.0.0.1"), RecordPropertyChange),
      SendAsBundle(this, kOscSendAsBundlePropertyId, false, RecordPropertyChange)
{
    AddProperty(&DestinationAddress);
    AddProperty(&SendAsBundle);
    IsSender = true;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    Port.SetSilently(kOscSenderDefaultPort);
}

OSCSenderDeviceNode::~OSCSenderDeviceNode() { CloseSocket(); }

// Closing cancels sends still pending; their completions own their bytes and touch nothing of this
// object. mOpen is left to the caller.
void OSCSenderDeviceNode::CloseSocket()
{
    if (!mSocket) return;
    boost::system::error_code ignored;
    mSocket->close(ignored);
    mSocket.reset();
    mLocalPort = 0;
}

bool OSCSenderDeviceNode::Open()
{
    if (mOpen) return false;
    mSource.clear();
    // The run-on selection names a network adapter: the datagrams leave from its address.
    bool isLocal = false;
    if (!Enable(isLocal, mSource, DeviceFamily_Network)) return false;
    // Open with no socket: Queue refuses here and Update keeps the queue empty, because the other
    // machine does the sending.
    if (!isLocal)
    {
        mOpen = true;
        return true;
    }
    // The counter moves on before the bind is tried, so a failed attempt uses up its port too. The
    // first open takes 30000 and leaves 30001 for the next.
    const int32_t localPort = NextOscLocalPort();
    AdvanceLocalPort();
    std::string error;
    udp::endpoint from;
    if (DestinationAddress.Value().empty()) error = "Invalid IP address";
    if (!error.empty() || !MakeOscEndpoint(DestinationAddress.Value(), Port.Value(), mDestination, error))
    {
        // The address's fault or the port's (a project can store any number as the port).
        LogMessage("OSC", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        mLog.AppendLine("%s.\n", error.c_str());
        return false;
    }
    if (!MakeOscEndpoint(mSource, localPort, from, error))
    {
        // An adapter known only by an IPv6 address: the sender's socket is IPv4.
        mLog.AppendLine("Failed to bind.\n\t%s\n", error.c_str());
        LogMessage("OSC", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        return false;
    }
    auto socket = std::make_unique<udp::socket>(AppNetworkContext());
    boost::system::error_code ec;
    OpenSendingDatagramSocket(*socket, udp::v4(), ec);
    if (!ec) socket->bind(from, ec);
    // The socket becomes the member only once it is open and bound; on an error the local one is
    // closed as it goes out of scope.
    if (!ec)
    {
        mSocket = std::move(socket);
        mLocalPort = localPort;
        mOpen = true;
        ClearLog();
        return true;
    }
    // This path returns true with mOpen still false, so a taken port does not count as a failed
    // open and "Send" stays on. With 30000 taken and 30001 probed as in use, the next try binds
    // 30002.
    if (ec == asio::error::address_in_use)
    {
        // Step past the ports in use; the next device frame opens again with the probed port.
        for (int tries = 0; tries < 65536 && PortInUse(NextOscLocalPort()); ++tries) AdvanceLocalPort();
        ClearLog();
        return true;
    }
    mLog.AppendLine("Failed to bind.\n\t%s\n", ec.message().c_str());
    LogMessage("OSC", LogLevel_Error, "Failed to initialize device: %s", ec.message().c_str());
    return false;
}

void OSCSenderDeviceNode::RefreshStatus()
{
    // A failed open switches "Send" off as an edit, so the undo history and the cluster's
    // copies of this device show it off too rather than "Sending" over no socket.
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

bool OSCSenderDeviceNode::Queue(const std::string& address, const OscArgument* argument)
{
    // Tested before the address, so a device that cannot send gives no warning about one.
    if (!mSocket || LocalMachineIsBackup()) return false;
    if (address.empty() || address.front() != '/')
    {
        if (std::find(mRefusedAddresses.begin(), mRefusedAddresses.end(), address) == mRefusedAddresses.end())
        {
            LogMessage("OSC", LogLevel_Warning, "\"%s\" did not send to \"%s\": an OSC address starts with \"/\"",
                       NameText().c_str(), address.c_str());
            // Bounded: an address that changes every frame is told again after a while.
            if (mRefusedAddresses.size() >= 16) mRefusedAddresses.clear();
            mRefusedAddresses.push_back(address);
        }
        return false;
    }
    // With bundling on, 1 and then 2 for /a make one message with two arguments; with it off they
    // make two messages.
    if (argument && SendAsBundle.Value())
    {
        for (OscMessage& queued : mQueue)
        {
            if (queued.address != address || queued.arguments.empty()) continue;
            queued.arguments.push_back(*argument);
            return true;
        }
    }
    OscMessage message;
    message.address = address;
    if (argument) message.arguments.push_back(*argument);
    mQueue.push_back(std::move(message));
    return true;
}

void OSCSenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Cleared even when nothing is queued, so a running log shows only the latest update.
    ClearLog();
    // Without a sender here nothing may wait in the queue (see Queue).
    if (!mSocket) mQueue.clear();
    if (mQueue.empty()) return;
    // Queue already refuses on a Backup; this drops what was queued before the machine became one.
    if (LocalMachineIsBackup())
    {
        mQueue.clear();
        return;
    }
    mLog.AppendLine("%s", FormatOscMessages(mQueue).c_str());
    if (LogMessages.Value())
    {
        char destination[128];
        std::snprintf(destination, sizeof destination, "IP: %s, Port: %d", DestinationAddress.Value().c_str(), Port.Value());
        LogMessage(kOSCSenderDeviceNodeTypeName, LogLevel_Info, "%s\" sending \"%s\" to \"%s\"", NameText().c_str(), "OSC data", destination);
    }
    // One datagram leaves per message, so a bundled address travels as a single message with
    // several arguments.
    for (const OscMessage& message : mQueue)
    {
        auto datagram = std::make_shared<std::vector<uint8_t>>(EncodeOscMessage(message));
        // A message whose encoding is empty is skipped, and the rest still go out.
        if (datagram->empty()) continue;
        // The completion holds the bytes until the send is done (or cancelled by a close).
        mSocket->async_send_to(asio::buffer(*datagram), mDestination,
                               [datagram](const boost::system::error_code&, std::size_t) {});
    }
    // The queue can be emptied while sends are pending, since each datagram is an encoded copy.
    mQueue.clear();
}

// Messages still queued stay until the next Update, which drops them for want of a socket. A
// device that was not open only has its states reset, with no log line.
void OSCSenderDeviceNode::Disable()
{
    if (mOpen)
    {
        LogMessage("Device", LogLevel_Info, "\"%s\" disabled", NameText().c_str());
        nodeFlags &= ~DeviceFlag_RunsElsewhere;
        CloseSocket();
    }
    mOpen = false;
    EnabledState.store(false);
}

void OSCSenderDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Send as bundle");
    writer.Bool(SendAsBundle.Value());
    writer.Key("Destination Address");
    writer.String(DestinationAddress.Value());
    writer.Key("Destination Port");
    writer.Int(Port.Value());
    writer.EndObject();
}

void OSCSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    // FindMember needs an object, so any other value leaves the settings as they are. A missing
    // key likewise keeps its current value.
    if (!value.IsObject()) return;
    const auto bundle = value.FindMember("Send as bundle");
    // Anything but a JSON true, such as the number 1, reads as false.
    if (bundle != value.MemberEnd()) SendAsBundle.SetSilently(bundle->value.IsTrue());
    std::string address;
    if (ReadJsonString("Destination Address", value, address)) DestinationAddress.SetSilently(address);
    int port = 0;
    if (ReadJsonInt("Destination Port", value, port)) Port.SetSilently(port);
}

void OSCSenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // Open fixes mDestination, so an edit under a running sender would not reach its
        // datagrams; the fields show only while it is stopped.
        if (Running.Value())
            DrawRunningStreamRows("Address", DestinationAddress.Value(), Port.Value());
        else
        {
            DrawRunOnSelector(DeviceFamily_Network);
            // The field holds 30 characters, as stored projects expect.
            DrawDeviceAddressField(DestinationAddress, "Address##osc", 30);
            // ImGui hides the text from "##" on but counts it in the widget's ID.
            DrawDevicePortField(*this, "Port##osc");
        }
        DrawLogEveryMessageOption(*this);
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) mLog.Draw(true);
}

void OSCSenderDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Send");
    if (Running.Value())
    {
        // Queue reads this setting at each call, so a change affects later values and leaves
        // queued messages as they are.
        bool bundle = SendAsBundle.Value();
        if (ImGui::Checkbox("Send as bundle", &bundle)) SendAsBundle.Set(bundle);
    }
    DrawDeviceActivity(Running.Value(), "Sending");
}
