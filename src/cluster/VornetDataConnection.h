// A machine entry's data connection: Vornet messages framed on the TCP stream, cut back into
// messages by the receive thread and queued for the main thread.
#pragma once

#include "cluster/VornetConnection.h"
#include "cluster/VornetFraming.h"

#include <deque>
#include <string>
#include <string_view>

class VornetDataConnection : public VornetConnection
{
public:
    // The most messages waiting to be taken, and their bytes in link-limit messages: the main
    // thread takes a frame's share, so a peer that sends faster (a flood of tiny messages, or
    // this machine stalled for long) would otherwise grow the queue without end. A normal
    // burst, even seconds of a busy Primary's frames, stays far below. What comes on top is
    // dropped, with one warning until the queue has been taken empty again.
    static constexpr size_t kMaxQueuedMessages = 65536;
    static constexpr size_t kMaxQueuedLimits = 4;

    // maxMessage: the longest message text sent or taken (both ends of a link hold the same).
    explicit VornetDataConnection(size_t maxMessage = vornet::kMaxMessageBytes);
    ~VornetDataConnection() override;

    // Sends one message: the text up to its first zero byte, framed, in pieces. Safe from any
    // thread; the pieces of one message go out together. False for an empty text, a text longer
    // than the link's limit (logged) and while not connected (nothing is sent), and when a
    // piece failed: the rest is not sent, and on the connecting side (the Primary's writer) the
    // connection is lost; a listening side leaves that to its receive thread.
    bool Send(std::string_view text);
    // Main thread: the oldest queued message, while the connection is up. False when it is
    // not connected or nothing is queued.
    bool PopMessage(std::string& text);
    size_t QueuedCount();

protected:
    void ReceiveLoop() override;
    void ClearQueue() override;

private:
    // Touched only by the receive thread.
    vornet::MessageCutter mCutter;
    // Guarded by mQueueMutex: the messages, their bytes, and whether messages are being dropped
    // since the queue was last taken empty.
    std::deque<std::string> mQueue;
    size_t mQueuedBytes = 0;
    bool mDropping = false;
};
