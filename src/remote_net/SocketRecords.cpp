#include "remote_net/SocketRecords.h"

#include "platform/AdapterBroadcastSockets.h"
#include "platform/NetworkInterfaces.h"
#include "remote_net/SendingDatagramSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

namespace
{
// Each diagnostic line leaves at once, so that a watcher of the output sees it when it happens.
void Print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void PrintResult(const char* family, const std::string& address)
{
    std::printf("%s : %s\n", family, address.c_str());
    std::fflush(stdout);
}

// The port as decimal text; a negative port keeps its sign (and then does not resolve).
std::string PortText(int32_t port) { return std::to_string(port); }

// The system's resolver takes a numeric service past 65535 modulo 65536 (70000 becomes 4464):
// such a port is refused as unresolvable rather than bound or reached on a port nobody chose.
bool PortFitsTheWire(int32_t port) { return port >= 0 && port <= 65535; }

template <typename Endpoint>
SocketPeer PeerOf(const Endpoint& endpoint)
{
    SocketPeer peer;
    const asio::ip::address address = endpoint.address();
    peer.address = address.to_string();
    peer.port = endpoint.port();
    peer.family = address.is_v4() ? 4 : 6;
    return peer;
}

// Resolves host and port passively for one protocol: keeps the first endpoint in first and
// hands each one found, in order, to note. False when the lookup fails or finds nothing.
template <typename Protocol, typename Note>
bool ResolvePassive(asio::io_context& io, const std::string& hostText, const std::string& portText,
                    typename Protocol::endpoint& first, Note&& note)
{
    typename Protocol::resolver resolver(io);
    boost::system::error_code ec;
    const auto found = resolver.resolve(hostText, portText, Protocol::resolver::passive, ec);
    if (ec) return false;
    bool any = false;
    for (const auto& entry : found)
    {
        if (!any) first = entry.endpoint();
        any = true;
        note(PeerOf(entry.endpoint()));
    }
    return any;
}

// The port a socket is bound to; 0 when the system cannot tell.
template <typename Socket>
int32_t LocalPortOf(const Socket& socket)
{
    boost::system::error_code ec;
    const auto local = socket.local_endpoint(ec);
    return ec ? 0 : local.port();
}

// A blocked accept or receive returns once its socket is shut down. A socket that is not
// connected (a bound datagram socket, a listener) answers ENOTCONN but is woken all the same.
void ShutdownHandle(int handle)
{
    if (handle >= 0) ::shutdown(handle, SHUT_RDWR);
}
}  // namespace

int32_t SendAll(int32_t socketHandle, const char* data, size_t length)
{
    if (length == 0) return 0;
    size_t sent = 0;
    while (sent < length)
    {
        const ssize_t n = ::send(socketHandle, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            Print("Failed to send data!\n");
            return -1;
        }
        sent += static_cast<size_t>(n);
    }
    // The count is 32 bits: a longer buffer that went out whole answers the largest count, not
    // a negative one that reads as a failure.
    return static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
}

// ---- Reader -------------------------------------------------------------------------------

struct Reader::Sockets
{
    asio::io_context io;
    tcp::acceptor listener{io};
    tcp::socket client{io};
    udp::socket datagram{io};
    // The adapter's broadcasts on the datagram socket's port (AddAdapterBroadcasts).
    udp::socket subnetBroadcast{io};
    udp::socket limitedBroadcast{io};
    // Which of several ready sockets is read first: each in turn, so none starves another.
    std::size_t nextTurn = 0;
    tcp::endpoint firstStream;
    udp::endpoint firstDatagram;
};

Reader::Reader() : mSockets(std::make_unique<Sockets>()) {}

Reader::~Reader()
{
    boost::system::error_code ignored;
    mSockets->client.close(ignored);
    mSockets->listener.close(ignored);
    mSockets->datagram.close(ignored);
    mSockets->subnetBroadcast.close(ignored);
    mSockets->limitedBroadcast.close(ignored);
}

