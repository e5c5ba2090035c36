// The socket side of the OSC receiver: a UDP socket on the application's network context whose
// completions run in the frame's network poll on the main thread. It keeps the first message of
// each datagram in the current frame and, at each device frame, closes that frame into a
// history whose front is the frame readers see, so that a latency of L device frames delivers
// what arrived L frames earlier. Bound to one of an adapter's own addresses, it also listens
// for that adapter's network broadcasts on sockets of their own (AdapterBroadcastSockets.h),
// since the socket on the address hears only what is sent to the address.
#pragma once

#include "devices/network/OscMessage.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <string_view>
#include <utility>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The broadcast sockets of the adapter that holds `bound`'s address, at its port, on the
// context (AdapterBroadcastSockets.h): none for the wildcard, a loopback or an address no
// adapter holds. What could not be made is described in problem (empty when nothing is
// missing); a receiver works on without it.
std::vector<boost::asio::ip::udp::socket> OpenAdapterBroadcastListeners(boost::asio::io_context& context,
                                                                        const boost::asio::ip::udp::endpoint& bound,
                                                                        std::string& problem);

class vxReceiverUDP : public std::enable_shared_from_this<vxReceiverUDP>
{
public:
    // What the receive path does with an error: true to go on receiving, false to stop.
    using ErrorCallback = std::function<bool(const boost::system::error_code&)>;
    // True for a receive error that leaves the socket sound, so that the next receive can
    // succeed: an ICMP answer to an earlier datagram (port or host unreachable, reset), an
    // interrupted call, a system short of buffers for a moment, a datagram cut to the buffer.
    static bool IsTransientReceiveError(const boost::system::error_code& error);
    static constexpr std::size_t kReceiveBufferSize = 4096;
    // Messages one frame keeps at most: a peer flooding the port between two device frames
    // cannot grow the frame without bound. What comes beyond is dropped and counted in the log.
    static constexpr std::size_t kFrameMessageLimit = 4096;
    // Messages addressed by a pattern that one delivered frame offers to the lookups: each is
    // matched against every address asked for, so a flood of patterns would make the lookups of
    // a frame cost thousands of matches each. Those beyond answer only their own text.
    static constexpr std::size_t kFramePatternLimit = 64;
    // Receive errors one device frame takes at most: beyond them the sockets wait for the next
    // frame advance before they listen again, so that errors coming back at once cannot hold
    // the network poll (datagrams wait in the socket meanwhile).
    static constexpr int kFrameErrorLimit = 64;
    // Device frames the history holds back at most, as the trackers' latency: a project's
    // latency past it (a typing slip, a hostile file) would otherwise have the first frame
    // advance make one empty frame per device frame of it, billions of them.
    static constexpr int kMaxHistoryBound = 512;

    // An unbound socket on the application's network context; historyBound below 0 counts as
    // 0, above kMaxHistoryBound as kMaxHistoryBound.
    explicit vxReceiverUDP(int historyBound);
    ~vxReceiverUDP();
    vxReceiverUDP(const vxReceiverUDP&) = delete;
    vxReceiverUDP& operator=(const vxReceiverUDP&) = delete;

    // Opens and binds the socket; false with the system's reason in error. On an adapter's
    // address it then adds the adapter's broadcast sockets at the bound port; what could not
    // be added is in BroadcastProblem (the receiver works without it).
    bool Bind(const boost::asio::ip::udp::endpoint& local, std::string& error);
    const std::string& BroadcastProblem() const { return mBroadcastProblem; }
    // How many sockets listen: the bound one and the adapter's broadcast ones.
    std::size_t ListeningSockets() const;
    // Starts receiving on every socket, one asynchronous receive on each at a time; on a
    // closed socket logs "Socket closed." instead.
    void HandleReceive(ErrorCallback onError);
    // Closes the socket and sets the closing flag, so that a completion already queued changes
    // nothing.
    void Close();
    bool IsSocketOpen() const { return mMain.socket.is_open(); }
    boost::asio::ip::udp::endpoint LocalEndpoint() const;

    // The per-device-frame step: an empty current frame becomes one placeholder message, the
    // history drops its front while it holds more frames than the bound, then takes the frame.
    // Sockets that stopped for the frame's error limit listen again.
    void AdvanceFrame();
    // The log text of the delivered frame; false when nothing has been delivered yet.
    bool FormatMessages(std::string& out) const;
    // A copy of the delivered frame (empty before the first advance).
    std::vector<OscMessage> DeliveredFrame() const;
    // The first message of the delivered frame addressed to the given address: by its very
    // text, or by an address pattern that matches it (OscAddressPattern.h).
    bool FindMessage(const std::string& address, OscMessage& out) const;
    bool HistoryEmpty() const;
    int HistoryBound() const { return mBound; }

    // The completion of a receive: decodes the bytes and keeps the first message. Public for
    // the benchmark, which feeds it the same datagrams as its anchor loop.
    void DecodeDatagram(const uint8_t* data, std::size_t size, const boost::asio::ip::udp::endpoint& from);

private:
    // One socket with the buffer and sender of its pending receive.
    struct Listener
    {
        explicit Listener(boost::asio::io_context& context) : socket(context) {}
        boost::asio::ip::udp::socket socket;
        // Word-aligned, as liblo reads the words of a message in place.
        alignas(8) std::array<uint8_t, kReceiveBufferSize> buffer{};
        boost::asio::ip::udp::endpoint from;
    };
    void Listen(Listener& listener, ErrorCallback onError);
    void OnReceive(Listener& listener, const boost::system::error_code& error, std::size_t bytes, ErrorCallback onError);
    // Reads the datagrams that are already waiting, without blocking: a burst costs one
    // completion, not one per datagram.
    void DrainWaiting(Listener& listener);
    const std::string& SenderText(const boost::asio::ip::udp::endpoint& from);

    Listener mMain;
    // The adapter's broadcast sockets, when it has them.
    std::vector<std::unique_ptr<Listener>> mBroadcasts;
    std::string mBroadcastProblem;
    boost::asio::ip::udp::endpoint mLastSender;
    std::string mLastSenderText;
    const int mBound;
    mutable std::mutex mMutex;
    std::vector<OscMessage> mCurrent;               // under mMutex
    std::deque<std::vector<OscMessage>> mHistory;   // under mMutex
    // The delivered frame's messages by address (arrival order within one address), built once
    // per frame advance; the keys view the addresses of the front frame, which stays in place
    // until the next advance.
    std::vector<std::pair<std::string_view, std::size_t>> mDeliveredIndex;  // under mMutex
    // The places in the delivered frame of its messages addressed by a pattern, in arrival
    // order, at most kFramePatternLimit of them.
    std::vector<std::size_t> mDeliveredPatterns;  // under mMutex
    int mUnreadableThisFrame = 0;                   // under mMutex
    int mDroppedThisFrame = 0;                      // under mMutex
    std::atomic<bool> mClosing{false};
    // Main thread only (completions and the frame advance run there).
    int mErrorsThisFrame = 0;
    std::vector<Listener*> mPaused;  // sockets waiting for the next frame advance
    ErrorCallback mPausedCallback;
};
