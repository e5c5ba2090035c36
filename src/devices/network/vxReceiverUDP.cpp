#include "devices/network/vxReceiverUDP.h"

#include "core/util/LogMessage.h"
#include "devices/network/OscAddressPattern.h"
#include "devices/network/OscCodec.h"
#include "platform/AdapterBroadcastSockets.h"
#include "platform_app/AppNetworkContext.h"

#include <algorithm>

#include <unistd.h>

namespace asio = boost::asio;
using asio::ip::udp;

std::vector<udp::socket> OpenAdapterBroadcastListeners(asio::io_context& context, const udp::endpoint& bound,
                                                       std::string& problem)
{
    std::vector<udp::socket> sockets;
    problem.clear();
    if (!bound.address().is_v4()) return sockets;
    const vxplatform::AdapterBroadcastSockets found =
        vxplatform::OpenAdapterBroadcastSockets(bound.address().to_string(), bound.port());
    problem = found.problem;
    for (const int fd : {found.subnet, found.limited})
    {
        if (fd < 0) continue;
        udp::socket socket(context);
        boost::system::error_code ec;
        socket.assign(udp::v4(), fd, ec);
        if (ec)
        {
            ::close(fd);
            if (!problem.empty()) problem += "; ";
            problem += "a broadcast socket could not be used (" + ec.message() + ")";
            continue;
        }
        sockets.push_back(std::move(socket));
    }
    return sockets;
}

vxReceiverUDP::vxReceiverUDP(int historyBound) : mMain(AppNetworkContext()), mBound(std::clamp(historyBound, 0, kMaxHistoryBound)) {}

vxReceiverUDP::~vxReceiverUDP() { Close(); }

bool vxReceiverUDP::Bind(const udp::endpoint& local, std::string& error)
{
    boost::system::error_code ec;
    udp::socket& socket = mMain.socket;
    if (!socket.is_open()) socket.open(local.protocol(), ec);
    if (!ec) socket.bind(local, ec);
    // The synchronous reads that drain a burst must never wait.
    if (!ec) socket.non_blocking(true, ec);
    if (ec)
    {
        error = ec.message();
        boost::system::error_code ignored;
        socket.close(ignored);
        return false;
    }
    mBroadcasts.clear();
    mBroadcastProblem.clear();
    for (udp::socket& socket : OpenAdapterBroadcastListeners(AppNetworkContext(), LocalEndpoint(), mBroadcastProblem))
    {
        auto listener = std::make_unique<Listener>(AppNetworkContext());
        listener->socket = std::move(socket);
        listener->socket.non_blocking(true, ec);
        if (ec)
        {
            if (!mBroadcastProblem.empty()) mBroadcastProblem += "; ";
            mBroadcastProblem += "a broadcast socket could not be used (" + ec.message() + ")";
            continue;
        }
        mBroadcasts.push_back(std::move(listener));
    }
    return true;
}

std::size_t vxReceiverUDP::ListeningSockets() const
{
    std::size_t n = mMain.socket.is_open() ? 1 : 0;
    for (const auto& b : mBroadcasts) n += b->socket.is_open() ? 1 : 0;
    return n;
}

bool vxReceiverUDP::IsTransientReceiveError(const boost::system::error_code& error)
{
    namespace e = boost::asio::error;
    return error == e::connection_refused || error == e::connection_reset || error == e::host_unreachable ||
           error == e::network_unreachable || error == e::network_down || error == e::network_reset ||
           error == e::interrupted || error == e::no_buffer_space || error == e::no_memory ||
           error == e::try_again || error == e::would_block || error == e::message_size ||
           error == e::timed_out;
}

void vxReceiverUDP::HandleReceive(ErrorCallback onError)
{
    if (!mMain.socket.is_open())
    {
        LogMessage("OSC", LogLevel_Error, "Socket closed.");
        return;
    }
    Listen(mMain, onError);
    for (const auto& b : mBroadcasts) Listen(*b, onError);
}

void vxReceiverUDP::Listen(Listener& listener, ErrorCallback onError)
{
    if (!listener.socket.is_open()) return;
    // The completion holds the receiver (and so the listener), so a receiver released while a
    // receive waits lives until the cancelled completion has run.
    listener.socket.async_receive_from(asio::buffer(listener.buffer), listener.from,
                                       [self = shared_from_this(), &listener, onError = std::move(onError)](
                                           const boost::system::error_code& error, std::size_t bytes) mutable {
                                           self->OnReceive(listener, error, bytes, std::move(onError));
                                       });
}

void vxReceiverUDP::OnReceive(Listener& listener, const boost::system::error_code& error, std::size_t bytes,
                              ErrorCallback onError)
{
    if (mClosing.load()) return;
    if (error)
    {
        // One line per device frame at most: errors coming back at once cannot flood the log.
        if (mErrorsThisFrame++ == 0) LogMessage("OSC", LogLevel_Error, "Error: %s", error.message().c_str());
        if (!onError || !onError(error))
        {
            if (error != boost::asio::error::operation_aborted)
                LogMessage("OSC", LogLevel_Error, "Receiving stopped on port %u; stop and start the device to receive again",
                           static_cast<unsigned>(LocalEndpoint().port()));
            return;
        }
        if (mErrorsThisFrame >= kFrameErrorLimit)
        {
            if (mPaused.empty())
                LogMessage("OSC", LogLevel_Warning, "%d receive errors in one device frame; listening again at the next one",
                           mErrorsThisFrame);
            mPaused.push_back(&listener);
            mPausedCallback = std::move(onError);
            return;
        }
    }
    else
    {
        // A datagram longer than the buffer arrives cut to its first 4,096 bytes.
        DecodeDatagram(listener.buffer.data(), std::min(bytes, listener.buffer.size()), listener.from);
        DrainWaiting(listener);
    }
    Listen(listener, std::move(onError));
}