void Reader::Resolve(const std::string& hostText, const std::string& portText, int32_t kind)
{
    std::vector<Resolved> results;
    Sockets& s = *mSockets;
    auto note = [&](const SocketPeer& peer) { results.push_back({peer.family == 4 ? "IPv4" : "IPv6", peer.address, peer.port}); };
    const bool resolved = kind == SocketKind_Datagram ? ResolvePassive<udp>(s.io, hostText, portText, s.firstDatagram, note)
                                                      : ResolvePassive<tcp>(s.io, hostText, portText, s.firstStream, note);
    if (!resolved) throw SocketAddressError(kSocketTextUnresolvedReader);

    ipv4Address = "None";
    ipv6Address = "None";
    for (const Resolved& r : results)
    {
        (r.family == "IPv4" ? ipv4Address : ipv6Address) = r.address;
        PrintResult(r.family.c_str(), r.address);
    }
    mAddressInfo = std::move(results);
}

bool Reader::Open(const std::string& hostText, int32_t portNumber, int32_t kind, std::string* error)
{
    host = hostText;
    port = portNumber;
    Sockets& s = *mSockets;
    {
        // The sockets of an earlier Open are released first; until this one makes its own
        // there is none for the owner to close.
        std::lock_guard<std::mutex> lock(mLock);
        CloseSocketsLocked();
        closed = true;
        mShutdown = false;
    }
    if (!PortFitsTheWire(portNumber)) throw SocketAddressError(kSocketTextUnresolvedReader);
    Resolve(hostText, PortText(portNumber), kind);

    boost::system::error_code ec;
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (kind == SocketKind_Datagram)
            s.datagram.open(s.firstDatagram.protocol(), ec);
        else
        {
            s.listener.open(s.firstStream.protocol(), ec);
            // A listener that was closed leaves its connections in TIME_WAIT; without this a
            // receiver switched off and on could not bind its port again for a minute. (It
            // does not let two listeners share a port.)
            if (!ec) s.listener.set_option(asio::socket_base::reuse_address(true), ec);
        }
        created = !ec;
        if (created) closed = false;
    }
    if (!created)
    {
        if (error) *error = kSocketTextCreateFailed;
        return false;
    }
    if (kind == SocketKind_Datagram)
        s.datagram.bind(s.firstDatagram, ec);
    else
        s.listener.bind(s.firstStream, ec);
    if (ec)
    {
        if (error) *error = kSocketTextBindFailed;
        return false;
    }
    return true;
}

bool Reader::OpenMulticast(const std::string& group, int32_t portNumber, const std::string& interfaceAddress,
                           std::string* error)
{
    host = group;
    port = portNumber;
    Sockets& s = *mSockets;
    {
        std::lock_guard<std::mutex> lock(mLock);
        CloseSocketsLocked();
        closed = true;
        mShutdown = false;
    }
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        std::lock_guard<std::mutex> lock(mLock);
        boost::system::error_code ignored;
        s.datagram.close(ignored);
        closed = true;
        return false;
    };
    if (!vxplatform::IsIpv4MulticastGroup(group)) return fail("\"" + group + "\" is not a multicast group");
    if (portNumber <= 0 || portNumber > 65535) return fail("port " + std::to_string(portNumber) + " is out of range");
    boost::system::error_code ec;
    const auto groupAddress = asio::ip::make_address_v4(group, ec);
    auto nic = asio::ip::address_v4::any();
    if (!interfaceAddress.empty()) nic = asio::ip::make_address_v4(interfaceAddress, ec);
    if (ec) return fail("\"" + interfaceAddress + "\" is not an IPv4 address");
    {
        std::lock_guard<std::mutex> lock(mLock);
        s.datagram.open(udp::v4(), ec);
        if (!ec) closed = false;
    }
    if (ec) return fail(std::string("open: ") + ec.message());
    s.datagram.set_option(asio::socket_base::reuse_address(true), ec);
    if (ec) return fail(std::string("set_option: ") + ec.message());
    // The port is shared with the readers of other groups: this one takes its own group only.
    if (std::string why; !vxplatform::HearOnlyJoinedGroups(s.datagram.native_handle(), why))
        return fail("set_option: " + why);
    s.datagram.bind(udp::endpoint(asio::ip::address_v4::any(), uint16_t(portNumber)), ec);
    if (ec) return fail(std::string("bind: ") + ec.message());
    s.datagram.set_option(asio::ip::multicast::join_group(groupAddress, nic), ec);
    if (ec) return fail(std::string("join_group: ") + ec.message());
    ipv4Address = group;
    ipv6Address = "None";
    mAddressInfo = {{"IPv4", group, portNumber}};
    return true;
}

