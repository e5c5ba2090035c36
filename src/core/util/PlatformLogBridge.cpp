#include "core/util/PlatformLogBridge.h"

#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "platform/PlatformLog.h"

#include <cstdio>

namespace
{
void ToLogMessage(const char* category, int level, const char* text)
{
    // Before the logger exists (and after it is gone) the line still reaches the console.
    if (!GetLogger())
    {
        std::fprintf(stderr, "[%d][%s] %s\n", level, category, text);
        return;
    }
    // The text is finished; it is passed on as text, never as a format.
    LogMessage(category, level, "%s", text);
}
}

void ConnectPlatformLog()
{
    vxplatform::SetPlatformLogSink(&ToLogMessage);
}
