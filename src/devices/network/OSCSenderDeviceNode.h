// The OSC sender device: the values the Send OSC nodes queue in a frame leave as OSC datagrams
// over UDP to one numeric IPv4 address and port, at the sender's update after the node graphs.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/network/OscMessage.h"

#include <boost/asio/ip/udp.hpp>

#include <memory>
#include <string>
#include <vector>

inline constexpr uint32_t kOscDestinationAddressPropertyId = 220;
inline constexpr uint32_t kOscSendAsBundlePropertyId = 221;
inline constexpr int kOscSenderDefaultPort = 30263;

// The local UDP port the next OSC sender binds; 30000 at start, past 65534 it goes on at 30265.
int32_t& NextOscLocalPort();

class OSCSenderDeviceNode : public VDeviceNode
{
public:
    OSCSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~OSCSenderDeviceNode() override;

    void RefreshStatus() override;
    // Sends and empties the queue; device frames, after the node graphs.
    void Update(VLayerNode* loopSource) override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void Send(const std::string& text) override { (void)text; }
    std::string PopMessage() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // Running here with a sender, or on another machine.
    bool IsOpen() const { return mOpen; }
    bool HasSender() const { return mSocket != nullptr; }
    // Queues one value for /address (a message of one argument) or, with no argument, an
    // address-only message. Only while a sender exists here and this machine is no Backup:
    // anything queued elsewhere would only wait, unbounded, for an open that may never come.
    // With "Send as bundle" a value joins the first queued message of its address as a further
    // argument; address-only messages always stand alone. An address that does not start with
    // "/" (an empty one too) is no OSC address pattern, which receivers drop: it is refused with
    // a warning, once per address. False when nothing was queued.
    bool Queue(const std::string& address, const OscArgument* argument);
    const std::vector<OscMessage>& QueuedMessages() const { return mQueue; }

    // The local port bound while open here (0 otherwise).
    int LocalPort() const { return mLocalPort; }
    // The interface address the socket binds to, the run-on source matched when opening.
    const std::string& Source() const { return mSource; }
    ScrollingLog* DataLog() override { return &mLog; }
    std::string LogText() const { return mLog.Text(); }

    VXProperty<std::string> DestinationAddress;  // 220
    VXProperty<bool> SendAsBundle;               // 221

private:
    bool Open();
    void CloseSocket();
    // The log is cleared only while it runs: a paused log keeps what the user looks at.
    void ClearLog()
    {
        if (mLog.Running.load()) mLog.Clear();
    }

    bool mOpen = false;
    std::unique_ptr<boost::asio::ip::udp::socket> mSocket;
    boost::asio::ip::udp::endpoint mDestination;
    int mLocalPort = 0;
    std::string mSource;
    std::vector<OscMessage> mQueue;
    // The addresses Queue refused (a few), so that a node asking every frame is told once.
    std::vector<std::string> mRefusedAddresses;
    ScrollingLog mLog;
};
