// The TCP receiver and sender devices: plain text over TCP. The receiver listens on one
// interface, serves one client at a time on an accept thread of its own and queues whatever
// each receive returns as one text; the sender connects to its target on a connect thread and
// sends the texts nodes hand to it, unchanged or in hexadecimal.
#pragma once

#include "devices/VDeviceNode.h"
#include "devices/ScrollingLog.h"
#include "devices/network/TextReceiveQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Reader;
class Writer;

inline constexpr int32_t kTcpReceiverDefaultPort = 30262;
inline constexpr int32_t kTcpSenderDefaultPort = 30262;
inline constexpr uint32_t kTcpTargetPortPropertyId = 220;
inline constexpr uint32_t kTcpTargetAddressPropertyId = 221;
inline constexpr uint32_t kNetworkHexPropertyId = 222;
// Bytes one receive call of the TCP receiver takes at most.
inline constexpr size_t kTcpReceiveSize = 2048;

class TCPReceiverDeviceNode : public VDeviceNode
{
public:
    TCPReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~TCPReceiverDeviceNode() override;

    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void OnFrameStart() override;
    std::string PopMessage() override;
    bool HandleMessage(const std::string& text) override;
    bool IsRunning() override { return mConnected.load(); }
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    virtual bool Open();
    bool IsOpen() const { return mOpen.load(); }
    // The port the listening socket is bound to (Port, or the system's pick for 0).
    int32_t BoundPort() const;
    const std::shared_ptr<Reader>& SocketReader() const { return mReader; }
    ScrollingLog& Log() { return mLog; }
    ScrollingLog* DataLog() override { return &mLog; }
    TextReceiveQueue& Queue() { return mQueue; }

    std::string Address;

protected:
    // The UDP receiver is this device with a datagram socket and a receive loop of its own.
    TCPReceiverDeviceNode(uint32_t id, int32_t typeId, int32_t defaultPort, const glm::vec2& position);

    // Enables the device on its run-on choice and keeps the interface chosen in Address, on
    // whichever machine the device runs. True when the socket is to be opened on this machine
    // now; otherwise answer is what Open answers (open elsewhere, not enabled, already open).
    bool EnableToOpenHere(bool& answer);
    // Opens the reader of the given socket kind on Address and Port; false with the reason in
    // error, also when the address does not resolve.
    bool OpenReader(int32_t kind, std::string& error);
    // The receive side shared with the UDP receiver: queue the text, write the log, keep what
    // the main thread relays (all bytes for the queue; the log shows up to the first zero byte).
    void TakeReceivedText(const std::string& bytes, const std::string& from, const char* category);
    // Main thread: relays what arrived since the last device frame, when RelayActive is set.
    void RelayPending();
    void CacheThreadValues();

    std::shared_ptr<Reader> mReader;
    std::atomic<bool> mOpen{false};
    std::thread mThread;
    TextReceiveQueue mQueue;
    ScrollingLog mLog;
    // Values the receive thread reads, refreshed on the main thread each device frame.
    std::atomic<bool> mLogEveryMessage{true};
    std::mutex mThreadValuesLock;
    std::string mNameForThread;
    std::vector<std::string> mPendingRelay;

private:
    void AcceptLoop();
    void ReceiveFromClient();

protected:
    std::atomic<bool> mConnected{false};
};

enum TcpSenderState : int
{
    TcpSenderState_Inactive = 0,
    TcpSenderState_Connecting = 1,
    TcpSenderState_Connected = 2,
    TcpSenderState_Sending = 3,
    TcpSenderState_SendingFailed = 4,
    TcpSenderState_ConnectingFailed = 5,
};

class TCPSenderDeviceNode : public VDeviceNode
{
public:
    TCPSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~TCPSenderDeviceNode() override;

    void Send(const std::string& text) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void Disable() override { Close(); }
    bool IsRunning() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool Open();
    void Close();
    bool IsOpen() const { return mOpen; }
    TcpSenderState State() const { return static_cast<TcpSenderState>(mState.load()); }
    size_t QueuedTexts() const { return mQueue.size(); }
    const std::shared_ptr<Writer>& SocketWriter() const { return mWriter; }
    ScrollingLog& Log() { return mLog; }
    ScrollingLog* DataLog() override { return &mLog; }

    VXProperty<std::string> TargetAddress;  // 221
    VXProperty<int32_t> TargetPort;         // 220
    VXProperty<bool> Hex;                   // 222 "Send Hex"

    // Texts waiting for the next Update at most; further ones are dropped.
    static constexpr size_t kQueueLimit = 1024;

private:
    void ConnectLoop();
    void JoinConnectThread();

    std::atomic<int> mState{TcpSenderState_Inactive};
    // Set by the connect thread when the target did not resolve; taken by the status step.
    std::atomic<bool> mUnresolved{false};
    std::atomic<bool> mOpen{false};
    int mAttempts = 5;
    std::shared_ptr<Writer> mWriter;
    std::thread mConnectThread;
    std::vector<std::string> mQueue;
    // The rest of a text the socket took only part of; it leaves before the queue.
    std::string mUnsent;
    std::string mSource;
    ScrollingLog mLog;
};
