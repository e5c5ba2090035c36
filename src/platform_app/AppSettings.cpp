#include "platform_app/AppSettings.h"

#include "core/util/LogMessage.h"
#include "platform_app/WindowBackend.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace vxapp
{
bool ReadAppLayerOptions(AppSettings& settings)
{
    bool ok = true;
    const std::vector<std::string>& args = settings.arguments;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& word = args[i];
        bool hasValue = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-';
        if (word == "-headless")
        {
            settings.headless = true;
        }
        else if (word == "-frames")
        {
            if (!hasValue)
            {
                LogMessage("Arguments", LogLevel_Error, "-frames needs a frame count");
                ok = false;
                continue;
            }
            const char* text = args[++i].c_str();
            char* end = nullptr;
            errno = 0;
            long frames = std::strtol(text, &end, 10);
            if (errno != 0 || end == text || *end != '\0' || frames <= 0 || frames > 1000000000L)
            {
                LogMessage("Arguments", LogLevel_Error, "-frames: \"%s\" is not a frame count", text);
                ok = false;
                continue;
            }
            settings.exitAfterFrames = static_cast<int>(frames);
        }
        else if (word == "-screenshot")
        {
            if (!hasValue)
            {
                LogMessage("Arguments", LogLevel_Error, "-screenshot needs a folder");
                ok = false;
                continue;
            }
            settings.screenshotFolder = args[++i];
        }
    }
    if (!settings.headless && !HasDesktopDisplay())
        settings.headless = true;
    const char* pacing = std::getenv("VOREXA_TEST_FRAMES");
    if (pacing && std::string_view(pacing) == "unpaced") settings.unpacedFrames = true;
    return ok;
}
}
