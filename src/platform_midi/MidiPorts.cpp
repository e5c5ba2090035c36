// The process-wide choice of MIDI layer and the port-name scan.
#include "platform_midi/MidiPorts.h"

#include "platform_midi/RtMidiPorts.h"
#include "platform_midi/TestMidiPorts.h"

#include <atomic>
#include <cstdlib>

namespace vxplatform
{
namespace
{
// Not owned; null means no layer is installed and RtMidi's is used.
std::atomic<MidiPortLayer*> gInstalledLayer{nullptr};
}

MidiPortLayer& GetMidiPortLayer()
{
    // The RtMidi layer is constructed on the first call that finds nothing installed, so
    // installing another layer beforehand avoids creating it.
    if (MidiPortLayer* layer = gInstalledLayer.load()) return *layer;
    static RtMidiPortLayer rtMidi;
    return rtMidi;
}

void SetMidiPortLayer(MidiPortLayer* layer) { gInstalledLayer.store(layer); }

std::string SelectMidiPortLayerFromEnvironment()
{
    const char* value = std::getenv(kMidiPortsVariable);
    const std::string choice = value ? value : "";
    if (choice == "loopback")
    {
        // Lives as long as the process: devices may hold its ports until the very end.
        static TestMidiPortLayer* loopback = [] {
            // Runs once: a repeated call installs the same layer again, still with a single
            // loopback port.
            auto* layer = new TestMidiPortLayer();
            layer->AddLoopbackPort(kMidiLoopbackPortName);
            return layer;
        }();
        SetMidiPortLayer(loopback);
        return std::string("MIDI ports: loopback test ports (\"") + kMidiLoopbackPortName + "\")";
    }
    // An unknown value changes nothing but the log line. The match is exact, so "Loopback" is
    // reported as not known.
    MidiPortLayer& layer = GetMidiPortLayer();
    std::string line = "MIDI ports: " + layer.LayerName();
    if (const std::string reason = layer.UnavailableReason(); !reason.empty()) line += " (" + reason + ")";
    if (!choice.empty()) line += "; " + std::string(kMidiPortsVariable) + " value \"" + choice + "\" not known";
    return line;
}

// The temporary port object only lists names and opens nothing; it is destroyed once the list has
// been returned.
std::vector<std::string> ListMidiPortNames(MidiPortKind kind)
{
    MidiPortLayer& layer = GetMidiPortLayer();
    if (kind == MidiPortKind::Input) return layer.MakeInput("Scanner")->PortNames();
    return layer.MakeOutput("Scanner")->PortNames();
}
}
