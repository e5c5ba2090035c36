// Messages of the Okul v2 steps (images, reconstruction, alignment, export). Each one goes to
// the program log; while a thread runs for the Okul v2 window, it goes to the window's own log
// as well, so the window says why a run failed.
#pragma once

#include <functional>

using OkulLogSink = std::function<void(int level, const char* text)>;

// Binds a sink to the calling thread for the object's lifetime (the previous one comes back).
class ScopedOkulLogSink
{
public:
    explicit ScopedOkulLogSink(OkulLogSink sink);
    ~ScopedOkulLogSink();
    ScopedOkulLogSink(const ScopedOkulLogSink&) = delete;
    ScopedOkulLogSink& operator=(const ScopedOkulLogSink&) = delete;

private:
    OkulLogSink m_previous;
};

// The "Okul" category of the program log, or the thread's sink when one is bound (the sink
// writes the program log itself).
void OkulLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
