#include "devices/tracking/natnet/NatNetClient.h"

#include "platform/NetworkInterfaces.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>

namespace asio = boost::asio;

namespace vxnatnet
{
namespace
{
constexpr int kPollMs = 50;
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr int kConnectTries = 4;  // server-info waits of half a second each
constexpr auto kKeepAliveEvery = std::chrono::seconds(1);

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::mutex gTargetsLock;
std::vector<DiscoveryTarget> gTargets;  // empty: the default
}  // namespace

// One IPv4 datagram socket on Asio, waited on with poll so that its owner's thread sees its
// stop flag between waits.
class UdpSocket
{
public:
    UdpSocket() { socket.open(asio::ip::udp::v4(), ec); }
    ~UdpSocket() { Close(); }
    bool Ok() const { return socket.is_open() && !ec; }
    bool Bind(const std::string& address, uint16_t port, bool shared)
    {
        auto a = asio::ip::address_v4::any();
        if (!address.empty()) a = asio::ip::make_address_v4(address, ec);
        if (ec) return false;
        if (shared) socket.set_option(asio::socket_base::reuse_address(true), ec);
        socket.bind(asio::ip::udp::endpoint(a, port), ec);
        return !ec;
    }
    // Joins group; the socket then takes that group's datagrams only, not those of the groups
    // other sockets of its port joined (another server's stream on the same data port).
    bool Join(const std::string& group, const std::string& interfaceAddress)
    {
        if (!vxplatform::IsIpv4MulticastGroup(group)) return false;
        std::string why;
        if (!vxplatform::HearOnlyJoinedGroups(socket.native_handle(), why)) return false;
        const auto g = asio::ip::make_address_v4(group, ec);
        auto nic = asio::ip::address_v4::any();
        if (!ec && !interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
        if (!ec) socket.set_option(asio::ip::multicast::join_group(g, nic), ec);
        return !ec;
    }
    void AllowBroadcast() { socket.set_option(asio::socket_base::broadcast(true), ec); }
    bool SendTo(const std::string& bytes, const std::string& address, uint16_t port)
    {
        boost::system::error_code e;
        const auto a = asio::ip::make_address_v4(address, e);
        if (!e) socket.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(a, port), 0, e);
        return !e;
    }
    // Waits at most timeoutMs; the datagram's length (0: none came, -1: error or too long).
    int Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs, std::string* from = nullptr,
                uint16_t* fromPort = nullptr)
    {
        if (!socket.is_open()) return -1;
        pollfd p{socket.native_handle(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return ready < 0 ? -1 : 0;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = ::recvfrom(socket.native_handle(), buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) return 0;
        if (std::size_t(n) > capacity) return -1;
        if (from) *from = asio::ip::address_v4(ntohl(sender.sin_addr.s_addr)).to_string();
        if (fromPort) *fromPort = ntohs(sender.sin_port);
        return int(n);
    }
    int Handle() { return socket.native_handle(); }
    void Close()
    {
        boost::system::error_code e;
        if (socket.is_open()) socket.close(e);
    }

private:
    asio::io_context context;
    asio::ip::udp::socket socket{context};
    boost::system::error_code ec;
};

namespace
{
bool IsNumericIpv4(const std::string& text)
{
    boost::system::error_code ec;
    asio::ip::make_address_v4(text, ec);
    return !ec;
}

// The local address the system would send to `server` from (no traffic: a datagram socket's
// connect only picks the route).
std::string LocalAddressTowards(const std::string& server)
{
    asio::io_context context;
    asio::ip::udp::socket s(context);
    boost::system::error_code ec;
    s.open(asio::ip::udp::v4(), ec);
    const auto a = asio::ip::make_address_v4(server, ec);
    if (!ec) s.connect(asio::ip::udp::endpoint(a, 9), ec);
    if (ec) return std::string();
    const auto local = s.local_endpoint(ec);
    return ec ? std::string() : local.address().to_string();
}

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

// This computer's own IPv4 addresses: the loopback network and every adapter's.
std::set<std::string> OwnAddresses()
{
    std::set<std::string> own;
    for (const vxplatform::NetworkAdapterInfo& a : vxplatform::ListNetworkAdapters())
        own.insert(a.ipv4.begin(), a.ipv4.end());
    return own;
}

// Whether a datagram's sender is one of the server's addresses.
bool FromServer(const std::set<std::string>& server, const std::string& sender) { return server.count(sender) > 0; }

// Which server an answer came from. A server on this computer that listens on every address
// hears the loopback ping and the broadcast one, and answers each from another of this
// computer's addresses; only one server can hold a command port here, so the port names it.
std::pair<std::string, uint16_t> ServerKey(const DiscoveredServer& s, const std::set<std::string>& own)
{
    const bool here = IsLoopback(s.serverAddress) || own.count(s.serverAddress) > 0;
    return {here ? std::string() : s.serverAddress, s.serverCommandPort};
}

// One answer per server, in the order the servers first answered. Of a server on this
// computer the answer from an adapter's address is kept over the loopback one: it is the
// address other computers know the server by, and the network its multicast goes out on.
std::vector<DiscoveredServer> OneAnswerPerServer(std::vector<DiscoveredServer> answers, const std::set<std::string>& own)
{
    std::vector<DiscoveredServer> kept;
    for (DiscoveredServer& answer : answers)
    {
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const DiscoveredServer& k) { return ServerKey(k, own) == ServerKey(answer, own); });
        if (same == kept.end()) kept.push_back(std::move(answer));
        else if (IsLoopback(same->serverAddress) && !IsLoopback(answer.serverAddress)) *same = std::move(answer);
    }
    return kept;
}
}  // namespace

