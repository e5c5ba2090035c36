// GPU time of repeated renders (an outside renderer's frames, one pass of the frame budget):
// timestamps marked before and after each render in a ring of 8, read back three renders later
// so that reading never waits for the GPU. A result that is not ready yet is skipped (the last
// time is kept); nothing ever spins on a query.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// Where timestamps come from: GL timestamp queries in the program, a scripted source in tests.
class GpuTimestampSource
{
public:
    virtual ~GpuTimestampSource() = default;
    // A query object for slot `slot` of the ring (made once per slot).
    virtual unsigned MakeQuery() = 0;
    virtual void DeleteQuery(unsigned query) = 0;
    // Records the GPU time when the commands issued so far have run.
    virtual void Issue(unsigned query) = 0;
    // True once the result can be read without waiting; then Result gives it in ticks.
    virtual bool Ready(unsigned query) = 0;
    virtual std::uint64_t Result(unsigned query) = 0;
    // Ticks per second.
    virtual std::uint64_t Frequency() const = 0;
};

// glQueryCounter(GL_TIMESTAMP) queries; nanoseconds.
std::unique_ptr<GpuTimestampSource> MakeGlTimestampSource();

class GpuTimerRing
{
public:
    static constexpr int kEntries = 8;

    // The ring takes the source; each entry gets its query.
    void Create(std::unique_ptr<GpuTimestampSource> source);
    // On entry (counter mod 8): the timestamp is issued and the entry marked; counter + 1. A
    // render marks twice (before and after).
    void Mark();
    // From the seventh mark on: the before and after marks of the render three renders ago,
    // when both are ready.
    void Update();
    void Destroy();

    bool IsCreated() const { return m_source != nullptr; }
    std::int64_t MarkCounter() const { return m_counter; }
    // Seconds, never negative.
    double LastGpuSeconds() const { return m_lastSeconds; }
    // How many renders Update has read so far: a reader that sums every render's time takes
    // LastGpuSeconds only when this moved (it wraps round, so only a change tells).
    std::uint32_t ResolvedCount() const { return m_resolved; }

private:
    struct Entry
    {
        unsigned query = 0;
        bool issued = false;
        std::uint64_t timestamp = 0;
        std::uint64_t frequency = 0;
    };
    bool Resolve(Entry& entry);
    std::unique_ptr<GpuTimestampSource> m_source;
    std::array<Entry, kEntries> m_entries{};
    // 64 bits: a ring marking for every pass of the frame budget passes what 32 bits hold within
    // a long run, and a count gone negative picked entries outside the ring.
    std::int64_t m_counter = 0;
    double m_lastSeconds = 0.0;
    std::uint32_t m_resolved = 0;
};
