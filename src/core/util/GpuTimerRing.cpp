#include "core/util/GpuTimerRing.h"

#include <epoxy/gl.h>

namespace
{
class GlTimestampSource : public GpuTimestampSource
{
public:
    unsigned MakeQuery() override
    {
        GLuint q = 0;
        glGenQueries(1, &q);
        return q;
    }
    void DeleteQuery(unsigned query) override
    {
        GLuint q = query;
        glDeleteQueries(1, &q);
    }
    void Issue(unsigned query) override { glQueryCounter(query, GL_TIMESTAMP); }
    bool Ready(unsigned query) override
    {
        GLint available = 0;
        glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != 0;
    }
    std::uint64_t Result(unsigned query) override
    {
        GLuint64 value = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
        return value;
    }
    std::uint64_t Frequency() const override { return 1000000000ull; }
};
}  // namespace

std::unique_ptr<GpuTimestampSource> MakeGlTimestampSource() { return std::make_unique<GlTimestampSource>(); }

void GpuTimerRing::Create(std::unique_ptr<GpuTimestampSource> source)
{
    Destroy();
    m_source = std::move(source);
    if (!m_source) return;
    for (Entry& e : m_entries) e.query = m_source->MakeQuery();
}

void GpuTimerRing::Mark()
{
    if (!m_source) return;
    Entry& e = m_entries[static_cast<std::size_t>(m_counter % kEntries)];
    m_source->Issue(e.query);
    e.issued = true;
    ++m_counter;
}

bool GpuTimerRing::Resolve(Entry& entry)
{
    if (entry.issued)
    {
        if (!m_source->Ready(entry.query)) return false;
        entry.timestamp = m_source->Result(entry.query);
        entry.frequency = m_source->Frequency();
        entry.issued = false;
    }
    return true;
}

void GpuTimerRing::Update()
{
    if (!m_source || m_counter < 7) return;
    Entry& older = m_entries[static_cast<std::size_t>((m_counter - 6) % kEntries)];
    Entry& newer = m_entries[static_cast<std::size_t>((m_counter - 5) % kEntries)];
    // Not ready: try again next time rather than wait; the entry is re-marked two marks on.
    const bool olderReady = Resolve(older);
    const bool newerReady = Resolve(newer);
    if (!olderReady || !newerReady || older.frequency == 0) return;
    const double seconds = newer.timestamp >= older.timestamp
                               ? static_cast<double>(newer.timestamp - older.timestamp) / static_cast<double>(older.frequency)
                               : 0.0;
    m_lastSeconds = seconds;
    ++m_resolved;
}

void GpuTimerRing::Destroy()
{
    if (m_source)
        for (Entry& e : m_entries)
            if (e.query) m_source->DeleteQuery(e.query);
    m_entries = {};
    m_source.reset();
    m_counter = 0;
    m_lastSeconds = 0.0;
    m_resolved = 0;
}