NatNetClient::NatNetClient() = default;

NatNetClient::~NatNetClient() { Disconnect(); }

void NatNetClient::SetFrameReceivedCallback(FrameCallback callback) { frameCallback = std::move(callback); }

ErrorCode NatNetClient::Connect(const ConnectParams& params)
{
    Disconnect();
    if (!IsNumericIpv4(params.serverAddress) || (!params.localAddress.empty() && !IsNumericIpv4(params.localAddress)))
        return ErrorCode_InvalidArgument;
    const std::string group = params.multicastAddress.empty() ? kDefaultMulticastGroup : params.multicastAddress;
    if (params.connectionType == ConnectionType_Multicast && !vxplatform::IsIpv4MulticastGroup(group))
        return ErrorCode_InvalidArgument;

    // The command socket's port is open to any host: only the server's datagrams are its
    // answers and, unicast, its frames; another host's are no server's word.
    std::set<std::string> from{params.serverAddress};
    if (const std::set<std::string> own = OwnAddresses(); IsLoopback(params.serverAddress) || own.count(params.serverAddress))
    {
        from.insert(own.begin(), own.end());
        from.insert("127.0.0.1");
    }

    auto command = std::make_unique<UdpSocket>();
    if (!command->Ok() || !command->Bind(params.localAddress, 0, false)) return ErrorCode_Network;
    // The server answers the connect message with its description.
    std::vector<uint8_t> buffer(kMaxDatagram);
    bool answeredInfo = false;
    for (int attempt = 0; attempt < kConnectTries && !answeredInfo; ++attempt)
    {
        if (!command->SendTo(EncodeConnect("Vorexa"), params.serverAddress, params.serverCommandPort))
            return ErrorCode_Network;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
             !answeredInfo && std::chrono::steady_clock::now() < end;)
        {
            std::string sender;
            const int n = command->Receive(buffer.data(), buffer.size(), kPollMs, &sender);
            uint16_t id = 0, length = 0;
            if (n <= 0 || !FromServer(from, sender) || !ReadHead(buffer.data(), std::size_t(n), id, length) ||
                id != Message_ServerInfo)
                continue;
            std::string error;
            answeredInfo = DecodeServerInfo(buffer.data() + 4, length, description, error);
        }
    }
    if (!answeredInfo) return ErrorCode_Network;

    std::unique_ptr<UdpSocket> data;
    if (params.connectionType == ConnectionType_Multicast)
    {
        // Linux hands multicast only to sockets bound to the group's port on every address.
        data = std::make_unique<UdpSocket>();
        if (!data->Ok() || !data->Bind(std::string(), params.serverDataPort, true) ||
            !data->Join(group, params.localAddress))
        {
            description = {};
            return ErrorCode_Network;
        }
    }
    commandSocket = std::move(command);
    dataSocket = std::move(data);
    serverAddresses = std::move(from);
    connected = params;
    connected.multicastAddress = group;
    isConnected = true;
    running = true;
    receiveThread = std::thread([this] { ReceiveLoop(); });
    return ErrorCode_OK;
}