std::string Reader::AddAdapterBroadcasts()
{
    Sockets& s = *mSockets;
    boost::system::error_code ec;
    udp::endpoint bound;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!s.datagram.is_open()) return {};
        bound = s.datagram.local_endpoint(ec);
    }
    if (ec || !bound.address().is_v4()) return {};
    const vxplatform::AdapterBroadcastSockets found =
        vxplatform::OpenAdapterBroadcastSockets(bound.address().to_string(), bound.port());
    std::lock_guard<std::mutex> lock(mLock);
    const auto adopt = [&](udp::socket& socket, int fd) {
        if (fd < 0) return;
        boost::system::error_code assigned;
        boost::system::error_code ignored;
        socket.close(ignored);
        socket.assign(udp::v4(), fd, assigned);
        if (assigned)
            ::close(fd);
        else if (mShutdown)
            ShutdownHandle(fd);  // a Shutdown that came meanwhile holds for these too
    };
    adopt(s.subnetBroadcast, found.subnet);
    adopt(s.limitedBroadcast, found.limited);
    return found.problem;
}

bool Reader::Listen(int backlog)
{
    boost::system::error_code ec;
    mSockets->listener.listen(backlog, ec);
    return !ec;
}

int32_t Reader::Accept()
{
    Sockets& s = *mSockets;
    tcp::socket peer(s.io);
    tcp::endpoint from;
    boost::system::error_code ec;
    s.listener.accept(peer, from, ec);
    if (ec)
    {
        Print("Failed to accept incomming connection!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(mLock);
    boost::system::error_code ignored;
    s.client.close(ignored);
    s.client = std::move(peer);
    mName = PeerOf(from).address;
    // A Shutdown that came while the accept was returning would otherwise miss this socket.
    if (mShutdown) ShutdownHandle(s.client.native_handle());
    return s.client.native_handle();
}

std::ptrdiff_t Reader::ReceiveFromClient(char* buffer, size_t size)
{
    boost::system::error_code ec;
    const size_t n = mSockets->client.read_some(asio::buffer(buffer, size), ec);
    if (ec == asio::error::eof) return 0;
    if (ec) return -1;
    return static_cast<std::ptrdiff_t>(n);
}

SocketPeer Reader::ClientPeer() const
{
    boost::system::error_code ec;
    const tcp::endpoint remote = mSockets->client.remote_endpoint(ec);
    if (ec) return {};
    return PeerOf(remote);
}

void Reader::CloseListener()
{
    std::lock_guard<std::mutex> lock(mLock);
    boost::system::error_code ignored;
    mSockets->listener.close(ignored);
}

void Reader::CloseClient()
{
    std::lock_guard<std::mutex> lock(mLock);
    boost::system::error_code ignored;
    mSockets->client.close(ignored);
}

std::ptrdiff_t Reader::ReceiveDatagram(char* buffer, size_t size, SocketPeer* sender)
{
    Sockets& s = *mSockets;
    udp::socket* socket = &s.datagram;
    // With the adapter's broadcast sockets beside it, the call waits on all of them and reads
    // one that is ready; a Shutdown makes every one of them ready (and read 0).
    std::array<udp::socket*, 3> all{&s.datagram, &s.subnetBroadcast, &s.limitedBroadcast};
    std::array<pollfd, 3> waits{};
    std::array<udp::socket*, 3> waited{};
    std::size_t count = 0;
    for (udp::socket* candidate : all)
        if (candidate->is_open())
        {
            waits[count] = pollfd{candidate->native_handle(), POLLIN, 0};
            waited[count++] = candidate;
        }
    if (count > 1)
    {
        int ready = 0;
        do
            ready = ::poll(waits.data(), nfds_t(count), -1);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return -1;
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t k = (s.nextTurn + i) % count;
            if (waits[k].revents == 0) continue;
            socket = waited[k];
            s.nextTurn = k + 1;
            break;
        }
    }
    udp::endpoint from;
    boost::system::error_code ec;
    // With MSG_TRUNC the call answers the datagram's real length, so one that did not fit is
    // told apart from one that did (plain recvfrom cuts it silently).
    const size_t n = socket->receive_from(asio::buffer(buffer, size), from, MSG_TRUNC, ec);
    if (ec) return -1;
    if (sender)
    {
        if (from.address().is_v4() || from.address().is_v6())
            *sender = PeerOf(from);
        else
            *sender = {};
    }
    return static_cast<std::ptrdiff_t>(n);
}

void Reader::Shutdown()
{
    std::lock_guard<std::mutex> lock(mLock);
    mShutdown = true;
    Sockets& s = *mSockets;
    if (s.listener.is_open()) ShutdownHandle(s.listener.native_handle());
    if (s.client.is_open()) ShutdownHandle(s.client.native_handle());
    if (s.datagram.is_open()) ShutdownHandle(s.datagram.native_handle());
    if (s.subnetBroadcast.is_open()) ShutdownHandle(s.subnetBroadcast.native_handle());
    if (s.limitedBroadcast.is_open()) ShutdownHandle(s.limitedBroadcast.native_handle());
}

void Reader::CloseSocketsLocked()
{
    boost::system::error_code ignored;
    mSockets->client.close(ignored);
    mSockets->listener.close(ignored);
    mSockets->datagram.close(ignored);
    mSockets->subnetBroadcast.close(ignored);
    mSockets->limitedBroadcast.close(ignored);
}

void Reader::Close()
{
    std::lock_guard<std::mutex> lock(mLock);
    CloseSocketsLocked();
    closed = true;
}

int32_t Reader::Socket() const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mSockets->listener.is_open()) return mSockets->listener.native_handle();
    if (mSockets->datagram.is_open()) return mSockets->datagram.native_handle();
    return -1;
}

