// Emptying the program's cache folder (video thumbnails and other derived files).
#include "app/project/ProjectManager.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"

bool ProjectManager::ClearCache()
{
    LogMessage("Cache", LogLevel_Info, "Clearing cache folder...");
    // ClearFolder reports its own warnings and errors first.
    if (!ClearFolder(CacheFolder()))
    {
        LogMessage("Cache", LogLevel_Error, "An error occured while clearing the cache folder.");
        return false;
    }
    LogMessage("Cache", LogLevel_Info, "Cache cleared succesfully.");
    return true;
}