void NatNetClient::Disconnect()
{
    running = false;
    if (receiveThread.joinable()) receiveThread.join();
    if (commandSocket && isConnected)
        commandSocket->SendTo(EncodeMessage(Message_Disconnect, std::string()), connected.serverAddress,
                              connected.serverCommandPort);
    commandSocket.reset();
    dataSocket.reset();
    isConnected = false;
}

ErrorCode NatNetClient::GetServerDescription(ServerDescription* out) const
{
    if (!out) return ErrorCode_InvalidArgument;
    if (!isConnected) return ErrorCode_InvalidOperation;
    *out = description;
    return ErrorCode_OK;
}

ErrorCode NatNetClient::SendMessageAndWait(const std::string& request, std::vector<uint8_t>& response)
{
    if (!isConnected || !commandSocket) return ErrorCode_InvalidOperation;
    std::unique_lock<std::mutex> guard(lock);
    haveAnswer = false;
    if (!commandSocket->SendTo(EncodeRequest(request), connected.serverAddress, connected.serverCommandPort))
        return ErrorCode_Network;
    if (!answered.wait_for(guard, kAnswerWait, [this] { return haveAnswer; })) return ErrorCode_Network;
    response = answer;
    return response.empty() ? ErrorCode_Other : ErrorCode_OK;
}

double NatNetClient::SecondsSinceHostTimestamp(uint64_t timestamp) const
{
    std::lock_guard<std::mutex> guard(lock);
    const double frequency = double(description.highResClockFrequency);
    if (frequency <= 0.0 || lastArrivalNs == 0) return 0.0;
    const double sinceArrival = double(NowNs() - lastArrivalNs) * 1e-9;
    return (double(int64_t(lastTransmit - timestamp))) / frequency + sinceArrival;
}

uint64_t NatNetClient::ServerClockFrequency() const
{
    std::lock_guard<std::mutex> guard(lock);
    return description.highResClockFrequency;
}

std::string NatNetClient::LastRefusal() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lastRefusal;
}

void NatNetClient::ReceiveLoop()
{
    std::vector<uint8_t> buffer(kMaxDatagram);
    auto nextKeepAlive = std::chrono::steady_clock::now() + kKeepAliveEvery;
    while (running)
    {
        // Both sockets are waited on together; each wait is short, so Disconnect is seen soon.
        pollfd p[2] = {{commandSocket->Handle(), POLLIN, 0}, {dataSocket ? dataSocket->Handle() : -1, POLLIN, 0}};
        ::poll(p, dataSocket ? 2 : 1, kPollMs);
        for (UdpSocket* s : {commandSocket.get(), dataSocket.get()})
        {
            if (!s) continue;
            std::string sender;
            const int n = s->Receive(buffer.data(), buffer.size(), 0, &sender);
            if (n <= 0) continue;
            // The data socket hears its multicast group, which any host of the network may
            // send to as the protocol has it; the command socket hears its server alone.
            if (s == commandSocket.get() && !FromServer(serverAddresses, sender)) continue;
            Dispatch(buffer.data(), std::size_t(n));
        }
        // A unicast server keeps sending to clients that say they are still there.
        if (connected.connectionType == ConnectionType_Unicast && std::chrono::steady_clock::now() >= nextKeepAlive)
        {
            commandSocket->SendTo(EncodeMessage(Message_KeepAlive, std::string()), connected.serverAddress,
                                  connected.serverCommandPort);
            nextKeepAlive = std::chrono::steady_clock::now() + kKeepAliveEvery;
        }
    }
}

void NatNetClient::Dispatch(const uint8_t* bytes, std::size_t length)
{
    uint16_t id = 0, payload = 0;
    if (!ReadHead(bytes, length, id, payload))
    {
        ++refusedFrames;
        std::lock_guard<std::mutex> guard(lock);
        lastRefusal = "message shorter than its head says";
        return;
    }
    if (id == Message_FrameOfData)
    {
        FrameOfMocapData frame;
        std::string error;
        // The frames are laid out as the NatNet version the server announced (known before
        // the receive thread started).
        if (!DecodeFrameOfData(bytes + 4, payload, frame, error, StreamVersionOf(description)))
        {
            ++refusedFrames;
            std::lock_guard<std::mutex> guard(lock);
            lastRefusal = error;
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            lastTransmit = frame.transmitTimestamp;
            lastArrivalNs = NowNs();
        }
        if (frameCallback) frameCallback(frame);
    }
    else if (id == Message_Response || id == Message_UnrecognizedRequest)
    {
        std::lock_guard<std::mutex> guard(lock);
        answer.assign(bytes + 4, bytes + 4 + (id == Message_Response ? payload : 0));
        haveAnswer = true;
        answered.notify_all();
    }
}

