// The one rule that turns a DMX address (universe, channel 1..512) into a slot of the flat
// DMX-in buffer and back, shared by everything that lays out or moves layer addresses: slot
// = universe x 512 + channel - 1, and a run that passes channel 512 goes on in the next
// universe.
#pragma once

#include <cstdint>

inline constexpr int kDmxChannelsPerUniverse = 512;

struct DmxAddress
{
    int universe = 0;
    int channel = 1;  // 1..512
    bool operator==(const DmxAddress&) const = default;
};

inline int64_t DmxSlotOf(int universe, int channel)
{
    return static_cast<int64_t>(universe) * kDmxChannelsPerUniverse + (static_cast<int64_t>(channel) - 1);
}

// The address of a slot; a negative slot gives universe 0, channel 1.
inline DmxAddress DmxAddressOfSlot(int64_t slot)
{
    if (slot < 0) slot = 0;
    return {static_cast<int>(slot / kDmxChannelsPerUniverse), static_cast<int>(slot % kDmxChannelsPerUniverse) + 1};
}

// The address `offset` channels after `start`.
inline DmxAddress DmxAddressAfter(DmxAddress start, int64_t offset)
{
    return DmxAddressOfSlot(DmxSlotOf(start.universe, start.channel) + offset);
}