int32_t Reader::ClientSocket() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mSockets->client.is_open() ? mSockets->client.native_handle() : -1;
}

int32_t Reader::BoundPort() const
{
    if (mSockets->listener.is_open()) return LocalPortOf(mSockets->listener);
    if (mSockets->datagram.is_open()) return LocalPortOf(mSockets->datagram);
    return 0;
}

std::string Reader::Name() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mName;
}

void Reader::SetName(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mLock);
    mName = text;
}

// ---- Writer -------------------------------------------------------------------------------

// A name lookup of the connect thread, run by the C library's own resolver threads so that the
// thread can leave it when the writer shuts down. A request left still under way is kept until
// the library is done with it, then freed.
struct PendingLookup
{
    gaicb request{};
    addrinfo hints{};
    std::string host;
    std::string service;
};

// Hands the name to the C library's asynchronous lookup; null when it could not be started.
// An empty host asks for the local address, as getaddrinfo does with no name.
static PendingLookup* StartLookup(const std::string& host, const std::string& service, int socketType)
{
    auto* lookup = new PendingLookup;
    lookup->host = host;
    lookup->service = service;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = socketType;
    lookup->hints.ai_flags = AI_PASSIVE;
    lookup->request.ar_name = lookup->host.empty() ? nullptr : lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0)
    {
        delete lookup;
        return nullptr;
    }
    return lookup;
}

struct Writer::Sockets
{
    ~Sockets()
    {
        // A lookup the library still works on keeps its request (a few hundred bytes, once per
        // writer at most): freeing it would let the library write into freed memory, and
        // waiting for it would hold the thread that lets the writer go.
        ReapLookups();
    }
    void ReapLookups()
    {
        auto done = [](PendingLookup* lookup) {
            if (gai_error(&lookup->request) == EAI_INPROGRESS) return false;
            if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
            delete lookup;
            return true;
        };
        abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(), done), abandoned.end());
    }

    // A lookup of a datagram target's name, started by Open and taken by the first send after
    // it ended; null when none runs. Touched by the writer's owner only, under the writer's lock.
    PendingLookup* datagramLookup = nullptr;
    bool datagramUnresolved = false;  // the last lookup found nothing

    asio::io_context io;
    // Lookups the library still works on, let go of: by the connect thread, or by the owner of
    // a datagram writer (a writer is one kind or the other), and at the end.
    tcp::socket stream{io};
    udp::socket datagram{io};
    tcp::endpoint firstStream;
    udp::endpoint firstDatagram;
    // Where a connect leaves from; unset, the system chooses.
    bool bindLocal = false;
    tcp::endpoint local;
    std::vector<PendingLookup*> abandoned;

    // Lets a datagram lookup go: cancelled, or kept for the reaping while the library still
    // works on it.
    void DropDatagramLookup()
    {
        datagramUnresolved = false;
        PendingLookup* lookup = datagramLookup;
        datagramLookup = nullptr;
        if (!lookup) return;
        if (gai_cancel(&lookup->request) == EAI_CANCELED || gai_error(&lookup->request) != EAI_INPROGRESS)
        {
            if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
            delete lookup;
        }
        else
            abandoned.push_back(lookup);
    }
};

