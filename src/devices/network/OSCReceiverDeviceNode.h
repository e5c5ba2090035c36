// The OSC receiver device: OSC over UDP on one network interface of the machine it runs on.
// What arrives in a device frame closes into one frame, delivered Latency device frames later
// to the Read OSC nodes and the OSC control interface; on the Primary the delivered frame is
// relayed to the other machines, where the device with the same id offers it instead.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/network/OscMessage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class vxReceiverUDP;

inline constexpr int kOscReceiverDefaultPort = 30263;

class OSCReceiverDeviceNode : public VDeviceNode
{
public:
    OSCReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~OSCReceiverDeviceNode() override;

    // ---- device slots ----
    // Opening, closing and the per-frame step, on every device frame.
    void RefreshStatus() override;
    // Hands relayed messages to readers and relays the delivered frame; device frames, before
    // the node graphs.
    void Update(VLayerNode* loopSource) override;
    bool HandleMessage(const std::string& text) override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    std::string PopMessage() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // ---- what readers use, on the main thread after Update ----
    // Running here with a receiver, or on another machine.
    bool IsOpen() const { return mOpen; }
    bool HasReceiver() const { return mReceiver != nullptr; }
    // The first message addressed to the address, by its text or by a pattern that matches it,
    // in the delivered frame (or, with no receiver here, among the relayed messages); false
    // when none is. A placeholder never matches.
    bool FindMessage(const std::string& address, OscMessage& out);
    // The delivered frame: front of the history; empty before the first delivery. A frame made
    // of one placeholder: nothing arrived in it.
    std::vector<OscMessage> DeliveredFrame() const;
    bool HistoryEmpty() const;
    // What the device offers while it runs on another machine.
    const std::vector<OscMessage>& ReadableRelayed() const { return mReadableRelayed; }

    // The address of the interface bound to, filled when the device opens.
    const std::string& Address() const { return mAddress; }
    int32_t Latency = 0;  // history bound in device frames; read from the project only
    // The local port the socket is bound to (0 when closed): the bound one when Port is 0.
    int BoundPort() const;

    // The device log (what arrived in the latest frame, and open failures).
    ScrollingLog* DataLog() override { return &mLog; }
    std::string LogText() const { return mLog.Text(); }

    // The texts of relay JSON and of the log, by the device's rules.
    static std::string SerializeMessages(const std::vector<OscMessage>& messages);
    static std::string FormatRelayedMessages(const std::vector<OscMessage>& messages);
    bool ParseRelayedMessages(const std::string& text);

private:
    bool Open();
    void StepFrame();
    // The log is cleared only while it runs: a paused log keeps what the user looks at.
    void ClearLog()
    {
        if (mLog.Running.load()) mLog.Clear();
    }
    void AppendLog(const std::string& text) { mLog.AppendLine("%s", text.c_str()); }

    bool mOpen = false;
    std::shared_ptr<vxReceiverUDP> mReceiver;
    std::string mAddress;
    std::vector<OscMessage> mIncomingRelayed;
    std::vector<OscMessage> mReadableRelayed;
    // The places in mReadableRelayed of its messages addressed by a pattern that the lookups
    // take, in arrival order, as many as a delivered frame offers.
    std::vector<std::size_t> mRelayedPatterns;
    ScrollingLog mLog;
};
