// The SICK Visionary camera kit: the control connection with its command session and login,
// the threaded reader of the depth stream, and the address scan. Plain TCP and UDP on the
// system's sockets, framed as in SickWire.h. Diagnostics go to the platform log ("Sick").
//
// Where a camera listens: its command port is 2122 unless VOREXA_SICK_CONTROL_PORT names
// another (a camera served on this machine). The address scan broadcasts its request
// (255.255.255.255) out of the adapter it is given unless VOREXA_SICK_SCAN_ADDRESS names another
// place (127.0.0.1 for a camera on this machine); VOREXA_SICK_SCAN_PORT replaces port 30718.
#pragma once

#include "platform/sdk/sick/SickWire.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sick
{
inline constexpr int kTypeVisionaryTMini = 1;
inline constexpr int kUserLevelService = 4;
inline constexpr int kDefaultControlPort = 2122;
inline constexpr int kScanPort = 30718;
inline constexpr const char* kScanBroadcast = "255.255.255.255";

int ControlPort();

// A connected TCP stream with bounded waits, used by one thread at a time.
class TcpLink
{
public:
    TcpLink() = default;
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // With a wakeFd (an event or pipe descriptor) the wait for the connection, or for data,
    // ends at once when that descriptor becomes readable, with false.
    bool Connect(const std::string& host, int port, int timeoutMs, int wakeFd = -1);
    bool IsOpen() const { return mFd >= 0; }
    // Sends every byte within timeoutMs; false on a failed connection or when the peer took
    // too little in time (part of the bytes may have gone).
    bool SendAll(const std::vector<uint8_t>& bytes, int timeoutMs);
    // Appends what arrives within timeoutMs; false on a closed or failed connection, on a wake
    // or when nothing came (timedOut then true).
    bool Receive(std::vector<uint8_t>& buffer, int timeoutMs, bool* timedOut = nullptr, int wakeFd = -1);
    void Close();

private:
    std::atomic<int> mFd{-1};
};

// A command built by the program: "sWN" writes a variable, "sMN" calls a method, "sRN" reads.
struct CoLaCommand
{
    std::string type;  // "sWN", "sMN", "sRN"
    std::string name;
    std::vector<uint8_t> parameters;
};
CoLaCommand WriteVariableCommand(const std::string& name, std::vector<uint8_t> value);
CoLaCommand MethodCommand(const std::string& name, std::vector<uint8_t> parameters = {});

struct CoLaResponse
{
    int errorCode = -1;  // 0 success; -1 no answer (connection lost or timed out)
    std::vector<uint8_t> value;  // the answer's bytes after its name
};

// One camera's control connection.
class VisionaryControl
{
public:
    explicit VisionaryControl(int typeCode) : mType(typeCode) {}
    ~VisionaryControl() { Close(); }

    // sessionTimeoutS: how long the camera keeps an idle session (also, x 1000, the stream's
    // connect time-out); attempts: connection tries; replyTimeoutMs: the wait for each answer.
    bool Open(const std::string& host, int sessionTimeoutS, int attempts, int replyTimeoutMs);
    void Close();
    bool IsOpen() const { return mLink.IsOpen(); }

    bool StopAcquisition();
    bool Login(int userLevel, const std::string& password);
    bool Logout();
    CoLaResponse Send(const CoLaCommand& command);
    // The camera's data-stream port ("BlobTcpPortAPI"); 0 when it gives none.
    uint16_t ReadBlobPort();

    int Type() const { return mType; }
    int SessionTimeoutS() const { return mSessionTimeoutS; }
    const std::string& Host() const { return mHost; }

private:
    int mType;
    std::string mHost;
    int mSessionTimeoutS = 5;
    int mReplyTimeoutMs = 5000;
    uint32_t mSession = 0;
    uint16_t mRequest = 0;
    TcpLink mLink;
    std::vector<uint8_t> mPending;
    std::mutex mMutex;
};

// The camera's data stream: a reader thread keeps the newest whole frame; a frame the parser
// refuses is dropped with one log line and the last good frame stays.
class SickStreamKeeper
{
public:
    // Connects and starts the reader; throws std::runtime_error("Failed to connect") when the
    // first connection fails.
    SickStreamKeeper(std::shared_ptr<VisionaryControl> control, const std::string& host, uint16_t port,
                     int timeoutMs);
    ~SickStreamKeeper();
    SickStreamKeeper(const SickStreamKeeper&) = delete;
    SickStreamKeeper& operator=(const SickStreamKeeper&) = delete;

    // Waits at most timeoutMs for a frame not taken yet; on success it and handler swap
    // places (an empty handler gets a fresh frame first). False leaves handler as it was.
    bool GetNextFrame(std::shared_ptr<DepthFrame>& handler, int timeoutMs);

    int RefusedBlobs() const { return mRefused.load(); }

private:
    void Run();
    bool Reconnect();

    std::shared_ptr<VisionaryControl> mControl;
    std::string mHost;
    uint16_t mPort;
    int mTimeoutMs;
    // The link is the reader thread's alone: it closes and reopens it, so its descriptor
    // number may belong to another socket of the process a moment later. The owner stops the
    // thread through the wake descriptor, which lives until the thread is joined.
    TcpLink mLink;
    int mWakeFd = -1;
    int mWakeWriteFd = -1;
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mConnected{false};
    std::atomic<int> mRefused{0};
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::shared_ptr<DepthFrame> mNewest;
    std::shared_ptr<DepthFrame> mSpare;
    bool mAvailable = false;
    std::thread mThread;
};

// The address scan from one local address: broadcasts the request (255.255.255.255, or where
// VOREXA_SICK_SCAN_ADDRESS says) out of that address's adapter and collects the answers that
// arrive within waitMs of the last, for three waits at the most. With a stopFd (an event or
// pipe descriptor) the scan ends at once when that descriptor becomes readable, with the
// answers it has.
std::vector<DeviceDescription> AutoIpScan(const std::string& localAddress, int prefixLength, int port,
                                          int waitMs = 1000, int stopFd = -1);
// Where the scan's request goes.
std::string ScanTarget();
int ScanPort();
}  // namespace sick
