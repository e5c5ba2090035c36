#include "core/util/PlatformLogBridge.h"

#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "platform/PlatformLog.h"
#include "platform/PreferencesStore.h"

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

// The log line has said which file and why; the box tells the operator that settings changed
// now are not kept.
void PreferencesNotSaved(const std::string&, const std::string& reason)
{
    NotifyOperator(LogLevel_Error, "Preferences not saved: " + reason);
}
}

void ConnectPlatformLog()
{
    vxplatform::SetPlatformLogSink(&ToLogMessage);
    vxplatform::SetPreferencesSaveFailureNotice(&PreferencesNotSaved);
}