namespace
{
// Whether host is a numeric address (or empty): such a target asks no name server.
bool IsNumericHost(const std::string& host, const std::string& service, int socketType)
{
    if (host.empty()) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (found) freeaddrinfo(found);
    return status != EAI_NONAME;
}

// Whether a name could be found at all: labels of 1 to 63 characters (a last dot allowed), 253
// in all. Any other is refused at once, as the system's own lookup refuses it without asking.
bool IsWellFormedName(const std::string& host)
{
    std::string name = host;
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t dot = std::min(name.find('.', start), name.size());
        const size_t length = dot - start;
        if (length == 0 || length > 63) return false;
        start = dot + 1;
    }
    return true;
}
}  // namespace

Writer::Writer() : mSockets(std::make_unique<Sockets>()) {}

Writer::~Writer()
{
    mSockets->DropDatagramLookup();
    boost::system::error_code ignored;
    mSockets->stream.close(ignored);
    mSockets->datagram.close(ignored);
}

bool Writer::Resolve(const std::string& hostText, const std::string& portText, int32_t kind)
{
    Sockets& s = *mSockets;
    auto note = [&](const SocketPeer& peer) {
        const char* family = peer.family == 4 ? "IPv4" : "IPv6";
        PrintResult(family, peer.address);
        addresses.emplace_back(family, peer.address);
    };
    if (kind == SocketKind_Datagram) return ResolvePassive<udp>(s.io, hostText, portText, s.firstDatagram, note);
    return ResolvePassive<tcp>(s.io, hostText, portText, s.firstStream, note);
}

bool Writer::Prepare(const std::string& hostText, int32_t portNumber, std::string* error)
{
    host = hostText;
    port = portNumber;
    Sockets& s = *mSockets;
    {
        std::lock_guard<std::mutex> lock(mLock);
        boost::system::error_code ignored;
        s.stream.close(ignored);
        s.datagram.close(ignored);
        s.DropDatagramLookup();
        mShutdown = false;
        s.bindLocal = false;
    }
    if (!PortFitsTheWire(portNumber))
    {
        if (error) *error = kSocketTextUnresolvedWriter;
        return false;
    }
    return true;
}

Writer::ConnectResult Writer::LookUpTarget(void* endpoint)
{
    Sockets& s = *mSockets;
    s.ReapLookups();
    if (mShutdown) return ConnectResult::Failed;
    auto& target = *static_cast<tcp::endpoint*>(endpoint);
    auto take = [&target](const addrinfo* found) {
        if (!found || found->ai_addrlen > sizeof(sockaddr_storage)) return false;
        std::memcpy(target.data(), found->ai_addr, found->ai_addrlen);
        target.resize(found->ai_addrlen);
        return true;
    };
    const std::string service = PortText(port);
    const char* name = host.empty() ? nullptr : host.c_str();
    // A numeric address asks no name server: it is taken here at once.
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
        addrinfo* found = nullptr;
        const int status = getaddrinfo(name, service.c_str(), &hints, &found);
        if (status == 0)
        {
            const bool taken = take(found);
            freeaddrinfo(found);
            return taken ? ConnectResult::Connected : ConnectResult::Unresolved;
        }
        if (status != EAI_NONAME) return ConnectResult::Unresolved;
    }
    PendingLookup* lookup = StartLookup(host, service, SOCK_STREAM);
    if (!lookup) return ConnectResult::Unresolved;
    // Waited for in short slices, so that Shutdown ends the wait for a slow name server.
    int status = EAI_INPROGRESS;
    while ((status = gai_error(&lookup->request)) == EAI_INPROGRESS)
    {
        if (mShutdown)
        {
            if (gai_cancel(&lookup->request) != EAI_CANCELED) s.abandoned.push_back(lookup);
            else delete lookup;
            return ConnectResult::Failed;
        }
        const timespec slice{0, 50 * 1000 * 1000};
        const gaicb* waiting[1] = {&lookup->request};
        gai_suspend(waiting, 1, &slice);
    }
    addrinfo* found = lookup->request.ar_result;
    ConnectResult result = ConnectResult::Unresolved;
    if (status == 0 && take(found)) result = ConnectResult::Connected;
    if (found) freeaddrinfo(found);
    delete lookup;
    return result;
}

