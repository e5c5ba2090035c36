// A machine entry's TCP link: the listen and connect starts, their link threads, the
// main-thread poll and the clean-up.
#include "cluster/VornetConnection.h"

#include "cluster/VornetFraming.h"
#include "core/util/LogMessage.h"
#include "remote_net/SocketRecords.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace
{
constexpr int kListenBacklog = 10;
// IP type of service of sync sockets: DSCP 46, expedited forwarding.
constexpr int kSyncTypeOfService = 184;
// A refused connect comes back at once; the next attempt waits this long so that a peer that
// is not up yet does not cost a core.
constexpr auto kConnectRetryPause = std::chrono::milliseconds(100);
// How long a send may wait for room on a link that takes nothing. The peer's receive thread
// reads on its own, whatever its main thread does, so a link whose buffers stay full this long
// leads to a machine that is hung or cut off; waiting longer would hold the sender (the main
// thread) for as long as the peer is gone.
constexpr int kStalledSendMs = 2000;

// Waits until the socket takes bytes again; false when it took none for the stall limit.
bool WaitForRoom(int handle)
{
    pollfd wanted{handle, POLLOUT, 0};
    for (;;)
    {
        const int ready = ::poll(&wanted, 1, kStalledSendMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (wanted.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
    }
}

void Print(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// A TCP port a peer can be told and reach: 0 would leave the choice to the system, unseen by
// the machine entry that announces the port, and a larger number is no port at all.
bool IsReachablePort(int32_t port) { return port >= 1 && port <= 65535; }

// A free TCP port on the address: bound once and released, so the listen that follows can
// take it. -1 when the address cannot be bound.
bool IsNumericAddress(const std::string& address)
{
    boost::system::error_code ec;
    asio::ip::make_address(address, ec);
    return !ec;
}

// The port a bound socket holds; -1 when it cannot be read.
int32_t BoundPort(int32_t socket)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    return -1;
}
}  // namespace

VornetConnectionLinks& GetVornetConnectionLinks()
{
    static VornetConnectionLinks links;
    return links;
}

VornetConnection::VornetConnection(std::string kind)
    : mKind(std::move(kind))
{
}

// A socket record holds system handles from its making on (its event queue), and every machine
// that announces itself on the network gets an entry with two links: the records are made when
// a link is first opened, so an entry never used holds none. Made on the main thread before any
// thread of the link starts, and kept from then on, so those threads always find them.
Reader& VornetConnection::UsedReader()
{
    if (!mReader) mReader = MakeSharedReader();
    return *mReader;
}

Writer& VornetConnection::UsedWriter()
{
    if (!mWriter) mWriter = MakeSharedWriter();
    return *mWriter;
}

VornetConnection::~VornetConnection()
{
    // A subclass ends its receive thread in its own destructor; here only the link thread and
    // the sockets are left.
    if (mState != VornetConnection_Idle || mActive || mLinkThread.joinable() || mReceiveThread.joinable()) Cancel();
}

bool VornetConnection::Listen(const std::string& address, int32_t& port,
                              std::function<bool(const std::string&)> primaryCheck)
{
    if (mActive || mState != VornetConnection_Idle) return false;
    JoinLinkThread();
    mAnnounced = false;
    mActive = true;
    mState = VornetConnection_Connecting;
    mConnectedOut = false;
    mAwaitingProof = false;
    mProofStarted = false;
    mPrimaryPeerCheck = std::move(primaryCheck);
    mCheckPeer = static_cast<bool>(mPrimaryPeerCheck);
    Reader& reader = UsedReader();
    auto fail = [this] {
        mReader->Close();
        mActive = false;
        mState = VornetConnection_Idle;
        return false;
    };
    // Not chosen yet, or a stored port that names none (a damaged show file): the system gives
    // a free one at the bind itself, written back so that the entry announces where this machine
    // listens. A port picked first and bound later could be taken in between by any other
    // socket of the machine.
    const bool choose = !IsReachablePort(port);
    if (choose && !IsNumericAddress(address)) return fail();

    std::string error;
    bool opened = false;
    try
    {
        opened = reader.Open(address, choose ? 0 : port, SocketKind_Stream, &error);
        if (opened && choose)
        {
            port = BoundPort(mReader->Socket());
            opened = port > 0;
        }
    }
    catch (const SocketAddressError&)
    {
        opened = false;
    }
    if (!opened)
    {
        if (error == kSocketTextBindFailed) port = -1;
        return fail();
    }
    if (mKind == "sync")
    {
        ApplyDscp(mReader->Socket());
        ApplyTcpNoDelay(mReader->Socket());
    }
    if (!mReader->Listen(kListenBacklog)) return fail();
    mLinkThread = std::thread(&VornetConnection::AcceptThread, this);
    return true;
}

void VornetConnection::AcceptThread()
{
    // One listen yields at most one peer.
    while (mActive)
    {
        mState = VornetConnection_Connecting;
        const int32_t accepted = mReader->Accept();
        mActive = false;
        if (accepted < 0)
        {
            mState = VornetConnection_Lost;
            continue;
        }
        // One peer per listen: a second machine that connects, a Primary beside the one this
        // link serves, is refused at once instead of seeming connected to a socket that is
        // never read. A checked link waits until the peer has shown it is the Primary (Update):
        // meanwhile the real Primary waits in the backlog behind a stray host.
        if (mCheckPeer)
        {
            mAwaitingProof = true;
            continue;
        }
        mReader->CloseListener();
        if (mKind == "sync") ApplyTcpNoDelay(accepted);
        int32_t expected = VornetConnection_Connecting;
        if (mState.compare_exchange_strong(expected, VornetConnection_Connected)) mWantConnected = true;
    }
}

bool VornetConnection::Connect(const std::string& localAddress, const std::string& remoteAddress, int32_t remotePort)
{
    if (mActive || mState != VornetConnection_Idle) return false;
    // A peer that announced no reachable port is not tried: a connect to port 0 is refused
    // every time, and the link thread would retry it for good.
    if (!IsReachablePort(remotePort)) return false;
    JoinLinkThread();
    mActive = true;
    mState = VornetConnection_Connecting;
    mConnectedOut = true;
    mAnnounced = false;
    auto fail = [this] {
        mActive = false;
        mState = VornetConnection_Idle;
        return false;
    };
    if (!UsedWriter().Open(remoteAddress, remotePort, SocketKind_Stream)) return fail();
    if (mKind == "sync")
    {
        ApplyDscp(mWriter->Socket());
        ApplyTcpNoDelay(mWriter->Socket());
    }
    mWantConnected = true;
    mLocalAddress = localAddress;
    // Leaves from this machine's own address of the cluster network; every fresh socket of a
    // retry is bound there too.
    if (!mWriter->BindLocal(localAddress)) return fail();
    mLocalPort = 0;
    mRemoteAddress = remoteAddress;
    mRemotePort = remotePort;
    mState = VornetConnection_Connecting;
    mLinkThread = std::thread(&VornetConnection::ConnectThread, this);
    return true;
}

void VornetConnection::ConnectThread()
{
    while (mActive && mState != VornetConnection_Connected)
    {
        const Writer::ConnectResult result = mWriter->Connect();
        if (result == Writer::ConnectResult::Connected)
        {
            mWriter->connected = true;
            // A retry's fresh socket has not had the options yet.
            if (mKind == "sync")
            {
                ApplyDscp(mWriter->Socket());
                ApplyTcpNoDelay(mWriter->Socket());
            }
            int32_t expected = VornetConnection_Connecting;
            mState.compare_exchange_strong(expected, VornetConnection_Connected);
            break;
        }
        if (result == Writer::ConnectResult::Unresolved) break;
        Print("Failed to connect!\n");
        std::unique_lock<std::mutex> lock(mRetryMutex);
        mRetryWake.wait_for(lock, kConnectRetryPause, [this] { return !mActive.load(); });
    }
    if (mState != VornetConnection_Connected) mState = VornetConnection_Lost;
    mActive = false;
}

void VornetConnection::Update()
{
    int32_t state = mState;
    if (state == VornetConnection_Connected || state == VornetConnection_Lost) JoinLinkThread();
    // The peer is not in yet: it has the link (state connected) only once it has shown that it
    // is this machine's Primary.
    if (state == VornetConnection_Connecting && mAwaitingProof)
    {
        const PeerProof proof = ProveAcceptedPeer();
        if (proof == PeerProof::Pending) return;
        JoinLinkThread();
        mAwaitingProof = false;
        mProofStarted = false;
        if (proof == PeerProof::Refused)
        {
            LogMessage("Vornet", LogLevel_Warning, "Closed a connection to the %s port from \"%s\": not this machine's Primary",
                       mKind.c_str(), PeerAddress().c_str());
            mReader->CloseClient();
            mActive = true;
            mLinkThread = std::thread(&VornetConnection::AcceptThread, this);
            return;
        }
        mReader->CloseListener();
        if (mKind == "sync") ApplyTcpNoDelay(mReader->ClientSocket());
        int32_t expected = VornetConnection_Connecting;
        if (!mState.compare_exchange_strong(expected, VornetConnection_Connected)) return;
        mWantConnected = true;
        state = VornetConnection_Connected;
    }
    if (state == VornetConnection_Connected && !mAnnounced)
    {
        if (mReceiveThread.joinable()) mReceiveThread.join();
        mReceiveThread = std::thread(&VornetConnection::ReceiveLoop, this);
        mAnnounced = true;
        if (mConnectedOut)
            LogMessage("Vornet", LogLevel_Info, "Connected to \"%s:%d (%s)\"", mRemoteAddress.c_str(), mRemotePort,
                       mKind.c_str());
        else
        {
            LogMessage("Vornet", LogLevel_Info, "Connected to \"%s (%s)\"", "Primary", mKind.c_str());
            if (GetVornetConnectionLinks().connectedToPrimary) GetVornetConnectionLinks().connectedToPrimary();
        }
    }
    if (state == VornetConnection_Lost)
    {
        if (mConnectedOut)
            LogMessage("Vornet", LogLevel_Info, "Disconnected from \"%s:%d (%s)\"", mRemoteAddress.c_str(), mRemotePort,
                       mKind.c_str());
        else
            LogMessage("Vornet", LogLevel_Info, "Disconnected from \"Primary (%s)\"", mKind.c_str());
        // Close shuts the sockets before it joins the receive thread and closes them, so the
        // listening socket goes here too.
        Close();
        mState = VornetConnection_Idle;
    }
}

VornetConnection::PeerProof VornetConnection::ProveAcceptedPeer()
{
    // Long enough for a Primary's first frame steps on a loaded show machine; short enough that
    // a stray host holds the Primary off for no more than a moment.
    constexpr auto kProofWindow = std::chrono::seconds(3);
    if (!mProofStarted)
    {
        mProofStarted = true;
        mProofSince = std::chrono::steady_clock::now();
    }
    if (mPrimaryPeerCheck && mPrimaryPeerCheck(PeerAddress())) return PeerProof::Proven;
    const int fd = mReader->ClientSocket();
    if (fd < 0) return PeerProof::Refused;
    const bool waited = std::chrono::steady_clock::now() - mProofSince > kProofWindow;
    if (mKind != "data")
    {
        // A sync link carries nothing before a session starts, so no byte of it can prove a
        // Primary: only its address can, once the Primary is known (its data link and its
        // announcements make it so). A peer that closes is let go at once.
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return PeerProof::Refused;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return PeerProof::Refused;
        return waited ? PeerProof::Refused : PeerProof::Pending;
    }
    // The bytes stay in the socket for the receive loop: only a look at how the stream begins.
    const std::string_view marker = vornet::kBeginMarker;
    char head[64];
    const ssize_t n = ::recv(fd, head, marker.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return PeerProof::Refused;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return PeerProof::Refused;
    if (n > 0)
    {
        if (std::string_view(head, static_cast<size_t>(n)) != marker.substr(0, static_cast<size_t>(n)))
            return PeerProof::Refused;
        if (static_cast<size_t>(n) == marker.size()) return PeerProof::Proven;
    }
    return waited ? PeerProof::Refused : PeerProof::Pending;
}

bool VornetConnection::Cancel()
{
    if (mState == VornetConnection_Connecting) LogMessage("Vornet", LogLevel_Info, "Canceling connection (%s)", mKind.c_str());
    mActive = false;
    {
        std::lock_guard<std::mutex> lock(mRetryMutex);
    }
    mRetryWake.notify_all();
    // Shutting the sockets down ends the blocked accept, connect and receive; only then can
    // the threads be joined and the sockets closed.
    if (mReader) mReader->Shutdown();
    if (mWriter) mWriter->Shutdown();
    if (mReceiveThread.joinable()) mReceiveThread.join();
    JoinLinkThread();
    {
        // A sender on another thread finishes its message (the shutdown has made it fail)
        // before the socket handles go.
        std::lock_guard<std::mutex> lock(mSendMutex);
        if (mReader) mReader->Close();
        if (mWriter) mWriter->Close();
    }
    // Messages of the link that ended never reach the next one's reader.
    ClearQueue();
    mAnnounced = false;
    mState = VornetConnection_Idle;
    return true;
}

void VornetConnection::Close()
{
    if (!mConnectedOut)
    {
        if (mState == VornetConnection_Connected && GetVornetConnectionLinks().endSessionWithPrimary)
            GetVornetConnectionLinks().endSessionWithPrimary();
        Cancel();
        return;
    }
    Cancel();
    ClearQueue();
}

void VornetConnection::Stop()
{
    if (mState == VornetConnection_Idle) return;
    Close();
    JoinLinkThread();
    mState = VornetConnection_Idle;
}

void VornetConnection::JoinLinkThread()
{
    if (mLinkThread.joinable()) mLinkThread.join();
}

std::string VornetConnection::PeerAddress() const { return mReader ? mReader->Name() : std::string("unknown"); }

std::ptrdiff_t VornetConnection::ReceiveSome(char* buffer, size_t size)
{
    if (!mConnectedOut) return mReader ? mReader->ReceiveFromClient(buffer, size) : -1;
    const int32_t handle = mWriter ? mWriter->Socket() : -1;
    if (handle < 0) return -1;
    for (;;)
    {
        const ssize_t n = ::recv(handle, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool VornetConnection::SendBytes(const char* data, size_t size)
{
    if (size == 0) return true;
    return SendPieces({std::string_view(data, size)});
}

bool VornetConnection::SendPieces(const std::vector<std::string_view>& pieces)
{
    const int32_t handle = mConnectedOut ? (mWriter ? mWriter->Socket() : -1) : (mReader ? mReader->ClientSocket() : -1);
    auto fail = [this] {
        Print("Failed to send data!\n");
        if (mConnectedOut && mWriter) mWriter->connected = false;
        return false;
    };
    if (handle < 0) return fail();
    std::vector<iovec> parts;
    parts.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty()) parts.push_back({const_cast<char*>(piece.data()), piece.size()});
    size_t first = 0;
    while (first < parts.size())
    {
        msghdr message{};
        message.msg_iov = parts.data() + first;
        message.msg_iovlen = std::min<size_t>(parts.size() - first, IOV_MAX);
        const ssize_t n = ::sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (WaitForRoom(handle)) continue;
            // The peer took nothing for the stall limit: the link is given up at both of its
            // threads (the receive thread's read ends too), and a message cut here is never
            // followed by the rest of it.
            LogMessage("Vornet", LogLevel_Warning, "\"%s\" took nothing for %d s: the link is given up.",
                       PeerAddress().c_str(), kStalledSendMs / 1000);
            ::shutdown(handle, SHUT_RDWR);
            return fail();
        }
        if (n <= 0) return fail();
        // Past the pieces that went out whole; a piece sent in part goes on from where it stopped.
        size_t left = static_cast<size_t>(n);
        while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (left > 0)
        {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

bool VornetConnection::ApplyTcpNoDelay(int32_t socketHandle)
{
    const int on = 1;
    if (socketHandle < 0 || ::setsockopt(socketHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
    {
        LogMessage("QOS", LogLevel_Warning, "Failed to set TCP_NODELAY. Error: %s", std::strerror(errno));
        return false;
    }
    LogMessage("QOS", LogLevel_Success, "TCP_NODELAY applied");
    return true;
}

bool VornetConnection::ApplyDscp(int32_t socketHandle)
{
    const int tos = kSyncTypeOfService;
    if (socketHandle < 0 || ::setsockopt(socketHandle, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0)
    {
        LogMessage("QOS", LogLevel_Warning, "Failed to apply DSCP");
        return false;
    }
    LogMessage("QOS", LogLevel_Success, "DSCP applied");
    return true;
}
