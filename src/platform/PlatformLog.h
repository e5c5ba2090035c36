// Log lines of the platform layer. The platform library sits below the logger, so its lines
// go through a sink that the start-up points at the logger; until then they reach stderr.
#pragma once

namespace vxplatform
{
// category, level (the logger's levels: 0 info, 1 warning, 2 error), finished text.
using PlatformLogSink = void (*)(const char* category, int level, const char* text);

// Null restores the stderr sink.
void SetPlatformLogSink(PlatformLogSink sink);

// Formats once and hands the text to the sink. Any thread.
void PlatformLog(const char* category, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
}
