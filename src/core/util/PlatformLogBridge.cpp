#include "core/util/PlatformLogBridge.h"

#include "core/util/LogMessage.h"
#include "platform/PlatformLog.h"

namespace
{
void ToLogMessage(const char* category, int level, const char* text)
{
    // The text is finished; it is passed on as text, never as a format.
    LogMessage(category, level, "%s", text);
}
}

void ConnectPlatformLog()
{
    vxplatform::SetPlatformLogSink(&ToLogMessage);
}