void vxReceiverUDP::DrainWaiting(Listener& listener)
{
    // A bound keeps one poll from staying here while a peer floods the port.
    for (int i = 0; i < 1024 && listener.socket.is_open() && !mClosing.load(); ++i)
    {
        boost::system::error_code ec;
        const std::size_t bytes = listener.socket.receive_from(asio::buffer(listener.buffer), listener.from, 0, ec);
        if (ec) return;  // would block: nothing waits; other errors reach the next receive
        DecodeDatagram(listener.buffer.data(), std::min(bytes, listener.buffer.size()), listener.from);
    }
}

const std::string& vxReceiverUDP::SenderText(const udp::endpoint& from)
{
    if (mLastSenderText.empty() || from.address() != mLastSender.address())
    {
        mLastSender = from;
        mLastSenderText = from.address().to_string();
    }
    return mLastSenderText;
}

void vxReceiverUDP::DecodeDatagram(const uint8_t* data, std::size_t size, const udp::endpoint& from)
{
    OscMessage message;
    const bool decoded = DecodeOscDatagram(data, size, message);
    std::lock_guard<std::mutex> lock(mMutex);
    if (!decoded)
    {
        // One line per device frame at most: a flood of bad datagrams cannot flood the log.
        if (mUnreadableThisFrame++ == 0)
            LogMessage("OSC", LogLevel_Warning, "Unreadable OSC datagram of %zu bytes from %s:%u", size,
                       from.address().to_string().c_str(), static_cast<unsigned>(from.port()));
        return;
    }
    if (mCurrent.size() >= kFrameMessageLimit)
    {
        ++mDroppedThisFrame;
        return;
    }
    message.senderAddress = SenderText(from);
    message.senderPort = from.port();
    mCurrent.push_back(std::move(message));
}

void vxReceiverUDP::Close()
{
    mClosing.store(true);
    boost::system::error_code ignored;
    if (mMain.socket.is_open()) mMain.socket.close(ignored);
    for (const auto& b : mBroadcasts)
        if (b->socket.is_open()) b->socket.close(ignored);
}

udp::endpoint vxReceiverUDP::LocalEndpoint() const
{
    boost::system::error_code ec;
    udp::endpoint local = mMain.socket.local_endpoint(ec);
    return ec ? udp::endpoint() : local;
}

void vxReceiverUDP::AdvanceFrame()
{
    mErrorsThisFrame = 0;
    if (!mPaused.empty())
    {
        const std::vector<Listener*> paused = std::move(mPaused);
        mPaused.clear();
        if (!mClosing.load())
            for (Listener* listener : paused) Listen(*listener, mPausedCallback);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // The first advance starts the history with L frames of nothing, so that the first real
    // frame, like every later one, is delivered L frames after it closed and for one frame
    // only (an empty history would hand it out L + 1 times while it fills).
    if (mHistory.empty())
        for (int i = 0; i < mBound; ++i) mHistory.emplace_back(1, OscMessage{});
    if (mDroppedThisFrame > 0)
        LogMessage("OSC", LogLevel_Warning, "%d OSC messages beyond %zu in one device frame were dropped", mDroppedThisFrame,
                   kFrameMessageLimit);
    mDroppedThisFrame = 0;
    if (mCurrent.empty()) mCurrent.emplace_back();
    while (mHistory.size() > static_cast<std::size_t>(mBound)) mHistory.pop_front();
    const std::size_t lastSize = mCurrent.size();
    mHistory.push_back(std::move(mCurrent));
    mCurrent = std::vector<OscMessage>();
    mCurrent.reserve(lastSize);
    mUnreadableThisFrame = 0;
    mDeliveredIndex.clear();
    mDeliveredPatterns.clear();
    const std::vector<OscMessage>& delivered = mHistory.front();
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < delivered.size(); ++i)
    {
        if (delivered[i].address.empty()) continue;
        mDeliveredIndex.emplace_back(delivered[i].address, i);
        if (!IsOscAddressPattern(delivered[i].address)) continue;
        if (++patterns <= kFramePatternLimit) mDeliveredPatterns.push_back(i);
    }
    if (patterns > kFramePatternLimit)
        LogMessage("OSC", LogLevel_Warning,
                   "%zu OSC messages addressed by a pattern beyond %zu in one device frame answer only their own address",
                   patterns - kFramePatternLimit, kFramePatternLimit);
    // Stable: of several messages with one address the first to arrive comes first.
    std::stable_sort(mDeliveredIndex.begin(), mDeliveredIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool vxReceiverUDP::FormatMessages(std::string& out) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mHistory.empty()) return false;
    out = FormatOscMessages(mHistory.front());
    return true;
}

std::vector<OscMessage> vxReceiverUDP::DeliveredFrame() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHistory.empty() ? std::vector<OscMessage>() : mHistory.front();
}

bool vxReceiverUDP::FindMessage(const std::string& address, OscMessage& out) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mHistory.empty()) return false;
    const auto it = std::lower_bound(mDeliveredIndex.begin(), mDeliveredIndex.end(), std::string_view(address),
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    const std::vector<OscMessage>& delivered = mHistory.front();
    const std::size_t exact = it == mDeliveredIndex.end() || it->first != address ? kNoOscMessage : it->second;
    const std::size_t first = FirstOscMessageFor(delivered, exact, mDeliveredPatterns, address);
    if (first == kNoOscMessage) return false;
    out = delivered[first];
    return true;
}

bool vxReceiverUDP::HistoryEmpty() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHistory.empty();
}
