// The MIDI layer over RtMidi's ALSA back end. A machine without an ALSA sequencer
// (/dev/snd/seq) has no MIDI ports: the layer then says so and RtMidi is not asked at all.
#pragma once

#include "platform_midi/MidiPorts.h"

namespace vxplatform
{
class RtMidiPortLayer final : public MidiPortLayer
{
public:
    std::string LayerName() const override { return "RtMidi"; }
    std::string UnavailableReason() const override;
    std::unique_ptr<MidiInputPort> MakeInput(const std::string& clientName) override;
    std::unique_ptr<MidiOutputPort> MakeOutput(const std::string& clientName) override;
};
}
