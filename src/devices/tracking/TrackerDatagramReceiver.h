// The receive side of the UDP camera trackers: a socket record bound to the interface
// address and port the device runs on, with the adapter's broadcast sockets beside it (trackers
// on a venue network commonly broadcast), and a thread that hands every datagram to the device
// until Stop. An address that does not resolve fails the start with the resolver's text
// instead of ending the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class Reader;
struct SocketPeer;

class TrackerDatagramReceiver
{
public:
    // (the bytes kept, at most the buffer; the datagram's whole length, 0 for an empty one;
    // the sender)
    using DatagramHandler =
        std::function<void(const uint8_t* bytes, std::size_t kept, std::size_t length, const SocketPeer& from)>;

    TrackerDatagramReceiver();
    ~TrackerDatagramReceiver();
    TrackerDatagramReceiver(const TrackerDatagramReceiver&) = delete;
    TrackerDatagramReceiver& operator=(const TrackerDatagramReceiver&) = delete;

    // Binds and starts the thread; false with the socket record's text in error. The handler
    // runs on the receive thread.
    bool Start(const std::string& address, int32_t port, std::string& error, DatagramHandler handler);
    // Wakes the pending receive, joins the thread and closes the socket. Main thread.
    void Stop();
    bool Running() const { return mRunning; }
    // The bound port (the one picked for port 0); 0 when not running.
    int32_t BoundPort() const;
    // What the last Start could not add of the adapter's broadcasts, for the device's log and
    // a warning; empty when they are all heard (or the address is no adapter's own).
    const std::string& MissingBroadcasts() const { return mMissingBroadcasts; }

    static constexpr std::size_t kBufferBytes = 1024;

private:
    void Loop();

    std::shared_ptr<Reader> mReader;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    DatagramHandler mHandler;
    std::string mMissingBroadcasts;
};
