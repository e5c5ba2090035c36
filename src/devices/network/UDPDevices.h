// The UDP receiver and sender devices: the datagram twins of the TCP devices. The receiver
// queues each datagram's text (up to its first zero byte) in the TCP receiver's queue; a
// datagram longer than 512 bytes is detected and dropped whole. The sender sends each text as
// one datagram, unchanged or in hexadecimal.
#pragma once

#include "devices/network/TCPDevices.h"

inline constexpr int32_t kUdpDefaultPort = 30261;
inline constexpr uint32_t kUdpTargetAddressPropertyId = 220;
// Bytes of a datagram the receiver takes; a longer one is dropped.
inline constexpr size_t kUdpDatagramSize = 512;

class UDPReceiverDeviceNode : public TCPReceiverDeviceNode
{
public:
    UDPReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~UDPReceiverDeviceNode() override;

    bool Open() override;
    bool IsRunning() override { return Running.Value(); }
    void ReadDeviceJson(const JsonValue& value) override;

    // Datagrams dropped for being longer than 512 bytes, since the device opened.
    size_t OversizedDatagrams() const { return mOversized.load(); }

private:
    void ReceiveThread();
    void ReceiveLoop();
    std::atomic<size_t> mOversized{0};
};

class UDPSenderDeviceNode : public VDeviceNode
{
public:
    UDPSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~UDPSenderDeviceNode() override;

    void Send(const std::string& text) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool Open();
    bool IsOpen() const { return mOpen; }
    size_t QueuedTexts() const { return mQueue.size(); }
    ScrollingLog& Log() { return mLog; }
    ScrollingLog* DataLog() override { return &mLog; }
    const std::shared_ptr<Writer>& SocketWriter() const { return mWriter; }

    VXProperty<std::string> TargetAddress;  // 220
    VXProperty<bool> Hex;                   // 222 "Send Hex", not saved

    static constexpr size_t kQueueLimit = 1024;

private:
    bool mOpen = false;
    std::shared_ptr<Writer> mWriter;
    std::vector<std::string> mQueue;
    std::string mSource;
    ScrollingLog mLog;
};