std::vector<DiscoveryTarget> DiscoveryTargets()
{
    {
        std::lock_guard<std::mutex> guard(gTargetsLock);
        if (!gTargets.empty()) return gTargets;
    }
    std::vector<DiscoveryTarget> out;
    if (const char* env = std::getenv("VOREXA_NATNET_DISCOVERY"))
    {
        std::stringstream list(env);
        for (std::string entry; std::getline(list, entry, ',');)
        {
            const auto colon = entry.rfind(':');
            if (colon == std::string::npos) continue;
            const int port = std::atoi(entry.c_str() + colon + 1);
            if (port > 0 && port < 65536 && IsNumericIpv4(entry.substr(0, colon)))
                out.push_back({entry.substr(0, colon), uint16_t(port)});
        }
    }
    if (!out.empty()) return out;
    // As the protocol searches: a ping to the command port of every host on each network this
    // computer is on (the broadcast address of each adapter), and this computer itself, whose
    // own servers a broadcast does not reach when the only adapter is the loopback one.
    out.push_back({"127.0.0.1", uint16_t(kDefaultCommandPort)});
    for (const vxplatform::Ipv4Broadcast& b : vxplatform::ListIpv4Broadcasts())
    {
        bool listed = false;
        for (const DiscoveryTarget& t : out) listed = listed || t.address == b.broadcast;
        if (!listed) out.push_back({b.broadcast, uint16_t(kDefaultCommandPort)});
    }
    return out;
}

void SetDiscoveryTargets(std::vector<DiscoveryTarget> targets)
{
    std::lock_guard<std::mutex> guard(gTargetsLock);
    gTargets = std::move(targets);
}

ServerDiscovery::ServerDiscovery(Callback c) : callback(std::move(c))
{
    thread = std::thread([this] { Loop(); });
}

ServerDiscovery::~ServerDiscovery()
{
    // The search waits at most one poll interval between looks at the flag.
    running = false;
    if (thread.joinable()) thread.join();
}

void ServerDiscovery::Loop()
{
    UdpSocket socket;
    if (!socket.Ok() || !socket.Bind(std::string(), 0, false)) return;
    socket.AllowBroadcast();
    std::set<std::pair<std::string, uint16_t>> found;
    std::vector<uint8_t> buffer(kMaxDatagram);
    const std::string hello = EncodeConnect("Vorexa");
    while (running)
    {
        for (const DiscoveryTarget& t : DiscoveryTargets()) socket.SendTo(hello, t.address, t.port);
        // A round's answers are told together at its end, so that a server on this computer
        // that answered from two of its addresses is told once, at the better one.
        std::vector<DiscoveredServer> answers;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
             running && std::chrono::steady_clock::now() < end;)
        {
            std::string from;
            uint16_t fromPort = 0;
            const int n = socket.Receive(buffer.data(), buffer.size(), kPollMs, &from, &fromPort);
            uint16_t id = 0, length = 0;
            if (n <= 0 || !ReadHead(buffer.data(), std::size_t(n), id, length) || id != Message_ServerInfo) continue;
            DiscoveredServer server;
            std::string error;
            if (!DecodeServerInfo(buffer.data() + 4, length, server.serverDescription, error)) continue;
            server.serverAddress = from;
            server.serverCommandPort = fromPort;
            answers.push_back(std::move(server));
        }
        if (!running) break;
        const std::set<std::string> own = OwnAddresses();
        for (DiscoveredServer& server : OneAnswerPerServer(std::move(answers), own))
        {
            if (!found.insert(ServerKey(server, own)).second) continue;
            server.localAddress = LocalAddressTowards(server.serverAddress);
            if (callback) callback(server);
        }
    }
}

ErrorCode NatNet_CreateAsyncServerDiscovery(DiscoveryHandle* handle, ServerDiscovery::Callback callback)
{
    if (!handle) return ErrorCode_InvalidArgument;
    *handle = new ServerDiscovery(std::move(callback));
    return ErrorCode_OK;
}

ErrorCode NatNet_FreeAsyncServerDiscovery(DiscoveryHandle handle)
{
    delete handle;
    return ErrorCode_OK;
}
}  // namespace vxnatnet
