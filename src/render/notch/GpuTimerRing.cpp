#include "render/notch/GpuTimerRing.h"

#include <epoxy/gl.h>

namespace
{
class GlTimestampSource : public GpuTimestampSource
{
public:
    GlTimestampSource() { glGenQueries(GpuTimerRing::kEntries, mQueries.data()); }
    ~GlTimestampSource() override { glDeleteQueries(GpuTimerRing::kEntries, mQueries.data()); }
    void Issue(int slot) override { glQueryCounter(mQueries[slot], GL_TIMESTAMP); }
    bool TryRead(int slot, std::uint64_t& timestamp, std::uint64_t& frequency) override
    {
        GLint available = 0;
        glGetQueryObjectiv(mQueries[slot], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) return false;
        GLuint64 value = 0;
        glGetQueryObjectui64v(mQueries[slot], GL_QUERY_RESULT, &value);
        timestamp = value;
        frequency = 1000000000ull;
        return true;
    }

private:
    std::array<GLuint, GpuTimerRing::kEntries> mQueries{};
};
}

std::unique_ptr<GpuTimestampSource> MakeGlTimestampSource() { return std::make_unique<GlTimestampSource>(); }

GpuTimerRing::GpuTimerRing(std::unique_ptr<GpuTimestampSource> source) : mSource(std::move(source)) {}

void GpuTimerRing::Mark()
{
    const int slot = mCounter % kEntries;
    if (mSource) mSource->Issue(slot);
    mEntries[slot].issued = true;
    ++mCounter;
}

bool GpuTimerRing::Resolve(Entry& entry, int slot)
{
    if (!entry.issued) return true;
    if (!mSource || !mSource->TryRead(slot, entry.timestamp, entry.frequency)) return false;
    entry.issued = false;
    return true;
}

void GpuTimerRing::Update()
{
    if (mCounter < 7) return;
    const int older = (mCounter - 6) % kEntries, newer = (mCounter - 5) % kEntries;
    // Both marks must be back; otherwise the last time stands and they are tried again later
    // (or replaced by newer marks of their slots).
    const bool olderReady = Resolve(mEntries[older], older);
    const bool newerReady = Resolve(mEntries[newer], newer);
    if (!olderReady || !newerReady) return;
    const Entry& a = mEntries[older];
    const Entry& b = mEntries[newer];
    if (a.frequency == 0) return;
    mGpuTime = b.timestamp > a.timestamp ? double(b.timestamp - a.timestamp) / double(a.frequency) : 0.0;
}
