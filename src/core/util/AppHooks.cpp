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
