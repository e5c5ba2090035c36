// This program's own NatNet client: it finds servers by their answers to a connect message,
// connects to one over its command port, asks it questions and hands every frame of
// motion-capture data to a callback on its own receive thread. Frames come from the server's
// multicast group (joined on the local address) or, in unicast, to the client's command socket.
#pragma once

#include "devices/tracking/natnet/NatNetMessages.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vxnatnet
{
enum ErrorCode
{
    ErrorCode_OK = 0,
    ErrorCode_Internal,
    ErrorCode_External,
    ErrorCode_Network,
    ErrorCode_Other,
    ErrorCode_InvalidArgument,
    ErrorCode_InvalidOperation,
};

enum ConnectionType
{
    ConnectionType_Multicast = 0,
    ConnectionType_Unicast,
};

struct ConnectParams
{
    ConnectionType connectionType = ConnectionType_Multicast;
    uint16_t serverCommandPort = 0;
    uint16_t serverDataPort = 0;
    std::string serverAddress;
    std::string localAddress;
    std::string multicastAddress;  // empty: the default group
};

struct DiscoveredServer
{
    std::string localAddress;
    std::string serverAddress;
    uint16_t serverCommandPort = 0;
    ServerDescription serverDescription;
};

class UdpSocket;

class NatNetClient
{
public:
    using FrameCallback = std::function<void(const FrameOfMocapData&)>;
    NatNetClient();
    ~NatNetClient();
    NatNetClient(const NatNetClient&) = delete;
    NatNetClient& operator=(const NatNetClient&) = delete;

    void SetFrameReceivedCallback(FrameCallback callback);
    // Asks the server at the command port for its description and, once it answered, receives
    // its frames. ErrorCode_Network when no answer came in time, ErrorCode_InvalidArgument for
    // an address that is not numeric or a group outside 224.0.0.0/4.
    ErrorCode Connect(const ConnectParams& params);
    // Stops the receive thread: no frame callback after it returns. Safe when not connected.
    void Disconnect();
    ErrorCode GetServerDescription(ServerDescription* out) const;
    // A request text and the server's answer, waited for a bounded time.
    ErrorCode SendMessageAndWait(const std::string& request, std::vector<uint8_t>& response);
    // Seconds from a host-clock timestamp of the server to now, from the newest frame's
    // transmit timestamp and the local time it arrived.
    double SecondsSinceHostTimestamp(uint64_t timestamp) const;
    // The connected server's host-clock ticks per second (0 when not known). Known before the
    // receive thread starts, so every frame callback can read it.
    uint64_t ServerClockFrequency() const;
    // Frames the receive thread refused as not whole; read from any thread.
    std::atomic<int> refusedFrames{0};
    std::string LastRefusal() const;

private:
    void ReceiveLoop();
    void Dispatch(const uint8_t* bytes, std::size_t length);

    FrameCallback frameCallback;
    std::unique_ptr<UdpSocket> commandSocket;
    std::unique_ptr<UdpSocket> dataSocket;
    std::thread receiveThread;
    std::atomic<bool> running{false};
    ConnectParams connected;
    ServerDescription description;
    bool isConnected = false;
    // Whom the command socket takes datagrams from: the server's address, and, for a server on
    // this computer, any of this computer's addresses (it may answer from another of them).
    std::set<std::string> serverAddresses;

    mutable std::mutex lock;  // the answer slot, the clock pairing, the last refusal
    std::condition_variable answered;
    bool haveAnswer = false;
    std::vector<uint8_t> answer;
    uint64_t lastTransmit = 0;
    int64_t lastArrivalNs = 0;
    std::string lastRefusal;
};

// Where discovery sends its connect message: the default command port of this computer
// (127.0.0.1) and of every host on the local networks (each adapter's broadcast address);
// answers are taken from any host. VOREXA_NATNET_DISCOVERY, "address:port" entries (comma
// separated), replaces the list.
struct DiscoveryTarget
{
    std::string address;
    uint16_t port = 0;
};
std::vector<DiscoveryTarget> DiscoveryTargets();
// Tests set the targets directly; an empty list returns to the default.
void SetDiscoveryTargets(std::vector<DiscoveryTarget> targets);

// A running search: a thread that sends the connect message to the targets about once a second
// and, at the end of each second, calls the callback once per server that answered for the
// first time (address and command port). A server on this computer is one server, however
// many of this computer's addresses it answered from.
class ServerDiscovery
{
public:
    using Callback = std::function<void(const DiscoveredServer&)>;
    explicit ServerDiscovery(Callback callback);
    // Stops the search: no callback after it returns.
    ~ServerDiscovery();

private:
    void Loop();
    Callback callback;
    std::atomic<bool> running{true};
    std::thread thread;
};

// The library's calls by their usual names: a discovery handle made and freed.
using DiscoveryHandle = ServerDiscovery*;
ErrorCode NatNet_CreateAsyncServerDiscovery(DiscoveryHandle* handle, ServerDiscovery::Callback callback);
ErrorCode NatNet_FreeAsyncServerDiscovery(DiscoveryHandle handle);
}  // namespace vxnatnet
