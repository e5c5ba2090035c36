// The discovery channel: one UDP multicast group on which the machines of a cluster announce
// themselves (a JSON document cut into chunks) and pass short cluster-wide notices. Everything
// runs on the thread that polls the I/O context it was built on (the main thread).
#pragma once

#include "core/util/Stopwatch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Message types of the channel's datagrams.
enum DiscoveryMessage : int32_t
{
    DiscoveryMessage_None = 0,
    DiscoveryMessage_Scan = 1,    // an announcement every listener answers
    DiscoveryMessage_Answer = 3,  // an announcement nobody answers
    DiscoveryMessage_RoleChange = 5,
    DiscoveryMessage_Status = 6,
    DiscoveryMessage_PropertyUpdate = 7,
    DiscoveryMessage_RoleSwap = 8,
    DiscoveryMessage_ResourcesUpdate = 9,
    DiscoveryMessage_RoleAssignment = 10,
    DiscoveryMessage_ConnectInstruction = 11,
    DiscoveryMessage_QaProjectStart = 12,
};

// The process-wide sender id: the number after the last "." of the data address (0 without
// digits there). Only its low 8 bits travel.
int32_t DiscoverySenderId();
void UpdateDiscoverySenderId(const std::string& dataAddress);

// True when the text parses as JSON (the outside-input parser).
bool IsValidJsonText(std::string_view text);

class MulticastController
{
public:
    static constexpr std::size_t kBufferSize = 10240;
    static constexpr std::size_t kHeaderSize = 13;
    static constexpr std::size_t kMaxPayload = kBufferSize - kHeaderSize;  // 10,227
    static constexpr int kChunkSize = 448;
    // An announcement whose pieces have not all come this long after its first is dropped.
    static constexpr int64_t kAssemblyLifetimeNs = 6'000'000'000;
    // At most this many announcements are put together at once; a new one past it lets the
    // oldest go. Each keeps a slot per piece for 6 s, and a first piece is 13 bytes on the wire.
    static constexpr std::size_t kMaxAssemblies = 256;
    static constexpr int64_t kScanMs = 2000;

    // What the channel asks of its owner and hands to it.
    struct Hooks
    {
        std::function<std::string()> announcement;  // this machine's announcement document
        std::function<std::string()> status;        // the payload of a status message
        // A whole announcement that parses, with the address it came from.
        std::function<void(std::string_view text, const std::string& source)> announcementReceived;
        // A scan of another machine arrived (it wants to reach this one).
        std::function<void()> scanReceived;
        // A single-datagram notice (types 5 to 12) with its payload and source address.
        std::function<void(int32_t type, const std::string& payload, const std::string& source)> notice;
    };

    // Zero state; the socket is not opened here. clock null: the real steady clock.
    explicit MulticastController(boost::asio::io_context& io, const SteadyClock* clock = nullptr);
    ~MulticastController();
    MulticastController(const MulticastController&) = delete;
    MulticastController& operator=(const MulticastController&) = delete;

    // Opens the socket for interfaceAddress, groupAddress and port (stored just before): bound
    // to the group and port, joined on the interface, sends leaving by that interface with a
    // hop limit of 1. False, with a "Multicast" warning, when any step fails or the group is
    // not in 224.0.0.0/4.
    bool Open();
    // Leaves the group and closes the socket; errors are ignored.
    void Close();
    bool IsOpen() const;

    // Sends 13 + length bytes of the buffer to the group. False without sending for a length
    // of 0 or less, a length above the buffer's room, or a group that does not parse; any
    // other failure raises std::runtime_error carrying "send_to".
    bool SendDatagram(const char* buffer, int payloadLength);
    // The per-frame step: finished and stale assemblies, then at most one outgoing datagram.
    void Announce();
    // Scanning for the next 2 s; its end is logged by the step that notices it.
    void StartScan();
    // Header and payload of a role change (type 5) and a status message (type 6) in a buffer of
    // kBufferSize bytes; the payload length (0 when it does not fit).
    int BuildNewRoleMessage(char* buffer) const;
    int BuildStatusMessage(char* buffer) const;
    // One datagram as it came from source: the receive handler's work, and the way tests and
    // the fuzzer hand it hostile input without a socket.
    void Deliver(std::string_view datagram, const std::string& source);
    // Header and payload of any datagram; the payload length, 0 when it does not fit.
    static int BuildDatagram(char* buffer, int32_t type, uint8_t index, uint8_t count, uint8_t sender,
                             std::string_view payload);

    // A request from another part: a scan or answer takes the next step; a notice (types 5 to
    // 12; role is read by a role change) does when nothing else is asked for or going out, and
    // otherwise waits its turn behind the others. One datagram leaves a step, and requests of
    // one frame are not lost to each other: a machine whose announcement of a new role were
    // replaced by a notice queued beside it would stay unknown in that role.
    void Request(int32_t type, const std::string& text = std::string(), int32_t role = 0);
    size_t WaitingRequests() const { return mWaiting.size(); }
    // At most this many notices wait; past it the newest is refused with a warning.
    static constexpr std::size_t kMaxWaiting = 64;

    // The request of the next step (0 = none), its text.
    int32_t pendingRequest = DiscoveryMessage_None;
    std::string pendingText;
    int32_t newRole = 0;
    bool Scanning() const { return mScanning; }

    std::string interfaceAddress;
    std::string groupAddress;
    uint16_t port = 0;
    Stopwatch statusStopwatch;
    Hooks hooks;

    // What is being sent: the pieces of the announcement, the next one's index and its type.
    const std::vector<std::string>& OutgoingChunks() const { return mOutgoing; }
    int NextChunk() const { return mNextChunk; }
    size_t AssemblyCount() const { return mAssemblies.size(); }

private:
    struct Assembly
    {
        std::string source;  // the sender's address: two machines may share a sender id
        int32_t senderId = -1;
        bool replyWanted = false;
        int64_t firstSeenNs = 0;
        std::vector<std::string> slots;  // empty: not received yet
    };

    void StartReceive();
    void OnReceive(const boost::system::error_code& error, std::size_t bytes);
    void HandleDatagram(std::size_t bytes);
    void AssembleChunk(int32_t type, uint8_t index, uint8_t count, uint8_t sender, std::string payload,
                       const std::string& source);
    void CutAnnouncement(int32_t type);
    bool SendPiece(int32_t type, uint8_t index, uint8_t count, std::string_view payload);
    bool SendNotice(int32_t type, std::string_view payload);

    const SteadyClock* mClock;
    boost::asio::ip::udp::socket mSocket;
    boost::asio::ip::udp::endpoint mSender;
    std::array<char, kBufferSize> mReceive{};
    // Held by the receive handler while it works on the assembly list.
    std::mutex mAssemblyMutex;
    std::vector<std::unique_ptr<Assembly>> mAssemblies;
    std::vector<std::string> mOutgoing;
    int mNextChunk = 0;
    struct WaitingRequest
    {
        int32_t type = DiscoveryMessage_None;
        std::string text;
        int32_t role = 0;
    };
    std::deque<WaitingRequest> mWaiting;
    int32_t mAnnouncementType = DiscoveryMessage_Scan;
    bool mScanning = false;
    // A receive ended by an error: armed again on the next step.
    bool mRearmDue = false;
    int64_t mScanStartNs = 0;
    // Bumped by Close: a receive completing after its socket was closed is not re-armed.
    std::shared_ptr<int> mLife = std::make_shared<int>(0);
};
