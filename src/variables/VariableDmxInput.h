// The DMX-in buffer the variables read: every DMX-in universe, 512 bytes each, and a receive
// counter per universe that changes whenever a universe arrives. Once the DMX controller is
// there it is the controller's own buffer, which its receive threads fill; without it the
// buffer's own copy is read (tests fill it through ReceiveUniverse).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

inline constexpr int kDmxUniverseSize = 512;

// Where the buffer lives when it is not the own copy.
class VariableDmxInputSource
{
public:
    virtual ~VariableDmxInputSource() = default;
    // Every universe's bytes; empty while there are none.
    virtual std::span<const uint8_t> Bytes() const = 0;
    // The universe's receive counter; 0 for a universe that never arrived.
    virtual int32_t Counter(int universe) const = 0;
};

class VariableDmxInput
{
public:
    std::span<const uint8_t> Buffer() const { return source ? source->Bytes() : std::span<const uint8_t>(bytes); }
    // The counter of the universe; 0 for a universe that never arrived.
    int32_t Counter(int universe) const;
    // Writes the universe's bytes (at most 512) into the own copy and counts one arrival.
    void ReceiveUniverse(int universe, std::span<const uint8_t> data);
    void Clear();
    // From now on the readers read `from` (null: the own copy again). The source outlives its
    // use; its owner sets null before it goes.
    void SetSource(const VariableDmxInputSource* from) { source = from; }
    bool HasSource() const { return source != nullptr; }

    std::vector<uint8_t> bytes;
    std::vector<int32_t> counters;
    const VariableDmxInputSource* source = nullptr;
    // While the desk controls the global variables: the absolute slot (universe x 512 + channel
    // index) their DMX channels are numbered from, -1 when the settings name none; nothing
    // while that control is off.
    std::function<std::optional<int32_t>()> globalsBase;
};

VariableDmxInput& GetVariableDmxInput();
