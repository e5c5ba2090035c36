// Socket records: one blocking socket each, with the address it was opened for. A Reader
// receives (a bound datagram socket, or a stream socket its owner listens on); a Writer sends
// (datagrams to a resolved address, or a stream its owner connects). The owners run their own
// receive, accept and connect loops on them. A loop blocked on another thread is ended by
// Shutdown (safe from any thread); the owner then joins that thread and calls Close.
// Diagnostics go to the standard output, not to the program's log.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Kind argument of Reader::Open and Writer::Open.
enum SocketKind : int32_t
{
    SocketKind_Stream = 0,
    SocketKind_Datagram = 1,
};

// What Reader::Open raises when the host and port do not resolve.
class SocketAddressError : public std::runtime_error
{
public:
    explicit SocketAddressError(const char* what) : std::runtime_error(what) {}
};

// A peer's numeric address text (no port), its port and its family (4, 6, or 0 when the
// address is of another family or could not be read).
struct SocketPeer
{
    std::string address;
    int32_t port = 0;
    int family = 0;
};

// The platform's texts for these records.
inline constexpr const char* kSocketTextUnresolvedReader = "Could not get address info for this url and port!\n";
inline constexpr const char* kSocketTextUnresolvedWriter = "Failed to obtain address info.\n";
inline constexpr const char* kSocketTextCreateFailed = "Failed to create socket.\n";
inline constexpr const char* kSocketTextBindFailed = "Failed to bind socket.\n";

// Sends the whole buffer on any connected socket, send after send; the length (held at the
// 32-bit range), 0 at once for an empty buffer, or -1 (after "Failed to send data!\n") when one send fails. Never raises
// SIGPIPE on a peer that has gone.
int32_t SendAll(int32_t socketHandle, const char* data, size_t length);

