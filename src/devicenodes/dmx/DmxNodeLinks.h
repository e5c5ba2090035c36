// What the DMX nodes reach of the DMX controller above them: the DMX-in buffer, the queue of
// Set DMX writes and the two receiver switches. The DMX subsystem fills these in at start-up;
// each link left empty gives the stated default, so a node program runs without DMX.
#pragma once

#include <cstdint>
#include <functional>

enum class DmxReceiver
{
    ArtNet,  // the setting "ReadDMX"
    Sacn,    // the setting "ReadSAcn"
};

struct DmxNodeLinks
{
    // The byte last received for a channel (0-based index 0..511) of a universe (0..65535).
    // Default: 0.
    std::function<uint8_t(int32_t universe, int32_t channelIndex)> readInput;
    // Queues a write for the next DMX step. Default: dropped.
    std::function<void(int32_t universe, int32_t channelIndex, int32_t value)> queueWrite;
    // Whether the receiver is switched on. Default: false.
    std::function<bool(DmxReceiver)> receiverEnabled;
    // Switches the receiver on or off, without change notification or undo; the next DMX step
    // starts or stops it. Default: nothing happens.
    std::function<void(DmxReceiver, bool)> setReceiverEnabled;
};

DmxNodeLinks& GetDmxNodeLinks();

uint8_t ReadDmxInput(int32_t universe, int32_t channelIndex);
void QueueDmxWrite(int32_t universe, int32_t channelIndex, int32_t value);
bool DmxReceiverEnabled(DmxReceiver receiver);
void SetDmxReceiverEnabled(DmxReceiver receiver, bool enabled);
