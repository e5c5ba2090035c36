// The thread's Okul v2 log sink and the one call the steps log through.
#include "calibration/okul2/OkulWorkerLog.h"

#include "core/util/LogMessage.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One per thread: a worker's lines never reach another run's window.
thread_local OkulLogSink t_sink;
}  // namespace

ScopedOkulLogSink::ScopedOkulLogSink(OkulLogSink sink) : m_previous(std::move(t_sink)) { t_sink = std::move(sink); }

ScopedOkulLogSink::~ScopedOkulLogSink() { t_sink = std::move(m_previous); }

void OkulLog(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (t_sink) t_sink(level, text.data());
    else LogMessage("Okul", level, "%s", text.data());
}
