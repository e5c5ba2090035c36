// The MIDI ports of this machine as devices and the source scan use them: an input object
// that lists the input ports when it is made, opens one by index and calls back on a thread
// of its own for every message; an output object that opens one output port by index and
// sends messages of bytes. The process's layer is RtMidi's unless a test installed another
// (the in-process test ports of TestMidiPorts.h).
#pragma once

#include "platform_midi/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxplatform
{
// Runs on the input's own thread, once per message, until ClosePort returns.
using MidiMessageCallback = std::function<void(const MidiMessage&)>;

class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    // The input ports as they were when this object was made.
    virtual std::vector<std::string> PortNames() const = 0;
    // Opens port `index` of that list under `portName` with no message kind ignored (System
    // Exclusive, timing and active sensing included) and starts the callbacks. False, with the
    // reason in `error`, when the index is not below the port count or the port cannot open.
    virtual bool OpenPort(size_t index, const std::string& portName, MidiMessageCallback callback,
                          std::string& error) = 0;
    // Cancels the callback and closes the port; once it returns no callback runs any more.
    virtual void ClosePort() = 0;
    virtual bool IsOpen() const = 0;
};

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual std::vector<std::string> PortNames() const = 0;
    // The name of port `index` as the output reports it; empty when there is no such port.
    virtual std::string PortName(size_t index) const = 0;
    // False, with the reason in `error`, when the index is out of range or the port cannot open.
    virtual bool OpenPort(size_t index, const std::string& portName, std::string& error) = 0;
    virtual void ClosePort() = 0;
    virtual bool IsOpen() const = 0;
    // Sends one message; false, with the reason, when no port is open or the send failed.
    virtual bool Send(const uint8_t* bytes, size_t size, std::string& error) = 0;
};

class MidiPortLayer
{
public:
    virtual ~MidiPortLayer() = default;
    // "RtMidi" or "test ports": the layer tests and log lines name.
    virtual std::string LayerName() const = 0;
    // Empty when the layer can reach MIDI ports; otherwise why it lists none (no ALSA
    // sequencer on this machine, for one).
    virtual std::string UnavailableReason() const = 0;
    // Never null: an input or output that cannot reach the system lists no ports.
    virtual std::unique_ptr<MidiInputPort> MakeInput(const std::string& clientName) = 0;
    virtual std::unique_ptr<MidiOutputPort> MakeOutput(const std::string& clientName) = 0;
};

// The process's MIDI layer: the installed one, else RtMidi's.
MidiPortLayer& GetMidiPortLayer();
// Installs a layer (not owned); null returns to RtMidi's.
void SetMidiPortLayer(MidiPortLayer* layer);

// The start-up switch of the MIDI layer: VOREXA_MIDI_PORTS=loopback installs the in-process
// test ports with one loopback port, kMidiLoopbackPortName, listed as input and as output,
// for runs of the program on machines without MIDI ports. Unset (or empty), the installed
// layer stays. Returns the line the program logs: which layer is in use, and a value it does
// not know. The port's name has no space: MIDI devices whose port names agree up to their
// last space count as using one port, and the loopback is meant for a sender and a receiver
// at once.
inline constexpr const char* kMidiPortsVariable = "VOREXA_MIDI_PORTS";
inline constexpr const char* kMidiLoopbackPortName = "VorexaLoopback";
std::string SelectMidiPortLayerFromEnvironment();

enum class MidiPortKind
{
    Input,
    Output,
};

// The names of this machine's MIDI input or output ports in port-index order, read through a
// fresh input or output object with the client name "Scanner" (what the device source scan of
// the MIDI families lists). Empty when the layer reaches no ports.
std::vector<std::string> ListMidiPortNames(MidiPortKind kind);
}
