// One TCP link of a machine entry to its machine: it either listens for one peer (every
// machine but the Primary) or connects out to one (the Primary). A link thread does the
// blocking accept or connect, a receive thread reads, and the main thread polls once a frame
// to start the reader, log the changes and clean up after a loss.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Reader;
class Writer;

// States of a connection, as machine lists and the upkeep read them.
enum VornetConnectionState : int32_t
{
    VornetConnection_Idle = 0,
    VornetConnection_Connecting = 2,
    VornetConnection_Connected = 3,
    VornetConnection_Lost = 5,
};

// What a connection asks of the rest of the cluster. Filled in by the cluster's controllers;
// empty, nothing happens.
struct VornetConnectionLinks
{
    // A link to the Primary came up: the welcome window gives way to the show.
    std::function<void()> connectedToPrimary;
    // A link to the Primary ends while connected: the Vorsync session it carried ends first.
    std::function<void()> endSessionWithPrimary;
    // This machine's Primary is gone: its link was lost (announced or not) or another machine
    // took the Primary's role. What that Primary had this machine do for it ends here, since no
    // request of its run can arrive any more. why: the cause, for the log.
    std::function<void(const std::string& why)> primaryGone;
};
VornetConnectionLinks& GetVornetConnectionLinks();

class VornetConnection
{
public:
    // kind: "data" or "sync".
    explicit VornetConnection(std::string kind);
    virtual ~VornetConnection();
    VornetConnection(const VornetConnection&) = delete;
    VornetConnection& operator=(const VornetConnection&) = delete;

    // Starts listening on (address, port) for one peer. A port below 0 asks for a free one (so
    // does 0 or one past 65535, which name no port a peer can reach),
    // which is written back into port before the socket is bound. False (nothing started)
    // while another listen or connect is under way or the socket cannot be bound; after a
    // failed bind port is -1 again, so that the next listen picks a fresh one.
    //
    // With primaryCheck, the link is taken only by this machine's Primary: a peer at an
    // address the check knows as the Primary's, or, on a data link, one whose first bytes open
    // a message soon after it connected (a Primary the machine does not know yet). Any other
    // is closed and the next one accepted. Without it the first peer is taken. The check runs
    // on the main thread.
    bool Listen(const std::string& address, int32_t& port,
                std::function<bool(const std::string&)> primaryCheck = nullptr);
    // Starts connecting from localAddress to (remoteAddress, remotePort); the connect thread
    // tries again until it succeeds or the connection is cancelled. False at once for a remote
    // port outside 1..65535.
    bool Connect(const std::string& localAddress, const std::string& remoteAddress, int32_t remotePort);
    // Main thread, once a frame.
    void Update();
    // Closes the sockets (which ends blocked calls), joins the threads, drops the messages not
    // yet taken, back to idle.
    bool Cancel();
    // The cluster is switched off.
    void Stop();
    // Ends the connection after a loss or when the entry goes.
    void Close();

    int32_t State() const { return mState.load(); }
    const std::string& Kind() const { return mKind; }
    bool Active() const { return mActive.load(); }
    bool WantConnected() const { return mWantConnected.load(); }
    void SetWantConnected(bool on) { mWantConnected = on; }
    bool Announced() const { return mAnnounced; }
    // True when this end connected out (the Primary's end); false when it listened.
    bool ConnectedOut() const { return mConnectedOut; }
    const std::string& LocalAddress() const { return mLocalAddress; }
    int32_t LocalPort() const { return mLocalPort; }
    const std::string& RemoteAddress() const { return mRemoteAddress; }
    int32_t RemotePort() const { return mRemotePort; }
    // The accepted peer's address text ("unknown" before any).
    std::string PeerAddress() const;

    // Raised by traffic; the cluster window compares it with the count it showed last.
    int32_t TrafficCounter() const { return mTraffic.load(); }
    int32_t ShownTrafficCounter() const { return mShownTraffic; }
    void SetShownTrafficCounter(int32_t count) { mShownTraffic = count; }

    // Null until the link was first opened.
    std::shared_ptr<Reader> GetReader() const { return mReader; }
    std::shared_ptr<Writer> GetWriter() const { return mWriter; }

    // Socket options of sync sockets; each logs its outcome and says whether it worked.
    static bool ApplyTcpNoDelay(int32_t socketHandle);
    static bool ApplyDscp(int32_t socketHandle);

protected:
    // The body of the receive thread: reads until the peer closes or the socket fails, then
    // sets the state to lost. Nothing in the base.
    virtual void ReceiveLoop() {}
    // Empties what was received and not yet taken. Nothing in the base.
    virtual void ClearQueue() {}

    // One receive on the connected socket: the byte count, 0 when the peer closed or the
    // socket was shut down, below 0 on an error.
    std::ptrdiff_t ReceiveSome(char* buffer, size_t size);
    // Sends all bytes on the connected socket; false when a send failed (the writer is then
    // marked not connected). A link that takes nothing for two seconds (a peer hung or cut off)
    // is given up rather than waited for.
    bool SendBytes(const char* data, size_t size);
    // Sends the pieces in their order, gathered into as few send calls as the system takes;
    // the bytes on the stream are the same as from one send per piece. False as SendBytes.
    bool SendPieces(const std::vector<std::string_view>& pieces);
    // From the receive thread or a sender: the link is gone.
    void MarkLost() { mState = VornetConnection_Lost; }
    void CountTraffic() { ++mTraffic; }

    // Guards what the receive thread hands to the main thread.
    std::mutex mQueueMutex;
    // Held for a whole message, so that the pieces of two senders' messages never interleave
    // on the stream; the close of the sockets waits for it too.
    std::mutex mSendMutex;

private:
    // The socket records, made on first use (see the source).
    Reader& UsedReader();
    Writer& UsedWriter();
    void AcceptThread();
    enum class PeerProof
    {
        Pending,
        Proven,
        Refused
    };
    // Main thread: whether the peer accepted on a listening data link is this machine's
    // Primary; it reads nothing from the stream.
    PeerProof ProveAcceptedPeer();
    void ConnectThread();
    void JoinLinkThread();
    // The line of a change: "Primary (kind)" at a listening end, "address:port (kind)" at a
    // connecting one.
    std::string PeerText() const;

    std::atomic<int32_t> mTraffic{0};
    int32_t mShownTraffic = 0;
    std::string mKind;
    std::thread mLinkThread;
    std::thread mReceiveThread;
    std::string mLocalAddress;
    int32_t mLocalPort = -1;
    std::string mRemoteAddress;
    int32_t mRemotePort = -1;
    std::atomic<bool> mActive{false};
    std::atomic<bool> mWantConnected{false};
    bool mAnnounced = false;
    bool mConnectedOut = false;
    std::function<bool(const std::string&)> mPrimaryPeerCheck;
    // An accepted peer of a listening data link that has not shown yet that it is the Primary.
    std::atomic<bool> mAwaitingProof{false};
    // Fixed by Listen for the accept thread.
    bool mCheckPeer = false;
    bool mProofStarted = false;
    std::chrono::steady_clock::time_point mProofSince;
    std::shared_ptr<Writer> mWriter;
    std::shared_ptr<Reader> mReader;
    std::atomic<int32_t> mState{VornetConnection_Idle};
    // Wakes the connect thread's pause between attempts when the connection is cancelled.
    std::mutex mRetryMutex;
    std::condition_variable mRetryWake;
};
