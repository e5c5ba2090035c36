// The universe buffers of the DMX controller: 65,536 universes of 512 levels going out, the
// same coming in, and one change counter per incoming universe. Art-Net and sACN universes
// share the index space.
#pragma once

#include "dmx/DmxWire.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <span>

namespace vxdmx
{
inline bool IsUniverse(long universe) { return universe >= 0 && universe < kUniverseCount; }

class DmxUniverses
{
public:
    void Allocate();  // zero-filled
    void Free();
    bool IsAllocated() const { return static_cast<bool>(mOut); }
    void ZeroAll();
    void ZeroOut();

    // The 512 outgoing levels of a universe; null when the universe is outside 0..65535 or the
    // buffers are freed.
    uint8_t* Out(long universe);
    const uint8_t* Out(long universe) const;
    // Replaces a universe's incoming levels: `count` bytes from `levels`, the rest 0, and adds
    // 1 to its change counter. Written by the receive threads while the main thread reads, one
    // byte at a time.
    void WriteIn(int universe, const uint8_t* levels, std::size_t count);
    uint8_t In(long universe, int channelIndex) const;
    uint8_t Counter(long universe) const;
    // The incoming universes as one run of bytes, universe after universe (empty while freed),
    // for readers that take the buffer whole. A byte read while a receive thread writes it is
    // the old or the new level; a reader notices news through the counters.
    std::span<const uint8_t> InBytes() const;

private:
    // Zero-filled by the allocator: fresh pages from the system are zero already, so the
    // 64 MB cost nothing until a universe is used. The incoming levels and the counters are
    // plain bytes read and written through std::atomic_ref.
    struct FreeBytes
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;
    Bytes mOut;
    Bytes mIn;
    Bytes mCounters;
};
}  // namespace vxdmx
