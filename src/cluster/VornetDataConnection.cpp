// Sending and receiving Vornet messages on a data connection.
#include "cluster/VornetDataConnection.h"

#include "core/util/LogMessage.h"

#include <algorithm>
#include <vector>

namespace
{
// One receive takes at most this much; the cutter searches only the bytes it adds. Large
// reads keep a project record of megabytes from costing a thousand receive calls.
constexpr size_t kReadSize = 64 * 1024;
}  // namespace

VornetDataConnection::VornetDataConnection(size_t maxMessage) : VornetConnection("data"), mCutter(maxMessage) {}

// The receive thread runs this class's loop: it ends here, before the members go.
VornetDataConnection::~VornetDataConnection() { Cancel(); }

bool VornetDataConnection::Send(std::string_view text)
{
    const std::string_view sendable = vornet::SendableText(text);
    if (sendable.empty()) return false;
    // A marker inside the text would end the message early on the far side, and what follows
    // would read as a message of its own.
    if (sendable.find(vornet::kBeginMarker) != std::string_view::npos ||
        sendable.find(vornet::kEndMarker) != std::string_view::npos)
    {
        LogMessage("Vornet", LogLevel_Warning, "Not sending a message that holds the link's start or end marker.");
        return false;
    }
    // The far end drops a longer message: it is not sent at all, and the link stays.
    if (sendable.size() > mCutter.Limit())
    {
        const std::string_view name = sendable.substr(0, std::min<size_t>(sendable.find('|'), 32));
        LogMessage("Vornet", LogLevel_Warning, "Not sending \"%.*s\": %zu bytes, more than the %zu a message on the link may have",
                   static_cast<int>(name.size()), name.data(), sendable.size(), mCutter.Limit());
        return false;
    }
    std::lock_guard<std::mutex> lock(mSendMutex);
    // A link still listening or connecting has no peer yet: nothing to send, nothing lost.
    if (State() != VornetConnection_Connected) return false;
    // A message with a piece missing would still arrive framed as whole: at the first failed
    // piece the peer gets nothing more of it. The Primary's writer is then given up; on a
    // listening side the receive thread finds the peer gone.
    if (!SendPieces(vornet::FramePieces(sendable)))
    {
        if (ConnectedOut()) MarkLost();
        return false;
    }
    CountTraffic();
    return true;
}

bool VornetDataConnection::PopMessage(std::string& text)
{
    // What arrived before a loss is still the peer's word until the loss is cleaned up (which
    // empties the queue): its last message may be the announcement that it leaves.
    const int32_t state = State();
    if (state != VornetConnection_Connected && state != VornetConnection_Lost) return false;
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueue.empty()) return false;
    text = std::move(mQueue.front());
    mQueue.pop_front();
    mQueuedBytes -= text.size();
    // Taken empty: a later overflow is a new one, and says so.
    if (mQueue.empty()) mDropping = false;
    return true;
}

size_t VornetDataConnection::QueuedCount()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.size();
}

void VornetDataConnection::ClearQueue()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.clear();
    mQueuedBytes = 0;
    mDropping = false;
}

void VornetDataConnection::ReceiveLoop()
{
    // Bytes left from an earlier connection never reach this one's messages.
    mCutter.Reset();
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mDropping = false;
    }
    std::vector<char> buffer(kReadSize);
    std::vector<std::string> complete;
    for (;;)
    {
        const std::ptrdiff_t n = ReceiveSome(buffer.data(), buffer.size());
        if (n <= 0) break;
        complete.clear();
        const vornet::MessageCutter::Result result = mCutter.Feed(buffer.data(), static_cast<size_t>(n), complete);
        bool startedDropping = false;
        size_t waiting = 0;
        if (!complete.empty())
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            for (std::string& message : complete)
            {
                // The byte bound holds a few of the longest messages, and always lets one in.
                const bool full = mQueue.size() >= kMaxQueuedMessages ||
                                  (!mQueue.empty() && mQueuedBytes + message.size() > kMaxQueuedLimits * mCutter.Limit());
                if (full)
                {
                    startedDropping = startedDropping || !mDropping;
                    mDropping = true;
                    continue;
                }
                mQueuedBytes += message.size();
                mQueue.push_back(std::move(message));
            }
            waiting = mQueue.size();
        }
        CountTraffic();
        if (startedDropping)
            LogMessage("Vornet", LogLevel_Warning,
                       "Messages from \"%s\" come faster than they are taken: %zu are waiting, later ones are dropped",
                       ConnectedOut() ? RemoteAddress().c_str() : PeerAddress().c_str(), waiting);
        // Only that message is lost: the link goes on with the next one.
        if (result == vornet::MessageCutter::Result::Dropped)
            LogMessage("Vornet", LogLevel_Warning, "A message from \"%s\" is longer than %zu bytes: dropped",
                       ConnectedOut() ? RemoteAddress().c_str() : PeerAddress().c_str(), mCutter.Limit());
    }
    MarkLost();
}