bool Writer::Open(const std::string& hostText, int32_t portNumber, int32_t kind, std::string* error)
{
    // The same start as a prepared writer's, then the lookup. A numeric address is taken at
    // once; a name is never looked up here, for Open runs on the main thread and a slow or
    // dead name server would hold the frame for its whole time-out. A stream's Connect looks
    // the name up on its own thread; a datagram writer's lookup runs in the background and is
    // taken by the first send after it ended.
    if (!Prepare(hostText, portNumber, error)) return false;
    Sockets& s = *mSockets;
    const std::string service = PortText(portNumber);
    if (!IsNumericHost(hostText, service, kind == SocketKind_Datagram ? SOCK_DGRAM : SOCK_STREAM))
    {
        if (!IsWellFormedName(hostText))
        {
            if (error) *error = kSocketTextUnresolvedWriter;
            return false;
        }
        if (kind != SocketKind_Datagram) return true;
        // A well-formed name is never empty, so the lookup asks for that name.
        PendingLookup* lookup = StartLookup(hostText, service, SOCK_DGRAM);
        if (!lookup)
        {
            if (error) *error = kSocketTextUnresolvedWriter;
            return false;
        }
        std::lock_guard<std::mutex> lock(mLock);
        s.datagramLookup = lookup;
        return true;
    }
    if (!Resolve(hostText, service, kind))
    {
        if (error) *error = kSocketTextUnresolvedWriter;
        return false;
    }
    boost::system::error_code ec;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (kind == SocketKind_Datagram)
            OpenSendingDatagramSocket(s.datagram, s.firstDatagram.protocol(), ec);
        else
            s.stream.open(s.firstStream.protocol(), ec);
    }
    if (ec)
    {
        if (error) *error = kSocketTextCreateFailed;
        return false;
    }
    return true;
}

Writer::ConnectResult Writer::Connect()
{
    Sockets& s = *mSockets;
    tcp::endpoint target;
    if (const ConnectResult looked = LookUpTarget(&target); looked != ConnectResult::Connected) return looked;
    int handle = -1;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mShutdown) return ConnectResult::Failed;
        boost::system::error_code ec;
        // Each attempt starts on a fresh socket: one that failed to connect is closed below.
        if (!s.stream.is_open())
        {
            s.stream.open(target.protocol(), ec);
            if (!ec && s.bindLocal) s.stream.bind(s.local, ec);
        }
        if (ec)
        {
            boost::system::error_code ignored;
            s.stream.close(ignored);
            return ConnectResult::Failed;
        }
        handle = s.stream.native_handle();
    }
    // The connect runs without blocking and is waited for in short slices, so that Shutdown
    // ends it even before the system call has started.
    const int flags = ::fcntl(handle, F_GETFL, 0);
    ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(handle, target.data(), static_cast<socklen_t>(target.size()));
    int failure = result == 0 ? 0 : errno;
    while (failure == EINPROGRESS || failure == EINTR)
    {
        if (mShutdown)
        {
            failure = ECANCELED;
            break;
        }
        pollfd entry{handle, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 && errno != EINTR)
        {
            failure = errno;
            break;
        }
        if (ready > 0)
        {
            int soError = 0;
            socklen_t size = sizeof(soError);
            ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &soError, &size);
            failure = soError;
        }
    }
    ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    if (failure == 0 && !mShutdown) return ConnectResult::Connected;
    std::lock_guard<std::mutex> lock(mLock);
    boost::system::error_code ignored;
    s.stream.close(ignored);
    return ConnectResult::Failed;
}

bool Writer::BindLocal(const std::string& address)
{
    Sockets& s = *mSockets;
    boost::system::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (ec) return false;
    std::lock_guard<std::mutex> lock(mLock);
    s.local = tcp::endpoint(ip, 0);
    s.bindLocal = true;
    if (!s.stream.is_open()) return true;
    s.stream.bind(s.local, ec);
    return !ec;
}

