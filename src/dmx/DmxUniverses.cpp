#include "dmx/DmxUniverses.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vxdmx
{
namespace
{
constexpr std::size_t kBufferBytes = std::size_t(kUniverseCount) * kUniverseSize;

uint8_t* ZeroedBytes(std::size_t count)
{
    void* bytes = std::calloc(count, 1);
    if (!bytes) throw std::bad_alloc();
    return static_cast<uint8_t*>(bytes);
}

using AtomicByte = std::atomic_ref<uint8_t>;
static_assert(AtomicByte::is_always_lock_free && AtomicByte::required_alignment == 1);
}

void DmxUniverses::Allocate()
{
    mOut = Bytes(ZeroedBytes(kBufferBytes));
    mIn = Bytes(ZeroedBytes(kBufferBytes));
    mCounters = Bytes(ZeroedBytes(kUniverseCount));
}

void DmxUniverses::Free()
{
    mOut.reset();
    mIn.reset();
    mCounters.reset();
}

void DmxUniverses::ZeroOut()
{
    if (mOut) std::memset(mOut.get(), 0, kBufferBytes);
}

void DmxUniverses::ZeroAll()
{
    ZeroOut();
    if (mIn)
        for (std::size_t i = 0; i < kBufferBytes; ++i) AtomicByte(mIn[i]).store(0, std::memory_order_relaxed);
    if (mCounters)
        for (int i = 0; i < kUniverseCount; ++i) AtomicByte(mCounters[i]).store(0, std::memory_order_relaxed);
}

uint8_t* DmxUniverses::Out(long universe)
{
    return mOut && IsUniverse(universe) ? mOut.get() + std::size_t(universe) * kUniverseSize : nullptr;
}

const uint8_t* DmxUniverses::Out(long universe) const
{
    return mOut && IsUniverse(universe) ? mOut.get() + std::size_t(universe) * kUniverseSize : nullptr;
}

void DmxUniverses::WriteIn(int universe, const uint8_t* levels, std::size_t count)
{
    if (!mIn || !IsUniverse(universe)) return;
    uint8_t* at = mIn.get() + std::size_t(universe) * kUniverseSize;
    for (std::size_t i = 0; i < kUniverseSize; ++i)
        AtomicByte(at[i]).store(i < count ? levels[i] : 0, std::memory_order_relaxed);
    AtomicByte(mCounters[universe]).fetch_add(1, std::memory_order_relaxed);
}

uint8_t DmxUniverses::In(long universe, int channelIndex) const
{
    if (!mIn || !IsUniverse(universe) || channelIndex < 0 || channelIndex >= kUniverseSize) return 0;
    return AtomicByte(mIn[std::size_t(universe) * kUniverseSize + channelIndex]).load(std::memory_order_relaxed);
}

uint8_t DmxUniverses::Counter(long universe) const
{
    return mCounters && IsUniverse(universe) ? AtomicByte(mCounters[universe]).load(std::memory_order_relaxed) : 0;
}

std::span<const uint8_t> DmxUniverses::InBytes() const
{
    if (!mIn) return {};
    return {mIn.get(), kBufferBytes};
}
}  // namespace vxdmx
