// In-process MIDI ports for tests, behind the same interfaces as RtMidi's: named input ports
// into which a test puts byte vectors that the opened input delivers on a thread of its own,
// and named output ports that keep every message sent to them with the time it was sent. A
// loopback port is both: what an output sends to it goes to the input that has it open.
#pragma once

#include "platform_midi/MidiPorts.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vxplatform
{
class TestMidiInputPort;

class TestMidiPortLayer final : public MidiPortLayer
{
public:
    // `clock` stamps sent messages, in seconds; the steady clock unless given.
    explicit TestMidiPortLayer(std::function<double()> clock = {});
    ~TestMidiPortLayer() override;

    std::string LayerName() const override { return "test ports"; }
    std::string UnavailableReason() const override { return {}; }
    std::unique_ptr<MidiInputPort> MakeInput(const std::string& clientName) override;
    std::unique_ptr<MidiOutputPort> MakeOutput(const std::string& clientName) override;

    // Ports appear in the lists of input and output objects made afterwards.
    void AddInputPort(const std::string& name);
    void AddOutputPort(const std::string& name);
    void RemoveInputPort(const std::string& name);
    void RemoveOutputPort(const std::string& name);
    // A listed output that refuses to be opened, as a port held by a driver that is gone does.
    void RefuseOpeningOutput(const std::string& name, bool refused);
    // A port listed as input and as output; messages sent to the output are recorded as on any
    // output and also delivered to the input that has the port open.
    void AddLoopbackPort(const std::string& name);

    // Queues one message for the input that has the port open, which delivers it on its own
    // thread. False when no input has the port open.
    bool Deliver(const std::string& portName, std::vector<uint8_t> bytes);
    // Waits until every message queued on the port has been through the callback.
    bool WaitUntilDelivered(const std::string& portName,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool InputIsOpen(const std::string& portName) const;
    // The name the port was last opened under (the client's port name).
    std::string OpenedInputName(const std::string& portName) const;
    std::string OpenedOutputName(const std::string& portName) const;
    bool OutputIsOpen(const std::string& portName) const;

    struct SentMessage
    {
        std::vector<uint8_t> bytes;
        double time = 0.0;
    };
    // What was sent to an output port, oldest first; at most `sentCapacity` messages are kept.
    std::vector<SentMessage> Sent(const std::string& portName) const;
    bool WaitForSent(const std::string& portName, size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void ClearSent(const std::string& portName);
    size_t sentCapacity = 4096;

private:
    friend class TestMidiInputPort;
    friend class TestMidiOutputPort;

    std::function<double()> mClock;
    mutable std::mutex mMutex;
    mutable std::condition_variable mSentChanged;
    std::vector<std::string> mInputs;
    std::vector<std::string> mOutputs;
    std::map<std::string, TestMidiInputPort*> mOpenInputs;
    std::map<std::string, std::string> mInputOpenNames;
    std::map<std::string, std::string> mOutputOpenNames;
    std::map<std::string, int> mOpenOutputs;
    std::vector<std::string> mRefusedOutputs;
    std::map<std::string, std::vector<SentMessage>> mSent;
    std::vector<std::string> mLoopbacks;
};
}
