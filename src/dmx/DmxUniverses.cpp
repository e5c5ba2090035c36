#include "dmx/DmxUniverses.h"

#include <cstring>

namespace vxdmx
{
namespace
{
constexpr std::size_t kBufferBytes = std::size_t(kUniverseCount) * kUniverseSize;
}

void DmxUniverses::Allocate()
{
    mOut = std::make_unique<uint8_t[]>(kBufferBytes);
    mIn = std::make_unique<std::atomic<uint8_t>[]>(kBufferBytes);
    mCounters = std::make_unique<std::atomic<uint8_t>[]>(kUniverseCount);
    ZeroAll();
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
        for (std::size_t i = 0; i < kBufferBytes; ++i) mIn[i].store(0, std::memory_order_relaxed);
    if (mCounters)
        for (int i = 0; i < kUniverseCount; ++i) mCounters[i].store(0, std::memory_order_relaxed);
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
    std::atomic<uint8_t>* at = mIn.get() + std::size_t(universe) * kUniverseSize;
    for (std::size_t i = 0; i < kUniverseSize; ++i)
        at[i].store(i < count ? levels[i] : 0, std::memory_order_relaxed);
    mCounters[universe].fetch_add(1, std::memory_order_relaxed);
}

uint8_t DmxUniverses::In(long universe, int channelIndex) const
{
    if (!mIn || !IsUniverse(universe) || channelIndex < 0 || channelIndex >= kUniverseSize) return 0;
    return mIn[std::size_t(universe) * kUniverseSize + channelIndex].load(std::memory_order_relaxed);
}

uint8_t DmxUniverses::Counter(long universe) const
{
    return mCounters && IsUniverse(universe) ? mCounters[universe].load(std::memory_order_relaxed) : 0;
}

std::span<const uint8_t> DmxUniverses::InBytes() const
{
    // Each level is a lock-free atomic byte, laid out like a plain byte; reading the bytes of
    // an object through unsigned char is allowed.
    static_assert(sizeof(std::atomic<uint8_t>) == 1 && std::atomic<uint8_t>::is_always_lock_free);
    if (!mIn) return {};
    return {reinterpret_cast<const uint8_t*>(mIn.get()), kBufferBytes};
}
}  // namespace vxdmx
