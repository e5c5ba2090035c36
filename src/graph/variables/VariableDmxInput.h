// The DMX-in buffer the variables read: every DMX-in universe, 512 bytes each, and a receive
// counter per universe that grows whenever a universe arrives. The DMX controller fills it
// once it exists; until then tests and the live-edit path fill it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kDmxUniverseSize = 512;

class VariableDmxInput
{
public:
    std::span<const uint8_t> Buffer() const { return bytes; }
    // The counter of the universe; 0 for a universe that never arrived.
    int32_t Counter(int universe) const;
    // Writes the universe's bytes (at most 512) and counts one arrival.
    void ReceiveUniverse(int universe, std::span<const uint8_t> data);
    void Clear();

    std::vector<uint8_t> bytes;
    std::vector<int32_t> counters;
};

VariableDmxInput& GetVariableDmxInput();