int32_t Writer::Send(const char* data, size_t length)
{
    const int32_t handle = Socket();
    if (length == 0) return 0;
    const int32_t sent = handle < 0 ? -1 : SendAll(handle, data, length);
    if (sent < 0)
    {
        if (handle < 0) Print("Failed to send data!\n");
        connected = false;
        return -1;
    }
    return sent;
}

int32_t Writer::SendWithoutWaiting(const char* data, size_t length)
{
    const int32_t handle = Socket();
    if (length == 0) return 0;
    ssize_t n = -1;
    if (handle >= 0)
        do
            n = ::send(handle, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
    if (n < 0 && handle >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0)
    {
        Print("Failed to send data!\n");
        connected = false;
        return -1;
    }
    return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), INT32_MAX));
}

bool Writer::TakeDatagramLookup()
{
    Sockets& s = *mSockets;
    s.ReapLookups();
    PendingLookup* lookup = s.datagramLookup;
    if (!lookup) return true;
    const int status = gai_error(&lookup->request);
    if (status == EAI_INPROGRESS) return false;
    s.datagramLookup = nullptr;
    bool taken = false;
    for (const addrinfo* a = status == 0 ? lookup->request.ar_result : nullptr; a && !taken; a = a->ai_next)
    {
        if (a->ai_addrlen > sizeof(sockaddr_storage) || (a->ai_family != AF_INET && a->ai_family != AF_INET6)) continue;
        std::memcpy(s.firstDatagram.data(), a->ai_addr, a->ai_addrlen);
        s.firstDatagram.resize(a->ai_addrlen);
        taken = true;
    }
    if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
    delete lookup;
    boost::system::error_code ec;
    if (taken)
    {
        const char* family = s.firstDatagram.address().is_v4() ? "IPv4" : "IPv6";
        const std::string address = s.firstDatagram.address().to_string();
        PrintResult(family, address);
        addresses.emplace_back(family, address);
        OpenSendingDatagramSocket(s.datagram, s.firstDatagram.protocol(), ec);
    }
    if (!taken || ec)
    {
        s.datagramUnresolved = true;
        Print(taken ? kSocketTextCreateFailed : kSocketTextUnresolvedWriter);
    }
    return true;
}

Writer::DatagramTarget Writer::DatagramTargetState()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!TakeDatagramLookup()) return DatagramTarget::LookingUp;
    return mSockets->datagramUnresolved ? DatagramTarget::Unresolved : DatagramTarget::Ready;
}

int32_t Writer::SendDatagram(const char* data, size_t length)
{
    boost::system::error_code ec;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // While the target's name is still looked up nothing goes out, and nothing failed.
        if (!TakeDatagramLookup()) return 0;
    }
    if (!mSockets->datagram.is_open()) return -1;
    const size_t n = mSockets->datagram.send_to(asio::buffer(data, length), mSockets->firstDatagram, 0, ec);
    return ec ? -1 : static_cast<int32_t>(n);
}

void Writer::Shutdown()
{
    std::lock_guard<std::mutex> lock(mLock);
    mShutdown = true;
    if (mSockets->stream.is_open()) ShutdownHandle(mSockets->stream.native_handle());
    if (mSockets->datagram.is_open()) ShutdownHandle(mSockets->datagram.native_handle());
}

void Writer::Close()
{
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        held = mSockets->stream.is_open() || mSockets->datagram.is_open();
        mSockets->DropDatagramLookup();
        boost::system::error_code ignored;
        mSockets->stream.close(ignored);
        mSockets->datagram.close(ignored);
    }
    connected = false;
    // Only a socket that was there is reported: the machine list cancels every connection of
    // every entry at each start and shut-down, most of them never made, and an operator reading
    // a headless run's output would see a line for each.
    if (held) Print("Writer has closed socket!\n");
}

int32_t Writer::Socket() const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mSockets->stream.is_open()) return mSockets->stream.native_handle();
    if (mSockets->datagram.is_open()) return mSockets->datagram.native_handle();
    return -1;
}

int32_t Writer::LocalPort() const
{
    if (mSockets->stream.is_open()) return LocalPortOf(mSockets->stream);
    if (mSockets->datagram.is_open()) return LocalPortOf(mSockets->datagram);
    return 0;
}

std::shared_ptr<Reader> MakeSharedReader() { return std::make_shared<Reader>(); }
std::shared_ptr<Writer> MakeSharedWriter() { return std::make_shared<Writer>(); }
