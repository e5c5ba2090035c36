// The process-wide choice of MIDI layer and the port-name scan.
#include "platform/midi/MidiPorts.h"

#include "platform/midi/RtMidiPorts.h"

#include <atomic>

namespace vxplatform
{
namespace
{
std::atomic<MidiPortLayer*> gInstalledLayer{nullptr};
}

MidiPortLayer& GetMidiPortLayer()
{
    if (MidiPortLayer* layer = gInstalledLayer.load()) return *layer;
    static RtMidiPortLayer rtMidi;
    return rtMidi;
}

void SetMidiPortLayer(MidiPortLayer* layer) { gInstalledLayer.store(layer); }

std::vector<std::string> ListMidiPortNames(MidiPortKind kind)
{
    MidiPortLayer& layer = GetMidiPortLayer();
    if (kind == MidiPortKind::Input) return layer.MakeInput("Scanner")->PortNames();
    return layer.MakeOutput("Scanner")->PortNames();
}
}
