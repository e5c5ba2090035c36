// The GPU time of a Notch block's render: a ring of 8 timestamp marks, two per render (before
// and after), read back three renders later so that the current render never waits for the GPU.
// A mark whose result is not there yet is skipped: the ring never spins on the GPU.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// Where the marks come from: GL timestamp queries in the program, a scripted source in tests.
class GpuTimestampSource
{
public:
    virtual ~GpuTimestampSource() = default;
    // Issues the mark of slot (0..7), replacing an older one of that slot.
    virtual void Issue(int slot) = 0;
    // True with the timestamp and its ticks per second once the slot's result is available;
    // never blocks.
    virtual bool TryRead(int slot, std::uint64_t& timestamp, std::uint64_t& frequency) = 0;
};

// GL_TIMESTAMP queries of the current context (nanoseconds); needs that context for its life.
std::unique_ptr<GpuTimestampSource> MakeGlTimestampSource();

class GpuTimerRing
{
public:
    static constexpr int kEntries = 8;

    explicit GpuTimerRing(std::unique_ptr<GpuTimestampSource> source);
    void Mark();
    // After a render's second mark: takes the marks of the render three renders ago.
    void Update();
    // Seconds, never negative; 0 until a result came back.
    double GpuTime() const { return mGpuTime; }
    int MarkCount() const { return mCounter; }

private:
    struct Entry
    {
        bool issued = false;
        std::uint64_t timestamp = 0;
        std::uint64_t frequency = 0;
    };
    bool Resolve(Entry& entry, int slot);

    std::unique_ptr<GpuTimestampSource> mSource;
    std::array<Entry, kEntries> mEntries{};
    int mCounter = 0;
    double mGpuTime = 0.0;
};