class Reader
{
public:
    Reader();
    // Closes what is still open: a record never leaks its sockets.
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Resolves (passive, any family, the kind's socket type), creates a socket from the first
    // result and binds it there. Raises SocketAddressError when resolution fails. False with
    // "Failed to create socket.\n" or "Failed to bind socket.\n" in error (when given); after a
    // failed bind the socket stays open (closed false) for the owner to close. A second Open
    // releases the sockets of the first.
    bool Open(const std::string& host, int32_t port, int32_t kind, std::string* error = nullptr);
    // Datagram kind on a multicast group: binds every IPv4 address at port (shared with the
    // other sockets of that port; Linux hands group datagrams only to sockets bound so) and
    // joins group on the interface with address interfaceAddress (the system's choice when
    // empty); it hears that group (and datagrams sent to the port), not the groups the port's
    // other sockets joined. Refuses a group outside 224.0.0.0/4 before any socket is made. False with the
    // failed step in error (when given); the socket is then closed. Close leaves the group.
    bool OpenMulticast(const std::string& group, int32_t port, const std::string& interfaceAddress,
                       std::string* error = nullptr);
    // Datagram kind, after an Open on one of an adapter's own IPv4 addresses: adds sockets on
    // the same port for that adapter's network broadcasts, to its directed broadcast address
    // and to 255.255.255.255 as it arrives on that adapter (see AdapterBroadcastSockets.h), so
    // that ReceiveDatagram hears them beside the datagrams sent to the address. Nothing for the
    // wildcard address, loopback or an address that no adapter holds. The text of what could
    // not be added; empty when nothing is missing. Close and the next Open release them.
    std::string AddAdapterBroadcasts();
    // Fills ipv4Address, ipv6Address and the resolved list; prints one line per result.
    void Resolve(const std::string& host, const std::string& portText, int32_t kind);

    // Stream kind: listens on the bound socket.
    bool Listen(int backlog);
    // Stream kind: waits for one connection. On success the peer's address becomes the name
    // and the connection the client socket (replacing one left open); its handle is returned.
    // -1 after "Failed to accept incomming connection!\n".
    int32_t Accept();
    // Stream kind: one receive on the client socket: the byte count, 0 when the peer closed
    // (or Shutdown ran), -1 on an error.
    std::ptrdiff_t ReceiveFromClient(char* buffer, size_t size);
    // The client socket's peer; family 0 and an empty address when it cannot be read.
    SocketPeer ClientPeer() const;
    // Closes the accepted connection.
    void CloseClient();
    // Stream kind: stops listening (the accepted connection stays): a peer that connects later
    // is refused rather than left waiting in the backlog of a socket nobody accepts on.
    void CloseListener();

    // Datagram kind: receives one datagram into the buffer (from whichever of the socket and
    // the adapter's broadcast sockets has one waiting). The result is the datagram's
    // whole length, which is larger than size when the datagram did not fit (its rest is
    // lost: the caller drops it); 0 for an empty datagram or after Shutdown; -1 on an error.
    std::ptrdiff_t ReceiveDatagram(char* buffer, size_t size, SocketPeer* sender = nullptr);

    // Wakes every call blocked on the sockets (accept, receive) and makes later ones return at
    // once, until the next Open. Any thread.
    void Shutdown();
    // True once Shutdown has run since the last Open.
    bool ShutDown() const { return mShutdown.load(); }
    // Closes the socket (and a client left open); closed becomes true. The owner calls it once
    // no other thread uses the record.
    void Close();

    // The socket handles, -1 when there is none.
    int32_t Socket() const;
    int32_t ClientSocket() const;
    // The bound port (the asked one, or the one picked for port 0); 0 when not bound.
    int32_t BoundPort() const;
    // The last accepted peer's address text, "unknown" before any.
    std::string Name() const;
    void SetName(const std::string& text);

    std::string ipv4Address;
    std::string ipv6Address;
    // False once Open has created the socket; true again after Close. Read from any thread.
    std::atomic<bool> closed{true};
    std::string host;
    int32_t port = 0;
    // The resolution results of the last Open, in order: (family text, address text, port).
    struct Resolved
    {
        std::string family;
        std::string address;
        int32_t port = 0;
    };
    const std::vector<Resolved>& AddressInfo() const { return mAddressInfo; }

private:
    // Closes the client, listener and datagram sockets; the caller holds mLock.
    void CloseSocketsLocked();

    struct Sockets;
    std::unique_ptr<Sockets> mSockets;
    std::vector<Resolved> mAddressInfo;
    // Guards the client socket's replacement against Shutdown, and the name.
    mutable std::mutex mLock;
    std::atomic<bool> mShutdown{false};
    std::string mName = "unknown";
};

class Writer
{
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Resolves (passive, any family, the kind's socket type), appends every result to
    // addresses and creates a socket from the first one; neither binds nor connects. A host
    // name is not looked up here (see SendDatagram and Connect): only a numeric address or an
    // empty host is resolved at once. False with
    // "Failed to obtain address info.\n" or "Failed to create socket.\n" in error (when given).
    // A second Open releases the socket of the first.
    bool Open(const std::string& host, int32_t port, int32_t kind, std::string* error = nullptr);
    // False when the host and port do not resolve; prints one line per result.
    bool Resolve(const std::string& host, const std::string& portText, int32_t kind);
    // Stream kind: takes the target and readies the writer for Connect, which looks the host up
    // on its own thread; nothing is looked up here, so the caller never waits on a name server.
    // False with "Failed to obtain address info.\n" in error for a port that does not fit.
    bool Prepare(const std::string& host, int32_t port, std::string* error = nullptr);

    enum class ConnectResult
    {
        Connected,
        Unresolved,  // the target did not resolve again
        Failed,      // refused, unreachable, or ended by Shutdown
    };
    // Stream kind: resolves host and port again and connects the socket to the first result.
    // Does not set connected: the owner does. Shutdown from another thread ends a connect that
    // is still under way.
    ConnectResult Connect();
    // Stream kind: binds the socket to (address, any port) before its connect, and every fresh
    // socket a later Connect opens after a failed attempt. False when the address is not
    // numeric or the bind fails. The next Open forgets it.
    bool BindLocal(const std::string& address);

    // Stream kind: SendAll on the socket; on a failed send "Failed to send data!\n", connected
    // false and -1.
    int32_t Send(const char* data, size_t length);
    // Stream kind: what the socket takes now, never waiting for room: the bytes taken (0 while
    // its buffer is full), or -1 on a failure, which it handles as Send does.
    int32_t SendWithoutWaiting(const char* data, size_t length);
    // Datagram kind: one datagram to the first resolved address; the bytes sent or -1. While
    // the target's name is still being looked up (Open started it) nothing is sent: 0.
    int32_t SendDatagram(const char* data, size_t length);
    // Datagram kind: where the target stands, taking a lookup that has ended. A name is looked
    // up in the background after Open; Unresolved when that lookup found nothing. Never waits.
    enum class DatagramTarget
    {
        Ready,
        LookingUp,
        Unresolved,
    };
    DatagramTarget DatagramTargetState();

    // Ends a connect under way on another thread and makes later ones fail, until the next
    // Open. Any thread.
    void Shutdown();
    // Closes the socket, clears connected and, when there was a socket, prints "Writer has
    // closed socket!\n".
    void Close();

    int32_t Socket() const;
    // The local port of the socket (bound by a connect or a first send); 0 when none.
    int32_t LocalPort() const;

    // Set by the owner after its connect; cleared by a failed send. Read from any thread.
    std::atomic<bool> connected{false};
    std::string host;
    int32_t port = 0;
    // One (family text, address text) pair per resolution result of every Open; never shrinks.
    std::vector<std::pair<std::string, std::string>> addresses;
    std::string name;

private:
    struct Sockets;
    // The connect's lookup of host and port into a tcp::endpoint: Connected when found,
    // Unresolved when not, Failed when Shutdown ended the wait.
    ConnectResult LookUpTarget(void* endpoint);
    // Under mLock: takes a datagram lookup that has ended (the target and its socket, or the
    // failure); false while it still runs. True when none was pending.
    bool TakeDatagramLookup();
    std::unique_ptr<Sockets> mSockets;
    mutable std::mutex mLock;
    std::atomic<bool> mShutdown{false};
};

std::shared_ptr<Reader> MakeSharedReader();
std::shared_ptr<Writer> MakeSharedWriter();
