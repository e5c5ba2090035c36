// RtMidi input and output objects behind the port interfaces. RtMidi reports failures by
// throwing RtMidiError; every call is wrapped so that a failure becomes a reason text.
#include "platform_midi/RtMidiPorts.h"

#include <RtMidi.h>

#include <mutex>
#include <unistd.h>

namespace vxplatform
{
namespace
{
constexpr const char* kSequencerPath = "/dev/snd/seq";

std::string SequencerMissingReason()
{
    if (access(kSequencerPath, R_OK | W_OK) == 0) return {};
    return std::string("no ALSA sequencer (") + kSequencerPath + "): this machine has no MIDI ports";
}

// Creates the RtMidi client on ALSA and lists its ports; when that fails, or the machine has
// no sequencer, there is no client and the reason is kept.
template <class Client>
void CreateClient(const std::string& clientName, std::unique_ptr<Client>& client, std::vector<std::string>& names,
                  std::string& reason)
{
    reason = SequencerMissingReason();
    if (!reason.empty()) return;
    try
    {
        client = std::make_unique<Client>(RtMidi::LINUX_ALSA, clientName);
        const unsigned count = client->getPortCount();
        for (unsigned i = 0; i < count; ++i) names.push_back(client->getPortName(i));
    }
    catch (const RtMidiError& e)
    {
        client.reset();
        names.clear();
        reason = e.getMessage();
    }
}

class RtMidiInputPort final : public MidiInputPort
{
public:
    explicit RtMidiInputPort(const std::string& clientName) { CreateClient(clientName, mInput, mNames, mReason); }
    ~RtMidiInputPort() override { ClosePort(); }

    std::vector<std::string> PortNames() const override { return mNames; }

    bool OpenPort(size_t index, const std::string& portName, MidiMessageCallback callback,
                  std::string& error) override
    {
        if (!mInput)
        {
            error = mReason;
            return false;
        }
        if (index >= mNames.size())
        {
            error = "no MIDI input port " + std::to_string(index);
            return false;
        }
        ClosePort();
        try
        {
            {
                std::lock_guard lock(mCallbackMutex);
                mCallback = std::move(callback);
            }
            mInput->ignoreTypes(false, false, false);
            mInput->setCallback(&RtMidiInputPort::Deliver, this);
            mInput->openPort(static_cast<unsigned>(index), portName);
            mOpen = true;
            return true;
        }
        catch (const RtMidiError& e)
        {
            error = e.getMessage();
            ClosePort();
            return false;
        }
    }

    void ClosePort() override
    {
        if (mInput)
        {
            try
            {
                // Closing ends the ALSA input thread before the callback is cancelled.
                mInput->closePort();
                mInput->cancelCallback();
            }
            catch (const RtMidiError&)
            {
            }
        }
        std::lock_guard lock(mCallbackMutex);
        mCallback = nullptr;
        mOpen = false;
    }

    bool IsOpen() const override { return mOpen; }

private:
    static void Deliver(double, std::vector<unsigned char>* bytes, void* self)
    {
        auto* port = static_cast<RtMidiInputPort*>(self);
        if (!bytes) return;
        MidiMessage message;
        if (!DecodeMidiMessage(bytes->data(), bytes->size(), message)) return;
        std::lock_guard lock(port->mCallbackMutex);
        if (port->mCallback) port->mCallback(message);
    }

    std::unique_ptr<RtMidiIn> mInput;
    std::vector<std::string> mNames;
    std::string mReason;
    std::mutex mCallbackMutex;
    MidiMessageCallback mCallback;
    bool mOpen = false;
};

class RtMidiOutputPort final : public MidiOutputPort
{
public:
    explicit RtMidiOutputPort(const std::string& clientName) { CreateClient(clientName, mOutput, mNames, mReason); }
    ~RtMidiOutputPort() override { ClosePort(); }

    std::vector<std::string> PortNames() const override { return mNames; }

    std::string PortName(size_t index) const override
    {
        if (!mOutput || index >= mNames.size()) return {};
        try
        {
            return mOutput->getPortName(static_cast<unsigned>(index));
        }
        catch (const RtMidiError&)
        {
            return {};
        }
    }

    bool OpenPort(size_t index, const std::string& portName, std::string& error) override
    {
        if (!mOutput)
        {
            error = mReason;
            return false;
        }
        if (index >= mNames.size())
        {
            error = "no MIDI output port " + std::to_string(index);
            return false;
        }
        ClosePort();
        try
        {
            mOutput->openPort(static_cast<unsigned>(index), portName);
            mOpen = true;
            return true;
        }
        catch (const RtMidiError& e)
        {
            error = e.getMessage();
            return false;
        }
    }

    void ClosePort() override
    {
        if (!mOutput) return;
        try
        {
            mOutput->closePort();
        }
        catch (const RtMidiError&)
        {
        }
        mOpen = false;
    }

    bool IsOpen() const override { return mOpen; }

    bool Send(const uint8_t* bytes, size_t size, std::string& error) override
    {
        if (!mOutput || !mOpen)
        {
            error = "no MIDI output port is open";
            return false;
        }
        try
        {
            mOutput->sendMessage(bytes, size);
            return true;
        }
        catch (const RtMidiError& e)
        {
            error = e.getMessage();
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiOut> mOutput;
    std::vector<std::string> mNames;
    std::string mReason;
    bool mOpen = false;
};
}

std::string RtMidiPortLayer::UnavailableReason() const { return SequencerMissingReason(); }

std::unique_ptr<MidiInputPort> RtMidiPortLayer::MakeInput(const std::string& clientName)
{
    return std::make_unique<RtMidiInputPort>(clientName);
}

std::unique_ptr<MidiOutputPort> RtMidiPortLayer::MakeOutput(const std::string& clientName)
{
    return std::make_unique<RtMidiOutputPort>(clientName);
}
}
