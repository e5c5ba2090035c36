#include "devicenodes/dmx/DmxNodeLinks.h"

DmxNodeLinks& GetDmxNodeLinks()
{
    static DmxNodeLinks links;
    return links;
}

uint8_t ReadDmxInput(int32_t universe, int32_t channelIndex)
{
    const auto& read = GetDmxNodeLinks().readInput;
    return read ? read(universe, channelIndex) : 0;
}

void QueueDmxWrite(int32_t universe, int32_t channelIndex, int32_t value)
{
    if (const auto& queue = GetDmxNodeLinks().queueWrite) queue(universe, channelIndex, value);
}

bool DmxReceiverEnabled(DmxReceiver receiver)
{
    const auto& enabled = GetDmxNodeLinks().receiverEnabled;
    return enabled && enabled(receiver);
}

void SetDmxReceiverEnabled(DmxReceiver receiver, bool enabled)
{
    if (const auto& set = GetDmxNodeLinks().setReceiverEnabled) set(receiver, enabled);
}
