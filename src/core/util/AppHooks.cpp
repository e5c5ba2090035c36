/*
 * Holds the process-wide hooks and forwards calls through them; an empty hook means no action, or
 * frame number 0.
 */
#include "core/util/AppHooks.h"

AppHooks& GetAppHooks()
{
    static AppHooks hooks;
    return hooks;
}

void ReportAccessPermissionIssue(int kind, const std::filesystem::path& path,
                                 const std::string& reason)
{
    if (auto& hook = GetAppHooks().reportAccessPermissionIssue) hook(kind, path, reason);
}

void NotifyOperator(int level, const std::string& text)
{
    if (auto& hook = GetAppHooks().notifyOperator) hook(level, text);
}

int64_t ApplicationFrameNumber()
{
    const auto& source = GetAppHooks().applicationFrameNumber;
    return source ? source() : 0;
}

uint32_t FramesSince(int64_t stamp)
{
    // Unsigned subtraction carries across the wrap: stamp 4294967290 read at frame 4 gives 10.
    return static_cast<uint32_t>(ApplicationFrameNumber()) - static_cast<uint32_t>(stamp);
}
