#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace vxplatform
{
namespace
{
void StderrSink(const char* category, int level, const char* text)
{
    std::fprintf(stderr, "[%d][%s] %s\n", level, category, text);
}

std::atomic<PlatformLogSink> gSink{&StderrSink};
}

void SetPlatformLogSink(PlatformLogSink sink)
{
    gSink = sink ? sink : &StderrSink;
}

void PlatformLog(const char* category, int level, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gSink.load()(category, level, text);
}
}
