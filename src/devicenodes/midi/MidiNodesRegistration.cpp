#include "devicenodes/midi/MidiNodesRegistration.h"

#include "graph/nodes/NodeFactories.h"
#include "devicenodes/midi/MidiNodes.h"

#include <utility>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kReadMidiNodeType, &MakeReadMidiNode},
    {kSendMtcNodeType, &MakeSendMtcNode},
    {kReadMidiCcNodeType, &MakeReadMidiCcNode},
    {kReadMidiNoteNodeType, &MakeReadMidiNoteNode},
};
}

void RegisterMidiDeviceNodes()
{
    for (const auto& [typeId, maker] : kMakers) RegisterLayerNodeMaker(typeId, maker);
}

void UnregisterMidiDeviceNodes()
{
    for (const auto& [typeId, maker] : kMakers) UnregisterLayerNodeMaker(typeId, maker);
}
